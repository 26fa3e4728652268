selvar_test(odbc_stmt_tests
  SOURCES StmtTestSupport.cpp StmtTextTest.cpp THstmtSqliteTest.cpp THstmtServerTest.cpp
          TypedValuesTest.cpp CancelTest.cpp NextResultTest.cpp TTableKeyTest.cpp
          PrivatePgServer.cpp DriverManagerTrace.cpp
  LIBS quorvel)
