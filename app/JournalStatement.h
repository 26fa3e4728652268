#pragma once
// The statements of the journal and of the undo. Names go into the text as SqlName gives them.
#include <string>
#include <string_view>
#include <vector>

namespace selvar {

// SELECT K1, K2, C, M FROM T WHERE C > '2010/01/01' AND C < '2110/01/01', with M the value that
// the correction gives C; `asText` casts C and M to VARCHAR(64) on the server. `table` is the
// table's SQL text.
std::string JournalSelectStatement(std::string_view table, const std::vector<std::string>& keys,
                                   std::string_view column, std::string_view moved, std::string_view quote,
                                   bool asText);

// For `rows` rows, each given by its keys, old value and moved value, in this order:
//   MERGE INTO T AS selvar_target USING (VALUES ((SELECT K1 FROM T WHERE 1 = 0), ...),
//     (?, ?, ?, ?), ...) AS selvar_source (k1, k2, old_value, moved_value)
//   ON selvar_target.K1 = selvar_source.k1 AND ... AND selvar_target.C = selvar_source.moved_value
//   WHEN MATCHED THEN UPDATE SET C = selvar_source.old_value;
// Each row gets its old value back while it holds its moved value. A first row of NULLs of
// the table's own types gives the text parameters those types.
std::string RestoreStatement(std::string_view table, const std::vector<std::string>& keys,
                             std::string_view column, std::string_view quote, size_t rows);

// How many of `rows` rows, each given by its keys and old value, hold their old value:
//   SELECT COUNT(*) FROM T AS selvar_target JOIN (... as above, without the moved value) ...
std::string HoldingCountStatement(std::string_view table, const std::vector<std::string>& keys,
                                  std::string_view column, std::string_view quote, size_t rows);

}  // namespace selvar
