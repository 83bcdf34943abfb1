# The Windows build's tests: the export list beside the Linux one, and (tests/windows/) the test
# programs that run under Wine.
enable_testing()
set(VESKA_LINUX_LIBRARY "${PROJECT_SOURCE_DIR}/build/libveska_api.so" CACHE FILEPATH
    "The Linux build's libveska_api.so, whose exports the DLL's must equal")
add_test(NAME windows.exports
  COMMAND ${PROJECT_SOURCE_DIR}/tests/windows/exports.sh $<TARGET_FILE:veska_api> ${VESKA_LINUX_LIBRARY})
set_tests_properties(windows.exports PROPERTIES SKIP_RETURN_CODE 77)
get_filename_component(veska_linux_build "${VESKA_LINUX_LIBRARY}" DIRECTORY)
if(VESKA_BUILD_TESTS)
  include(tests/windows/WindowsTests.cmake)
endif()
include(cmake/windows/Package.cmake)
