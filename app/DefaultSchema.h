#pragma once
// The schema that a connection's unqualified names resolve to.
#include <string>

namespace quorvel {
class THstmt;
}  // namespace quorvel

namespace selvar {

// The default schema of `query`'s connection on servers that tell it (SQL Server,
// PostgreSQL), asked through `query`; empty elsewhere.
std::string DefaultSchema(quorvel::THstmt& query);

}  // namespace selvar
