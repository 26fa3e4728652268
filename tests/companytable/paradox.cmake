selvar_test(companytable_tests
  SOURCES CsvTest.cpp ParadoxDumpTest.cpp ParadoxSamplesTest.cpp ParadoxTableTest.cpp
          ParadoxValueTest.cpp TwwTableTest.cpp
  LIBS companytable)
# The command tests run the built commands.
add_dependencies(companytable_tests selvar-pxdump selvar-pxwrite)
target_compile_definitions(companytable_tests PRIVATE
  PXDUMP="$<TARGET_FILE:selvar-pxdump>" PXWRITE="$<TARGET_FILE:selvar-pxwrite>")
