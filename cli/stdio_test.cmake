# Runs the built tool with its standard input and output redirected to files, as in a pipe,
# and checks that the bytes pass unchanged: the results must equal those of the same
# conversions between named files. The database holds the bytes CR LF and 0x1A (attributes
# 2573 and 26), which a text-mode stream would change or stop at.
#
#   cmake -DTOOL=path [-DEMULATOR=wine] -DWORK=folder -P stdio_test.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
string(REPEAT "\r\n" 257 empty_lines)
file(WRITE "${WORK}/in.csv" "a,\"b\nc\"\r\n${empty_lines}=2573/0,=26/0\r\n")
set(tool ${EMULATOR} "${TOOL}" --list-separator , --decimal-symbol .)

function(run)
  cmake_parse_arguments(ARG "" "INPUT_FILE;OUTPUT_FILE" "ARGS" ${ARGN})
  set(redirect)
  if(ARG_INPUT_FILE)
    list(APPEND redirect INPUT_FILE "${WORK}/${ARG_INPUT_FILE}")
  endif()
  if(ARG_OUTPUT_FILE)
    list(APPEND redirect OUTPUT_FILE "${WORK}/${ARG_OUTPUT_FILE}")
  endif()
  execute_process(COMMAND ${tool} ${ARG_ARGS} WORKING_DIRECTORY "${WORK}"
                  RESULT_VARIABLE status ERROR_VARIABLE err ${redirect})
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "tabrel-csv ${ARG_ARGS}: exit ${status}: ${err}")
  endif()
endfunction()

function(expect_same_bytes a b)
  file(SHA256 "${WORK}/${a}" hash_a)
  file(SHA256 "${WORK}/${b}" hash_b)
  if(NOT hash_a STREQUAL hash_b)
    message(FATAL_ERROR "${a} and ${b} differ")
  endif()
endfunction()

# A database written from standard input is named "sheet", as sheet.pdb is.
run(ARGS to-pdb in.csv sheet.pdb)
run(ARGS to-pdb - - INPUT_FILE in.csv OUTPUT_FILE piped.pdb)
expect_same_bytes(sheet.pdb piped.pdb)
run(ARGS to-csv sheet.pdb named.csv)
run(ARGS to-csv - - INPUT_FILE sheet.pdb OUTPUT_FILE piped.csv)
expect_same_bytes(named.csv piped.csv)
