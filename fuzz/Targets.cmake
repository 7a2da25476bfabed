# SPDX-License-Identifier: GPL-3.0-or-later
# The fuzz targets, shared by the fuzz project (fuzz/CMakeLists.txt: libFuzzer
# programs) and the tests (tests/fuzz: the same harnesses replaying their seeds and
# every input that once crashed). The includer defines
#   lumesa_fuzz_target(NAME SOURCES files... LIBS libraries... [INCLUDES dirs...] [OPTIONS flags...])
set(LUMESA_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})
set(LUMESA_FUZZ_SPI_DIR ${CMAKE_CURRENT_LIST_DIR}/../spi)

lumesa_fuzz_target(fuzz_bmp SOURCES ${LUMESA_FUZZ_DIR}/FuzzBmp.cpp LIBS lumesa_platform)
lumesa_fuzz_target(fuzz_jpeg SOURCES ${LUMESA_FUZZ_DIR}/FuzzJpeg.cpp LIBS lumesa_platform lumesa_judge)
lumesa_fuzz_target(fuzz_png SOURCES ${LUMESA_FUZZ_DIR}/FuzzPng.cpp LIBS lumesa_platform)
lumesa_fuzz_target(fuzz_ini SOURCES ${LUMESA_FUZZ_DIR}/FuzzIni.cpp LIBS lumesa_platform)
lumesa_fuzz_target(fuzz_dib SOURCES ${LUMESA_FUZZ_DIR}/FuzzDib.cpp LIBS lumesa_plugins)
lumesa_fuzz_target(fuzz_metadata SOURCES ${LUMESA_FUZZ_DIR}/FuzzMetadata.cpp LIBS lumesa_metadata)
lumesa_fuzz_target(fuzz_colour SOURCES ${LUMESA_FUZZ_DIR}/FuzzColour.cpp LIBS lumesa_colour)

# One for each plug-in the build makes, with the plug-in's sources linked in so that
# they are instrumented too (their codec libraries are the system's, as shipped).
# pkg-config's findings (or find_library's) for each plug-in are cached by spi/.
foreach(spi_target IN LISTS LUMESA_SPI_TARGETS)
  string(REPLACE "lumesa_spi_" "" spi ${spi_target})
  if(spi_${spi}_FOUND)
    set(spi_libs ${spi_${spi}_LDFLAGS})
    set(spi_includes ${spi_${spi}_INCLUDE_DIRS})
    set(spi_options ${spi_${spi}_CFLAGS_OTHER})
  else()
    set(spi_libs ${spi_${spi}_lib})
    set(spi_includes ${spi_${spi}_include})
    set(spi_options "")
  endif()
  lumesa_fuzz_target(fuzz_spi_${spi}
    SOURCES ${LUMESA_FUZZ_DIR}/FuzzSpi.cpp ${LUMESA_FUZZ_SPI_DIR}/${spi}.c
            ${LUMESA_FUZZ_SPI_DIR}/SpiCommon.c ${LUMESA_FUZZ_SPI_DIR}/SpiExports.c
    LIBS lumesa_plugins ${spi_libs} ${LUMESA_SPI_${spi}_EXTRA_LIBS}
    INCLUDES ${LUMESA_FUZZ_SPI_DIR} ${spi_includes}
    OPTIONS ${spi_options})
endforeach()
