# Run by `cmake --install`: the desktop entry and MIME type of cmhost's
# database files, and Quorvane's launcher (variables QV_* set by
# cmake/desktop.cmake).
if(IS_ABSOLUTE "${QV_BINDIR}")
  set(exec "${QV_BINDIR}/cmhost")
else()
  set(exec "${CMAKE_INSTALL_PREFIX}/${QV_BINDIR}/cmhost")
endif()
if(IS_ABSOLUTE "${QV_DATADIR}")
  set(datadir "${QV_DATADIR}")
else()
  set(datadir "${CMAKE_INSTALL_PREFIX}/${QV_DATADIR}")
endif()

# The program as the Exec key's first argument: quoted only when it has to be
# (see scripts/install-desktop.sh).
if(exec MATCHES "^[A-Za-z0-9/._+,:@=-]+$")
  set(program "${exec}")
else()
  string(REGEX REPLACE "([\\\\\"`$])" "\\\\\\1" quoted "${exec}")
  string(REPLACE "\\" "\\\\" quoted "${quoted}")
  set(program "\"${quoted}\"")
endif()
file(READ "${QV_SOURCE_DIR}/resources/desktop/cmhost.desktop.in" entry)
string(REPLACE "@CMHOST_EXEC@" "${program}" entry "${entry}")
file(WRITE "${QV_BINARY_DIR}/desktop/cmhost.desktop" "${entry}")

file(INSTALL "${QV_BINARY_DIR}/desktop/cmhost.desktop" DESTINATION "${datadir}/applications")

# Quorvane's launcher in the desktop's menu, its program quoted the same way.
get_filename_component(quorvane_exec "${exec}" DIRECTORY)
set(quorvane_exec "${quorvane_exec}/quorvane")
if(quorvane_exec MATCHES "^[A-Za-z0-9/._+,:@=-]+$")
  set(program "${quorvane_exec}")
else()
  string(REGEX REPLACE "([\\\\\"`$])" "\\\\\\1" quoted "${quorvane_exec}")
  string(REPLACE "\\" "\\\\" quoted "${quoted}")
  set(program "\"${quoted}\"")
endif()
file(READ "${QV_SOURCE_DIR}/resources/desktop/quorvane.desktop.in" entry)
string(REPLACE "@QUORVANE_EXEC@" "${program}" entry "${entry}")
file(WRITE "${QV_BINARY_DIR}/desktop/quorvane.desktop" "${entry}")
file(INSTALL "${QV_BINARY_DIR}/desktop/quorvane.desktop" DESTINATION "${datadir}/applications")
file(INSTALL "${QV_SOURCE_DIR}/resources/desktop/quorvane-cmhost.xml" DESTINATION "${datadir}/mime/packages")

# Refresh the caches, unless the files are being staged for a package (whose
# own scripts do it on the target system).
if("$ENV{DESTDIR}" STREQUAL "")
  find_program(QV_UPDATE_MIME update-mime-database)
  if(QV_UPDATE_MIME)
    execute_process(COMMAND "${QV_UPDATE_MIME}" "${datadir}/mime")
  endif()
  find_program(QV_UPDATE_DESKTOP update-desktop-database)
  if(QV_UPDATE_DESKTOP)
    execute_process(COMMAND "${QV_UPDATE_DESKTOP}" "${datadir}/applications")
  endif()
endif()
