# Inserting 100,000 rows by one parameter array: a plain ODBC loop against THstmt::BindArray.
selvar_bench(insert_bench SOURCES InsertBench.cpp BenchSources.cpp BestTimes.cpp LIBS quorvel)
