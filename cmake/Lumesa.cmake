# SPDX-License-Identifier: GPL-3.0-or-later
# Small helpers shared by the folders' CMake files.

function(lumesa_add_optional_subdirectory dir)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
  endif()
endfunction()

# Adds every direct subfolder that has a CMakeLists.txt, in name order, so that
# tests and benchmarks of each area live in their own folder.
function(lumesa_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
       ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child}
       AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# lumesa_gzip(FILE): FILE.gz at build time, as Debian wants it: the best compression,
# and neither name nor time stored, so that the same FILE gives the same bytes.
function(lumesa_gzip file)
  add_custom_command(OUTPUT ${file}.gz COMMAND gzip -9nkf ${file} DEPENDS ${file} VERBATIM)
endfunction()

# lumesa_test(NAME SOURCES ... LIBS ...): a GoogleTest program run headless by CTest.
# Tests find the shared corpora and their fixtures through paths compiled in
# (LUMESA_CORPORA / LUMESA_TESTDATA in the environment take precedence).
function(lumesa_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE lumesa_testsupport ${T_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen
    DISCOVERY_TIMEOUT 60)
endfunction()

# lumesa_forbid_link(LIBRARY TARGETS ...): stops the configure step when one of the
# targets links LIBRARY, directly or through any library it links, whichever way
# (PUBLIC, PRIVATE, INTERFACE), so a widget-free library cannot quietly gain widgets.
function(lumesa_forbid_link forbidden)
  foreach(root IN LISTS ARGN)
    if(NOT TARGET ${root})
      message(FATAL_ERROR "lumesa_forbid_link: no target ${root}")
    endif()
    get_target_property(direct ${root} LINK_LIBRARIES)
    set(queue "")
    if(NOT direct)
      set(direct "")
    endif()
    foreach(item IN LISTS direct)
      list(APPEND queue "${root}|${item}")
    endforeach()
    set(seen "")
    list(LENGTH queue left)
    while(left GREATER 0)
      list(POP_FRONT queue entry)
      string(REPLACE "|" ";" entry "${entry}")
      list(GET entry 0 via)
      list(GET entry 1 item)
      # Generator expressions ($<LINK_ONLY:x>, conditions) are read for the target
      # names they hold; a condition counts as if it were true.
      string(REGEX MATCHALL "[A-Za-z0-9_.+:-]+" names "${item}")
      foreach(name IN LISTS names)
        if(NOT TARGET ${name} OR name IN_LIST seen)
          continue()
        endif()
        list(APPEND seen ${name})
        get_target_property(aliased ${name} ALIASED_TARGET)
        if(name STREQUAL forbidden OR aliased STREQUAL forbidden)
          message(FATAL_ERROR "${root} links ${forbidden} (through ${via}); it must stay free of it")
        endif()
        if(aliased)
          set(name ${aliased})
        endif()
        get_target_property(next ${name} INTERFACE_LINK_LIBRARIES)
        if(next)
          foreach(n IN LISTS next)
            list(APPEND queue "${via} -> ${name}|${n}")
          endforeach()
        endif()
      endforeach()
      list(LENGTH queue left)
    endwhile()
  endforeach()
endfunction()
