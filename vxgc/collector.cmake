# The garbage collector, built into the vxgc library beside the page heap.
target_sources(vxgc PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/GC.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GCAlloc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GCBarrier.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GCCollect.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GCGlue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GCHooks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GCLargeAlloc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GCMarkStack.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GCMarking.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GCPageMap.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GCPolicy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GCRoot.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PointerHashMap.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RCObject.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ZeroCountTable.cpp
)

if(VIREO_TESTS)
  add_library(vxgc_collector_test_main STATIC ${CMAKE_CURRENT_LIST_DIR}/tests/CollectorTestMain.cpp)
  target_link_libraries(vxgc_collector_test_main PUBLIC vxgc gtest)
endif()

vireo_test(vxgc_collector_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/GCPolicyTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/GCAllocTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/GCCollectTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/GCBarrierTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/GCMarkStackTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/RCObjectTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/GCStressTest.cpp
  DEPS vxgc
  MAIN vxgc_collector_test_main)
