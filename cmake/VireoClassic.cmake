# Building classic test movies with our own classic-script toolchain
# (tools/classicc.py).
#
# vireo_classic_test_movie(name MOVIE desc.json)
#   writes the movie the JSON description gives (see tools/classic/movie.py);
# vireo_classic_test_movie(name SOURCES a.vcs [b.vcs ...] [VERSION n])
#   writes a one-frame movie of SWF version n (default 8) with one DoAction
#   per source file.
# The movie is ${name}.swf in the current binary folder, built by the target
# ${name}_movie; VIREO_CLASSIC_MOVIE_<name> holds its path for tests.
#
# The compiler's parser needs node and Debian's acorn (scripts/packages.txt):
# configuring stops when either is missing, since a missing compiler must
# never pass as a skipped test.

find_program(VIREO_NODE NAMES node nodejs)
if(NOT VIREO_NODE)
  message(FATAL_ERROR "node is not installed: install the Debian package nodejs (scripts/packages.txt)")
endif()
if(NOT EXISTS /usr/share/nodejs/acorn/package.json)
  message(FATAL_ERROR "acorn is not installed: install the Debian package node-acorn (scripts/packages.txt)")
endif()
set(VIREO_CLASSICC "${CMAKE_SOURCE_DIR}/tools/classicc.py")
file(GLOB VIREO_CLASSICC_DEPS "${CMAKE_SOURCE_DIR}/tools/classic/*" "${CMAKE_SOURCE_DIR}/tools/vs3/swf.py")

function(vireo_classic_test_movie name)
  cmake_parse_arguments(ARG "" "MOVIE;VERSION" "SOURCES" ${ARGN})
  set(swf "${CMAKE_CURRENT_BINARY_DIR}/${name}.swf")
  if(ARG_MOVIE)
    get_filename_component(desc "${ARG_MOVIE}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    # The description names its code files: any file beside it may be one.
    get_filename_component(dir "${desc}" DIRECTORY)
    file(GLOB deps "${dir}/*.vcs" "${dir}/*.vca")
    set(comment "Writing classic test movie ${name}")
  else()
    if(NOT ARG_VERSION)
      set(ARG_VERSION 8)
    endif()
    set(deps "")
    set(frame "")
    foreach(s ${ARG_SOURCES})
      get_filename_component(abs "${s}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
      list(APPEND deps "${abs}")
      list(APPEND frame "{\"doAction\": {\"source\": \"${abs}\"}}")
    endforeach()
    list(JOIN frame ", " frame)
    set(desc "${CMAKE_CURRENT_BINARY_DIR}/${name}.json")
    file(CONFIGURE OUTPUT "${desc}"
      CONTENT "{\"version\": ${ARG_VERSION}, \"frames\": [[${frame}]]}\n")
    set(comment "Compiling classic test movie ${name}")
  endif()
  add_custom_command(
    OUTPUT "${swf}"
    COMMAND ${CMAKE_COMMAND} -E env "VIREO_NODE=${VIREO_NODE}"
            /usr/bin/python3 "${VIREO_CLASSICC}" movie "${desc}" -o "${swf}"
    DEPENDS "${desc}" ${deps} "${VIREO_CLASSICC}" ${VIREO_CLASSICC_DEPS}
    COMMENT "${comment}"
    VERBATIM)
  add_custom_target(${name}_movie ALL DEPENDS "${swf}")
  set(VIREO_CLASSIC_MOVIE_${name} "${swf}" PARENT_SCOPE)
endfunction()
