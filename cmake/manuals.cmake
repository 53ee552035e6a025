# The manual pages quorvane(1) and cmhost(1), each from its scdoc source in
# docs/man/, compressed as Debian keeps them, and the user guide. `man -l
# build/man/cmhost.1.gz` reads one from the build tree.
find_program(SCDOC scdoc)
if(NOT SCDOC)
  message(FATAL_ERROR "scdoc not found: it makes the manual pages (scripts/deps.sh installs it)")
endif()
find_program(GZIP gzip REQUIRED)

set(QUORVANE_MAN_DIR ${PROJECT_BINARY_DIR}/man)
set(pages)
foreach(program quorvane cmhost)
  set(source ${PROJECT_SOURCE_DIR}/docs/man/${program}.1.scd)
  set(page ${QUORVANE_MAN_DIR}/${program}.1.gz)
  # gzip -n: no name or time stamp in the file, so that builds are reproducible.
  add_custom_command(OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QUORVANE_MAN_DIR}
    COMMAND sh -c "\"$0\" < \"$1\" | \"$2\" -9n > \"$3\"" ${SCDOC} ${source} ${GZIP} ${page}
    DEPENDS ${source}
    COMMENT "Manual page ${program}(1)"
    VERBATIM)
  list(APPEND pages ${page})
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${program})
endforeach()
add_custom_target(manuals ALL DEPENDS ${pages})

install(FILES ${PROJECT_SOURCE_DIR}/docs/user-guide.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quorvane
        COMPONENT quorvane)
