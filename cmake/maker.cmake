# The maker's fixed values, in one place: the string table (text 0), the web
# link, the About dialog and the web-link file all take them from here.
set(QUORVANE_TITLE "Quorvane")
set(QUORVANE_VERSION_MAJOR 1)
set(QUORVANE_VERSION_MINOR 3)
set(QUORVANE_VERSION_REVISION 2)
set(QUORVANE_SUPPORT_EMAIL "support@quorvane.example")
set(QUORVANE_WEB_HOST "www.quorvane.example")
set(QUORVANE_WEB_ADDRESS "http://www.quorvane.example/")
set(QUORVANE_SOFTWARE_PAGE "http://www.quorvane.example/software.htm")
set(QUORVANE_COPYRIGHT "© 2026 Quorvane")
set(QUORVANE_RELEASE_DATE "2026-12-14") # the day this version was released
