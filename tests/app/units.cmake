selvar_test(app_unit_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CommandLineTest.cpp ${CMAKE_CURRENT_LIST_DIR}/CorrectionStatementTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/ProgressAndPathTest.cpp ${CMAKE_CURRENT_LIST_DIR}/LostConnectionTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/OutputFileTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/JournalTest.cpp
  LIBS selvar-run)
