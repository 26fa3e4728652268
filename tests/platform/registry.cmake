selvar_test(registry_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/RegFileTest.cpp ${CMAKE_CURRENT_LIST_DIR}/RegistryTest.cpp
  LIBS platform)
