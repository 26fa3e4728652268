selvar_test(odbc_params_tests
  SOURCES StmtTestSupport.cpp TOEParamsTest.cpp QueryDataSetParamsTest.cpp
  LIBS quorvel)
