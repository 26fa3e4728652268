selvar_test(odbc_editing_tests
  SOURCES StmtTestSupport.cpp PictureMaskTest.cpp QueryDataSetEditingTest.cpp
          QueryDataSetCursorTypesTest.cpp
  LIBS quorvel)
