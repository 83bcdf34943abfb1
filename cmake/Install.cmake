# Installation: headers, the versioned shared library, the tools, the managed wrapper, a sample
# configuration, man pages, a pkg-config file, a CMake package and the documents; and Debian
# packages, one per component:
#   library      libveska-api1      the shared library
#   development  libveska-api-dev   headers, the .so link, pkg-config and CMake files, veska_api(3)
#   tools        veska-tools        the three programs, their pages, the sample configuration
#   cil          libveska-api-cil   the managed wrapper, its README and the C# example (managed/)
#   doc          veska-api-doc      README, documents and examples under share/doc/veska-api
include(CMakePackageConfigHelpers)

set(VESKA_PACKAGE_MAINTAINER "VESKA ECR-EFT API developers <veska-api@example.org>"
    CACHE STRING "Maintainer field of the Debian packages")
set(VESKA_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/veska-api)

install(TARGETS veska_api EXPORT VeskaApiTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library NAMELINK_COMPONENT development)

set(veska_public_headers ${PROJECT_SOURCE_DIR}/include/veska_api.h
                         ${PROJECT_SOURCE_DIR}/include/veska_journal.h
                         ${PROJECT_BINARY_DIR}/include/veska_version.h)
if(EXISTS ${PROJECT_SOURCE_DIR}/include/veska_api_c.h)
  list(APPEND veska_public_headers ${PROJECT_SOURCE_DIR}/include/veska_api_c.h)
endif()
install(FILES ${veska_public_headers} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/veska DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  COMPONENT development)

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
  DESTINATION ${CMAKE_INSTALL_DATADIR}/veska-api/examples COMPONENT tools)

# Man pages, compressed as Debian keeps them (man reads them so from any prefix).
find_program(VESKA_GZIP gzip)
set(veska_man_pages "")
function(veska_man_page page section component)
  get_filename_component(name ${page} NAME)
  set(out ${PROJECT_BINARY_DIR}/man/${name}.gz)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND ${VESKA_GZIP} -9nc ${page} > ${out}
    DEPENDS ${page} VERBATIM)
  set(veska_man_pages ${veska_man_pages} ${out} PARENT_SCOPE)
  install(FILES ${out} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT ${component})
endfunction()

# The library's interface, written; the configuration file's page made from
# docs/configuration.md, so that the two never say different things.
veska_man_page(${PROJECT_SOURCE_DIR}/cmake/man/veska_api.3 3 development)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(veska_ini_page ${PROJECT_BINARY_DIR}/man/ECREFTApi.ini.5)
add_custom_command(OUTPUT ${veska_ini_page}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/md2man --name ECREFTApi.ini --section 5
    --summary "configuration of the VESKA ECR-EFT library" --date ${PROJECT_VERSION}
    --see-also "veska_api(3), veska-ecr(1), veska-tpe-sim(1)"
    ${PROJECT_SOURCE_DIR}/docs/configuration.md ${veska_ini_page}
  DEPENDS ${PROJECT_SOURCE_DIR}/docs/configuration.md ${PROJECT_SOURCE_DIR}/scripts/md2man VERBATIM)
veska_man_page(${veska_ini_page} 5 tools)

# The tools' pages from each tool's own --help, so they never drift from it, with the sections
# of cmake/man/<tool>.h2m; veska-ecr's also describes its doctor and its operations' options in
# their own words.
find_program(HELP2MAN help2man)
set(veska-tpe-sim_summary "payment terminal simulator for the VESKA ECR-EFT library")
set(veska-ecr_summary "run an operation of the VESKA ECR-EFT library, and check a till's set-up")
set(veska-trace_summary "read the trace files of the VESKA ECR-EFT library")
foreach(tool veska-tpe-sim veska-ecr veska-trace)
  if(NOT TARGET ${tool})
    continue()
  endif()
  # Installed anywhere, a tool finds the library installed with it.
  set_target_properties(${tool} PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
  install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
  if(NOT HELP2MAN OR NOT VESKA_GZIP)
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
    foreach(part "doctor;DOCTOR" "payment;OPERATION OPTIONS")
      list(GET part 0 command)
      list(GET part 1 section)
      set(section_file ${PROJECT_BINARY_DIR}/man/veska-ecr-${command}.h2m)
      add_custom_command(OUTPUT ${section_file}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
        COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:veska-ecr> -DCOMMAND=${command}
                "-DSECTION=${section}" -DOUTPUT=${section_file}
                -P ${PROJECT_SOURCE_DIR}/cmake/HelpSection.cmake
        DEPENDS veska-ecr ${PROJECT_SOURCE_DIR}/cmake/HelpSection.cmake VERBATIM)
      list(APPEND includes --include=${section_file})
      list(APPEND depends ${section_file})
    endforeach()
  endif()
  add_custom_command(OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND ${HELP2MAN} --no-info --no-discard-stderr --section=1
            --version-string=${PROJECT_VERSION} --name=${${tool}_summary} ${includes}
            --output=${page} $<TARGET_FILE:${tool}>
    DEPENDS ${depends} VERBATIM)
  veska_man_page(${page} 1 tools)
endforeach()
if(VESKA_GZIP)
  add_custom_target(veska-man ALL DEPENDS ${veska_man_pages})
endif()

# Under the project's name, as Debian keeps documents: what a newcomer reads first, the
# documents, the example hosts. The C# example and the wrapper's README go with the wrapper
# (managed/CMakeLists.txt).
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${VESKA_DOCDIR} COMPONENT doc)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${VESKA_DOCDIR}/docs COMPONENT doc
  PATTERN "*.py" EXCLUDE)
# The .NET example's build output (bin/, obj/ of a `dotnet run`) is not part of it.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${VESKA_DOCDIR}/examples COMPONENT doc
  PATTERN "csharp" EXCLUDE PATTERN "bin" EXCLUDE PATTERN "obj" EXCLUDE)

include(cmake/DebianPackages.cmake)
