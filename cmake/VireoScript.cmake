# Compiling VireoScript 3 test programs against our own script libraries.
#
# vireo_as3_test_movie(name SOURCES a.as [b.as ...] [LIBS x.abc ...] [MAIN Class])
#   compiles the sources against the builtin library (and any further library
#   blocks in LIBS) into ${name}.swf in the current binary folder: a movie with
#   one DoABC tag per source file and a SymbolClass binding the main timeline
#   to MAIN (default: the first source file's name). With a single source file
#   ${name}.abc holds its block as well. The target ${name}_movie builds them;
#   VIREO_AS3_MOVIE_<name> holds the movie's path for tests.
#
# The compiler needs Java and the compiler jars that scripts/install-royale.sh
# installs (the README's set-up runs it). Without them the rule does nothing
# and says so once; VIREO_AS3_COMPILER is then false.

set(VIREO_ROYALE_DIR "${CMAKE_SOURCE_DIR}/build/tools/royale" CACHE PATH
  "Where scripts/install-royale.sh installed the VireoScript 3 compiler")
find_program(VIREO_JAVA java)
if(VIREO_JAVA AND EXISTS "${VIREO_ROYALE_DIR}/node_modules/@apache-royale/royale-js/royale-asjs/lib/compiler-compc.jar")
  set(VIREO_AS3_COMPILER TRUE)
else()
  set(VIREO_AS3_COMPILER FALSE)
  message(STATUS "VireoScript 3 compiler not installed: test movies are not built (run scripts/install-royale.sh)")
endif()
set(VIREO_BUILTIN_ABC "${CMAKE_SOURCE_DIR}/tervinx/builtin/builtin.abc")
set(VIREO_VS3C "${CMAKE_SOURCE_DIR}/tools/vs3c.py")

function(vireo_as3_test_movie name)
  if(NOT VIREO_AS3_COMPILER)
    return()
  endif()
  cmake_parse_arguments(ARG "" "MAIN" "SOURCES;LIBS" ${ARGN})
  set(sources "")
  foreach(s ${ARG_SOURCES})
    get_filename_component(abs "${s}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    list(APPEND sources "${abs}")
  endforeach()
  set(libs --lib "${VIREO_BUILTIN_ABC}")
  set(lib_files "${VIREO_BUILTIN_ABC}")
  foreach(l ${ARG_LIBS})
    get_filename_component(abs "${l}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    list(APPEND libs --lib "${abs}")
    list(APPEND lib_files "${abs}")
  endforeach()
  set(swf "${CMAKE_CURRENT_BINARY_DIR}/${name}.swf")
  set(outputs "${swf}")
  set(extra "")
  list(LENGTH sources count)
  if(count EQUAL 1)
    list(APPEND outputs "${CMAKE_CURRENT_BINARY_DIR}/${name}.abc")
    set(extra -o "${CMAKE_CURRENT_BINARY_DIR}/${name}.abc")
  endif()
  if(ARG_MAIN)
    list(APPEND extra --main "${ARG_MAIN}")
  endif()
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND ${CMAKE_COMMAND} -E env "VIREO_ROYALE_DIR=${VIREO_ROYALE_DIR}" "JAVA=${VIREO_JAVA}"
            /usr/bin/python3 "${VIREO_VS3C}" program ${sources} ${libs} --swf "${swf}" ${extra}
    DEPENDS ${sources} ${lib_files} "${VIREO_VS3C}"
    COMMENT "Compiling VireoScript 3 test movie ${name}"
    VERBATIM)
  add_custom_target(${name}_movie ALL DEPENDS ${outputs})
  set(VIREO_AS3_MOVIE_${name} "${swf}" PARENT_SCOPE)
endfunction()
