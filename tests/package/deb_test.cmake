# Builds the Debian package with CPack into a fresh folder and checks it with
# dpkg-deb: its name, its metadata (a summary, a description, dependencies
# computed from the binary), its files, and that the packaged program runs.
# With lintian installed, the package must have no error.
#   cmake -DBUILD_DIR=... -DOUT=... -DVERSION=... -P deb_test.cmake
cmake_minimum_required(VERSION 3.25)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed (${result}):\n${out}${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}")
run(dpkg --print-architecture)
string(STRIP "${out}" arch)
run("${CMAKE_CPACK_COMMAND}" -G DEB --config "${BUILD_DIR}/CPackConfig.cmake" -B "${OUT}")
set(deb "${OUT}/blankfill_${VERSION}_${arch}.deb")
if(NOT EXISTS "${deb}")
  file(GLOB made "${OUT}/*.deb")
  message(FATAL_ERROR "no ${deb}; made: ${made}")
endif()

function(expect_field field pattern)
  run(dpkg-deb --field "${deb}" ${field})
  if(NOT out MATCHES "${pattern}")
    message(FATAL_ERROR "${field}: '${out}' does not match '${pattern}'")
  endif()
endfunction()
expect_field(Package "^blankfill\n$")
expect_field(Version "^${VERSION}\n$")
expect_field(Architecture "^${arch}\n$")
expect_field(Maintainer "^[^<\n]+ <[^@>]+@[^>]+>\n$")
expect_field(Section "^utils\n$")
# A one-line summary, then a description of several lines.
expect_field(Description "^[a-z][^\n]+\n [^\n]+\n [^\n]+\n")
# Computed by dpkg-shlibdeps: each library the binary links, with the least
# version its symbols need.
expect_field(Depends "libqt6widgets6 \\(>= [0-9.]+\\)")
expect_field(Depends "libqt6core6 \\(>= [0-9.]+\\)")
expect_field(Depends "libstdc\\+\\+6 \\(>= [0-9.]+\\)")
expect_field(Depends "libc6 \\(>= [0-9.]+\\)")
expect_field(Depends "libeditorconfig0 \\(>= [0-9.]+\\)")

run(dpkg-deb --contents "${deb}")
set(contents "${out}")
foreach(file "-rwxr-xr-x root/root +[0-9]+ [-0-9: ]+ \\./usr/bin/blankfill\n"
             " \\./usr/share/applications/blankfill\\.desktop\n"
             " \\./usr/share/icons/hicolor/32x32/apps/blankfill\\.png\n"
             " \\./usr/share/metainfo/org\\.example\\.blankfill\\.metainfo\\.xml\n"
             " \\./usr/share/doc/blankfill/copyright\n"
             " \\./usr/share/bash-completion/completions/blankfill\n"
             " \\./usr/share/zsh/vendor-completions/_blankfill\n"
             " \\./usr/share/fish/vendor_completions\\.d/blankfill\\.fish\n"
             " \\./usr/share/doc/blankfill/changelog\\.gz\n"
             "-rw-r--r-- root/root +[0-9]+ [-0-9: ]+ \\./usr/share/man/man1/blankfill\\.1\\.gz\n")
  if(NOT contents MATCHES "${file}")
    message(FATAL_ERROR "the package lacks ${file}:\n${contents}")
  endif()
endforeach()
string(REGEX MATCHALL " \\./[^\n]*" paths "${contents}")
foreach(path IN LISTS paths)
  if(NOT path MATCHES "^ \\./usr/")
    message(FATAL_ERROR "the package puts a file outside /usr: ${path}")
  endif()
endforeach()

run(dpkg-deb -x "${deb}" "${OUT}/root")
# The copyright file in Debian's machine-readable form, under the MIT licence.
file(READ "${OUT}/root/usr/share/doc/blankfill/copyright" copyright)
foreach(line "^Format: https://www\\.debian\\.org/doc/packaging-manuals/copyright-format/1\\.0/\n"
             "\nFiles: \\*\nCopyright: [0-9]+ The blankfill developers\nLicense: MIT\n"
             "\nLicense: MIT\n Permission is hereby granted, free of charge")
  if(NOT copyright MATCHES "${line}")
    message(FATAL_ERROR "the copyright file lacks '${line}':\n${copyright}")
  endif()
endforeach()
# The packaged program (stripped) runs, and answers without a display.
execute_process(COMMAND "${CMAKE_COMMAND}" -E env QT_QPA_PLATFORM=no-such-platform
                        "${OUT}/root/usr/bin/blankfill" --version
                RESULT_VARIABLE result OUTPUT_VARIABLE out)
if(NOT result EQUAL 0 OR NOT out STREQUAL "blankfill ${VERSION}\n")
  message(FATAL_ERROR "the packaged blankfill --version gave ${result}: ${out}")
endif()

find_program(LINTIAN lintian)
if(LINTIAN)
  execute_process(COMMAND "${LINTIAN}" --tag-display-limit 0 "${deb}"
                  OUTPUT_VARIABLE out ERROR_VARIABLE err)
  message(STATUS "lintian:\n${out}")
  if(out MATCHES "(^|\n)E: ")
    message(FATAL_ERROR "lintian reports errors:\n${out}${err}")
  endif()
  # Nor any word on the manual page, not even that there is none.
  if(out MATCHES "(^|\n)[EWI]: [^\n]*(manpage|manual-page|groff)")
    message(FATAL_ERROR "lintian finds fault with the manual page:\n${out}")
  endif()
else()
  message(STATUS "lintian is not installed; not run")
endif()
message(STATUS "${deb} is complete")
