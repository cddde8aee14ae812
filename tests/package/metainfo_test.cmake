# Validates the AppStream metadata with appstreamcli, offline; skipped
# (CTest's SKIP_REGULAR_EXPRESSION) when the tool is not installed.
#   cmake -DMETAINFO=... -P metainfo_test.cmake
cmake_minimum_required(VERSION 3.25)
find_program(APPSTREAMCLI appstreamcli)
if(NOT APPSTREAMCLI)
  message(STATUS "appstreamcli is not installed: skipped")
  return()
endif()
execute_process(COMMAND "${APPSTREAMCLI}" validate --no-net --pedantic "${METAINFO}"
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "appstreamcli validate: ${out}")
endif()
# The desktop entry that software centres launch is the one installed.
file(READ "${METAINFO}" text)
if(NOT text MATCHES "<launchable type=\"desktop-id\">blankfill\\.desktop</launchable>")
  message(FATAL_ERROR "the metadata does not launch blankfill.desktop")
endif()
foreach(element "<project_license>MIT</project_license>"
                "<developer_name>The blankfill developers</developer_name>")
  string(FIND "${text}" "${element}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the metadata lacks ${element}")
  endif()
endforeach()
message(STATUS "${out}")
