# A Debian package of what `cmake --install` puts under /usr: the program, its translators, the
# desktop entry, the icons and the manual page. Built by scripts/package.sh.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME glyphwise)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Glyphwise developers <glyphwise@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "font browser with a sample line for every installed face")
set(CPACK_PACKAGE_DESCRIPTION "Glyphwise lists every installed font family and style with a \
sample line drawn in that font. It sets the sample text, size and colours, reports on any font, \
and exports a rendered sample by drag and drop as an image file or as image data.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The dependencies come from the shared libraries the program and its translators link, and a
# basic font: the user interface's text falls back on DejaVu's files when fontconfig lists none.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
find_program(DPKG dpkg)
if(DPKG)
  execute_process(COMMAND ${DPKG} --print-architecture OUTPUT_VARIABLE deb_arch OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${deb_arch})
endif()
set(CPACK_DEBIAN_FILE_NAME "${CPACK_PACKAGE_NAME}_${CPACK_PACKAGE_VERSION}_${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}.deb")
set(CPACK_STRIP_FILES ON)
include(CPack)
