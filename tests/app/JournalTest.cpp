// The journal's lines, its writer and its reader: exact round trips of any bytes, refusals
// that name what is wrong, a cut last line, and lines of several threads that never mix.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/Journal.h"
#include <quorvel/framework/Exception.h>

using namespace selvar;

namespace {

// Each field holds something the line format has to escape or keep: quotes, a semicolon, a
// backslash, a tab, a newline, a carriage return and a control byte; one field is empty.
const TJournalPlace kPlace{"Podjetje \"č\"; d.o.o.", "", "srv\\inst", "baza\t1", "sch ema", "tab\nle\r", "dat\x01um"};

// Requires text to be exactly one newline-ended line, parses it without the newline and expects
// the empty string, which ParseJournalLine returns on success in place of a reason.
TJournalLine Parsed(const std::string& text) {
  TJournalLine line;
  EXPECT_TRUE(text.ends_with("\n"));
  EXPECT_EQ(text.find('\n'), text.size() - 1) << "one line: " << text;
  const std::string wrong = ParseJournalLine(std::string_view(text).substr(0, text.size() - 1), line);
  EXPECT_EQ(wrong, "") << text;
  return line;
}

TEST(JournalLine, EveryByteComesBack) {
  const std::vector<std::string> names = {"id", "o;zn\"aka'"};
  // The length-10 constructor keeps the embedded NUL, which a plain string literal would cut off.
  const std::vector<TJournalValue> keys = {{false, "1"}, {false, std::string("a\0\\t\xc4\x8d;'\"\x7f", 10)}};
  // A value flagged true holding NUL, 0xFF and newline bytes, and an empty one with the same flag.
  const TJournalValue binary{true, std::string("\0\xff\n", 3)}, empty{true, ""};
  std::string text;
  AppendJournalRowLine(text, 42, kPlace, names, keys, {false, "2050-06-15 08:30:00.654321+02"}, binary);
  TJournalLine row = Parsed(text);
  EXPECT_EQ(row.Kind, TJournalLine::Row);
  EXPECT_EQ(row.Attempt, 42u);
  EXPECT_EQ(row.Place, kPlace);
  EXPECT_EQ(row.KeyNames, names);
  EXPECT_EQ(row.Keys, keys);
  EXPECT_EQ(row.Old, (TJournalValue{false, "2050-06-15 08:30:00.654321+02"}));
  EXPECT_EQ(row.Moved, binary);

  text.clear();
  AppendJournalRowLine(text, 1, kPlace, {"k"}, {empty}, {false, ""}, {false, ""});
  // An empty key value keeps its flag through the round trip and is not read back as {false, ""}.
  EXPECT_EQ(Parsed(text).Keys[0], empty);

  // A reason containing a tab and a trailing newline comes back byte for byte.
  const TJournalLine voided = Parsed(JournalVoidLine(7, kPlace, "not committed:\tERROR\n"));
  EXPECT_EQ(voided.Kind, TJournalLine::Void);
  EXPECT_EQ(voided.Attempt, 7u);
  EXPECT_EQ(voided.Place, kPlace);
  EXPECT_EQ(voided.Reason, "not committed:\tERROR\n");

  const TJournalLine header = Parsed(JournalHeaderLine("1.0.0", "2026-12-13T07:00:00Z"));
  EXPECT_EQ(header.Kind, TJournalLine::Header);
  EXPECT_EQ(header.Version, "1.0.0");
}

TEST(JournalLine, DamagedLinesAreRefusedWithTheReason) {
  // The seven place fields that follow the attempt: c, empty, s, d, public, t and col.
  const std::string place = "\tc\t\ts\td\tpublic\tt\tcol";
  // Field counts: a row has 2 + 7 place fields + the key count + 2 per key + old + moved, so 14
  // for one key and 16 for two; a void line has 2 + 7 + a reason = 10, and a header has 4. The
  // twenty-digit key count overflows and is refused like 0, and the last void line shows that too
  // few fields is found before its bad escape.
  const struct {
    std::string text, reason;
  } cases[] = {
      {"", "the line is no header, row or void line"},
      {"selvar-datefix journal\t2\tv\tt", "journal format 2 is not known"},
      {"selvar-datefix journal\t1\tv", "a header has 4 fields, this line 3"},
      {"row\t1" + place, "too few fields"},
      {"row\tx" + place + "\t1\tk\ts:1\ts:a\ts:b", "the attempt is no number"},
      {"row\t1" + place + "\t0\ts:a\ts:b", "the key count is no number above 0"},
      {"row\t1" + place + "\t2\tk\ts:1\ts:a\ts:b", "a row with 2 key columns has 16 fields, this line 14"},
      {"row\t1" + place + "\t99999999999999999999\tk\ts:1\ts:a\ts:b", "the key count is no number above 0"},
      {"row\t1" + place + "\t1\tk\ts:1\ts:a\ts:b\textra", "a row with 1 key columns has 14 fields, this line 15"},
      {"row\t1" + place + "\t1\t\ts:1\ts:a\ts:b", "key column 1 has no valid name"},
      {"row\t1" + place + "\t1\tk\tq:1\ts:a\ts:b", "key value 1 is not valid"},
      {"row\t1" + place + "\t1\tk\tx:0\ts:a\ts:b", "key value 1 is not valid"},
      {"row\t1" + place + "\t1\tk\tx:zz\ts:a\ts:b", "key value 1 is not valid"},
      {"row\t1" + place + "\t1\tk\ts:1\ts:a\\\ts:b", "the old or the moved value is not valid"},
      {"row\t1" + place + "\t1\tk\ts:1\ts:a\ts:\\x4", "the old or the moved value is not valid"},
      {"row\t1\tc\t\ts\td\tpublic\t\tcol\t1\tk\ts:1\ts:a\ts:b", "the table or the column is empty"},
      {"void\t1" + place, "too few fields"},
      {"void\t1" + place + "\tr\tmore", "a void line has 10 fields, this line 11"},
      {"void\t1\tc\\", "too few fields"},
  };
  // Each refusal must give exactly its reason text.
  for (const auto& c : cases) {
    TJournalLine line;
    EXPECT_EQ(ParseJournalLine(c.text, line), c.reason) << c.text;
  }
}

class JournalFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // One directory per process id, so test processes running side by side do not share files.
    dir_ = std::filesystem::temp_directory_path() / ("journal-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    path_ = (dir_ / "j").string();
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // Truncates, so each case starts from exactly the given text.
  void Write(const std::string& text) { std::ofstream(path_, std::ios::binary | std::ios::trunc) << text; }
  std::filesystem::path dir_;
  std::string path_;
};

TEST_F(JournalFile, ExistingFileIsRefusedAndKept) {
  Write("x");
  // The writer's constructor throws when the file already exists, and the check below shows it
  // left the contents alone.
  EXPECT_THROW(TJournalWriter(path_, "1"), quorvel::Exception);
  std::ifstream in(path_);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "x");
}

TEST_F(JournalFile, ReaderNamesTheDamagedLineAndLeavesOutACutLastOne) {
  std::string row;
  AppendJournalRowLine(row, 1, kPlace, {"id"}, {{false, "1"}}, {false, "a"}, {false, "b"});
  const std::string header = JournalHeaderLine("1.0.0", "now");
  {
    // A header, one whole row, then the row's first 20 bytes without a newline, as a run stopped
    // mid-write would leave it.
    Write(header + row + row.substr(0, 20));
    TJournalReader reader(path_);
    TJournalLine line;
    EXPECT_TRUE(reader.Next(line));
    EXPECT_EQ(reader.LineNumber(), 2u);
    EXPECT_FALSE(reader.Next(line));
    EXPECT_TRUE(reader.CutLastLine());
    EXPECT_EQ(reader.LineNumber(), 3u);
  }
  const struct {
    std::string text, message;
  } refused[] = {
      {"", "line 0: the journal is empty."},
      {header.substr(0, 10), "line 1: the header line is cut."},
      {row, "line 1: the first line is no journal header."},
      {header + row + "row\t1\n" + row, "line 3: too few fields."},
      {header + header, "line 2: a second header."},
  };
  for (const auto& c : refused) {
    Write(c.text);
    // A refusal may come from the constructor or from Next, so both are inside the try; each
    // message starts with "Journal <path>, ".
    try {
      TJournalReader reader(path_);
      TJournalLine line;
      while (reader.Next(line)) {
      }
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const quorvel::Exception& e) {
      EXPECT_EQ(e.Message(), "Journal " + path_ + ", " + c.message);
    }
  }
}

// Companies on threads of their own write into one journal: a block of lines stays whole.
TEST_F(JournalFile, LinesOfThreadsNeverMix) {
  {
    // The writer's scope ends before the reader opens the file.
    TJournalWriter writer(path_, "1.0.0");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
      threads.emplace_back([&writer, t] {
        // 4 threads × 300 blocks × 3 rows give the 3600 lines checked below.
        for (int i = 0; i < 300; ++i) {
          std::string block;
          for (int r = 0; r < 3; ++r)
            AppendJournalRowLine(block, writer.NewAttempt(), kPlace, {"thread"}, {{false, std::to_string(t)}},
                                 {false, std::to_string(i)}, {false, std::to_string(r)});
          // The second argument is true for i = 0, 100 and 200, so for 3 of each thread's 300
          // writes.
          writer.Write(block, i % 100 == 0);
        }
      });
    for (std::thread& t : threads) t.join();
  }
  TJournalReader reader(path_);
  TJournalLine line;
  std::vector<std::string> seen;
  while (reader.Next(line)) seen.push_back(line.Keys[0].Bytes + "/" + line.Old.Bytes + "/" + line.Moved.Bytes);
  ASSERT_EQ(seen.size(), 3600u);
  // Blocks start at multiples of 3: dropping the one-digit row from the first line leaves
  // thread/block/, which all three lines must share, with rows 0, 1 and 2 in order.
  for (size_t i = 0; i < seen.size(); i += 3) {
    const std::string block = seen[i].substr(0, seen[i].size() - 1);
    EXPECT_EQ(seen[i], block + "0");
    EXPECT_EQ(seen[i + 1], block + "1");
    EXPECT_EQ(seen[i + 2], block + "2");
  }
  // Every line was written whole, so the file does not end in a cut line.
  EXPECT_FALSE(reader.CutLastLine());
}

}  // namespace
