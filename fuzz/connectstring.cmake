selvar_fuzzer(connect_string_fuzzer ${CMAKE_CURRENT_SOURCE_DIR}/ConnectStringFuzzer.cpp quorvel)
