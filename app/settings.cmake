# Settings and credentials: the registry accessor, the settings unit, the window's credentials
# component, and the command that stores the credentials. No Qt.
add_library(selvar-settings STATIC
  ${CMAKE_CURRENT_LIST_DIR}/PasswordScrambler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RegistryHandling.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StoreCredentials.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TRegistry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TSettings.cpp
)
set_target_properties(selvar-settings PROPERTIES AUTOMOC OFF)
target_link_libraries(selvar-settings PUBLIC platform quorvel)

add_executable(selvar-credentials ${CMAKE_CURRENT_LIST_DIR}/CredentialsCommand.cpp)
set_target_properties(selvar-credentials PROPERTIES AUTOMOC OFF)
target_link_libraries(selvar-credentials PRIVATE selvar-settings)
