/*
 * Tests the CSV helpers. CsvRecord quotes a field only if it holds a comma, a quote or a line
 * break, doubles any inner quotes and ends the record with CR LF. ReadCsvRecord gives one record
 * per call until the input ends, and what it reads matches what CsvRecord writes.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "companytable/Csv.h"
#include <quorvel/framework/Exception.h>

using namespace quorvel;
using namespace selvar;

namespace {

using Records = std::vector<std::vector<std::string>>;

// Calls ReadCsvRecord until it returns false and keeps each record. The one fields vector is
// reused, so push_back stores a copy of each record as it was read.
Records ReadAll(const std::string& text) {
  std::istringstream in(text);
  Records records;
  std::vector<std::string> fields;
  while (ReadCsvRecord(in, fields)) records.push_back(fields);
  return records;
}

TEST(Csv, WritesQuotedFieldsOnlyWhereNeeded) {
  EXPECT_EQ(CsvRecord({"plain", "a,b", "say \"hi\"", "two\nlines", "", " blank "}),
            "plain,\"a,b\",\"say \"\"hi\"\"\",\"two\nlines\",, blank \r\n");
  // A true second argument forces quotes, even on a field that needs none.
  EXPECT_EQ(CsvField("plain", true), "\"plain\"");
}

TEST(Csv, ReadsRecords) {
  struct Case {
    const char* what;
    std::string text;
    Records records;
  };
  const Case cases[] = {
      {"empty input", "", {}},
      {"CR LF", "a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}},
      {"LF and no final line end", "a,b\nc,d", {{"a", "b"}, {"c", "d"}}},
      {"quotes, commas and line breaks", "\"x,\"\"y\"\"\",\"1\r\n2\"\n", {{"x,\"y\"", "1\r\n2"}}},
      {"empty fields", ",,\n", {{"", "", ""}}},
      {"empty line", "\n", {{""}}},
      {"UTF-8 kept", "Čebelica,šž\n", {{"Čebelica", "šž"}}},
  };
  // The message streamed after each check names the case, so a failure shows which input broke.
  for (const Case& c : cases) EXPECT_EQ(ReadAll(c.text), c.records) << c.what;
}

TEST(Csv, WrittenRecordsReadBack) {
  const std::vector<std::string> fields = {"a,b", "\"q\"", "x\r\ny", ""};
  EXPECT_EQ(ReadAll(CsvRecord(fields)), Records{fields});
}

TEST(Csv, UnclosedQuoteIsAnError) {
  // An opening quote that is never closed before the end of the input throws EConvertError rather
  // than giving a partial record.
  EXPECT_THROW(ReadAll("a,\"b\n"), EConvertError);
}

}  // namespace
