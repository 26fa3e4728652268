selvar_fuzzer(paradox_fuzzer ${CMAKE_CURRENT_SOURCE_DIR}/ParadoxFuzzer.cpp companytable)
