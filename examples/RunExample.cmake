# cmake -DPROGRAM=<example> -DEXPECTED=<file> -P RunExample.cmake: runs the example against
# the test server (SELVAR_PG_PORT, SELVAR_PG_USER, SELVAR_PG_PASSWORD) and compares its
# standard output with the expected text.
if(NOT DEFINED ENV{SELVAR_PG_PORT})
  message("SKIP: SELVAR_PG_PORT not set: no test server")
  return()
endif()
set(connect "DRIVER=PostgreSQL Unicode;SERVER=127.0.0.1;PORT=$ENV{SELVAR_PG_PORT};DATABASE=db1;UID=$ENV{SELVAR_PG_USER};PWD=$ENV{SELVAR_PG_PASSWORD}")
execute_process(COMMAND "${PROGRAM}" "${connect}"
                OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} ended with ${status}:\n${output}${errors}")
endif()
file(READ "${EXPECTED}" expected)
if(NOT output STREQUAL expected)
  message(FATAL_ERROR "${PROGRAM} printed:\n${output}\nexpected:\n${expected}")
endif()
