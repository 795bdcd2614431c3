# Installation by Debian's conventions, and the Debian package CPack builds from it:
#   lib/velm-testbench/         the programs, with pictures.dll beside them, where the program
#                               looks for it first
#   bin/                        one command per program: a link into that folder
#   share/applications/, share/icons/hicolor/32x32/apps/   the menu entry and its icon
#   share/doc/velm-testbench/   the README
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
install(FILES src/resources/velm-testbench.png
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${VELM_PACKAGE})
install(FILES sql/velm.sql DESTINATION ${CMAKE_INSTALL_DATADIR}/${VELM_PACKAGE}/sql)

# ---- Debian package: cpack -G DEB in the build folder -----------------------
set(VELM_PACKAGE_CONTACT "Velm test bench maintainers <velm-testbench@localhost>"
  CACHE STRING "Maintainer field of the Debian package")
set(CPACK_PACKAGE_NAME ${VELM_PACKAGE})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${VELM_PACKAGE_CONTACT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Test bench of a measurement application's object model")
# Debian's control file wants the long description in lines of less than 80 characters.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "One window with a report box, a Test button and a picture: pressing Test"
  "exercises the measurement model and writes its report. With the schema of the"
  "patient database and, where built, the command that checks its set-up.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
# The libraries' packages come from dpkg-shlibdeps (dpkg-dev); these the programs only read.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The MariaDB client library is loaded when a connection opens, not linked, so dpkg-shlibdeps
# cannot see it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libmariadb3")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, fonts-wine")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "mariadb-server, mariadb-client")
include(CPack)
