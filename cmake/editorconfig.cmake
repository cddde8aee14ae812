# EditorConfig's C library (libeditorconfig), which reads a project's
# .editorconfig files for the command line (cli/editor_config.h). Linux
# links Debian's (libeditorconfig-dev). The Windows build has none yet: it
# reads no .editorconfig (docs/windows.md). Gives the target
# blankfill::editorconfig where there is one.

if(NOT WIN32)
  find_path(EDITORCONFIG_INCLUDE_DIR editorconfig/editorconfig.h REQUIRED)
  find_library(EDITORCONFIG_LIBRARY editorconfig REQUIRED)
  add_library(blankfill::editorconfig UNKNOWN IMPORTED)
  set_target_properties(blankfill::editorconfig PROPERTIES IMPORTED_LOCATION ${EDITORCONFIG_LIBRARY}
                        INTERFACE_INCLUDE_DIRECTORIES ${EDITORCONFIG_INCLUDE_DIR}
                        INTERFACE_COMPILE_DEFINITIONS BLANKFILL_EDITORCONFIG)
endif()
