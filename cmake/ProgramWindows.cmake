# The Windows program (included from src/CMakeLists.txt): no console window, the icon and the
# version as Windows resources, and beside the executable what a static Qt cannot find in its
# build prefix on the user's machine: qt.conf, which points Qt at the translations folder, and
# Qt's Russian texts.
enable_language(RC)
set_target_properties(velm-testbench PROPERTIES WIN32_EXECUTABLE ON)

# ---- Icon: the largest of the icon's PNGs, made from its drawing, as a multi-size .ico ------
list(SORT VELM_ICON_SIZES COMPARE NATURAL ORDER DESCENDING)
list(GET VELM_ICON_SIZES 0 velm_icon_width)
set(velm_icon_png ${VELM_ICON_DIR}/${velm_icon_width}x${velm_icon_width}/velm-testbench.png)
find_program(VELM_CONVERT convert REQUIRED)
set(VELM_ICON_FILE ${CMAKE_CURRENT_BINARY_DIR}/velm-testbench.ico CACHE INTERNAL "")
set(icon_sizes "")
foreach(size IN ITEMS 256 128 64 48 32 24 16)
  if(NOT size GREATER velm_icon_width)
    list(APPEND icon_sizes ${size})
  endif()
endforeach()
list(JOIN icon_sizes "," icon_sizes)
add_custom_command(OUTPUT ${VELM_ICON_FILE}
  COMMAND ${VELM_CONVERT} ${velm_icon_png} -define icon:auto-resize=${icon_sizes} ${VELM_ICON_FILE}
  DEPENDS ${velm_icon_png}
  COMMENT "Making the program icon from ${velm_icon_png}"
  VERBATIM)

# ---- Version resource and manifest from the project's version -----------------------------------------
set(VELM_PROGRAM_NAME velm-testbench)
set(VELM_VERSION_COMMAS "")
foreach(part IN ITEMS MAJOR MINOR PATCH TWEAK)
  set(number "${PROJECT_VERSION_${part}}")
  if(number STREQUAL "")
    set(number 0)
  endif()
  list(APPEND VELM_VERSION_COMMAS ${number})
endforeach()
list(JOIN VELM_VERSION_COMMAS "." VELM_VERSION_DOTS)
list(JOIN VELM_VERSION_COMMAS "," VELM_VERSION_COMMAS)
# The project, its copyright and licence, as the tree's LICENSE states them: its first line
# names the licence, its copyright line the holders.
file(STRINGS ${CMAKE_SOURCE_DIR}/LICENSE velm_license_lines)
list(GET velm_license_lines 0 VELM_LICENSE_NAME)
file(STRINGS ${CMAKE_SOURCE_DIR}/LICENSE VELM_COPYRIGHT REGEX "^Copyright " LIMIT_COUNT 1)
string(REGEX REPLACE "^Copyright \\(c\\) [0-9, -]+ " "" VELM_COPYRIGHT_HOLDERS "${VELM_COPYRIGHT}")
if(VELM_LICENSE_NAME STREQUAL "" OR VELM_COPYRIGHT_HOLDERS STREQUAL "${VELM_COPYRIGHT}")
  message(FATAL_ERROR "LICENSE gives no licence name or no copyright line")
endif()
set(VELM_MANIFEST_FILE ${CMAKE_CURRENT_BINARY_DIR}/velm-testbench.manifest)
configure_file(resources/velm-testbench.manifest ${VELM_MANIFEST_FILE} @ONLY)
configure_file(resources/velm-testbench.rc.in ${CMAKE_CURRENT_BINARY_DIR}/velm-testbench.rc @ONLY)
target_sources(velm-testbench PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/velm-testbench.rc)
set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/velm-testbench.rc PROPERTIES
  OBJECT_DEPENDS "${VELM_ICON_FILE};${VELM_MANIFEST_FILE}")

# ---- qt.conf and Qt's Russian texts beside the program --------------------------------------
# Debian's qt6-translations-l10n: the same file on every platform.
find_file(VELM_QTBASE_RU qtbase_ru.qm PATHS /usr/share/qt6/translations NO_DEFAULT_PATH
  NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(VELM_QT_CONF ${CMAKE_CURRENT_BINARY_DIR}/qt.conf CACHE INTERNAL "")
file(WRITE ${VELM_QT_CONF} "[Paths]\nPrefix = .\nTranslations = translations\n")
add_custom_command(TARGET velm-testbench POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${VELM_QT_CONF} $<TARGET_FILE_DIR:velm-testbench>
  COMMAND ${CMAKE_COMMAND} -E make_directory $<TARGET_FILE_DIR:velm-testbench>/translations
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${VELM_QTBASE_RU}
          $<TARGET_FILE_DIR:velm-testbench>/translations
  VERBATIM)
