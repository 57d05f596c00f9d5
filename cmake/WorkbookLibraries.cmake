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
foreach(library zlib minizip expat)
  string(TOUPPER ${library} upper)
  add_library(tabrel::${library} INTERFACE IMPORTED)
  target_link_libraries(tabrel::${library} INTERFACE PkgConfig::TABREL_${upper})
endforeach()
set(TABREL_WORKBOOK ON)
