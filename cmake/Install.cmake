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

# Man pages from each tool's own --help, so they never drift from it, with the sections of
# cmake/man/<tool>.h2m; veska-ecr's also describes its doctor in the doctor's own words.
find_program(HELP2MAN help2man)
set(veska-tpe-sim_summary "payment terminal simulator for the VESKA ECR-EFT library")
set(veska-ecr_summary "run an operation of the VESKA ECR-EFT library, and check a till's set-up")
set(veska-trace_summary "read the trace files of the VESKA ECR-EFT library")
foreach(tool veska-tpe-sim veska-ecr veska-trace)
  if(NOT TARGET ${tool})
    continue()
  endif()
  install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
  if(NOT HELP2MAN)
    continue()
  endif()
  set(page ${PROJECT_BINARY_DIR}/man/${tool}.1)
  set(includes "")
  set(depends ${tool})
  set(static ${PROJECT_SOURCE_DIR}/cmake/man/${tool}.h2m)
  if(EXISTS ${static})
    list(APPEND includes --include=${static})
    list(APPEND depends ${static})
  endif()
  if(tool STREQUAL "veska-ecr")
    set(doctor ${PROJECT_BINARY_DIR}/man/veska-ecr-doctor.h2m)
    add_custom_command(OUTPUT ${doctor}
      COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:veska-ecr> -DCOMMAND=doctor -DSECTION=DOCTOR
              -DOUTPUT=${doctor} -P ${PROJECT_SOURCE_DIR}/cmake/HelpSection.cmake
      DEPENDS veska-ecr ${PROJECT_SOURCE_DIR}/cmake/HelpSection.cmake VERBATIM)
    list(APPEND includes --include=${doctor})
    list(APPEND depends ${doctor})
  endif()
  add_custom_command(OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND ${HELP2MAN} --no-info --no-discard-stderr --section=1
            --version-string=${PROJECT_VERSION} --name=${${tool}_summary} ${includes}
            --output=${page} $<TARGET_FILE:${tool}>
    DEPENDS ${depends} VERBATIM)
  add_custom_target(${tool}-man ALL DEPENDS ${page})
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT runtime)
endforeach()

# Under the package's name, as Debian keeps documents.
if(EXISTS ${PROJECT_SOURCE_DIR}/docs)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/veska-api COMPONENT runtime
    PATTERN "*.py" EXCLUDE)
endif()

set(CPACK_PACKAGE_NAME veska-api)
set(CPACK_PACKAGE_VENDOR "VESKA ECR-EFT API developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Cash-register to card-payment terminal link over a serial line")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "veska-api developers <veska-api@localhost>")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
# Binaries as Debian ships them: without their debugging sections.
set(CPACK_STRIP_FILES ON)
# The dependencies of the library and the tools as dpkg-shlibdeps finds them (the tools' own
# library is found in the build tree); a shlibs file, and ldconfig run on (un)installation.
# CPack needs file and readelf to tell the binaries.
find_program(VESKA_FILE file)
find_program(VESKA_READELF readelf)
find_program(VESKA_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(VESKA_FILE AND VESKA_READELF)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
  if(VESKA_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR})
  endif()
endif()
if(NOT CPACK_DEBIAN_PACKAGE_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libiniparser1")
endif()
# The managed wrapper needs Mono; everything else does without it.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "mono-runtime")
set(CPACK_GENERATOR DEB)
include(CPack)
