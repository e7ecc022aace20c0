# GoogleTest is built from Debian's sources (package googletest) so that the
# same flags and word size apply to it as to our code; the i386 build needs
# no i386 binary package of it.

enable_testing()
if(VIREO_TESTS)
  if(NOT TARGET gtest)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    foreach(t gtest gtest_main gmock gmock_main)
      if(TARGET ${t})
        target_compile_options(${t} PRIVATE -w)
        if(CMAKE_SIZEOF_VOID_P EQUAL 4)
          target_compile_options(${t} PRIVATE -msse2 -mfpmath=sse)
        endif()
        if(VIREO_SANITIZE)
          target_compile_options(${t} PRIVATE -fsanitize=address,undefined)
        endif()
      endif()
    endforeach()
  endif()
  include(GoogleTest)
endif()

# vireo_test(name SOURCES ... DEPS ... [MAIN target] [ENV var=value ...]):
# one GoogleTest program; each of its tests becomes a CTest test. MAIN names
# the library that provides main() (default gtest_main; tests that need the
# page heap use vxgc_test_main).
function(vireo_test name)
  if(NOT VIREO_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "MAIN" "SOURCES;DEPS;ENV" ${ARGN})
  if(NOT ARG_MAIN)
    set(ARG_MAIN gtest_main)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} ${ARG_MAIN} gtest gmock vireo_flags)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "${ARG_ENV}")
endfunction()

# vireo_fuzzer(name SOURCES ... DEPS ... [CORPUS folder] [RUNS n]): a
# libFuzzer target, built only in the fuzzing configuration (clang). Each is
# also registered as a short test that starts from its committed seed corpus
# (tools/make-fuzz-seeds.py) when it has one, then runs n mutations (default
# 2000; 0 replays the seeds only); what the run finds goes to a folder in the
# build tree, never into the seeds.
function(vireo_fuzzer name)
  if(NOT VIREO_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "RUNS" "SOURCES;DEPS;CORPUS" ${ARGN})
  if(NOT DEFINED ARG_RUNS)
    set(ARG_RUNS 2000)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} vireo_flags)
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  if(ARG_CORPUS)
    set(found ${CMAKE_CURRENT_BINARY_DIR}/${name}.found)
    file(MAKE_DIRECTORY ${found})
    add_test(NAME ${name}.corpus COMMAND ${name} -runs=${ARG_RUNS} ${found} ${ARG_CORPUS})
  else()
    add_test(NAME ${name}.smoke COMMAND ${name} -runs=${ARG_RUNS})
  endif()
endfunction()

# vireo_test_vectors(target SCRIPTS script.py:Header.h ...): headers of
# expected results that tests/script.py writes at build time with Debian's
# interpreter (which sees Debian's Python packages), in the target's
# generated/ folder, which goes on its include path.
function(vireo_test_vectors target)
  if(NOT VIREO_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SCRIPTS" ${ARGN})
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/generated)
  foreach(pair ${ARG_SCRIPTS})
    string(REPLACE ":" ";" pair "${pair}")
    list(GET pair 0 script)
    list(GET pair 1 header)
    add_custom_command(OUTPUT ${generated}/${header}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${generated}
      COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/${script} ${generated}/${header}
      DEPENDS tests/${script}
      COMMENT "Generating ${header}")
    target_sources(${target} PRIVATE ${generated}/${header})
  endforeach()
  target_include_directories(${target} PRIVATE ${generated})
endfunction()
