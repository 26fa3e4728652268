# A run with and without the journal, and the undo, of a table of a million rows, through the
# tool's binary.
if(TARGET selvar-datefix)
  selvar_bench(journal_bench SOURCES JournalBench.cpp ToolBench.cpp LIBS selvar-settings)
  target_compile_definitions(journal_bench PRIVATE SELVAR_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
  add_dependencies(journal_bench selvar-datefix)
endif()
