# The correction run in-process with companies at once; no Qt, so that scripts/test-threads
# builds it under ThreadSanitizer too.
selvar_test(app_run_threads_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CorrectionRunThreadsTest.cpp ${CMAKE_CURRENT_LIST_DIR}/ToolTestSupport.cpp
          ${PROJECT_SOURCE_DIR}/app/InterruptSignals.cpp
  LIBS selvar-run selvar-settings)
target_compile_definitions(app_run_threads_tests PRIVATE SELVAR_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
