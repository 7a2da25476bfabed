# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package that scripts/package makes with cpack: what cmake --install puts
# under /usr, with the copyright file and the changelog Debian wants.

# The package's version is the project's with a Debian revision, counting the packages
# made of one version: Debian names the changelog of such a package changelog.Debian.
set(LUMESA_DEBIAN_REVISION 1)

# The maintainer is the project: the address is a reserved name until it has one.
set(LUMESA_MAINTAINER "The lumesa developers <maintainers@lumesa.invalid>")

# The copyright file carries the MIT licence's text from LICENSES/, from its first
# sentence on, as a field's continuation lines (an empty line written as ".").
file(READ ${PROJECT_SOURCE_DIR}/LICENSES/MIT.txt expat)
string(FIND "${expat}" "Permission" start)
string(SUBSTRING "${expat}" ${start} -1 expat)
string(STRIP "${expat}" expat)
string(REPLACE "\n\n" "\n.\n" expat "${expat}")
string(REPLACE "\n" "\n " expat "${expat}")
set(LUMESA_EXPAT_TEXT " ${expat}")
set(debian ${CMAKE_BINARY_DIR}/debian)
configure_file(${PROJECT_SOURCE_DIR}/dist/debian/copyright.in ${debian}/copyright @ONLY)

# The changelog's entry is dated as the release, in the form Debian's tools read.
execute_process(COMMAND date -u -R -d ${LUMESA_RELEASE_DATE}
                OUTPUT_VARIABLE LUMESA_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
configure_file(${PROJECT_SOURCE_DIR}/dist/debian/changelog.in ${debian}/changelog.Debian @ONLY)
lumesa_gzip(${debian}/changelog.Debian)
add_custom_target(lumesa_debian_changelog ALL DEPENDS ${debian}/changelog.Debian.gz)

# Both go into the package alone (cmake --install into a prefix of one's own leaves
# Debian's files out): cpack runs this after its own install.
configure_file(${PROJECT_SOURCE_DIR}/cmake/PackageDocs.cmake.in ${debian}/PackageDocs.cmake @ONLY)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lumesa)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The lumesa developers")
set(CPACK_PACKAGE_CONTACT ${LUMESA_MAINTAINER})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS ${debian}/PackageDocs.cmake)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${LUMESA_DEBIAN_REVISION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${LUMESA_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "judge JPEG compression by eye")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "lumesa shows a picture twice: on the left as loaded, on the right encoded
as JPEG at the quality of a slider. Both panes zoom and scroll together, so
the loss can be judged pixel by pixel, and a save writes exactly the JPEG
shown. SSIMULACRA 2, Butteraugli and PSNR score the JPEG; flicker,
difference maps and a split view show where it loses; a size curve and a
quality search find the quality for a byte budget or a score.

It reads BMP, JPEG and PNG, and through its plug-ins TIFF, GIF, WebP, HEIC,
AVIF, JPEG XL and the Netpbm formats. The command-line program lumesa-cli
scores pictures, encodes whole folders and charts sizes without a display.")
# The libraries the programs and plug-ins link come from dpkg-shlibdeps; what they load
# by name it cannot see: Qt's platform plug-ins, the fonts of the Japanese window and
# the translations of Qt's own dialogs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-noto-cjk, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
include(CPack)
