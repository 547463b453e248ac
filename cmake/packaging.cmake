# `cpack -G DEB` in a build folder makes sectorium_<version>_<arch>.deb from the install rules:
# the program, sectorium-cli, the data files, the desktop entry, the MIME types and the icon.
# The package's dependencies are read from the shared libraries by dpkg-shlibdeps (dpkg-dev).
set(SECTORIUM_MAINTAINER "Sectorium developers <sectorium@localhost>"
    CACHE STRING "Maintainer named in the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sectorium)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Acorn DFS disc image editor and BBC Micro disc transfer")
set(CPACK_PACKAGE_DESCRIPTION
    "Sectorium opens, changes and creates BBC Micro Acorn DFS disc images (.ssd, .dsd), views\n"
    "their files as text, hex, BASIC and disassembly, and copies whole discs to and from a\n"
    "BBC Micro over a serial cable. sectorium-cli does the same from the command line.")
# Debian packages install below /usr, whatever prefix the build was configured with; the
# programs find their data files relative to where they are installed.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${SECTORIUM_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The desktop and the menus pick up the MIME types and the entry through dpkg's triggers.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "shared-mime-info, desktop-file-utils")
set(CPACK_STRIP_FILES ON)
include(CPack)
