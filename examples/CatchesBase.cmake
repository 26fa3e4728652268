# cmake -DEXAMPLES=<dir> -P CatchesBase.cmake: every example that catches an exception of the
# library also catches its base, quorvel::Exception, so that code copied from it never ends
# in std::terminate on an error of another kind (a NULL read by Get<int>, an overflow).
file(GLOB sources "${EXAMPLES}/*.cpp")
set(missing "")
foreach(source ${sources})
  file(READ "${source}" text)
  if(text MATCHES "catch \\(const quorvel::" AND NOT text MATCHES "catch \\(const quorvel::Exception&")
    list(APPEND missing "${source}")
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "examples that do not catch quorvel::Exception: ${missing}")
endif()
