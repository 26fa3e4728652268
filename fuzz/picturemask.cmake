selvar_fuzzer(picture_mask_fuzzer ${CMAKE_CURRENT_SOURCE_DIR}/PictureMaskFuzzer.cpp quorvel)
