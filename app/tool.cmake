# The correction tool's parts that need no window: command line, progress, statements, paths,
# output files.
add_library(selvar-tool-core STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ColumnOutcome.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CommandLine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CompanyProgress.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CompanyTablePath.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CorrectionStatement.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OutputFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Journal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/JournalStatement.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Progress.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TableName.cpp
)
target_link_libraries(selvar-tool-core PUBLIC quorvel-framework)
target_compile_definitions(selvar-tool-core PRIVATE SELVAR_VERSION="${PROJECT_VERSION}")

# The correction run: targets, connection, catalog, probe, statements, outcomes, report. No Qt.
add_library(selvar-run STATIC
  ${CMAKE_CURRENT_LIST_DIR}/CorrectionRun.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DatabaseRun.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DefaultSchema.cpp
  ${CMAKE_CURRENT_LIST_DIR}/JournaledColumn.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LostConnection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RunComponents.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RunReport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StandardErrorObserver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UndoRun.cpp
)
target_compile_definitions(selvar-run PRIVATE SELVAR_VERSION="${PROJECT_VERSION}")
set_target_properties(selvar-run PROPERTIES AUTOMOC OFF)
target_link_libraries(selvar-run PUBLIC selvar-tool-core companytable quorvel platform)
