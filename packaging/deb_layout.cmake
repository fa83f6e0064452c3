# Run by cpack -G DEB on the files it is about to pack (CPACK_PRE_BUILD_SCRIPTS):
# lays them out as Debian lays out a game, which a plain `cmake --install`
# does not do, so that a --prefix install keeps its bin/.
#   - the programs go to /usr/games;
#   - they are stripped as Debian strips them (no .comment or .note);
#   - manual pages are compressed with gzip -9n;
#   - the changelog goes in as changelog.gz (the package is a native one);
#   - the meeting server's systemd unit goes where Debian keeps units
#     (/lib/systemd/system), naming the program in /usr/games.
# cpack runs this with CMake's oldest policies; the project's own apply (lists
# keep their empty elements, CMP0007, among them).
cmake_policy(VERSION 3.25)
set(usr "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "packaging: '${ARGN}' failed: ${status}")
  endif()
endfunction()

file(GLOB programs "${usr}/bin/*")
file(MAKE_DIRECTORY "${usr}/games")
foreach(program IN LISTS programs)
  get_filename_component(name "${program}" NAME)
  file(RENAME "${program}" "${usr}/games/${name}")
  run("${CPACK_KELDMARK_STRIP}" --remove-section=.comment --remove-section=.note --strip-unneeded
      "${usr}/games/${name}")
endforeach()
file(REMOVE_RECURSE "${usr}/bin")

set(units "${usr}/lib/systemd/system")
if(EXISTS "${units}/keldmark-meet.service")
  file(READ "${units}/keldmark-meet.service" unit)
  string(REGEX REPLACE "ExecStart=[^\n]*/keldmark-meet" "ExecStart=${CPACK_PACKAGING_INSTALL_PREFIX}/games/keldmark-meet"
         unit "${unit}")
  file(MAKE_DIRECTORY "${CPACK_TEMPORARY_DIRECTORY}/lib/systemd/system")
  file(WRITE "${CPACK_TEMPORARY_DIRECTORY}/lib/systemd/system/keldmark-meet.service" "${unit}")
  file(REMOVE_RECURSE "${usr}/lib/systemd")
  # Nothing else under usr/lib: the folder goes too.
  file(GLOB rest "${usr}/lib/*")
  if(NOT rest)
    file(REMOVE_RECURSE "${usr}/lib")
  endif()
endif()

file(GLOB_RECURSE pages "${usr}/share/man/*")
foreach(page IN LISTS pages)
  if(NOT page MATCHES "\\.gz$")
    run(gzip -9n "${page}")
  endif()
endforeach()

# The first entry must name the version being packed, and be signed by the
# package's maintainer.
file(STRINGS "${CPACK_KELDMARK_CHANGELOG}" entry_lines)
list(GET entry_lines 0 first_line)
if(NOT first_line MATCHES "^keldmark \\(${CPACK_KELDMARK_VERSION}\\) ")
  message(FATAL_ERROR "packaging: ${CPACK_KELDMARK_CHANGELOG} starts with '${first_line}', "
                      "not with an entry for version ${CPACK_KELDMARK_VERSION}")
endif()
list(FILTER entry_lines INCLUDE REGEX "^ -- ")
list(GET entry_lines 0 signature)
string(FIND "${signature}" " -- ${CPACK_KELDMARK_MAINTAINER}  " at)
if(NOT at EQUAL 0)
  message(FATAL_ERROR "packaging: the first entry of ${CPACK_KELDMARK_CHANGELOG} is signed '${signature}', "
                      "not by ${CPACK_KELDMARK_MAINTAINER}")
endif()
set(changelog "${usr}/share/doc/keldmark/changelog")
file(COPY_FILE "${CPACK_KELDMARK_CHANGELOG}" "${changelog}")
run(gzip -9n "${changelog}")
