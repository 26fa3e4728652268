# 24 companies one after another (/J=1) against eight at once (/J=8), through the tool's binary.
if(TARGET selvar-datefix)
  selvar_bench(companies_bench SOURCES CompaniesAtOnceBench.cpp ToolBench.cpp LIBS selvar-settings companytable)
  target_compile_definitions(companies_bench PRIVATE SELVAR_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
  add_dependencies(companies_bench selvar-datefix)
endif()
