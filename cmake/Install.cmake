# Installation: headers, the versioned shared library, the tools, the managed wrapper, a sample
# configuration, man pages, a pkg-config file and a CMake package; and a Debian package.
include(CMakePackageConfigHelpers)

install(TARGETS veska_api EXPORT VeskaApiTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development)

set(veska_public_headers ${PROJECT_SOURCE_DIR}/include/veska_api.h
                         ${PROJECT_BINARY_DIR}/include/veska_version.h)
if(EXISTS ${PROJECT_SOURCE_DIR}/include/veska_api_c.h)
  list(APPEND veska_public_headers ${PROJECT_SOURCE_DIR}/include/veska_api_c.h)
endif()
install(FILES ${veska_public_headers} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)

install(EXPORT VeskaApiTargets NAMESPACE VeskaApi::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/VeskaApi COMPONENT development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/VeskaApiConfig.cmake.in
  ${PROJECT_BINARY_DIR}/VeskaApiConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/VeskaApi)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/VeskaApiConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/VeskaApiConfig.cmake ${PROJECT_BINARY_DIR}/VeskaApiConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/VeskaApi COMPONENT development)

file(RELATIVE_PATH VESKA_PC_TO_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" VESKA_PC_TO_PREFIX "${VESKA_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/veska-api.pc.in ${PROJECT_BINARY_DIR}/veska-api.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/veska-api.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)

install(FILES ${PROJECT_SOURCE_DIR}/config/ECREFTApi.ini
  DESTINATION ${CMAKE_INSTALL_DATADIR}/veska-api/examples COMPONENT runtime)

foreach(tool veska-tpe-sim veska-ecr veska-trace)
  if(TARGET ${tool})
    install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
    # Man pages from each tool's own --help, so they never drift from it.
    find_program(HELP2MAN help2man)
    if(HELP2MAN)
      add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/man/${tool}.1
        COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
        COMMAND ${HELP2MAN} --no-info --no-discard-stderr --version-string=${PROJECT_VERSION}
                -n "${tool} of the VESKA ECR-EFT library" -o ${PROJECT_BINARY_DIR}/man/${tool}.1
                $<TARGET_FILE:${tool}>
        DEPENDS ${tool} VERBATIM)
      add_custom_target(${tool}-man ALL DEPENDS ${PROJECT_BINARY_DIR}/man/${tool}.1)
      install(FILES ${PROJECT_BINARY_DIR}/man/${tool}.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT runtime)
    endif()
  endif()
endforeach()

if(EXISTS ${PROJECT_SOURCE_DIR}/docs)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT runtime)
endif()

set(CPACK_PACKAGE_NAME veska-api)
set(CPACK_PACKAGE_VENDOR "VESKA ECR-EFT API developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Cash-register to card-payment terminal link over a serial line")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "veska-api developers <veska-api@localhost>")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libiniparser1, libstdc++6")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_GENERATOR DEB)
include(CPack)
