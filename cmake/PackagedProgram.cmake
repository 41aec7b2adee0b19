# Read by cpack for each package it makes. The packages declare no
# dependency, which holds only for a program that names no shared library:
# one that does (a sanitizer build's, say) is refused. The lintian override
# goes into the Debian package alone.
execute_process(COMMAND "${CPACK_DIGITRUN_OBJDUMP}" -p "${CPACK_DIGITRUN_PROGRAM}"
                OUTPUT_VARIABLE headers RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${CPACK_DIGITRUN_OBJDUMP} cannot read ${CPACK_DIGITRUN_PROGRAM}")
endif()
if(headers MATCHES "NEEDED +([^\n]+)")
  message(FATAL_ERROR "${CPACK_DIGITRUN_PROGRAM} needs ${CMAKE_MATCH_1}, but the packages depend on nothing")
endif()
if(CPACK_GENERATOR STREQUAL "DEB")
  list(GET CPACK_INSTALL_CMAKE_PROJECTS 0 build_tree)
  list(APPEND CPACK_INSTALL_CMAKE_PROJECTS "${build_tree}" digitrun lintian /)
endif()
