selvar_test(framework_tests
  SOURCES TStringsTest.cpp TComponentTest.cpp
  LIBS quorvel-framework)
