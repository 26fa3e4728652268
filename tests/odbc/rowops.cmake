selvar_test(odbc_rowops_tests
  SOURCES StmtTestSupport.cpp THstmtRowOpsTest.cpp
  LIBS quorvel)
