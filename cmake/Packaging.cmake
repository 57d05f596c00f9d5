# Installation and packages. `cmake --install` puts tabrel-csv, its manual page (not on
# Windows) and the README in place, and the Windows program when the build has it; CPack makes
# a .deb on Debian and a .zip on Windows (the mingw build), each holding what `cmake --install`
# installs.

install(FILES ${PROJECT_SOURCE_DIR}/README.md
        DESTINATION $<IF:$<BOOL:${WIN32}>,.,${CMAKE_INSTALL_DATAROOTDIR}/doc/tabrel-csv>)

# The Windows program (target tabrel-converter, from ui/). Deferred to the end of the top-level
# folder, so that it sees the target wherever ui/ is added.
function(tabrel_install_windows_program)
  if(TARGET tabrel-converter)
    install(TARGETS tabrel-converter RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL tabrel_install_windows_program)

set(TABREL_PACKAGE_MAINTAINER "Tabrel CSV Converter maintainers <maintainers@tabrel-csv.invalid>"
    CACHE STRING "Maintainer named in the packages")
set(CPACK_PACKAGE_NAME tabrel-csv)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${TABREL_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Converts between CSV files and Tabrel sheet databases (Palm PDB)")
set(CPACK_PACKAGE_DESCRIPTION
    "tabrel-csv converts CSV files into the sheet databases of Tabrel, a spreadsheet for Palm\n\
handhelds, and back, keeping the cell attributes and the sheet's numbers on fixed lines\n\
below the cells so that a sheet can be edited as text.")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
include(CPack)
