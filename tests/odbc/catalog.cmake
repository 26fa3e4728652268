selvar_test(odbc_catalog_tests
  SOURCES PrivateOdbcConfig.cpp DriverManagerTrace.cpp TOEAdministratorTest.cpp
          TOECatalogTest.cpp
  LIBS quorvel)
