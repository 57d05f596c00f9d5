# Installation and packages. `cmake --install` puts tabrel-csv, its manual page, the README,
# the changelog and the licence in place, and the Windows program when the build has it; on
# Debian also the bash completion and the package's copyright file and Debian changelog, on
# Windows the manual as text. CPack makes a .deb on Debian, and a .zip and an installer (NSIS,
# `cpack -G NSIS`) on Windows (the mingw build), each holding what `cmake --install` installs.

set(TABREL_DOC_DIR $<IF:$<BOOL:${WIN32}>,.,${CMAKE_INSTALL_DATAROOTDIR}/doc/tabrel-csv>)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/CHANGELOG.md
        DESTINATION ${TABREL_DOC_DIR})

# The Debian changelog and the manual page must name the version being built.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^tabrel-csv \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog does not begin with version ${PROJECT_VERSION}")
endif()
file(STRINGS ${PROJECT_SOURCE_DIR}/docs/tabrel-csv.1 manual_title REGEX "^\\.TH " LIMIT_COUNT 1)
if(NOT manual_title MATCHES " \"tabrel-csv ${PROJECT_VERSION}\" ")
  message(FATAL_ERROR "docs/tabrel-csv.1's .TH line does not name version ${PROJECT_VERSION}")
endif()

if(WIN32)
  # The licence beside the programs, and the manual page as plain text with Windows line ends.
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
  find_program(TABREL_GROFF groff REQUIRED)
  set(manual_text ${CMAKE_BINARY_DIR}/tabrel-csv.txt)
  add_custom_command(OUTPUT ${manual_text}
    COMMAND sh -c "\"$1\" -man -Tascii -P-cbou \"$2\" | sed 's/$/\\r/' > \"$3\""
            sh ${TABREL_GROFF} ${PROJECT_SOURCE_DIR}/docs/tabrel-csv.1 ${manual_text}
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/tabrel-csv.1 VERBATIM)
  add_custom_target(tabrel-csv-manual-text ALL DEPENDS ${manual_text})
  install(FILES ${manual_text} DESTINATION .)
else()
  # Debian's places: the copyright file (which holds the licence), the changelog compressed
  # as Debian compresses it, the completion where bash-completion loads it on demand, and the
  # package's lintian overrides.
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${TABREL_DOC_DIR})
  set(debian_changelog ${CMAKE_BINARY_DIR}/changelog.gz)
  add_custom_command(OUTPUT ${debian_changelog}
    COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/packaging/changelog > ${debian_changelog}
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog VERBATIM)
  add_custom_target(tabrel-csv-changelog ALL DEPENDS ${debian_changelog})
  install(FILES ${debian_changelog} DESTINATION ${TABREL_DOC_DIR})
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/tabrel-csv.bash-completion
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions RENAME tabrel-csv)
  # The lintian overrides belong to the package alone, not to a `cmake --install` elsewhere.
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME tabrel-csv
          COMPONENT deb EXCLUDE_FROM_ALL)
  if(TABREL_BUILD_TESTS)
    # The manual in each form it is read in, the Windows package's plain text among them.
    find_program(TABREL_GROFF_FOR_TESTS groff REQUIRED)
    add_test(NAME manual_renders
             COMMAND bash ${PROJECT_SOURCE_DIR}/packaging/manual_test.sh ${TABREL_GROFF_FOR_TESTS}
                     ${PROJECT_SOURCE_DIR}/docs/tabrel-csv.1)
    add_test(NAME version_describe
             COMMAND bash ${PROJECT_SOURCE_DIR}/cmake/version_test.sh ${CMAKE_COMMAND}
                     ${PROJECT_SOURCE_DIR}/cmake/Version.cmake)
    add_test(NAME bash_completion
             COMMAND bash ${PROJECT_SOURCE_DIR}/packaging/completion_test.sh
                     ${PROJECT_SOURCE_DIR}/packaging/tabrel-csv.bash-completion)
  endif()
endif()

set(TABREL_PACKAGE_MAINTAINER "Tabrel CSV Converter maintainers <maintainers@tabrel-csv.invalid>"
    CACHE STRING "Maintainer named in the packages")
set(CPACK_PACKAGE_NAME tabrel-csv)
set(CPACK_PACKAGE_VERSION ${TABREL_VERSION_STRING})
# Windows wants four numbers for a file's version: the release's and the commits after it.
if(TABREL_VERSION_STRING MATCHES "^[0-9.]+\\+([0-9]+)\\.")
  set(CPACK_TABREL_FILE_VERSION ${PROJECT_VERSION}.${CMAKE_MATCH_1})
else()
  set(CPACK_TABREL_FILE_VERSION ${PROJECT_VERSION}.0)
endif()
set(CPACK_PACKAGE_CONTACT ${TABREL_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Converts CSV files and workbooks to and from Tabrel sheet databases (Palm PDB)")
# Debian wants the lines of the long description within 80 columns.
set(CPACK_PACKAGE_DESCRIPTION
    "tabrel-csv converts the sheet databases of Tabrel, a spreadsheet for Palm\n\
handhelds, into workbooks (.xlsx) and CSV files that desktop spreadsheets open,\n\
and both back into sheet databases. A workbook keeps every cell as its text,\n\
with the cell attributes and the sheet's numbers on a hidden worksheet; a CSV\n\
file carries them on fixed lines below the cells, so that a sheet can be edited\n\
as text. Nothing is changed without a word: a conversion gives exactly what the\n\
file says, or an error naming the file, the line or cell, and the fix.")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
  # The installer: packaging/NSIS.template.in (found through CPACK_MODULE_PATH). One folder,
  # Start menu entry and uninstall key for every version, so that a newer one replaces it.
  set(CPACK_MODULE_PATH ${PROJECT_SOURCE_DIR}/packaging)
  set(CPACK_PACKAGE_VENDOR "Tabrel CSV Converter maintainers")
  set(CPACK_PACKAGE_INSTALL_DIRECTORY "Tabrel CSV Converter")
  set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY "Tabrel CSV Converter")
  set(CPACK_NSIS_PACKAGE_NAME "Tabrel CSV Converter")
  set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/ui/res/converter.ico)
  set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/nsis_file_list.cmake)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # What `cmake --install` installs, and the package's own component (the lintian overrides).
  set(CPACK_INSTALL_CMAKE_PROJECTS
      "${CMAKE_BINARY_DIR};${PROJECT_NAME};ALL;/;${CMAKE_BINARY_DIR};${PROJECT_NAME};deb;/")
endif()
include(CPack)
