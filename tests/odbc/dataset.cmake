selvar_test(odbc_dataset_tests
  SOURCES StmtTestSupport.cpp TTargetTest.cpp QueryDataSetOpenTest.cpp
          QueryDataSetNavigationTest.cpp
  LIBS quorvel)
