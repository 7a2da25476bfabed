# SPDX-License-Identifier: GPL-3.0-or-later
# cmake --install: the program, lumesa-cli beside it, the plug-in helper (plugins/helper/
# installs it), the shipped plug-ins (spi/ installs them), the translations (translations/
# installs them), the README, a desktop entry, the icon, AppStream metadata, the manual
# pages and lumesa-cli's bash completion. No settings
# file is installed: one beside a program in a system folder could not be written at
# close, and the program finds the installed plug-ins by itself when its settings name
# no plug-in folder.
include(GNUInstallDirs)

# What the window needs, without the tests: scripts/run builds this alone. A program the
# window starts belongs to lumesa itself (add_dependencies(lumesa helper)); lumesa
# already depends on its translations.
add_custom_target(lumesa_runtime)
add_dependencies(lumesa_runtime lumesa ${LUMESA_SPI_TARGETS})

set(LUMESA_ICON_SIZES 16 24 32 48 64 128 256)
set(icons)
foreach(size ${LUMESA_ICON_SIZES})
  list(APPEND icons ${PROJECT_SOURCE_DIR}/dist/icons/lumesa-${size}.png)
endforeach()
# The window's own icon, so it has one before (or without) an install.
qt_add_resources(lumesa lumesa_icons PREFIX /icons BASE ${PROJECT_SOURCE_DIR}/dist/icons
                 FILES ${icons})

install(TARGETS lumesa lumesa-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The About box names this README.
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/dist/lumesa.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
set(hicolor ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES ${PROJECT_SOURCE_DIR}/dist/lumesa.svg DESTINATION ${hicolor}/scalable/apps)
foreach(size ${LUMESA_ICON_SIZES})
  install(FILES ${PROJECT_SOURCE_DIR}/dist/icons/lumesa-${size}.png
          DESTINATION ${hicolor}/${size}x${size}/apps RENAME lumesa.png)
endforeach()

# The manual pages and the AppStream metadata carry the version; the pages are installed
# compressed, as man reads them.
set(LUMESA_APPSTREAM_ID io.github.lumesa.lumesa)
configure_file(${PROJECT_SOURCE_DIR}/dist/lumesa.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/dist/${LUMESA_APPSTREAM_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/dist/${LUMESA_APPSTREAM_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
set(compressed)
foreach(page lumesa.1 lumesa-cli.1)
  configure_file(${PROJECT_SOURCE_DIR}/man/${page} ${CMAKE_BINARY_DIR}/man/${page} @ONLY)
  lumesa_gzip(${CMAKE_BINARY_DIR}/man/${page})
  list(APPEND compressed ${CMAKE_BINARY_DIR}/man/${page}.gz)
endforeach()
add_custom_target(lumesa_manual_pages ALL DEPENDS ${compressed})
install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/dist/lumesa-cli.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME lumesa-cli)

# Menus and "Open with" read caches of the desktop entries and icons: refresh them
# when the tools are there, unless the install is staged for a package (DESTDIR).
install(CODE "
  if(\"\$ENV{DESTDIR}\" STREQUAL \"\")
    find_program(update_desktop_database update-desktop-database)
    if(update_desktop_database)
      execute_process(COMMAND \${update_desktop_database} -q \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications\")
    endif()
    find_program(gtk_update_icon_cache gtk-update-icon-cache)
    if(gtk_update_icon_cache)
      execute_process(COMMAND \${gtk_update_icon_cache} -q -t -f \"\${CMAKE_INSTALL_PREFIX}/${hicolor}\")
    endif()
  endif()")
