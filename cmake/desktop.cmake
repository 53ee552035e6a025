# The contact-manager stand-in's file association, installed with it: opening a
# *.cmdb database through the desktop (as the program does when it restarts
# the contact manager) runs `cmhost serve FILE`. The desktop entry names the
# installed cmhost, so it is written at install time, when the prefix is known.
install(CODE "
  set(QV_SOURCE_DIR \"${PROJECT_SOURCE_DIR}\")
  set(QV_BINARY_DIR \"${PROJECT_BINARY_DIR}\")
  set(QV_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
  set(QV_DATADIR \"${CMAKE_INSTALL_DATADIR}\")
" COMPONENT desktop)
install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/install-desktop-files.cmake COMPONENT desktop)

# The two programs' icons, by the names the desktop entries give.
install(FILES ${PROJECT_SOURCE_DIR}/resources/cmhost.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps COMPONENT desktop)
install(FILES ${PROJECT_SOURCE_DIR}/resources/cmhost-48.png RENAME cmhost.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/48x48/apps COMPONENT desktop)
install(FILES ${PROJECT_SOURCE_DIR}/resources/quorvane.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/64x64/apps COMPONENT desktop)
