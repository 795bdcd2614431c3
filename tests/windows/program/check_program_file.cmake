# The Windows program files as Windows sees them: the program a GUI program (no console window),
# the check a console one; the program's icon, its version (the project's, with the copyright and
# licence of the tree's LICENSE) and its manifest, as resources.
#   cmake -DOBJDUMP=... -DWINDRES=... -DBIN=<folder> -DVERSION=<x.y[.z]> -DLICENSE=<file>
#         -P check_program_file.cmake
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
file(STRINGS ${LICENSE} license_lines)
list(GET license_lines 0 license_name)
file(STRINGS ${LICENSE} copyright REGEX "^Copyright " LIMIT_COUNT 1)
foreach(line IN ITEMS "FILEVERSION ${commas}" "PRODUCTVERSION ${commas}"
                      "VALUE \"ProductVersion\", \"${VERSION}\""
                      "VALUE \"ProductName\", \"velm-testbench\""
                      "VALUE \"LegalCopyright\", \"${copyright}, ${license_name}\""
                      "VALUE \"Comments\", \"${license_name}\"")
  string(FIND "${resources}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "velm-testbench.exe's version resource lacks: ${line}")
  endif()
endforeach()

# The manifest (resource 1 of type 24), its text put together again from windres's quoted pieces.
string(FIND "${resources}" "1 24 /* RT_MANIFEST */" at)
if(at EQUAL -1)
  message(FATAL_ERROR "velm-testbench.exe has no manifest")
endif()
string(SUBSTRING "${resources}" ${at} -1 manifest_rc)
string(FIND "${manifest_rc}" "\nBEGIN\n" begin)
string(FIND "${manifest_rc}" "\nEND\n" end)
math(EXPR begin "${begin} + 7")
math(EXPR length "${end} - ${begin}")
string(SUBSTRING "${manifest_rc}" ${begin} ${length} manifest)
string(REGEX REPLACE "\"[ \t]*\n[ \t]*\"" "" manifest "${manifest}")
string(REGEX REPLACE "^[ \t\n]*\"|\"[ \t\n]*$" "" manifest "${manifest}")
string(REPLACE "\"\"" "\"" manifest "${manifest}")
string(REPLACE "\\n" "\n" manifest "${manifest}")
string(REGEX REPLACE "[ \t\n]+" " " manifest "${manifest}")
# What Windows must find there: common controls 6, no elevation, Windows 10/11, per-monitor DPI.
foreach(
  entry IN ITEMS
  "<assemblyIdentity type=\"win32\" name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""
  "<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>"
  "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>"
  "<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true/pm</dpiAware>"
  "<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">PerMonitorV2</dpiAwareness>")
  string(FIND "${manifest}" "${entry}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "velm-testbench.exe's manifest lacks: ${entry}\nIt reads: ${manifest}")
  endif()
endforeach()
