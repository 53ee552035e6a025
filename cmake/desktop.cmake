# What the two programs bring to the desktop, each in its own install
# component (and Debian package, cmake/package.cmake): its launcher in the
# menu, its icons, its AppStream metainfo and its bash completion; cmhost also
# the MIME type of its database files, so that opening a *.cmdb file (as the
# program does when it restarts the contact manager) runs `cmhost serve FILE`.

# A desktop entry names the installed executable, so it is written at install
# time, when the prefix is known (cmake/install-desktop-files.cmake).
function(quorvane_install_desktop_entry component id)
  install(CODE "
    set(QV_SOURCE_DIR \"${PROJECT_SOURCE_DIR}\")
    set(QV_BINARY_DIR \"${PROJECT_BINARY_DIR}\")
    set(QV_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
    set(QV_DATADIR \"${CMAKE_INSTALL_DATADIR}\")
    set(QV_ENTRY \"${id}\")
  " COMPONENT ${component})
  install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/install-desktop-files.cmake COMPONENT ${component})
endfunction()

# AppStream metainfo: what software centres show of the program.
function(quorvane_install_metainfo component id)
  configure_file(${PROJECT_SOURCE_DIR}/resources/metainfo/${id}.metainfo.xml.in
                 ${PROJECT_BINARY_DIR}/metainfo/${id}.metainfo.xml @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/metainfo/${id}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT ${component})
endfunction()

install(FILES ${PROJECT_SOURCE_DIR}/resources/desktop/quorvane-cmhost.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages COMPONENT cmhost)
install(FILES ${PROJECT_SOURCE_DIR}/resources/cmhost.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps COMPONENT cmhost)
install(FILES ${PROJECT_SOURCE_DIR}/resources/cmhost-48.png RENAME cmhost.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/48x48/apps COMPONENT cmhost)
install(FILES ${PROJECT_SOURCE_DIR}/resources/quorvane.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/64x64/apps COMPONENT quorvane)
quorvane_install_desktop_entry(cmhost example.quorvane.ContactManager)
quorvane_install_desktop_entry(quorvane example.quorvane.Quorvane)
quorvane_install_metainfo(cmhost example.quorvane.ContactManager)
quorvane_install_metainfo(quorvane example.quorvane.Quorvane)

# bash completion, where bash-completion looks for it by the command's name.
foreach(program cmhost quorvane)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/completion/${program}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT ${program})
endforeach()
