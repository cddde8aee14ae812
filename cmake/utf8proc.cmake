# utf8proc, for the display width of each character (utf8proc_charwidth).
# Both programs count columns by the same data: its version is pinned here,
# once. Linux links Debian's library of that version (libutf8proc-dev);
# the Windows build compiles the C source of the same Debian source package,
# fetched by tools/fetch-utf8proc into the build folder (never into the
# repository). Gives the target blankfill::utf8proc.
set(BLANKFILL_UTF8PROC_VERSION 2.8.0)
set(BLANKFILL_UTF8PROC_DEBIAN_VERSION ${BLANKFILL_UTF8PROC_VERSION}-1)

if(WIN32)
  set(BLANKFILL_UTF8PROC_CACHE ${PROJECT_BINARY_DIR}/utf8proc-source CACHE PATH
      "Where Debian's source package of utf8proc is fetched and unpacked")
  set(utf8proc_source ${BLANKFILL_UTF8PROC_CACHE}/utf8proc-${BLANKFILL_UTF8PROC_VERSION})
  if(NOT EXISTS ${utf8proc_source}/utf8proc.c)
    execute_process(
      COMMAND ${PROJECT_SOURCE_DIR}/tools/fetch-utf8proc ${BLANKFILL_UTF8PROC_DEBIAN_VERSION}
              ${BLANKFILL_UTF8PROC_CACHE}
      RESULT_VARIABLE fetched)
    if(NOT fetched EQUAL 0 OR NOT EXISTS ${utf8proc_source}/utf8proc.c)
      message(FATAL_ERROR "blankfill: cannot fetch utf8proc ${BLANKFILL_UTF8PROC_DEBIAN_VERSION}'s "
                          "source (tools/install-win32-deps adds the deb-src line it needs)")
    endif()
  endif()
  enable_language(C)
  add_library(blankfill_utf8proc STATIC ${utf8proc_source}/utf8proc.c)
  target_include_directories(blankfill_utf8proc SYSTEM PUBLIC ${utf8proc_source})
  target_compile_definitions(blankfill_utf8proc PUBLIC UTF8PROC_STATIC)
  # Its own code, not ours: built as its authors build it, without our warnings.
  set_target_properties(blankfill_utf8proc PROPERTIES COMPILE_OPTIONS "")
  add_library(blankfill::utf8proc ALIAS blankfill_utf8proc)
else()
  find_path(UTF8PROC_INCLUDE_DIR utf8proc.h REQUIRED)
  find_library(UTF8PROC_LIBRARY utf8proc REQUIRED)
  # Debian's pkg-config file gives a stale version; the header is right.
  file(STRINGS ${UTF8PROC_INCLUDE_DIR}/utf8proc.h version_lines
       REGEX "^#define UTF8PROC_VERSION_(MAJOR|MINOR|PATCH) ")
  set(found "")
  foreach(line IN LISTS version_lines)
    string(REGEX REPLACE "^#define UTF8PROC_VERSION_[A-Z]+ ([0-9]+).*" "\\1" part "${line}")
    list(APPEND found ${part})
  endforeach()
  list(JOIN found "." found)
  if(NOT found VERSION_EQUAL BLANKFILL_UTF8PROC_VERSION)
    message(FATAL_ERROR "blankfill: utf8proc ${found} found in ${UTF8PROC_INCLUDE_DIR}; the "
                        "Windows build compiles ${BLANKFILL_UTF8PROC_VERSION}, and both programs "
                        "must count the same widths (cmake/utf8proc.cmake pins it)")
  endif()
  add_library(blankfill::utf8proc UNKNOWN IMPORTED)
  set_target_properties(blankfill::utf8proc PROPERTIES IMPORTED_LOCATION ${UTF8PROC_LIBRARY}
                        INTERFACE_INCLUDE_DIRECTORIES ${UTF8PROC_INCLUDE_DIR})
endif()
