# What a build says it is. A release is the commit that set project()'s VERSION in the top
# CMakeLists.txt. A build of that commit says the version alone ("1.1.0"); a build of a later
# commit says how many commits after the release it is and which commit ("1.1.0+5.gabc1234",
# which sorts after 1.1.0 as a Debian version too); a build of a shallow clone, where the
# release may lie beyond the history at hand, the commit alone ("1.1.0+gabc1234"); a build
# without git or outside a repository (a source archive) the version alone.
#
#   tabrel_describe_version(SOURCE_DIR VERSION OUT_VAR)
#
# Also callable as a script, for the tests: cmake -DSOURCE_DIR=... -DVERSION=... -P Version.cmake
# prints the result.

function(tabrel_describe_version source_dir version out_var)
  set(result ${version})
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --short=7 HEAD
                    WORKING_DIRECTORY ${source_dir} RESULT_VARIABLE failed
                    OUTPUT_VARIABLE head OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  if(GIT_FOUND AND NOT failed)
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --is-shallow-repository
                    WORKING_DIRECTORY ${source_dir}
                    OUTPUT_VARIABLE shallow OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    # The newest commit that brought the line "project(... VERSION x.y.z ...)" in.
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%H -S " VERSION ${version} "
                            HEAD -- CMakeLists.txt
                    WORKING_DIRECTORY ${source_dir}
                    OUTPUT_VARIABLE release OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(shallow STREQUAL "true" OR release STREQUAL "")
      set(result "${version}+g${head}")
    else()
      execute_process(COMMAND ${GIT_EXECUTABLE} rev-list --count ${release}..HEAD
                      WORKING_DIRECTORY ${source_dir}
                      OUTPUT_VARIABLE distance OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      if(NOT distance STREQUAL "0")
        set(result "${version}+${distance}.g${head}")
      endif()
    endif()
  endif()
  set(${out_var} ${result} PARENT_SCOPE)
endfunction()

# Configures again when the commit in hand changes, so that the version follows it: git's HEAD
# and the file of the branch it names, where they are files.
function(tabrel_configure_with_head source_dir)
  find_package(Git QUIET)
  if(NOT GIT_FOUND)
    return()
  endif()
  set(paths HEAD)
  execute_process(COMMAND ${GIT_EXECUTABLE} symbolic-ref -q HEAD
                  WORKING_DIRECTORY ${source_dir}
                  OUTPUT_VARIABLE branch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(branch)
    list(APPEND paths ${branch})
  endif()
  foreach(path IN LISTS paths)
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --git-path ${path}
                    WORKING_DIRECTORY ${source_dir} RESULT_VARIABLE failed
                    OUTPUT_VARIABLE file OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT failed)
      get_filename_component(file ${file} ABSOLUTE BASE_DIR ${source_dir})
      if(EXISTS ${file})
        set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
      endif()
    endif()
  endforeach()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  tabrel_describe_version(${SOURCE_DIR} ${VERSION} described)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo ${described})
endif()
