# Debian packages from this build: `cmake --build build-release --target
# package` makes quorvane_<version>-1_<arch>.deb and cmhost_<version>-1_<arch>.deb
# (CPack), one for each install component. Their Depends are computed from the
# binaries (dpkg-shlibdeps, from dpkg-dev), plus what the binaries load at run
# time that no linker sees.

# What Debian keeps in /usr/share/doc/PACKAGE of each package: the copyright
# file and the Debian changelog, compressed without a time stamp.
string(REGEX MATCH "[0-9][0-9][0-9][0-9]" QUORVANE_COPYRIGHT_YEARS "${QUORVANE_COPYRIGHT}")
execute_process(COMMAND date -u -R -d "${QUORVANE_RELEASE_DATE} 12:00"
                OUTPUT_VARIABLE QUORVANE_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE)
foreach(PACKAGE quorvane cmhost)
  set(doc ${PROJECT_BINARY_DIR}/debian/${PACKAGE})
  configure_file(${PROJECT_SOURCE_DIR}/resources/debian/copyright.in ${doc}/copyright @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/resources/debian/changelog.in ${doc}/changelog.Debian @ONLY)
  add_custom_command(OUTPUT ${doc}/changelog.Debian.gz
    COMMAND ${GZIP} -9nkf ${doc}/changelog.Debian
    DEPENDS ${doc}/changelog.Debian VERBATIM)
  add_custom_target(changelog_${PACKAGE} ALL DEPENDS ${doc}/changelog.Debian.gz)
  install(FILES ${doc}/copyright ${doc}/changelog.Debian.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${PACKAGE} COMPONENT ${PACKAGE})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvane)
set(CPACK_PACKAGE_VENDOR "Quorvane")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Quorvane <${QUORVANE_SUPPORT_EMAIL}>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL quorvane cmhost)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${QUORVANE_WEB_ADDRESS})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Directories as Debian has them (0755), whatever the umask of the build.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_QUORVANE_PACKAGE_NAME quorvane)
set(CPACK_DEBIAN_CMHOST_PACKAGE_NAME cmhost)
# Qt's platform plugins (xcb, wayland) are loaded at run time: no linker sees
# them. The program records into the contact manager, which cmhost is here.
set(CPACK_DEBIAN_QUORVANE_PACKAGE_DEPENDS "cmhost (= ${PROJECT_VERSION}-1), qt6-qpa-plugins")
set(CPACK_DEBIAN_CMHOST_PACKAGE_DEPENDS "qt6-qpa-plugins")
# Web links and mail addresses open through xdg-open; the contact manager's
# restart opens a database through the desktop's association.
set(CPACK_DEBIAN_QUORVANE_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_DEBIAN_CMHOST_PACKAGE_RECOMMENDS "xdg-utils, dbus-user-session | dbus-x11")
set(CPACK_DEBIAN_QUORVANE_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_CMHOST_PACKAGE_SECTION misc)

set(CPACK_COMPONENT_QUORVANE_DESCRIPTION
  "record history in bulk into the contact manager's database
Quorvane records history into the database open in the running contact
manager: a call, meeting, to-do, note, letter, fax, e-mail or attachment, for
the current contact, every contact of the current lookup, or all contacts, in
one step. Each contact's date field that the activity names, such as Last
Reach, moves on to the recorded date where it held an earlier one.")
set(CPACK_COMPONENT_CMHOST_DESCRIPTION
  "contact manager that Quorvane records into
cmhost keeps a contact database open, with its contacts, users, lookups and
history, and lets programs such as Quorvane record into it through automation
calls on the D-Bus session bus. Its window shows the contacts of the current
lookup and the current contact's history and attachments; on the command line
it makes demo databases and lists what a database holds.")

include(CPack)
