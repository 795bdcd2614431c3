# Installation by Debian's conventions, and the Debian package CPack builds from it:
#   lib/velm-testbench/         the programs, with pictures.dll beside them, where the program
#                               looks for it first
#   bin/                        one command per program: a link into that folder
#   share/applications/, share/icons/hicolor/*/apps/   the menu entry and its icon
#   share/doc/velm-testbench/   the user's README, the copyright file and the changelog
#   share/man/man1/             the manual pages
#   share/velm-testbench/sql/   the patient database's schema and procedures
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/InstallationWindows.cmake)
  return()
endif()
include(GNUInstallDirs)
set(VELM_PACKAGE velm-testbench)
set(VELM_PROGRAM_DIR lib/${VELM_PACKAGE})

# velm_install_program(target): the program into the program folder, and a command of its name
# in bin that links to it (relative, so that the staged tree and the package work alike).
function(velm_install_program target)
  install(TARGETS ${target} RUNTIME DESTINATION ${VELM_PROGRAM_DIR})
  set(name $<TARGET_FILE_NAME:${target}>)
  cmake_path(RELATIVE_PATH VELM_PROGRAM_DIR BASE_DIRECTORY ${CMAKE_INSTALL_BINDIR}
    OUTPUT_VARIABLE program_dir_from_bin)
  install(CODE "
    set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    message(STATUS \"Installing: \${bin}/${name}\")
    file(MAKE_DIRECTORY \"\${bin}\")
    file(CREATE_LINK \"${program_dir_from_bin}/${name}\" \"\${bin}/${name}\" SYMBOLIC)
  ")
endfunction()

# ---- Programs and the picture library --------------------------------------
velm_install_program(velm-testbench)
# The database check command, where the build has it.
if(TARGET velm-testbench-dbcheck)
  velm_install_program(velm-testbench-dbcheck)
endif()
get_target_property(VELM_PICTURE_LIBRARY velm_pictures VELM_LIBRARY_FILE)
install(FILES ${VELM_PICTURE_LIBRARY} DESTINATION ${VELM_PROGRAM_DIR})

# ---- Desktop entry, icon, documentation, schema -----------------------------
install(FILES src/resources/velm-testbench.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES src/resources/velm-testbench.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size IN LISTS VELM_ICON_SIZES)
  install(FILES ${VELM_ICON_DIR}/${size}x${size}/velm-testbench.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES sql/velm.sql DESTINATION ${CMAKE_INSTALL_DATADIR}/${VELM_PACKAGE}/sql)

# The one place of the maintainer's address: the package's control file, its changelog and its
# copyright file.
set(VELM_PACKAGE_CONTACT "Velm test bench maintainers <velm-testbench@example.org>"
  CACHE STRING "Maintainer of the Debian package")
set(VELM_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/${VELM_PACKAGE})
set(VELM_PACKAGING_DIR ${CMAKE_BINARY_DIR}/packaging)
# The developers' README stays in the source tree; an installed system gets the user's.
install(FILES packaging/README DESTINATION ${VELM_DOC_DIR})
configure_file(packaging/copyright ${VELM_PACKAGING_DIR}/copyright @ONLY)
install(FILES ${VELM_PACKAGING_DIR}/copyright DESTINATION ${VELM_DOC_DIR})

# Debian's changelog and manual pages are installed compressed (gzip -n: no name or time stamp,
# so that the same sources give the same package).
find_program(GZIP gzip REQUIRED)
find_program(SCDOC scdoc REQUIRED)
configure_file(packaging/changelog.in ${VELM_PACKAGING_DIR}/changelog @ONLY)
set(packaging_files)
add_custom_command(OUTPUT ${VELM_PACKAGING_DIR}/changelog.gz
  COMMAND ${GZIP} -9 -n -f -k ${VELM_PACKAGING_DIR}/changelog
  DEPENDS ${VELM_PACKAGING_DIR}/changelog VERBATIM)
list(APPEND packaging_files ${VELM_PACKAGING_DIR}/changelog.gz)
foreach(page velm-testbench.1 velm-testbench-dbcheck.1)
  set(source ${CMAKE_SOURCE_DIR}/doc/${page}.scd)
  add_custom_command(OUTPUT ${VELM_PACKAGING_DIR}/${page}.gz
    COMMAND sh -c "'${SCDOC}' < '${source}' | '${GZIP}' -9 -n > '${VELM_PACKAGING_DIR}/${page}.gz'"
    DEPENDS ${source} VERBATIM)
  list(APPEND packaging_files ${VELM_PACKAGING_DIR}/${page}.gz)
  install(FILES ${VELM_PACKAGING_DIR}/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
add_custom_target(velm_packaging_files ALL DEPENDS ${packaging_files})
install(FILES ${VELM_PACKAGING_DIR}/changelog.gz DESTINATION ${VELM_DOC_DIR})

# ---- Debian package: cpack -G DEB in the build folder -----------------------
set(CPACK_PACKAGE_NAME ${VELM_PACKAGE})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${VELM_PACKAGE_CONTACT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Test bench of a measurement application's object model")
# Debian's control file wants the long description in lines of less than 80 characters.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "One window with a report box, a Test button and a picture: pressing Test"
  "exercises the measurement model and writes its report. With the schema of the"
  "patient database and the command that checks its set-up.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
# Stripped as Debian's own tools strip a program: the symbols and the .comment and .note
# sections, which only the build needs.
set(CPACK_STRIP_FILES OFF)
set(VELM_STRIP_COMMAND ${CMAKE_STRIP} --remove-section=.comment --remove-section=.note)
configure_file(cmake/StripPackage.cmake.in ${VELM_PACKAGING_DIR}/StripPackage.cmake @ONLY)
set(CPACK_PRE_BUILD_SCRIPTS ${VELM_PACKAGING_DIR}/StripPackage.cmake)
# The libraries' packages come from dpkg-shlibdeps (dpkg-dev), and these the programs read:
# - Qt's translation, or Qt's own texts in the window (context menu, buttons) turn English;
# - Wine's Tahoma, the font the window was laid out in: with a substitute its texts take other
#   widths; the package is small and depends on nothing.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n, fonts-wine")
# The MariaDB client library is loaded only when a connection opens, which the window never
# does; the check needs it, and says so clearly where it is missing.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libmariadb3")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "mariadb-server, mariadb-client")
include(CPack)
