// Built into every program of the sanitizer build, so that each of them,
// run by CTest, by another test or by hand, stops at the first report and
// reads the leak suppressions without any environment set.

#ifndef BLANKFILL_LSAN_SUPPRESSIONS
#error "BLANKFILL_LSAN_SUPPRESSIONS names the leak suppressions file"
#endif

extern "C" {

// A report ends the program with a failing status; the stack is symbolised.
const char* __asan_default_options() {
  return "halt_on_error=1:abort_on_error=0:detect_stack_use_after_return=1:"
         "check_initialization_order=1";
}

const char* __ubsan_default_options() {
  return "halt_on_error=1:print_stacktrace=1";
}

// Leaks inside system libraries only; see the file for each one's reason.
const char* __lsan_default_options() {
  return "suppressions=" BLANKFILL_LSAN_SUPPRESSIONS ":print_suppressions=0";
}

}  // extern "C"
