# selvar-datefix: the window and the correction run.
if(NOT SELVAR_GUI)
  return()
endif()
add_library(selvar-window STATIC
  ${CMAKE_CURRENT_LIST_DIR}/TMain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TMain.h
  ${CMAKE_CURRENT_LIST_DIR}/Display.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Display.h
  ${CMAKE_CURRENT_LIST_DIR}/ToolApplication.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ToolApplication.h
)
target_link_libraries(selvar-window PUBLIC selvar-run selvar-settings companytable quorvel
                      quorvel-widgets Qt6::Widgets)

add_executable(selvar-datefix ${CMAKE_CURRENT_LIST_DIR}/main.cpp ${CMAKE_CURRENT_LIST_DIR}/InterruptSignals.cpp)
target_link_libraries(selvar-datefix PRIVATE selvar-window)
