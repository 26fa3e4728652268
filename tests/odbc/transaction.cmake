selvar_test(odbc_transaction_tests
  SOURCES StmtTestSupport.cpp TransactionTest.cpp
  LIBS quorvel)
