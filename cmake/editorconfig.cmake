# EditorConfig's C library (libeditorconfig), which reads a project's
# .editorconfig files for the command line (cli/editor_config.h), in the
# version pinned here, once. Linux links Debian's (libeditorconfig-dev);
# the Windows build compiles the C sources of the same Debian source
# package, and of the PCRE2 it matches globs with, fetched by
# tools/fetch-editorconfig into the build folder (never into the
# repository). Gives the target blankfill::editorconfig.
set(BLANKFILL_EDITORCONFIG_VERSION 0.12.6)
set(BLANKFILL_EDITORCONFIG_DEBIAN_VERSION ${BLANKFILL_EDITORCONFIG_VERSION}-0.1)
set(BLANKFILL_PCRE2_DEBIAN_VERSION 10.42-1)

if(WIN32)
  set(BLANKFILL_EDITORCONFIG_CACHE ${PROJECT_BINARY_DIR}/editorconfig-source CACHE PATH
      "Where Debian's source packages of editorconfig-core and PCRE2 are fetched and unpacked")
  string(REGEX REPLACE "-[^-]*$" "" pcre2_upstream ${BLANKFILL_PCRE2_DEBIAN_VERSION})
  set(ec_source ${BLANKFILL_EDITORCONFIG_CACHE}/editorconfig-core-c-${BLANKFILL_EDITORCONFIG_VERSION})
  set(pcre2_source ${BLANKFILL_EDITORCONFIG_CACHE}/pcre2-${pcre2_upstream})
  if(NOT EXISTS ${ec_source}/src/lib/editorconfig.c OR NOT EXISTS ${pcre2_source}/src/pcre2_compile.c)
    execute_process(
      COMMAND ${PROJECT_SOURCE_DIR}/tools/fetch-editorconfig ${BLANKFILL_EDITORCONFIG_DEBIAN_VERSION}
              ${BLANKFILL_PCRE2_DEBIAN_VERSION} ${BLANKFILL_EDITORCONFIG_CACHE}
      RESULT_VARIABLE fetched)
    if(NOT fetched EQUAL 0 OR NOT EXISTS ${ec_source}/src/lib/editorconfig.c)
      message(FATAL_ERROR "blankfill: cannot fetch editorconfig-core ${BLANKFILL_EDITORCONFIG_DEBIAN_VERSION}'s "
                          "or PCRE2 ${BLANKFILL_PCRE2_DEBIAN_VERSION}'s source (tools/install-win32-deps "
                          "adds the deb-src line it needs)")
    endif()
  endif()
  enable_language(C)

  # PCRE2, 8-bit code units, as its generic configuration has it, without
  # its JIT.
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/editorconfig-generated)
  configure_file(${pcre2_source}/src/config.h.generic ${generated}/pcre2/config.h COPYONLY)
  configure_file(${pcre2_source}/src/pcre2.h.generic ${generated}/pcre2-include/pcre2.h COPYONLY)
  configure_file(${pcre2_source}/src/pcre2_chartables.c.dist ${generated}/pcre2/pcre2_chartables.c COPYONLY)
  set(pcre2_sources ${generated}/pcre2/pcre2_chartables.c)
  foreach(name auto_possess compile config context convert dfa_match error extuni find_bracket
               jit_compile maketables match match_data newline ord2utf pattern_info script_run
               serialize string_utils study substitute substring tables ucd valid_utf xclass)
    list(APPEND pcre2_sources ${pcre2_source}/src/pcre2_${name}.c)
  endforeach()
  add_library(blankfill_pcre2 STATIC ${pcre2_sources})
  target_include_directories(blankfill_pcre2 SYSTEM PUBLIC ${generated}/pcre2-include
                           PRIVATE ${generated}/pcre2 ${pcre2_source}/src)
  target_compile_definitions(blankfill_pcre2 PUBLIC PCRE2_CODE_UNIT_WIDTH=8 PCRE2_STATIC
                             PRIVATE HAVE_CONFIG_H SUPPORT_UNICODE)
  # Their own code, not ours: built as their authors build it, without our warnings.
  set_target_properties(blankfill_pcre2 PROPERTIES COMPILE_OPTIONS "")

  # The library's configuration header, as its CMake build writes it for
  # mingw-w64 (no strndup; strcasecmp, strdup, stricmp, strlwr there).
  function(blankfill_editorconfig_config)
    set(WIN32 ON)
    set(UNIX OFF)
    foreach(have HAVE_STRCASECMP HAVE_STRDUP HAVE_STRICMP HAVE_STRLWR HAVE__BOOL HAVE_CONST
                 CMAKE_COMPILER_IS_GNUCC PCRE2_STATIC)
      set(${have} ON)
    endforeach()
    set(HAVE_STRNDUP OFF)
    set(MSVC OFF)
    string(REPLACE "." ";" parts ${BLANKFILL_EDITORCONFIG_VERSION})
    list(GET parts 0 PROJECT_VERSION_MAJOR)
    list(GET parts 1 PROJECT_VERSION_MINOR)
    list(GET parts 2 PROJECT_VERSION_PATCH)
    set(PROJECT_VERSION_SUFFIX "")
    configure_file(${ec_source}/src/config.h.in ${generated}/editorconfig/config.h)
  endfunction()
  blankfill_editorconfig_config()
  add_library(blankfill_editorconfig STATIC
    ${ec_source}/src/lib/ec_glob.c ${ec_source}/src/lib/editorconfig.c
    ${ec_source}/src/lib/editorconfig_handle.c ${ec_source}/src/lib/ini.c ${ec_source}/src/lib/misc.c)
  target_include_directories(blankfill_editorconfig SYSTEM PUBLIC ${ec_source}/include
                             PRIVATE ${generated}/editorconfig ${ec_source}/src/lib)
  target_link_libraries(blankfill_editorconfig PRIVATE blankfill_pcre2 shlwapi)
  target_compile_definitions(blankfill_editorconfig INTERFACE BLANKFILL_EDITORCONFIG)
  set_target_properties(blankfill_editorconfig PROPERTIES COMPILE_OPTIONS "")
  add_library(blankfill::editorconfig ALIAS blankfill_editorconfig)
else()
  find_path(EDITORCONFIG_INCLUDE_DIR editorconfig/editorconfig.h REQUIRED)
  find_library(EDITORCONFIG_LIBRARY editorconfig REQUIRED)
  add_library(blankfill::editorconfig UNKNOWN IMPORTED)
  set_target_properties(blankfill::editorconfig PROPERTIES IMPORTED_LOCATION ${EDITORCONFIG_LIBRARY}
                        INTERFACE_INCLUDE_DIRECTORIES ${EDITORCONFIG_INCLUDE_DIR}
                        INTERFACE_COMPILE_DEFINITIONS BLANKFILL_EDITORCONFIG)
endif()
