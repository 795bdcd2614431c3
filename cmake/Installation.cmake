# Installation by Debian's conventions, which the Debian package (debian/) installs from:
#   lib/velm-testbench/         the programs, with pictures.dll beside them, where the program
#                               looks for it first
#   bin/                        one command per program: a link into that folder
#   share/applications/, share/icons/hicolor/*/apps/   the menu entry and its icon
#   share/doc/velm-testbench/   the user's README, the copyright file and the changelog
#   share/metainfo/             the AppStream metainfo
#   share/man/man1/             the manual pages
#   share/velm-testbench/sql/   the patient database's schema and procedures
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/InstallationWindows.cmake)
  return()
endif()
include(GNUInstallDirs)
set(VELM_PACKAGE velm-testbench)
set(VELM_PROGRAM_DIR lib/${VELM_PACKAGE})
# The program's AppStream id (reverse domain name of the maintainers' address).
set(VELM_APPSTREAM_ID org.example.velm_testbench)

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

set(VELM_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/${VELM_PACKAGE})
set(VELM_PACKAGING_DIR ${CMAKE_BINARY_DIR}/packaging)
# The developers' README stays in the source tree; an installed system gets the user's.
install(FILES packaging/README debian/copyright DESTINATION ${VELM_DOC_DIR})

# Debian's changelog and manual pages are installed compressed (gzip -n: no name or time stamp),
# and scdoc dates the pages from SOURCE_DATE_EPOCH, so that the same sources give the same files.
find_program(GZIP gzip REQUIRED)
find_program(SCDOC scdoc REQUIRED)
set(packaging_files)
add_custom_command(OUTPUT ${VELM_PACKAGING_DIR}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VELM_PACKAGING_DIR}
  COMMAND sh -c "'${GZIP}' -9 -n < '${CMAKE_SOURCE_DIR}/debian/changelog' > changelog.gz"
  WORKING_DIRECTORY ${VELM_PACKAGING_DIR}
  DEPENDS ${CMAKE_SOURCE_DIR}/debian/changelog VERBATIM)
list(APPEND packaging_files ${VELM_PACKAGING_DIR}/changelog.gz)
foreach(page velm-testbench.1 velm-testbench-dbcheck.1)
  set(source ${CMAKE_SOURCE_DIR}/doc/${page}.scd)
  add_custom_command(OUTPUT ${VELM_PACKAGING_DIR}/${page}.gz
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${VELM_SOURCE_DATE_EPOCH}
            sh -c "'${SCDOC}' < '${source}' | '${GZIP}' -9 -n > '${VELM_PACKAGING_DIR}/${page}.gz'"
    DEPENDS ${source} VERBATIM)
  list(APPEND packaging_files ${VELM_PACKAGING_DIR}/${page}.gz)
  install(FILES ${VELM_PACKAGING_DIR}/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
install(FILES ${VELM_PACKAGING_DIR}/changelog.gz DESTINATION ${VELM_DOC_DIR})

# ---- AppStream metainfo, for software centres -------------------------------
configure_file(packaging/velm-testbench.metainfo.xml.in
  ${VELM_PACKAGING_DIR}/${VELM_APPSTREAM_ID}.metainfo.xml @ONLY)
set(VELM_METAINFO_FILE ${VELM_PACKAGING_DIR}/${VELM_APPSTREAM_ID}.metainfo.xml
  CACHE INTERNAL "the AppStream metainfo file")
install(FILES ${VELM_METAINFO_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# Its screenshot: the window after one press of Test, taken by the build on a virtual display
# (what scripts/run.sh shows without a display), shipped beside the user's README.
if(VELM_SCREENSHOT)
  set(screenshot ${VELM_PACKAGING_DIR}/screenshot.png)
  add_custom_command(OUTPUT ${screenshot}
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/headless_run.sh $<TARGET_FILE:velm-testbench>
            ${VELM_PACKAGING_DIR}/run
    COMMAND ${CMAKE_COMMAND} -E copy ${VELM_PACKAGING_DIR}/run/screenshot.png ${screenshot}
    DEPENDS velm-testbench velm_pictures ${CMAKE_SOURCE_DIR}/scripts/headless_run.sh
    COMMENT "Taking the screenshot of the window on a virtual display" VERBATIM)
  list(APPEND packaging_files ${screenshot})
  install(FILES ${screenshot} DESTINATION ${VELM_DOC_DIR})
endif()
add_custom_target(velm_packaging_files ALL DEPENDS ${packaging_files})
