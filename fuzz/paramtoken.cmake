selvar_fuzzer(param_token_fuzzer ${CMAKE_CURRENT_SOURCE_DIR}/ParamTokenFuzzer.cpp quorvel)
