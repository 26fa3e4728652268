#pragma once
// Table names written by a caller (a statement's TargetTable, the name after its FROM): their
// parts, and their spelling in the catalog.
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

class THdbc;

// The parts of a written name, separated by points outside quotes (the driver's quote
// character `quote`, or brackets).
std::vector<std::string_view> NameParts(std::string_view name, const std::string& quote);

// A part as the catalog functions take it: without its quotes.
std::string Unquoted(std::string_view part, const std::string& quote);

// The written name (table, schema.table or catalog.schema.table) with each unquoted part
// spelled as the catalog holds it: the catalog's table whose name matches without regard to
// case, preferring the name as written, then as the database folds unquoted names
// (SQL_IDENTIFIER_CASE), then the one other spelling there is. A quoted part is taken as
// written. A name the catalog does not hold, or holds in several other spellings, is returned
// as written.
std::string CatalogSpelling(THdbc& db, std::string_view written);

}  // namespace quorvel
