# Run by CPack after it has staged the files to package (CPACK_PRE_BUILD_SCRIPTS): for the
# installer, writes tabrel-files.nsh beside the staging folder, the macro
# TABREL_FOR_EACH_FILE that inserts the given macro once for each file that the installer
# installs, with the file's path below the install folder. NSIS.template.in includes it to
# check, before it replaces or removes anything, that no file of ours is in use (the program
# running), and after an uninstall, which of them stayed.
if(NOT CPACK_GENERATOR STREQUAL "NSIS")
  return()
endif()
file(GLOB_RECURSE staged RELATIVE "${CPACK_TEMPORARY_DIRECTORY}"
     LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*")
list(SORT staged)
set(text "; Written by packaging/nsis_file_list.cmake: the files that the installer installs.\n")
string(APPEND text "!macro TABREL_FOR_EACH_FILE MACRO\n")
foreach(path IN LISTS staged)
  string(REPLACE "/" "\\" path "${path}")
  string(APPEND text "  !insertmacro \${MACRO} \"${path}\"\n")
endforeach()
string(APPEND text "!macroend\n")
file(WRITE "${CPACK_TOPLEVEL_DIRECTORY}/tabrel-files.nsh" "${text}")
