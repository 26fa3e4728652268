if(NOT SELVAR_GUI)
  return()
endif()
selvar_test(app_tool_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TMainTest.cpp ${CMAKE_CURRENT_LIST_DIR}/DatefixBinaryTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/UnattendedOutcomesTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/ReportAndPreviewTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/TableWalkTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/CompaniesAtOnceTest.cpp ${CMAKE_CURRENT_LIST_DIR}/InterruptTest.cpp ${CMAKE_CURRENT_LIST_DIR}/JournalUndoTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/ToolTestSupport.cpp ${CMAKE_CURRENT_LIST_DIR}/TestApplication.cpp
  LIBS selvar-window)
target_compile_definitions(app_tool_tests PRIVATE SELVAR_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}"
                                                 SELVAR_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
add_dependencies(app_tool_tests selvar-datefix selvar-credentials)
