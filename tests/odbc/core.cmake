selvar_test(odbc_core_tests
  SOURCES HandleTreeTest.cpp DiagnosticsTest.cpp ConnectionTest.cpp ConnectionLossTest.cpp
  LIBS quorvel)
# Its own process: the driver manager reads ODBCSYSINI once.
selvar_test(odbc_core_freetds_tests
  SOURCES FreeTdsConnectTest.cpp
  LIBS quorvel)
