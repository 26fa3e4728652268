selvar_test(settings_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PasswordScramblerTest.cpp ${CMAKE_CURRENT_LIST_DIR}/TSettingsTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/CredentialsCommandTest.cpp
  LIBS selvar-settings)
add_dependencies(settings_tests selvar-credentials)
target_compile_definitions(settings_tests PRIVATE SELVAR_CREDENTIALS_COMMAND="$<TARGET_FILE:selvar-credentials>")
