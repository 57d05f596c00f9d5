# The libraries of the workbook form (.xlsx): libxlsxwriter writes a workbook, minizip's unzip
# and expat read one, zlib under both. Defines the targets tabrel::xlsxwriter, tabrel::minizip
# and tabrel::expat and sets TABREL_WORKBOOK, which builds the workbook code when ON.
#
# Native builds take the system's (Debian's libxlsxwriter-dev, libminizip-dev, libexpat1-dev,
# zlib1g-dev) through pkg-config. The Windows and the page's builds compile them from source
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
pkg_check_modules(TABREL_XLSXWRITER REQUIRED IMPORTED_TARGET xlsxwriter)
pkg_check_modules(TABREL_MINIZIP REQUIRED IMPORTED_TARGET minizip)
pkg_check_modules(TABREL_EXPAT REQUIRED IMPORTED_TARGET expat)
foreach(library xlsxwriter minizip expat)
  string(TOUPPER ${library} upper)
  add_library(tabrel::${library} INTERFACE IMPORTED)
  target_link_libraries(tabrel::${library} INTERFACE PkgConfig::TABREL_${upper})
endforeach()
set(TABREL_WORKBOOK ON)
