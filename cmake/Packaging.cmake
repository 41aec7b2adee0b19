# What `cmake --install` puts in place, and the packages CPack makes of it:
# a Debian package and an RPM on Linux, a zip in the Windows build, whose
# target msi also makes the Windows installer. Every version shown
# anywhere comes from project(VERSION).

set(DIGITRUN_RELEASE_DATE "2026-12-22")
set(CPACK_PACKAGE_CONTACT "digitrun developers <digitrun@example.org>")

if(WIN32)
  # The zip is unpacked and used where it lands: everything sits beside the
  # program, the licence with a name Windows opens on a double click.
  install(TARGETS digitrun RUNTIME DESTINATION .)
  install(FILES "${PROJECT_SOURCE_DIR}/README.md" DESTINATION .)
  install(FILES "${PROJECT_SOURCE_DIR}/LICENSE" DESTINATION . RENAME LICENSE.txt)
else()
  install(TARGETS digitrun RUNTIME DESTINATION bin)
  # The manual page and the change log compressed as Debian and RPM systems
  # keep them: gzip -9, with no name or time stamp, so that a build of the
  # same sources gives the same bytes.
  find_program(DIGITRUN_GZIP gzip REQUIRED)
  configure_file("${PROJECT_SOURCE_DIR}/docs/digitrun.1.in" "${PROJECT_BINARY_DIR}/digitrun.1" @ONLY)
  include(DebianChangelog)
  digitrun_debian_changelog("${PROJECT_SOURCE_DIR}/CHANGELOG.md" "${PROJECT_BINARY_DIR}/changelog" "${PROJECT_VERSION}"
                            "${DIGITRUN_RELEASE_DATE}" "${CPACK_PACKAGE_CONTACT}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/CHANGELOG.md")
  foreach(document digitrun.1 changelog)
    add_custom_command(OUTPUT "${PROJECT_BINARY_DIR}/${document}.gz"
                       COMMAND "${DIGITRUN_GZIP}" -9nkf "${document}"
                       DEPENDS "${PROJECT_BINARY_DIR}/${document}"
                       WORKING_DIRECTORY "${PROJECT_BINARY_DIR}" VERBATIM)
  endforeach()
  add_custom_target(digitrun_documents ALL DEPENDS "${PROJECT_BINARY_DIR}/digitrun.1.gz" "${PROJECT_BINARY_DIR}/changelog.gz")
  install(FILES "${PROJECT_BINARY_DIR}/digitrun.1.gz" DESTINATION share/man/man1)
  install(FILES "${PROJECT_SOURCE_DIR}/LICENSE" DESTINATION share/doc/digitrun RENAME copyright)
  install(FILES "${PROJECT_BINARY_DIR}/changelog.gz" "${PROJECT_SOURCE_DIR}/README.md" DESTINATION share/doc/digitrun)
  # For the Debian package alone, which cmake/PackagedProgram.cmake adds it
  # to: the program is linked statically on purpose.
  install(FILES "${PROJECT_SOURCE_DIR}/cmake/digitrun.lintian-overrides" DESTINATION share/lintian/overrides
          RENAME digitrun COMPONENT lintian EXCLUDE_FROM_ALL)
endif()

set(CPACK_PACKAGE_NAME digitrun)
set(CPACK_PACKAGE_VENDOR "The digitrun developers")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "longest run of digits in every line of in.txt, written to out.txt")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_RESOURCE_FILE_README "${PROJECT_SOURCE_DIR}/README.md")
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR "")

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "digitrun-${PROJECT_VERSION}-win64")
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The program is linked statically: it depends on no package, and so one
  # package installs on old and new releases alike.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
  if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
    # CPack would take this machine's architecture.
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
  endif()
  set(CPACK_DIGITRUN_PROGRAM "${PROJECT_BINARY_DIR}/digitrun")
  set(CPACK_DIGITRUN_OBJDUMP "${CMAKE_OBJDUMP}")
  set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_SOURCE_DIR}/cmake/PackagedProgram.cmake")
  # Without a dialog program the failure report goes to standard error.
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS zenity)

  # The RPM (`cpack -G RPM`, with rpmbuild): Requires comes from the program
  # itself, through rpm's own dependency generator, which reads the ELF file
  # of any architecture and finds no library in a static one; the program
  # provides nothing to other packages.
  set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
  set(CPACK_RPM_PACKAGE_LICENSE MIT)
  set(CPACK_RPM_PACKAGE_AUTOREQ yes)
  set(CPACK_RPM_PACKAGE_AUTOPROV no)
  set(CPACK_PACKAGE_RELOCATABLE OFF)  # RPM only: no Prefix
  set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION /usr/share/man /usr/share/man/man1)
  # CPack 3.25 takes a failed `rpm --suggests` with no package for a missing
  # tag and drops CPACK_RPM_PACKAGE_SUGGESTS; these lines land in the header
  # of rpmbuild's package description. No /usr/lib/.build-id links: the
  # package ships no debug data.
  set(CPACK_RPM_SPEC_MORE_DEFINE "Suggests: zenity\n%define _build_id_links none")
  set(CPACK_RPM_USER_FILELIST
      "%doc /usr/share/doc/digitrun/README.md" "%doc /usr/share/doc/digitrun/changelog.gz"
      "%license /usr/share/doc/digitrun/copyright")
  if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
    set(CPACK_RPM_PACKAGE_ARCHITECTURE aarch64)
  endif()
  # CPack puts the summary above this and indents it for the control file.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
      "Started in a directory, digitrun reads in.txt there, measures in every line
the longest run of consecutive decimal digit bytes, and writes the measures,
one directly after another, to out.txt. It takes no arguments or settings.
A failed file operation ends the run with a failure report, shown in a dialog
in a graphical session and written to standard error without one, and exit
status 1.")
  set(CPACK_RPM_PACKAGE_DESCRIPTION "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}")
endif()

include(CPack)

if(WIN32)
  # The installer: `cmake --build --preset windows --target msi`.
  find_program(DIGITRUN_WIXL wixl)
  find_program(DIGITRUN_MSIBUILD msibuild)
  set(msi "${PROJECT_BINARY_DIR}/digitrun-${PROJECT_VERSION}-win64.msi")
  add_custom_command(
    OUTPUT "${msi}"
    COMMAND "${CMAKE_COMMAND}" -DVERSION=${PROJECT_VERSION} -DPROGRAM=$<TARGET_FILE:digitrun>
            -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DOUTPUT=${msi}
            -DSTRIP=${CMAKE_STRIP} -DWIXL=${DIGITRUN_WIXL} -DMSIBUILD=${DIGITRUN_MSIBUILD}
            -P "${PROJECT_SOURCE_DIR}/cmake/BuildMsi.cmake"
    DEPENDS digitrun "${PROJECT_SOURCE_DIR}/cmake/BuildMsi.cmake" "${PROJECT_SOURCE_DIR}/cmake/digitrun.wxs"
            "${PROJECT_SOURCE_DIR}/README.md" "${PROJECT_SOURCE_DIR}/LICENSE"
    COMMENT "Building the Windows installer digitrun-${PROJECT_VERSION}-win64.msi"
    VERBATIM)
  add_custom_target(msi DEPENDS "${msi}")
endif()
