selvar_fuzzer(journal_fuzzer ${CMAKE_CURRENT_SOURCE_DIR}/JournalFuzzer.cpp selvar-tool-core)
