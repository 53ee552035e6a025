# Run by `cmake --install`: the desktop entry QV_ENTRY (resources/desktop/
# <ID>.desktop.in, a reverse-DNS desktop file ID: the contact manager's, which
# opens its database files, or Quorvane's launcher), with the installed
# program in its Exec key (variables QV_* set by cmake/desktop.cmake).
if(IS_ABSOLUTE "${QV_BINDIR}")
  set(bindir "${QV_BINDIR}")
else()
  set(bindir "${CMAKE_INSTALL_PREFIX}/${QV_BINDIR}")
endif()
if(IS_ABSOLUTE "${QV_DATADIR}")
  set(datadir "${QV_DATADIR}")
else()
  set(datadir "${CMAKE_INSTALL_PREFIX}/${QV_DATADIR}")
endif()

# A program as the Exec key's first argument: quoted only when it has to be,
# with a percent sign doubled (see scripts/install-desktop.sh).
function(exec_program path out)
  if(path MATCHES "^[A-Za-z0-9/._+,:@=-]+$")
    set(program "${path}")
  else()
    string(REGEX REPLACE "([\\\\\"`$])" "\\\\\\1" quoted "${path}")
    string(REPLACE "\\" "\\\\" quoted "${quoted}")
    string(REPLACE "%" "%%" quoted "${quoted}")
    set(program "\"${quoted}\"")
  endif()
  set(${out} "${program}" PARENT_SCOPE)
endfunction()

exec_program("${bindir}/cmhost" cmhost_exec)
exec_program("${bindir}/quorvane" quorvane_exec)
file(READ "${QV_SOURCE_DIR}/resources/desktop/${QV_ENTRY}.desktop.in" entry)
string(REPLACE "@CMHOST_EXEC@" "${cmhost_exec}" entry "${entry}")
string(REPLACE "@QUORVANE_EXEC@" "${quorvane_exec}" entry "${entry}")
file(WRITE "${QV_BINARY_DIR}/desktop/${QV_ENTRY}.desktop" "${entry}")
file(INSTALL "${QV_BINARY_DIR}/desktop/${QV_ENTRY}.desktop" DESTINATION "${datadir}/applications")

# Refresh the caches, unless the files are being staged for a package (whose
# own scripts do it on the target system).
if("$ENV{DESTDIR}" STREQUAL "")
  find_program(QV_UPDATE_MIME update-mime-database)
  if(QV_UPDATE_MIME AND EXISTS "${datadir}/mime/packages")
    execute_process(COMMAND "${QV_UPDATE_MIME}" "${datadir}/mime")
  endif()
  find_program(QV_UPDATE_DESKTOP update-desktop-database)
  if(QV_UPDATE_DESKTOP)
    execute_process(COMMAND "${QV_UPDATE_DESKTOP}" "${datadir}/applications")
  endif()
endif()
