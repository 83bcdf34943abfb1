# Debian packages from the install components (cmake/Install.cmake), as a Debian packager lays
# them out: each with its copyright file and changelog, the library under the multiarch
# directory with a shlibs file and an ldconfig trigger, and real descriptions.
#   cd build && cpack -G DEB     (make them; -D VESKA_PACKAGE_MAINTAINER="Name <mail>" at configure)

set(veska_packages library development tools doc)
if(TARGET VESKA_CLIB_45)
  list(APPEND veska_packages cil)
endif()
set(veska_library_package libveska-api${PROJECT_VERSION_MAJOR})
set(veska_development_package libveska-api-dev)
set(veska_tools_package veska-tools)
set(veska_doc_package veska-api-doc)
set(veska_cil_package libveska-api-cil)

# Each package's /usr/share/doc/<package>/: the copyright and the changelog, compressed without a
# time stamp. Only in the packages: an installed prefix has the documents of veska-api.
set(veska_changelog ${PROJECT_BINARY_DIR}/debian/changelog.gz)
string(TIMESTAMP veska_changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in ${PROJECT_BINARY_DIR}/debian/changelog @ONLY)
add_custom_command(OUTPUT ${veska_changelog}
  COMMAND ${VESKA_GZIP} -9nc ${PROJECT_BINARY_DIR}/debian/changelog > ${veska_changelog}
  DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog VERBATIM)
add_custom_target(veska-debian-changelog ALL DEPENDS ${veska_changelog})
foreach(component ${veska_packages})
  set(package ${veska_${component}_package})
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/copyright ${veska_changelog}
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()

# The library's trigger: ldconfig runs once after the whole installation. Maintainer scripts of
# our own keep CPack from calling ldconfig in them as well.
file(WRITE ${PROJECT_BINARY_DIR}/debian/library/triggers "activate-noawait ldconfig\n")
foreach(script postinst postrm)
  file(WRITE ${PROJECT_BINARY_DIR}/debian/library/${script} "#!/bin/sh\nset -e\n")
  file(CHMOD ${PROJECT_BINARY_DIR}/debian/library/${script}
    PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endforeach()

set(CPACK_PACKAGE_NAME veska-api)
set(CPACK_DEBIAN_PACKAGE_SOURCE veska-api)
set(CPACK_PACKAGE_VENDOR "VESKA ECR-EFT API developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Cash-register to card-payment terminal link over serial or TCP")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${VESKA_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VESKA_PACKAGE_MAINTAINER}")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING IGNORE)
set(CPACK_COMPONENTS_ALL ${veska_packages})
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Binaries as Debian ships them: without their debugging sections.
set(CPACK_STRIP_FILES ON)

set(veska_about
  "VESKA ECR-EFT links a cash-register application (the ECR) to a card-payment\n"
  "terminal over a serial line or TCP: one call per service (sign-on, payment,\n"
  "void, end of day, ...), the terminal's display, print and input requests\n"
  "served through callbacks, the terminal's result code and response data, and a\n"
  "transaction journal in SQLite.")
string(CONCAT veska_about ${veska_about})

# A package's name, section and description: its summary line, the paragraph about the project,
# then what the package holds.
function(veska_debian_package component section summary holds)
  string(TOUPPER ${component} c)
  set(CPACK_DEBIAN_${c}_PACKAGE_NAME ${veska_${component}_package} PARENT_SCOPE)
  set(CPACK_DEBIAN_${c}_PACKAGE_SECTION ${section} PARENT_SCOPE)
  set(CPACK_DEBIAN_${c}_DESCRIPTION "${summary}\n${veska_about}\n\nThis package holds ${holds}" PARENT_SCOPE)
endfunction()

veska_debian_package(library libs
  "cash-register to card-payment terminal link (shared library)"
  "the shared library libveska_api.so.${PROJECT_VERSION_MAJOR}.")
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian/library/triggers
    ${PROJECT_BINARY_DIR}/debian/library/postinst ${PROJECT_BINARY_DIR}/debian/library/postrm)

veska_debian_package(development libdevel
  "cash-register to card-payment terminal link (development files)"
  "the C++ and C headers, the pkg-config file, the CMake\npackage (find_package(VeskaApi)) and the veska_api(3) manual page.")
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS library)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SUGGESTS ${veska_doc_package})

veska_debian_package(tools utils
  "terminal simulator, command-line ECR and trace reader for VESKA ECR-EFT"
  "veska-tpe-sim, a payment terminal on a pseudo-terminal or\na serial line; veska-ecr, which runs any operation from the shell and checks\na till's set-up (veska-ecr doctor); veska-trace, which reads the library's\ntrace files back as dialogues; and a commented sample ECREFTApi.ini.")
set(CPACK_COMPONENT_TOOLS_DEPENDS library)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SUGGESTS ${veska_doc_package})

veska_debian_package(doc doc
  "cash-register to card-payment terminal link (documentation)"
  "the documents (configuration reference, the dialogue,\nthe host contract, troubleshooting, the tools, simulator scenarios) and the\nexample hosts built with pkg-config and with CMake.")
set(CPACK_DEBIAN_DOC_PACKAGE_ARCHITECTURE all)

veska_debian_package(cil cli-mono
  "cash-register to card-payment terminal link (.NET wrapper for Mono)"
  "VESKA_CLIB_45.dll, the class VESKA_CLIB_45.VESKAAPI for\napplications written for the .NET Framework 4.5 and run on Mono, with its\ndllmap, its README and a C# example cash register.")
set(CPACK_DEBIAN_CIL_PACKAGE_ARCHITECTURE all)
# The wrapper reaches the library by its soname and encodes texts in code page 1252.
set(CPACK_DEBIAN_CIL_PACKAGE_DEPENDS
  "${veska_library_package} (>= ${PROJECT_VERSION}), mono-runtime, libmono-i18n-west4.0-cil")

# The dependencies of the library and the tools as dpkg-shlibdeps finds them (the tools' own
# library is found in the build tree); a shlibs file for the library.
# CPack needs file and readelf to tell the binaries.
find_program(VESKA_FILE file)
find_program(VESKA_READELF readelf)
find_program(VESKA_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(VESKA_FILE AND VESKA_READELF)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
  if(VESKA_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_LIBRARY_PACKAGE_SHLIBDEPS ON)
    set(CPACK_DEBIAN_TOOLS_PACKAGE_SHLIBDEPS ON)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR})
  endif()
endif()
if(NOT CPACK_DEBIAN_LIBRARY_PACKAGE_SHLIBDEPS)
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1, libiniparser1, libsqlite3-0")
  set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
endif()
set(CPACK_GENERATOR DEB)
include(CPack)
