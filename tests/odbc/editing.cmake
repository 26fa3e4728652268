selvar_test(odbc_editing_tests
  SOURCES PictureMaskTest.cpp
  LIBS quorvel)
