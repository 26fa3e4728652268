selvar_test(odbc_catalog_tests
  SOURCES PrivateOdbcConfig.cpp TOEAdministratorTest.cpp
  LIBS quorvel)
