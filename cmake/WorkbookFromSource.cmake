# The workbook libraries for the builds that Debian has no -dev packages for (the Windows cross
# build and the page): static libraries from Debian's source packages of the machine's release,
# which scripts/fetch-sources.sh unpacks with Debian's patches applied, so that every build runs
# the same library code as the native one:
#   tabrel::zlib        zlib, which deflates the parts of a workbook the engine writes
#   tabrel::minizip     zlib's contrib/minizip: zip (for the tests' hand-made archives), unzip
#                       and ioapi; on Windows also iowin32 (fill_win32_filefunc64W)
#   tabrel::expat       expat's parser without its tools, tests or docs, with a fixed
#                       configuration (cmake/workbook/expat_config.h)
# zlib comes from Debian's libz-mingw-w64-dev for Windows and from its source elsewhere. Third-party
# code is built without our warnings, as googletest is, and its headers are system headers to
# our code, as Debian's are in the native build.
set(TABREL_WORKBOOK_SOURCES /var/cache/tabrel-sources
    CACHE PATH "Debian's unpacked sources of expat and zlib (scripts/fetch-sources.sh)")

enable_language(C)

set(_tabrel_sources ${TABREL_WORKBOOK_SOURCES})
foreach(_tabrel_package expat zlib)
  set(_tabrel_changelog ${_tabrel_sources}/${_tabrel_package}/debian/changelog)
  if(NOT EXISTS ${_tabrel_changelog})
    message(FATAL_ERROR
      "${_tabrel_sources}/${_tabrel_package}: no Debian source tree of ${_tabrel_package}. Run "
      "scripts/fetch-sources.sh, or give its folder as -DTABREL_WORKBOOK_SOURCES=DIR.")
  endif()
  file(STRINGS ${_tabrel_changelog} _tabrel_line LIMIT_COUNT 1)
  string(REGEX MATCH "\\(([^)]+)\\)" _tabrel_match "${_tabrel_line}")
  message(STATUS "Workbook library ${_tabrel_package} ${CMAKE_MATCH_1} (Debian source)")
endforeach()

set(_tabrel_include ${CMAKE_BINARY_DIR}/workbook-include)

# Copies the given headers into a folder of their own under the build tree, so that a library's
# users see its public headers and none of its internal ones.
function(_tabrel_public_headers folder)
  foreach(header ${ARGN})
    get_filename_component(name ${header} NAME)
    configure_file(${header} ${_tabrel_include}/${folder}/${name} COPYONLY)
  endforeach()
endfunction()

function(_tabrel_third_party target)
  target_compile_options(${target} PRIVATE -w)
  set_target_properties(${target} PROPERTIES C_STANDARD 99 C_EXTENSIONS ON)
endfunction()

# zlib.
if(WIN32)
  find_path(TABREL_MINGW_ZLIB_INCLUDE zlib.h)
  find_library(TABREL_MINGW_ZLIB NAMES libz.a)
  if(NOT TABREL_MINGW_ZLIB OR NOT TABREL_MINGW_ZLIB_INCLUDE)
    message(FATAL_ERROR "No static zlib for mingw-w64: install libz-mingw-w64-dev "
                        "(scripts/install-deps.sh)")
  endif()
  add_library(tabrel_zlib STATIC IMPORTED)
  set_target_properties(tabrel_zlib PROPERTIES IMPORTED_LOCATION ${TABREL_MINGW_ZLIB}
                        INTERFACE_INCLUDE_DIRECTORIES ${TABREL_MINGW_ZLIB_INCLUDE})
else()
  set(_tabrel_zlib ${_tabrel_sources}/zlib)
  add_library(tabrel_zlib STATIC)
  foreach(name adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast
               inflate inftrees trees uncompr zutil)
    target_sources(tabrel_zlib PRIVATE ${_tabrel_zlib}/${name}.c)
  endforeach()
  _tabrel_public_headers(zlib ${_tabrel_zlib}/zlib.h ${_tabrel_zlib}/zconf.h)
  target_include_directories(tabrel_zlib SYSTEM PUBLIC ${_tabrel_include}/zlib)
  target_compile_definitions(tabrel_zlib PRIVATE HAVE_UNISTD_H HAVE_STDARG_H)
  _tabrel_third_party(tabrel_zlib)
endif()

# minizip. Its users include <unzip.h> (as with Debian's pkg-config flags) or <minizip/unzip.h>.
# No encryption: a workbook has none, and an encrypted entry is refused as any other error.
set(_tabrel_minizip ${_tabrel_sources}/zlib/contrib/minizip)
set(_tabrel_minizip_headers ${_tabrel_minizip}/zip.h ${_tabrel_minizip}/unzip.h
                            ${_tabrel_minizip}/ioapi.h)
add_library(tabrel_minizip STATIC ${_tabrel_minizip}/zip.c ${_tabrel_minizip}/unzip.c
                                  ${_tabrel_minizip}/ioapi.c)
if(WIN32)
  target_sources(tabrel_minizip PRIVATE ${_tabrel_minizip}/iowin32.c)
  list(APPEND _tabrel_minizip_headers ${_tabrel_minizip}/iowin32.h)
endif()
_tabrel_public_headers(minizip/minizip ${_tabrel_minizip_headers})
target_include_directories(tabrel_minizip SYSTEM PUBLIC ${_tabrel_include}/minizip
                                                        ${_tabrel_include}/minizip/minizip)
target_compile_definitions(tabrel_minizip PUBLIC NOCRYPT NOUNCRYPT)
target_link_libraries(tabrel_minizip PUBLIC tabrel_zlib)
_tabrel_third_party(tabrel_minizip)

# expat.
set(_tabrel_expat ${_tabrel_sources}/expat/expat/lib)
add_library(tabrel_expat STATIC ${_tabrel_expat}/xmlparse.c ${_tabrel_expat}/xmlrole.c
                                ${_tabrel_expat}/xmltok.c)
_tabrel_public_headers(expat ${_tabrel_expat}/expat.h ${_tabrel_expat}/expat_external.h)
target_include_directories(tabrel_expat SYSTEM PUBLIC ${_tabrel_include}/expat)
target_include_directories(tabrel_expat PRIVATE ${CMAKE_CURRENT_LIST_DIR}/workbook)
# A static expat: without XML_STATIC its header declares the functions as a DLL's on Windows.
target_compile_definitions(tabrel_expat PUBLIC XML_STATIC)
_tabrel_third_party(tabrel_expat)

add_library(tabrel::zlib ALIAS tabrel_zlib)
add_library(tabrel::minizip ALIAS tabrel_minizip)
add_library(tabrel::expat ALIAS tabrel_expat)
set(TABREL_WORKBOOK ON)
