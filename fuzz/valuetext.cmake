selvar_fuzzer(value_text_fuzzer ${CMAKE_CURRENT_SOURCE_DIR}/ValueTextFuzzer.cpp quorvel)
