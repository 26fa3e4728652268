# Fetching a million rows: plain ODBC loops against THstmt, row by row and in row sets.
selvar_bench(fetch_bench SOURCES FetchBench.cpp BenchSources.cpp BestTimes.cpp LIBS quorvel)
