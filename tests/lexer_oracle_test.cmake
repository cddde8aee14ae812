# The lexers' oracle leaves out of its judging a file that the language
# refuses before any conversion: a Python file whose indentation mixes tabs
# and spaces ambiguously (TabError) is counted as "not valid before", not
# as judged or changed; a real file beside it is judged as ever.
#   cmake -DHARNESS=... -DBLANKFILL=... -DFIXTURE=... -DSCRATCH=... -P lexer_oracle_test.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}/files")
file(COPY "${FIXTURE}" DESTINATION "${SCRATCH}/files")
file(WRITE "${SCRATCH}/files/mixed.py" "def f(x):\n\tif x:\n\t\treturn 1\n        return 2\n")
execute_process(COMMAND /usr/bin/python3 -c "compile(open('${SCRATCH}/files/mixed.py').read(), 'mixed.py', 'exec')"
                RESULT_VARIABLE refused OUTPUT_QUIET ERROR_VARIABLE why)
if(refused EQUAL 0 OR NOT why MATCHES "TabError")
  message(FATAL_ERROR "python3 does not refuse mixed.py with a TabError: ${why}")
endif()
execute_process(COMMAND "${HARNESS}" --offline --language python --files "${SCRATCH}/files"
                        --scratch "${SCRATCH}/scratch" --jobs 2 --list "${SCRATCH}/list.json"
                        --blankfill "${BLANKFILL}"
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(result EQUAL 77)
  message(STATUS "skipped: ${out}")
  return()
endif()
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the harness exits ${result}:\n${out}\n${err}")
endif()
# language, files judged, not read, not valid before, literals changed
if(NOT out MATCHES "\\| python +\\| 1 +\\| 0 +\\| 1 +\\| 0 +\\|")
  message(FATAL_ERROR "the table does not count mixed.py as not valid before:\n${out}")
endif()
file(READ "${SCRATCH}/list.json" list)
if(NOT list MATCHES "\"file\": \"[^\"]*/mixed.py\", \"result\": \"not valid before\", \"why\": \"TabError")
  message(FATAL_ERROR "the list does not say why mixed.py is not judged:\n${list}")
endif()
message(STATUS "${out}")
