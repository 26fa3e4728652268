# Picture masks: check and conversion time against text length and program size.
selvar_bench(picture_mask_bench SOURCES PictureMaskBench.cpp LIBS quorvel)
