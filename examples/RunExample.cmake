# cmake -DPROGRAM=<example> -DEXPECTED=<file> [-DBRACED_PASSWORD=ON] -P RunExample.cmake: runs
# the example against the test server (SELVAR_PG_PORT, SELVAR_PG_USER, SELVAR_PG_PASSWORD) and
# compares its standard output with the expected text. The password goes in braces; with
# BRACED_PASSWORD the example logs in as a role of its own whose password holds ";" and "}".
if(NOT DEFINED ENV{SELVAR_PG_PORT})
  message("SKIP: SELVAR_PG_PORT not set: no test server")
  return()
endif()
set(user "$ENV{SELVAR_PG_USER}")
set(password "$ENV{SELVAR_PG_PASSWORD}")
if(BRACED_PASSWORD)
  set(user selvar_example)
  set(password "se;cr=et}")
  find_program(psql psql HINTS "$ENV{SELVAR_PG_BIN}" REQUIRED)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env "PGPASSWORD=$ENV{SELVAR_PG_PASSWORD}"
            "${psql}" -X -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$ENV{SELVAR_PG_PORT}"
            -U "$ENV{SELVAR_PG_USER}" -d db1
            -c "DO $$BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = '${user}') THEN CREATE ROLE ${user} LOGIN; END IF; END$$"
            -c "ALTER ROLE ${user} PASSWORD '${password}'"
    RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the example's role could not be made: ${errors}")
  endif()
endif()
string(REPLACE "}" "}}" password "${password}")
set(connect "DRIVER=PostgreSQL Unicode;SERVER=127.0.0.1;PORT=$ENV{SELVAR_PG_PORT};DATABASE=db1;UID=${user};PWD={${password}}")
execute_process(COMMAND "${PROGRAM}" "${connect}"
                OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} ended with ${status}:\n${output}${errors}")
endif()
file(READ "${EXPECTED}" expected)
if(NOT output STREQUAL expected)
  message(FATAL_ERROR "${PROGRAM} printed:\n${output}\nexpected:\n${expected}")
endif()
