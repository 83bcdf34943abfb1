# Included by cmake/windows/Targets.cmake (not a folder of the Linux suite's). The tests that run
# under Wine: the platform-free ones of the suite, the dialogue over the line
# in memory, and the Windows layer's own. Each test case runs in a process of its own, as on
# Linux; tests/windows/wine-session.sh gives the run its Wine prefix and its COM ports.
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
include(GoogleTest)

set(suite ${PROJECT_SOURCE_DIR}/tests)
add_library(veska_win_test_support STATIC
  ${suite}/support/IniWriter.cpp
  ${suite}/windows/support/Workspace.cpp
  ${suite}/windows/support/DeviceGuard.cpp)
target_link_libraries(veska_win_test_support PUBLIC veska_core gtest)
target_include_directories(veska_win_test_support PUBLIC ${PROJECT_SOURCE_DIR})

# Discovered when ctest runs (under Wine, in the run's prefix), never at build time.
function(veska_win_test name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE veska_win_test_support gtest_main)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    TEST_PREFIX "windows." PROPERTIES TIMEOUT 60)
endfunction()

veska_win_test(win_test_vocabulary ${suite}/vocabulary/VocabularyTest.cpp ${suite}/vocabulary/ResultCodesTest.cpp)
veska_win_test(win_test_operation_table ${suite}/message/OperationTableTest.cpp)
veska_win_test(win_test_message ${suite}/message/MessageCodecTest.cpp ${suite}/message/DataContainerTest.cpp)
veska_win_test(win_test_card_mask ${suite}/tracing/CardMaskTest.cpp)
veska_win_test(win_test_modern_values ${suite}/modern/ContainerTest.cpp ${suite}/modern/ResultTest.cpp)
veska_win_test(win_test_memory_line ${suite}/faults/MemoryLineTest.cpp)

# The COM set: the line on a COM port that the run maps to a pseudo-terminal, with a Linux peer
# on it. One process for all its cases, one after the other, on the one port.
add_executable(win_test_com_line ${suite}/windows/ComLineTest.cpp)
target_link_libraries(win_test_com_line PRIVATE veska_win_test_support gtest_main)
find_program(VESKA_PYTHON3 python3 REQUIRED NO_CMAKE_FIND_ROOT_PATH)
add_test(NAME windows.com-set
  COMMAND ${VESKA_PYTHON3} ${suite}/windows/com-set.py COM5 $<TARGET_FILE:win_test_com_line>)
set_tests_properties(windows.com-set PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)

# A till built against the public header, as a host is, run against the Linux simulator on COM6
# and compared with the same till built on Linux.
add_executable(win_till ${suite}/windows/host/Till.cpp)
target_link_libraries(win_till PRIVATE veska_api)
add_test(NAME windows.host-vs-sim
  COMMAND ${suite}/windows/host-vs-sim.sh $<TARGET_FILE:win_till> ${veska_linux_build})
set_tests_properties(windows.host-vs-sim PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 180)

# Windows' own locks and trace file rules.
veska_win_test(win_test_win32_layer ${suite}/windows/Win32LayerTest.cpp)
