# The Windows program files as Windows sees them: the program a GUI program (no console window),
# the check a console one; the program's icon and its version, the project's, as resources.
#   cmake -DOBJDUMP=... -DWINDRES=... -DBIN=<folder> -DVERSION=<x.y[.z]> -P check_program_file.cmake
function(expect_subsystem file subsystem)
  execute_process(COMMAND ${OBJDUMP} -p ${BIN}/${file} OUTPUT_VARIABLE headers
    RESULT_VARIABLE result TIMEOUT 60)
  if(NOT result EQUAL 0 OR NOT headers MATCHES "Subsystem[ \t]+[0-9a-f]+[ \t]+\\(${subsystem}\\)")
    message(FATAL_ERROR "${file} is no ${subsystem} program")
  endif()
endfunction()
expect_subsystem(velm-testbench.exe "Windows GUI")
expect_subsystem(velm-testbench-dbcheck.exe "Windows CUI")

execute_process(COMMAND ${WINDRES} -i ${BIN}/velm-testbench.exe -O rc OUTPUT_VARIABLE resources
  RESULT_VARIABLE result TIMEOUT 60)
if(NOT result EQUAL 0 OR NOT resources MATCHES "RT_GROUP_ICON")
  message(FATAL_ERROR "velm-testbench.exe has no icon")
endif()
string(REPLACE "." ";" parts "${VERSION}.0.0.0")
list(SUBLIST parts 0 4 parts)
list(JOIN parts ", " commas)
foreach(line IN ITEMS "FILEVERSION ${commas}" "PRODUCTVERSION ${commas}"
                      "VALUE \"ProductVersion\", \"${VERSION}\"")
  string(FIND "${resources}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "velm-testbench.exe's version resource lacks: ${line}")
  endif()
endforeach()
