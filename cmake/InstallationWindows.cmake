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
# A 64-bit installer: the default 32-bit one would install into the 32-bit program folder.
# CPack's uninstaller removes the vendor's key below ours, but not ours, which holds nothing else.
string(JOIN "\n" CPACK_NSIS_DEFINES
  "Target amd64-unicode"
  "Function un.onUninstSuccess"
  "  DeleteRegKey /ifempty SHCTX 'Software\\\\${VELM_PACKAGE}'"
  "FunctionEnd")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_PACKAGE_NAME ${VELM_PACKAGE})
set(CPACK_NSIS_DISPLAY_NAME ${VELM_PACKAGE})
set(CPACK_NSIS_MUI_ICON ${VELM_ICON_FILE})
set(CPACK_NSIS_MUI_UNIICON ${VELM_ICON_FILE})
set(CPACK_NSIS_INSTALLED_ICON_NAME velm-testbench.exe)
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
# CPack's own entries point into a bin folder; this one points at the program in the folder.
set(CPACK_NSIS_CREATE_ICONS_EXTRA
  "CreateShortCut '$SMPROGRAMS\\\\$STARTMENU_FOLDER\\\\velm-testbench.lnk' '$INSTDIR\\\\velm-testbench.exe'")
set(CPACK_NSIS_DELETE_ICONS_EXTRA "Delete '$SMPROGRAMS\\\\$MUI_TEMP\\\\velm-testbench.lnk'")
include(CPack)
