# Builds the Windows installer from cmake/digitrun.wxs:
#   cmake -DVERSION=<x.y.z> -DPROGRAM=<digitrun.exe> -DSOURCE_DIR=<source dir>
#         -DOUTPUT=<file.msi> [-DSTRIP=<strip>] [-DWIXL=wixl] [-DMSIBUILD=msibuild]
#         -P BuildMsi.cmake
# The ProductCode is worked out from the version, so one version always has
# the same one and two versions never share it.
foreach(variable VERSION PROGRAM SOURCE_DIR OUTPUT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "BuildMsi.cmake needs -D${variable}=...")
  endif()
endforeach()
if(NOT WIXL)
  set(WIXL wixl)
endif()
if(NOT MSIBUILD)
  set(MSIBUILD msibuild)
endif()
foreach(tool IN ITEMS "${WIXL}" "${MSIBUILD}")
  find_program(found_tool "${tool}" NO_CACHE)
  if(NOT found_tool)
    message(FATAL_ERROR "${tool} is missing (Debian packages wixl and msitools; tools/install-deps.sh test)")
  endif()
  unset(found_tool)
endforeach()

# The UpgradeCode of cmake/digitrun.wxs is the namespace.
string(UUID product_code NAMESPACE 6C0B5D5E-3F0F-4E33-9C1A-2B7F4D1E8A90 NAME "digitrun ${VERSION}" TYPE SHA1 UPPER)

# wixl finds a Source only relative to the descriptor: everything is staged
# in one folder, with the names the installed files have.
get_filename_component(output "${OUTPUT}" ABSOLUTE)
set(stage "${output}.stage")
file(REMOVE_RECURSE "${stage}")
file(MAKE_DIRECTORY "${stage}")
file(COPY_FILE "${PROGRAM}" "${stage}/digitrun.exe")
# Stripped as in the zip: the debug data would make it three times the size.
if(STRIP)
  execute_process(COMMAND "${STRIP}" "${stage}/digitrun.exe" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${STRIP} failed on ${PROGRAM}")
  endif()
endif()
file(COPY_FILE "${SOURCE_DIR}/README.md" "${stage}/README.md")
file(COPY_FILE "${SOURCE_DIR}/LICENSE" "${stage}/LICENSE.txt")
file(COPY_FILE "${CMAKE_CURRENT_LIST_DIR}/digitrun.wxs" "${stage}/digitrun.wxs")
execute_process(
  COMMAND "${WIXL}" --arch x64 -o "${output}"
          -D "Version=${VERSION}" -D "ProductCode=${product_code}" digitrun.wxs
  WORKING_DIRECTORY "${stage}"
  RESULT_VARIABLE status ERROR_VARIABLE errors)
file(REMOVE_RECURSE "${stage}")
if(NOT status EQUAL 0)
  file(REMOVE "${output}")
  message(FATAL_ERROR "wixl failed: ${errors}")
endif()

# The install folder at the end of the system PATH, taken out again on
# removal: '=' sets it on install, '-' removes it on uninstall, '*' is the
# system's environment, and [~]; keeps what PATH held before.
set(tick "`")
execute_process(
  COMMAND "${MSIBUILD}" "${output}"
    -q "CREATE TABLE ${tick}Environment${tick} (${tick}Environment${tick} CHAR(72) NOT NULL, ${tick}Name${tick} CHAR(255) NOT NULL LOCALIZABLE, ${tick}Value${tick} CHAR(255) LOCALIZABLE, ${tick}Component_${tick} CHAR(72) NOT NULL PRIMARY KEY ${tick}Environment${tick})"
    -q "INSERT INTO ${tick}Environment${tick} (${tick}Environment${tick}, ${tick}Name${tick}, ${tick}Value${tick}, ${tick}Component_${tick}) VALUES ('Path', '=-*Path', '[~];[INSTALLDIR]', 'Program')"
    -q "INSERT INTO ${tick}InstallExecuteSequence${tick} (${tick}Action${tick}, ${tick}Sequence${tick}) VALUES ('RemoveEnvironmentStrings', 3300)"
    -q "INSERT INTO ${tick}InstallExecuteSequence${tick} (${tick}Action${tick}, ${tick}Sequence${tick}) VALUES ('WriteEnvironmentStrings', 5200)"
  RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  file(REMOVE "${output}")
  message(FATAL_ERROR "msibuild failed to add the PATH entry: ${errors}")
endif()
