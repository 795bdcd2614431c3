# The release's version and date, read from the newest entry of debian/changelog, the one place
# they are written (the Debian package, the Windows installer and the program take them from
# here):
#   VELM_VERSION             the entry's version, e.g. 0.3.0
#   VELM_SOURCE_DATE_EPOCH   its date in seconds, as dpkg sets SOURCE_DATE_EPOCH from it, so that
#                            every build of one commit writes the same times; a SOURCE_DATE_EPOCH
#                            given by the caller holds
#   VELM_RELEASE_DATE        that date as YYYY-MM-DD
set(changelog ${CMAKE_CURRENT_LIST_DIR}/../debian/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${changelog})
file(STRINGS ${changelog} entry_head LIMIT_COUNT 1)
if(NOT entry_head MATCHES "^velm-testbench \\(([0-9]+\\.[0-9]+\\.[0-9]+)\\) ")
  message(FATAL_ERROR "debian/changelog: no version X.Y.Z in its first line: ${entry_head}")
endif()
set(VELM_VERSION ${CMAKE_MATCH_1})
# The entry ends with its trailer line, " -- name <address>  date".
file(STRINGS ${changelog} trailer REGEX "^ -- " LIMIT_COUNT 1)
if(NOT trailer MATCHES "^ -- .*>  (.+)$")
  message(FATAL_ERROR "debian/changelog: the first entry has no trailer line with a date")
endif()
set(entry_date ${CMAKE_MATCH_1})
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(VELM_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
  execute_process(COMMAND date -u -d "${entry_date}" +%s
    OUTPUT_VARIABLE VELM_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)
endif()
execute_process(COMMAND date -u -d "@${VELM_SOURCE_DATE_EPOCH}" +%Y-%m-%d
  OUTPUT_VARIABLE VELM_RELEASE_DATE OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
unset(changelog)
unset(entry_head)
unset(trailer)
unset(entry_date)
