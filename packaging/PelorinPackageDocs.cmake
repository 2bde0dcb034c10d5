# What Debian asks of every package's documentation: the copyright file and
# the changelog under /usr/share/doc/PACKAGE, and a manual page per program.

find_program(HELP2MAN help2man REQUIRED)
find_program(GZIP gzip REQUIRED)

configure_file("${CMAKE_CURRENT_LIST_DIR}/changelog.in" "${CMAKE_CURRENT_BINARY_DIR}/changelog" @ONLY)
add_custom_command(OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/changelog.gz"
  COMMAND ${GZIP} -9nc "${CMAKE_CURRENT_BINARY_DIR}/changelog" > "${CMAKE_CURRENT_BINARY_DIR}/changelog.gz"
  DEPENDS "${CMAKE_CURRENT_BINARY_DIR}/changelog" VERBATIM)
add_custom_target(pelorin_package_docs ALL DEPENDS "${CMAKE_CURRENT_BINARY_DIR}/changelog.gz")

# pelorin_package_docs(COMPONENT PACKAGE)
function(pelorin_package_docs component package)
  install(FILES "${CMAKE_CURRENT_LIST_DIR}/copyright" "${CMAKE_CURRENT_BINARY_DIR}/changelog.gz"
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endfunction()

# pelorin_manual_page(COMPONENT PROGRAM SECTION SUMMARY): PROGRAM.SECTION.gz
# written by help2man from the program's --help.
function(pelorin_manual_page component program section summary)
  set(page "${CMAKE_CURRENT_BINARY_DIR}/${program}.${section}")
  add_custom_command(OUTPUT "${page}.gz"
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
            ${HELP2MAN} --no-info --no-discard-stderr --locale=C.UTF-8 --section=${section}
            --name=${summary} --version-string=${PROJECT_VERSION}
            --output=${page} $<TARGET_FILE:${program}>
    COMMAND ${GZIP} -9nf "${page}"
    DEPENDS ${program} VERBATIM)
  add_custom_target(pelorin_manual_${program} ALL DEPENDS "${page}.gz")
  install(FILES "${page}.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section}
          COMPONENT ${component})
endfunction()
