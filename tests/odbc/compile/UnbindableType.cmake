# cmake -DCXX=<compiler> -DSOURCE_DIR=<project> -DWORK=<dir> -P UnbindableType.cmake: a type
# that Bind, BindArray or Get<T> cannot take gives exactly one compile error, which names the
# types that can be used.
set(cases
  "s.Bind(1, Point{1, 2})|Bind: the value is an integer"
  "s.BindArray(\"p\", std::vector<Point>(2))|Bind: the value is an integer"
  "s.Get<Point>(1)|Get<T>: T is an integer type")
file(MAKE_DIRECTORY "${WORK}")
foreach(entry ${cases})
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 call)
  list(GET parts 1 expected)
  file(WRITE "${WORK}/unbindable.cpp"
       "#include <quorvel/odbc/THstmt.h>\nstruct Point { int x, y; };\nvoid f(quorvel::THstmt& s) { ${call}; }\n")
  execute_process(COMMAND "${CXX}" -std=c++20 -fsyntax-only -I "${SOURCE_DIR}" "${WORK}/unbindable.cpp"
                  RESULT_VARIABLE status ERROR_VARIABLE output OUTPUT_QUIET)
  string(REGEX MATCHALL "error:" errors "${output}")
  list(LENGTH errors count)
  if(status EQUAL 0 OR NOT count EQUAL 1 OR NOT output MATCHES "static assertion failed: ${expected}")
    message(FATAL_ERROR "${call}: ${count} errors, expected one saying \"${expected}\":\n${output}")
  endif()
endforeach()
