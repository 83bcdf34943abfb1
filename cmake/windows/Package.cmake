# The Windows package, a zip laid out as a Windows vendor ships a library (cpack, or the target
# "package"): veska-api-<version>-win64/
#   bin/        veska_api.dll
#   lib/        veska_api.lib (import library), veska_api.def (its exports)
#   include/    the public headers
#   managed/    VESKA_CLIB_45.dll, the .NET Framework wrapper (built by the Linux build, with Mono)
#   config/     ECREFTApi.ini, the sample configuration
#   doc/        README.md, windows.md, the documents of the interface
set(VESKA_MANAGED_ASSEMBLY "${veska_linux_build}/managed/VESKA_CLIB_45.dll" CACHE FILEPATH
    "The managed wrapper the package carries (the Linux build makes it)")

install(TARGETS veska_api RUNTIME DESTINATION bin COMPONENT library
  ARCHIVE DESTINATION lib COMPONENT library)
install(FILES ${CMAKE_BINARY_DIR}/veska_api.def DESTINATION lib COMPONENT library)
install(FILES ${PROJECT_SOURCE_DIR}/include/veska_api.h ${PROJECT_SOURCE_DIR}/include/veska_api_c.h
  ${PROJECT_SOURCE_DIR}/include/veska_journal.h ${PROJECT_BINARY_DIR}/include/veska_version.h
  DESTINATION include COMPONENT library)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/veska DESTINATION include COMPONENT library)
if(EXISTS "${VESKA_MANAGED_ASSEMBLY}")
  install(FILES "${VESKA_MANAGED_ASSEMBLY}" DESTINATION managed COMPONENT library)
else()
  message(STATUS "No managed wrapper at ${VESKA_MANAGED_ASSEMBLY}: the package goes without it")
endif()
install(FILES ${PROJECT_SOURCE_DIR}/config/ECREFTApi.ini DESTINATION config COMPONENT library)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
  ${PROJECT_SOURCE_DIR}/docs/windows.md ${PROJECT_SOURCE_DIR}/docs/host-contract.md
  ${PROJECT_SOURCE_DIR}/docs/configuration.md ${PROJECT_SOURCE_DIR}/docs/data-items.md
  ${PROJECT_SOURCE_DIR}/docs/troubleshooting.md
  DESTINATION doc COMPONENT library)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME veska-api)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME veska-api-${PROJECT_VERSION}-win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
include(CPack)
