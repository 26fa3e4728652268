# The correction tool's parts that need no window: command line, progress, statements, paths.
add_library(selvar-tool-core STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ColumnOutcome.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CommandLine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CompanyTablePath.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CorrectionStatement.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Progress.cpp
)
target_link_libraries(selvar-tool-core PUBLIC quorvel-framework)
