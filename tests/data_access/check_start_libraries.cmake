# Fails when an executable loads the database client or a TLS library at start: named in its
# own dynamic section (readelf -d) or pulled in by another library (ldd).
# cmake -DREADELF=readelf -DLDD=ldd -DEXECUTABLE=path -P check_start_libraries.cmake
set(unwanted "^lib(mariadb|mysqlclient|ssl|crypto)[.-]")

execute_process(COMMAND ${READELF} -d ${EXECUTABLE}
  OUTPUT_VARIABLE dynamic RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${READELF} -d ${EXECUTABLE} failed (${status})")
endif()
string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^\n]*\\]" needed_lines "${dynamic}")
set(needed "")
foreach(line IN LISTS needed_lines)
  string(REGEX REPLACE ".*\\[(.*)\\]" "\\1" name "${line}")
  list(APPEND needed "${name}")
endforeach()
message(STATUS "NEEDED: ${needed}")
# An executable of ours always needs Qt; none at all means the output was not read right.
if(NOT needed MATCHES "libQt6Core")
  message(FATAL_ERROR "no NEEDED entry for Qt found in:\n${dynamic}")
endif()
foreach(name IN LISTS needed)
  if(name MATCHES "${unwanted}")
    message(FATAL_ERROR "${EXECUTABLE} names ${name} in its dynamic section")
  endif()
endforeach()

execute_process(COMMAND ${LDD} ${EXECUTABLE} OUTPUT_VARIABLE closure RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT closure MATCHES "libQt6Core")
  message(FATAL_ERROR "${LDD} ${EXECUTABLE} failed (${status}):\n${closure}")
endif()
string(REGEX MATCHALL "[^\n\t ]+ =>" loaded "${closure}")
foreach(entry IN LISTS loaded)
  string(REPLACE " =>" "" name "${entry}")
  if(name MATCHES "${unwanted}")
    message(FATAL_ERROR "${EXECUTABLE} loads ${name} at start, through another library:\n${closure}")
  endif()
endforeach()
