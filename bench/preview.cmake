# A preview of 200 tables against a real correction run of them, through the tool's binary.
if(TARGET selvar-datefix)
  selvar_bench(preview_bench SOURCES PreviewBench.cpp ToolBench.cpp LIBS selvar-settings)
  target_compile_definitions(preview_bench PRIVATE SELVAR_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
  add_dependencies(preview_bench selvar-datefix)
endif()
