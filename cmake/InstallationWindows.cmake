# Installation on Windows, and the NSIS installer CPack builds from it (cpack -G NSIS): one
# folder with the programs, pictures.dll, which the program finds beside itself, qt.conf and
# Qt's Russian texts under translations/; a Start-menu entry for the program; an uninstaller.
set(VELM_PACKAGE velm-testbench)

install(TARGETS velm-testbench RUNTIME DESTINATION .)
if(TARGET velm-testbench-dbcheck)
  install(TARGETS velm-testbench-dbcheck RUNTIME DESTINATION .)
endif()
get_target_property(VELM_PICTURE_LIBRARY velm_pictures VELM_LIBRARY_FILE)
install(FILES ${VELM_PICTURE_LIBRARY} ${VELM_QT_CONF} DESTINATION .)
install(FILES ${VELM_QTBASE_RU} DESTINATION translations)

# ---- Installer ---------------------------------------------------------------------------
set(CPACK_GENERATOR NSIS)
set(CPACK_PACKAGE_NAME ${VELM_PACKAGE})
set(CPACK_PACKAGE_VENDOR ${VELM_PACKAGE})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME ${VELM_PACKAGE}-${PROJECT_VERSION}-win64)
set(CPACK_PACKAGE_INSTALL_DIRECTORY ${VELM_PACKAGE})
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY ${VELM_PACKAGE})
set(CPACK_STRIP_FILES ON)
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
# Our own installer script (cmake/NSIS.template.in, found on the module path): a 64-bit installer
# for the 64-bit program folder, with its shortcuts, titles and finish page in its language.
list(PREPEND CMAKE_MODULE_PATH ${CMAKE_SOURCE_DIR}/cmake)
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_PACKAGE_NAME ${VELM_PACKAGE})
set(CPACK_NSIS_DISPLAY_NAME ${VELM_PACKAGE})
set(CPACK_NSIS_MUI_ICON ${VELM_ICON_FILE})
set(CPACK_NSIS_MUI_UNIICON ${VELM_ICON_FILE})
include(CPack)
