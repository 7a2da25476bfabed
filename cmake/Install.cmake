# cmake --install: the program, lumesa-cli beside it, the shipped plug-ins (spi/
# installs them) and a desktop entry. No settings file is installed: one beside a
# program in a system folder could not be written at close, and the program finds
# the installed plug-ins by itself when its settings name no plug-in folder.
include(GNUInstallDirs)

install(TARGETS lumesa lumesa-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/dist/lumesa.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
