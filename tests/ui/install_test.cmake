# Installs the project into a fresh prefix and checks that a desktop's menu
# finds the program there: its binary, its entry and its icon.
#   cmake -DBUILD_DIR=... -DPREFIX=... -P install_test.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

set(entry "${PREFIX}/share/applications/blankfill.desktop")
foreach(file bin/blankfill share/applications/blankfill.desktop share/man/man1/blankfill.1.gz
             share/icons/hicolor/32x32/apps/blankfill.png
             share/metainfo/org.example.blankfill.metainfo.xml
             share/bash-completion/completions/blankfill
             share/zsh/vendor-completions/_blankfill
             share/fish/vendor_completions.d/blankfill.fish)
  if(NOT EXISTS "${PREFIX}/${file}")
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
execute_process(COMMAND test -x "${PREFIX}/bin/blankfill" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "bin/blankfill is not executable")
endif()

# The program links no Qt library itself: only the window's module does,
# which the installed program finds in its own folder and loads to open its
# window (Qt then starts and, on a platform that does not exist, says so).
# Without the module it says that it cannot open its window.
execute_process(COMMAND readelf -d "${PREFIX}/bin/blankfill" RESULT_VARIABLE result
                OUTPUT_VARIABLE dynamic)
if(NOT result EQUAL 0 OR NOT dynamic MATCHES "NEEDED" OR dynamic MATCHES "libQt6")
  message(FATAL_ERROR "bin/blankfill should need no Qt library (${result}):\n${dynamic}")
endif()
file(GLOB_RECURSE modules "${PREFIX}/lib*/blankfill-window.so")
list(LENGTH modules count)
if(NOT count EQUAL 1 OR NOT modules MATCHES "/lib/[^/]+/blankfill/blankfill-window.so$|/lib/blankfill/blankfill-window.so$")
  message(FATAL_ERROR "the window's module is not installed in a folder of its own: ${modules}")
endif()
function(open_window expected_status expected_error)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env QT_QPA_PLATFORM=no-such-platform
                          "${PREFIX}/bin/blankfill"
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
  if(NOT result MATCHES "${expected_status}" OR NOT err MATCHES "${expected_error}")
    message(FATAL_ERROR "blankfill with no file gave ${result} (not ${expected_status}), "
                        "not '${expected_error}':\n${err}")
  endif()
endfunction()
open_window("^[^0]" "platform plugin \"no-such-platform\"")
file(RENAME "${modules}" "${modules}.away")
open_window("^1$" "^blankfill: cannot open the window: [^\n]*blankfill-window\\.so")
file(RENAME "${modules}.away" "${modules}")

file(STRINGS "${entry}" lines)
foreach(expected "Type=Application" "Exec=blankfill %f" "Icon=blankfill")
  if(NOT expected IN_LIST lines)
    message(FATAL_ERROR "blankfill.desktop lacks ${expected}")
  endif()
endforeach()

# "Open with" offers the program for text and source files.
file(READ "${entry}" text)
string(REGEX MATCH "\nMimeType=[^\n]*" mime_line "\n${text}")
string(REGEX REPLACE "^\nMimeType=" "" types "${mime_line}")
foreach(type text/plain text/x-csrc text/x-c++src text/x-python)
  if(NOT type IN_LIST types)
    message(FATAL_ERROR "blankfill.desktop does not open ${type}: ${mime_line}")
  endif()
endforeach()

find_program(VALIDATE desktop-file-validate)
if(VALIDATE)
  execute_process(COMMAND "${VALIDATE}" "${entry}" RESULT_VARIABLE result
                  OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT result EQUAL 0 OR out MATCHES "error")
    message(FATAL_ERROR "desktop-file-validate: ${out}")
  endif()
endif()
# The manual page reads without a warning, in groff and in man.
find_program(GROFF groff)
find_program(MAN man)
if(GROFF AND MAN)
  set(manual "${PREFIX}/share/man/man1/blankfill.1.gz")
  execute_process(COMMAND gzip -dc "${manual}" COMMAND "${GROFF}" -man -ww -z
                  RESULT_VARIABLE result ERROR_VARIABLE warnings)
  if(NOT result EQUAL 0 OR NOT warnings STREQUAL "")
    message(FATAL_ERROR "groff -man -ww on blankfill.1: ${result}\n${warnings}")
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env LC_ALL=C.UTF-8 MANWIDTH=80
                          "${MAN}" --warnings -l "${manual}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE page ERROR_VARIABLE warnings)
  if(NOT result EQUAL 0 OR NOT warnings STREQUAL "")
    message(FATAL_ERROR "man --warnings on blankfill.1: ${result}\n${warnings}")
  endif()
  foreach(part "SYNOPSIS" "--convert" "--binary" "EXIT STATUS" "blankfill-unfinished" "UTF-16")
    string(FIND "${page}" "${part}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "the manual page lacks ${part}")
    endif()
  endforeach()
endif()
# bash completes the options from the installed program's --help, and file
# names, a name that begins with "-" after "--" too.
set(bash_completion /usr/share/bash-completion/bash_completion)
find_program(BASH bash)
if(BASH AND EXISTS "${bash_completion}")
  set(folder "${PREFIX}/completion-test")
  file(MAKE_DIRECTORY "${folder}/sub")
  file(WRITE "${folder}/-dash.c" "")
  file(WRITE "${folder}/notes.txt" "")
  set(script [=[
source "$1"; source "$2"; cd "$3"
COMP_LINE="blankfill $4"; COMP_POINT=${#COMP_LINE}
read -ra COMP_WORDS <<< "$COMP_LINE"
[[ $COMP_LINE == *" " ]] && COMP_WORDS+=("")
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
_blankfill blankfill "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
printf '%s
' "${COMPREPLY[@]}" | LC_ALL=C sort | tr '
' ' '
]=])
  foreach(case "--c|--changed --check --convert " "--di|--diff " "--check --nu|--null " "-c |-dash.c notes.txt sub " "-- -|-dash.c "
               "-c --tab-stops |2 4 8 " "--std|--stdin-filename --stdout "
               "--stdout --stdin-filename |-dash.c notes.txt sub " "-c --no-e|--no-editorconfig ")
    string(REPLACE "|" ";" parts "${case}")
    list(GET parts 0 typed)
    list(GET parts 1 expected)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E env "PATH=${PREFIX}/bin:$ENV{PATH}"
                            "${BASH}" -c "${script}" completion "${bash_completion}"
                            "${PREFIX}/share/bash-completion/completions/blankfill" "${folder}" "${typed}"
                    OUTPUT_VARIABLE got RESULT_VARIABLE result)
    if(NOT result EQUAL 0 OR NOT got STREQUAL expected)
      message(FATAL_ERROR "bash completes 'blankfill ${typed}' as '${got}', not '${expected}'")
    endif()
  endforeach()
endif()
# zsh and fish complete the same from the installed files: zsh with Tab on
# a pseudo-terminal (zsh_complete.zsh), fish by its own complete -C.
find_program(ZSH zsh)
find_program(FISH fish)
set(folder "${PREFIX}/completion-test")
file(MAKE_DIRECTORY "${folder}/sub")
file(WRITE "${folder}/-dash.c" "")
file(WRITE "${folder}/notes.txt" "")
foreach(case "--c|--changed --check --convert " "--ta|--tab-stops " "--li|--lines " "-c |-dash.c notes.txt sub " "-- -|-dash.c "
             "-c --tab-stops |2 4 8 " "-c -t 4 no|notes.txt " "--spaces=|2 4 8 ")
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 typed)
  list(GET parts 1 expected)
  if(ZSH)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E env "PATH=${PREFIX}/bin:$ENV{PATH}"
                            "${ZSH}" -f "${CMAKE_CURRENT_LIST_DIR}/zsh_complete.zsh"
                            "${PREFIX}/share/zsh/vendor-completions" "${folder}" "blankfill ${typed}"
                    OUTPUT_VARIABLE got RESULT_VARIABLE result TIMEOUT 60)
    string(REPLACE "\n" " " got "${got}")
    # zsh offers "--spaces=" values without the option's own name.
    if(NOT result EQUAL 0 OR NOT got STREQUAL expected)
      message(FATAL_ERROR "zsh completes 'blankfill ${typed}' as '${got}' (${result}), not '${expected}'")
    endif()
  endif()
  if(FISH)
    # fish prints each completion whole, with its description after a tab,
    # and a directory with its "/".
    execute_process(COMMAND "${CMAKE_COMMAND}" -E env "PATH=${PREFIX}/bin:$ENV{PATH}"
                            "${FISH}" --no-config -c
                            "set -p fish_complete_path $argv[1]; cd $argv[2]; complete -C \"blankfill $argv[3]\""
                            "${PREFIX}/share/fish/vendor_completions.d" "${folder}" "${typed}"
                    OUTPUT_VARIABLE got ERROR_VARIABLE error RESULT_VARIABLE result TIMEOUT 60)
    string(REGEX REPLACE "\t[^\n]*" "" got "${got}")
    string(REGEX REPLACE "/\n" "\n" got "${got}")
    string(REGEX REPLACE "--spaces=" "" got "${got}")
    string(REPLACE "\n" ";" got "${got}")
    list(SORT got)
    list(REMOVE_ITEM got "")
    list(JOIN got " " got)
    if(NOT result EQUAL 0 OR NOT error STREQUAL "" OR NOT "${got} " STREQUAL expected)
      message(FATAL_ERROR "fish completes 'blankfill ${typed}' as '${got} ' (${result} ${error}), not '${expected}'")
    endif()
  endif()
endforeach()
message(STATUS "installed and complete in ${PREFIX}")
