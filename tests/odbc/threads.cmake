# Its own executable: scripts/test-threads builds only this (and the library) under
# ThreadSanitizer.
selvar_test(odbc_threads_tests
  SOURCES ThreadsTest.cpp StmtTestSupport.cpp
  LIBS quorvel)
