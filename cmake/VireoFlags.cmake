# Compiler settings shared by every target of the project.
#
# Floating point must be bit-exact across builds: no contraction into fused
# multiply-add, no fast-math, and on i386 SSE2 arithmetic instead of the x87
# unit (whose 80-bit intermediates would round differently).

add_library(vireo_flags INTERFACE)
target_compile_options(vireo_flags INTERFACE
  -Wall -Wextra
  -ffp-contract=off
  -fno-exceptions
)
target_compile_definitions(vireo_flags INTERFACE _GNU_SOURCE)

if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  target_compile_options(vireo_flags INTERFACE -msse2 -mfpmath=sse)
endif()

# Invariant checks (vmpi/VMPIAssert.h): on wherever tests or fuzzers run,
# off in release builds.
if(VIREO_TESTS OR VIREO_FUZZ)
  set(_vireo_asserts_default ON)
else()
  set(_vireo_asserts_default OFF)
endif()
option(VIREO_ASSERTS "Check invariants at run time" ${_vireo_asserts_default})
target_compile_definitions(vireo_flags INTERFACE VIREO_ASSERTS=$<BOOL:${VIREO_ASSERTS}>)

if(VIREO_SANITIZE)
  set(_vireo_san -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_compile_options(vireo_flags INTERFACE ${_vireo_san})
  target_link_options(vireo_flags INTERFACE ${_vireo_san})
endif()

if(VIREO_FUZZ)
  target_compile_options(vireo_flags INTERFACE -fsanitize=fuzzer-no-link)
endif()

set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)
target_link_libraries(vireo_flags INTERFACE Threads::Threads ${CMAKE_DL_LIBS})

# vireo_library(name SOURCES ... [DEPS ...]): one library per area; its
# headers are included as "area/Header.h" from the project root.
function(vireo_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC vireo_flags ${ARG_DEPS})
endfunction()
