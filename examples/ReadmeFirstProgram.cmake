# cmake -DREADME=<README.md> -DPROGRAM=<FirstProgram.cpp> -P ReadmeFirstProgram.cmake: the
# first program shown in the README is the example that CI builds and runs, word for word.
file(READ "${README}" readme)
file(READ "${PROGRAM}" program)
string(FIND "${readme}" "```cpp\n${program}```" at)
if(at EQUAL -1)
  message(FATAL_ERROR "README.md does not show ${PROGRAM} as it stands")
endif()
