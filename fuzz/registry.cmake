if(SELVAR_FUZZ)
  # Coverage feedback needs the parser instrumented, not only the entry point.
  target_compile_options(platform PRIVATE -fsanitize=fuzzer-no-link,address,undefined)
endif()
selvar_fuzzer(registry_fuzzer ${CMAKE_CURRENT_SOURCE_DIR}/RegistryFuzzer.cpp platform)
