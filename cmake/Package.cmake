# A Debian package of what `cmake --install` puts under /usr: the program, its translators, the
# desktop entry, the icons and the manual page. Built by scripts/package.sh.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME glyphwise)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The same maintainer as in resources/debian/changelog.
set(CPACK_PACKAGE_CONTACT "Glyphwise maintainers <maintainers@glyphwise.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "font browser with a sample line for every installed face")
# Debian wraps nothing itself: lines of at most 80 characters, a paragraph break is " .".
set(CPACK_PACKAGE_DESCRIPTION "Glyphwise lists every installed font family and style in one\n\
scrolling list, each with a sample line drawn in that font, and stays fast\n\
with thousands of fonts. It sets the sample text, size and colours for every\n\
row at once, and turns antialiasing and guide lines on and off.\n\
.\n\
It reports on any font and on its file (format, version, designer, licence,\n\
scripts, OpenType features, variation axes), and exports a rendered sample by\n\
drag and drop or through the clipboard, as an image file or as image data.")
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
