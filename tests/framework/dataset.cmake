selvar_test(framework_dataset_tests
  SOURCES MemDataSet.cpp DateTimeEncodingTest.cpp VariantTest.cpp FieldTest.cpp
          DataSetNavigationTest.cpp DataSetFieldsTest.cpp DataSetEditingTest.cpp
          DataLinkTest.cpp ParamsTest.cpp
  LIBS quorvel-framework)
