# Installing the three programs with their manual pages and documents, and
# the Debian package of them (cpack -G DEB).
include(GNUInstallDirs)

install(TARGETS embedview fileview doxpack RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Manual pages: the version filled in, compressed as Debian keeps them.
find_program(DOX_GZIP gzip REQUIRED)
set(dox_man_pages "")
set(VERSION ${PROJECT_VERSION})  # @VERSION@ in the pages' headers
foreach(page embedview fileview doxpack)
  set(src ${CMAKE_BINARY_DIR}/man/${page}.1)
  configure_file(${CMAKE_SOURCE_DIR}/man/${page}.1 ${src} @ONLY)
  add_custom_command(OUTPUT ${src}.gz
    COMMAND ${DOX_GZIP} -9nf -k ${src}
    DEPENDS ${src}
    COMMENT "Compressing the manual page ${page}.1"
    VERBATIM)
  list(APPEND dox_man_pages ${src}.gz)
endforeach()

set(DOX_MAINTAINER "DoX viewers developers <dox-viewers@example.org>" CACHE STRING
  "Maintainer named in the Debian package")

# The package's copyright and changelog files, in the forms Debian expects.
set(dox_changelog ${CMAKE_BINARY_DIR}/doc/changelog)
configure_file(${CMAKE_SOURCE_DIR}/cmake/changelog.in ${dox_changelog} @ONLY)
add_custom_command(OUTPUT ${dox_changelog}.gz
  COMMAND ${DOX_GZIP} -9nf -k ${dox_changelog}
  DEPENDS ${dox_changelog}
  VERBATIM)
add_custom_target(dox_install_files ALL DEPENDS ${dox_man_pages} ${dox_changelog}.gz)

install(FILES ${dox_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/embedview/manual.txt
  ${CMAKE_SOURCE_DIR}/cmake/copyright ${CMAKE_SOURCE_DIR}/LICENSE ${dox_changelog}.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Examples to try the programs on: a document (UTF-8, and as fileview's
# TORVAST.DOX), two pictures and a piece of art, all made for this package.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/share/doc/doxviewers/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
  PATTERN .gitattributes EXCLUDE)

# Completion of doxpack's options and files in bash.
install(FILES ${CMAKE_SOURCE_DIR}/share/bash-completion/completions/doxpack
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "text-mode document viewers with the feel of a classic PC program")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "embedview carries its manual inside the program and shows it in a pager
with search and printing; fileview shows a document file and PCX pictures;
doxpack makes an embedview that carries another document and other art.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${DOX_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window is loaded at run time (SDL2) and draws with the console font.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libsdl2-2.0-0, console-data")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
