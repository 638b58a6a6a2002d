# The Debian package: `make package` (or `cpack -G DEB` in the build folder) writes
# dodore_<version>_<arch>.deb. The dependencies on the libraries the binary links are computed by
# dpkg-shlibdeps; only what the binary does not link is named here by hand.

find_program(GZIP gzip REQUIRED)

# Debian wants the man page and the changelog compressed with the maximum level and without a
# timestamp, so the package is the same from one build to the next.
function(dodore_gzip source output)
  add_custom_command(OUTPUT ${output}
    COMMAND ${GZIP} -9 -n -c ${source} > ${output}
    DEPENDS ${source}
    VERBATIM)
endfunction()

set(DODORE_APP_ID io.github.dodore.vyx)
set(DODORE_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/${PROJECT_NAME})

dodore_gzip(${PROJECT_SOURCE_DIR}/docs/dodore.1 ${PROJECT_BINARY_DIR}/dodore.1.gz)
dodore_gzip(${PROJECT_SOURCE_DIR}/resources/debian/changelog ${PROJECT_BINARY_DIR}/changelog.gz)
add_custom_target(dodore_compressed_docs ALL
  DEPENDS ${PROJECT_BINARY_DIR}/dodore.1.gz ${PROJECT_BINARY_DIR}/changelog.gz)

install(FILES ${PROJECT_BINARY_DIR}/dodore.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/resources/${DODORE_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/resources/debian/copyright ${PROJECT_BINARY_DIR}/changelog.gz
        DESTINATION ${DODORE_DOC_DIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The dodore developers")
set(CPACK_PACKAGE_CONTACT "The dodore developers <dodore@users.noreply.github.com>")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://github.com/dodore/dodore")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Not linked, so dpkg-shlibdeps cannot see them: the X11 platform plugin the program cannot start
# without, and the Japanese Gothic face its texts are shown in.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-ipafont-gothic")
# Qt's SVG plugins, loaded at run time: scalable icons (the desktop's icon theme in file dialogs) and
# SVG through the image reader.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libqt6svg6")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "utility that writes the clipboard's picture to a JPEG file")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"VYX turns the picture on the clipboard into a baseline JPEG file at a
quality chosen on a slider. SAVE asks for a file name; in automatic mode
every picture copied to the clipboard is written to the next numbered file
(vyx1.jpg, vyx2.jpg, ...) and the clipboard is emptied.

Raster pictures and SVG drawings are accepted.")
# Control files get the owners and modes Debian policy asks for, whatever the build folder has.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
