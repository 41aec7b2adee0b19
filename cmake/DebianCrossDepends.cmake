# Read by cpack in a cross build, where dpkg-shlibdeps knows only this
# machine's own libraries: Depends is worked out from the program itself.
# The program links the C++ run-time in, so it needs only the C run-time's
# libraries, and of those no newer release than its highest GLIBC_ symbol
# version asks for.
if(CPACK_GENERATOR STREQUAL "DEB" AND CPACK_DIGITRUN_PROGRAM)
  execute_process(COMMAND "${CPACK_DIGITRUN_OBJDUMP}" -p "${CPACK_DIGITRUN_PROGRAM}"
                  OUTPUT_VARIABLE headers RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${CPACK_DIGITRUN_OBJDUMP} cannot read ${CPACK_DIGITRUN_PROGRAM}")
  endif()
  string(REGEX MATCHALL "NEEDED +[^\n]+" needed "${headers}")
  foreach(entry IN LISTS needed)
    string(REGEX REPLACE "NEEDED +" "" library "${entry}")
    if(NOT library MATCHES "^(libc|libm|ld-linux-[a-z0-9_-]+)\\.so\\.[0-9]+$")
      message(FATAL_ERROR "${CPACK_DIGITRUN_PROGRAM} needs ${library}, which no Depends entry covers")
    endif()
  endforeach()
  string(REGEX MATCHALL "GLIBC_[0-9]+\\.[0-9]+" versions "${headers}")
  set(newest 0)
  foreach(version IN LISTS versions)
    string(REPLACE "GLIBC_" "" version "${version}")
    if(version VERSION_GREATER newest)
      set(newest "${version}")
    endif()
  endforeach()
  if(newest STREQUAL "0")
    message(FATAL_ERROR "no GLIBC_ symbol version in ${CPACK_DIGITRUN_PROGRAM}")
  endif()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= ${newest})")
endif()
