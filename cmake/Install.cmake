# cmake --install: the program, the shipped plug-ins (spi/ installs them) and a desktop
# entry. The program reads its settings beside its executable, so the install puts a
# lumesa.ini there naming the installed plug-in folder, unless one exists already.
include(GNUInstallDirs)

install(TARGETS lumesa RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/dist/lumesa.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

if(LUMESA_SPI_TARGETS)
  # The prefix is read when installing, so that --prefix is honoured.
  install(CODE "
    set(ini \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/lumesa.ini\")
    if(NOT EXISTS \"\${ini}\")
      message(STATUS \"Installing: \${ini}\")
      file(WRITE \"\${ini}\" \"[config]\\nsusie=\${CMAKE_INSTALL_PREFIX}/${LUMESA_SPI_INSTALL_DIR}\\n\")
    endif()")
endif()
