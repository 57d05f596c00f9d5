# The libraries of the workbook form (.xlsx): zlib deflates the parts of a workbook that the
# engine writes, minizip's unzip and expat read one. Defines the targets tabrel::zlib,
# tabrel::minizip and tabrel::expat and sets TABREL_WORKBOOK, which builds the workbook code
# when ON.
#
# Native builds take the system's (Debian's zlib1g-dev, libminizip-dev, libexpat1-dev) through
# pkg-config. The Windows and the page's builds compile them from source
# in cmake/WorkbookFromSource.cmake, which defines the same; without it they build no workbook
# code.
if(WIN32 OR EMSCRIPTEN)
  if(EXISTS ${PROJECT_SOURCE_DIR}/cmake/WorkbookFromSource.cmake)
    include(${PROJECT_SOURCE_DIR}/cmake/WorkbookFromSource.cmake)
  else()
    set(TABREL_WORKBOOK OFF)
  endif()
  return()
endif()

find_package(PkgConfig REQUIRED)
pkg_check_modules(TABREL_ZLIB REQUIRED IMPORTED_TARGET zlib)
pkg_check_modules(TABREL_MINIZIP REQUIRED IMPORTED_TARGET minizip)
pkg_check_modules(TABREL_EXPAT REQUIRED IMPORTED_TARGET expat)

# The static archives when the system has them (Debian's -dev packages ship them): a process
# that converts a CSV file or a database then maps and relocates no workbook library at start,
# and a workbook conversion maps only the parts of them it runs. With the shared libraries,
# every run of the tool loads all three before it reads a byte.
option(TABREL_STATIC_WORKBOOK_LIBRARIES
       "Link zlib, minizip and expat from their static archives when found" ON)
set(static_workbook_libraries OFF)
if(TABREL_STATIC_WORKBOOK_LIBRARIES)
  set(static_workbook_libraries ON)
  foreach(library z minizip expat)
    find_library(TABREL_${library}_ARCHIVE NAMES lib${library}.a
                 HINTS ${TABREL_ZLIB_LIBRARY_DIRS} ${TABREL_MINIZIP_LIBRARY_DIRS}
                       ${TABREL_EXPAT_LIBRARY_DIRS})
    if(NOT TABREL_${library}_ARCHIVE)
      set(static_workbook_libraries OFF)
    endif()
  endforeach()
endif()

foreach(library zlib minizip expat)
  string(TOUPPER ${library} upper)
  if(static_workbook_libraries)
    set(archive ${library})
    if(library STREQUAL "zlib")
      set(archive z)
    endif()
    add_library(tabrel::${library} STATIC IMPORTED)
    set_target_properties(tabrel::${library} PROPERTIES
      IMPORTED_LOCATION ${TABREL_${archive}_ARCHIVE}
      INTERFACE_INCLUDE_DIRECTORIES "${TABREL_${upper}_INCLUDE_DIRS}")
  else()
    add_library(tabrel::${library} INTERFACE IMPORTED)
    target_link_libraries(tabrel::${library} INTERFACE PkgConfig::TABREL_${upper})
  endif()
endforeach()
if(static_workbook_libraries)
  # minizip's archive calls zlib's.
  set_target_properties(tabrel::minizip PROPERTIES INTERFACE_LINK_LIBRARIES tabrel::zlib)
endif()
set(TABREL_WORKBOOK ON)
