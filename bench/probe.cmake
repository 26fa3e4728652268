# Opening the correction run's probe over a million-row table and over a one-row table.
selvar_bench(probe_bench SOURCES ProbeBench.cpp BenchSources.cpp LIBS quorvel)
