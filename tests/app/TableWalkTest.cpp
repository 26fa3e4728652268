// The tables a run walks: every schema, names exactly as the catalog stores them, and the
// count of what is left once a database is done, against a real server through the binary.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "app/StoreCredentials.h"
#include "tests/app/ToolTestSupport.h"

using namespace selvar;
using namespace tooltest;

namespace {

class TableWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    TOOL_REQUIRE_SERVER();
    WriteHives(dir_, "");
  }
  // An unattended run of `db` with a report; extra switches after the target.
  Result Run(const ScratchDatabase& db, std::vector<std::string> extra = {}) {
    extra.insert(extra.begin(), {"/A", "/SN=127.0.0.1", "/DN=" + db.Name(), "/REPORT=" + Report()});
    const Result r = Datefix(extra);
    RecordProperty("run" + std::to_string(++runs_), r.output);
    return r;
  }
  std::string Report() const { return dir_.File("report.csv"); }
  // The report's lines after its header, as schema|table|column -> outcome|rows|message.
  std::map<std::string, std::string> ReportLines() const {
    const auto records = ReadReport(Report());
    std::map<std::string, std::string> lines;
    for (size_t i = 1; i < records.size(); ++i) {
      const std::vector<std::string>& r = records[i];
      if (r.size() != 9) {
        ADD_FAILURE() << "a report line of " << r.size() << " fields";
        continue;
      }
      const std::string key = r[3] + "|" + r[4] + "|" + r[5];
      EXPECT_EQ(lines.count(key), 0u) << "listed twice: " << key;
      lines[key] = r[6] + "|" + r[7] + "|" + r[8];
    }
    return lines;
  }
  TempDir dir_;
  int runs_ = 0;
};

// Tables of several schemas, with names that need quoting and a table name in two schemas
// with different columns: each date column is corrected once, named with its schema.
TEST_F(TableWalk, EverySchemaIsCorrectedOnce) {
  ScratchDatabase db("walk_schemas");
  db.Run(R"(CREATE SCHEMA audit; CREATE SCHEMA "my schema"; CREATE SCHEMA "o""k";
            CREATE TABLE public.racuni (datum date); INSERT INTO public.racuni VALUES ('2050-01-01');
            CREATE TABLE public.log (kdaj timestamp); INSERT INTO public.log VALUES ('2060-02-02 10:00');
            CREATE TABLE audit.log (zapisano date, ob timestamptz);
            INSERT INTO audit.log VALUES ('2070-03-03', '2070-03-03 12:00+00');
            CREATE TABLE "my schema"."t t" (d date); INSERT INTO "my schema"."t t" VALUES ('2080-04-04');
            CREATE TABLE "o""k".racuni (dan date); INSERT INTO "o""k".racuni VALUES ('2090-05-05');
            ALTER DATABASE )" + db.Name() + " SET log_statement = 'all';");
  const Result r = Run(db);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(db.Run("SELECT datum FROM public.racuni"), "1950-01-01");
  EXPECT_EQ(db.Run("SELECT kdaj FROM public.log"), "1960-02-02 10:00:00");
  EXPECT_EQ(db.Run("SELECT zapisano, ob AT TIME ZONE 'UTC' FROM audit.log"), "1970-03-03|1970-03-03 12:00:00");
  EXPECT_EQ(db.Run(R"(SELECT d FROM "my schema"."t t")"), "1980-04-04");
  EXPECT_EQ(db.Run(R"(SELECT dan FROM "o""k".racuni)"), "1990-05-05");
  const std::map<std::string, std::string> expected = {
      {"audit|log|zapisano", "corrected|1|"}, {"audit|log|ob", "corrected|1|"},
      {"my schema|t t|d", "corrected|1|"},    {"o\"k|racuni|dan", "corrected|1|"},
      {"public|log|kdaj", "corrected|1|"},    {"public|racuni|datum", "corrected|1|"},
  };
  EXPECT_EQ(ReportLines(), expected);
  // The log names a table of another schema with it; the current schema's tables go bare.
  EXPECT_TRUE(Has(r.output, ": 5 tables visited, 6 columns corrected, 6 rows changed")) << r.output;

  // The server saw each UPDATE name its schema.
  std::ifstream log(Env("SELVAR_TEST_DIR") + "/server.log");
  std::stringstream text;
  text << log.rdbuf();
  for (const char* update : {R"(UPDATE "audit"."log" SET "zapisano")", R"(UPDATE "public"."log" SET "kdaj")",
                             R"(UPDATE "my schema"."t t" SET "d")", R"(UPDATE "o""k"."racuni" SET "dan")"})
    EXPECT_TRUE(Has(text.str(), update)) << update;

  const Result again = Run(db);
  EXPECT_EQ(again.status, 0) << again.output;
  EXPECT_TRUE(Has(again.output, ": 5 tables visited, 6 columns corrected, 0 rows changed")) << again.output;
  EXPECT_EQ(db.Run("SELECT zapisano FROM audit.log"), "1970-03-03");

  // A preview walks the same tables.
  db.Run("UPDATE audit.log SET zapisano = '2071-01-01'");
  const Result preview = Run(db, {"/PREVIEW"});
  EXPECT_EQ(preview.status, 0) << preview.output;
  const std::map<std::string, std::string> counted = ReportLines();
  ASSERT_EQ(counted.size(), expected.size());
  EXPECT_EQ(counted.at("audit|log|zapisano"), "would correct|1|");
  EXPECT_EQ(counted.at("public|racuni|datum"), "would correct|0|");
}

// A schema the login may not read: its table is not skipped without a word.
TEST_F(TableWalk, ASchemaTheLoginMayNotReadIsReported) {
  ScratchDatabase db("walk_denied");
  db.Run("CREATE SCHEMA closed; CREATE TABLE closed.t (d date); INSERT INTO closed.t VALUES ('2050-01-01');"
         "CREATE TABLE public.t (d date); INSERT INTO public.t VALUES ('2050-01-01');"
         "DROP ROLE IF EXISTS walk_reader; CREATE ROLE walk_reader LOGIN PASSWORD 'walk-pw';"
         "GRANT ALL ON public.t TO walk_reader;");
  Psql("postgres", "GRANT CONNECT ON DATABASE " + db.Name() + " TO walk_reader");
  StoreCredentials("walk_reader", "walk-pw");
  const Result r = Run(db);
  Psql("postgres", "DROP OWNED BY walk_reader CASCADE");
  db.Run("DROP OWNED BY walk_reader; DROP ROLE walk_reader");
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_TRUE(Has(r.output, "permission denied for schema closed")) << r.output;
  EXPECT_EQ(db.Run("SELECT d FROM closed.t"), "2050-01-01");
}

// Names differ only in blanks and control bytes at their end: each is its own table.
TEST_F(TableWalk, NamesAreUsedExactlyAsStored) {
  ScratchDatabase db("walk_exact");
  db.Run("CREATE TABLE racun (d date); CREATE TABLE \"racun \" (d date); CREATE TABLE \"b \" (d date);"
         "CREATE TABLE \"x\t\" (d date); CREATE TABLE c (d date);"
         "INSERT INTO racun VALUES ('2050-01-01'); INSERT INTO \"racun \" VALUES ('2060-01-01');"
         "INSERT INTO \"b \" VALUES ('2070-01-01'); INSERT INTO \"x\t\" VALUES ('2080-01-01');"
         "INSERT INTO c VALUES ('2090-01-01');");
  const Result r = Run(db);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(db.Run("SELECT d FROM racun UNION ALL SELECT d FROM \"racun \" UNION ALL SELECT d FROM \"b \" "
                   "UNION ALL SELECT d FROM \"x\t\" UNION ALL SELECT d FROM c"),
            "1950-01-01\n1960-01-01\n1970-01-01\n1980-01-01\n1990-01-01");
  const std::map<std::string, std::string> expected = {
      {"public|b |d", "corrected|1|"}, {"public|c|d", "corrected|1|"},      {"public|racun|d", "corrected|1|"},
      {"public|racun |d", "corrected|1|"}, {"public|x\t|d", "corrected|1|"},
  };
  EXPECT_EQ(ReportLines(), expected);
}

// A modification-time trigger puts back what the UPDATE moved, and moves another column's
// value into the range: the final count says so, and the status with it.
TEST_F(TableWalk, ValuesPutBackByATriggerAreCountedAtTheEnd) {
  ScratchDatabase db("walk_trigger");
  db.Run(R"(CREATE TABLE racun (id int, m timestamp, d date);
            INSERT INTO racun VALUES (1, '1990-01-01', '2050-01-01'), (2, '2055-01-01', '2051-01-01');
            CREATE FUNCTION touch() RETURNS trigger LANGUAGE plpgsql AS
              'BEGIN NEW.m := now(); RETURN NEW; END';
            CREATE TRIGGER touch BEFORE UPDATE ON racun FOR EACH ROW EXECUTE FUNCTION touch();)");
  const Result r = Run(db);
  EXPECT_EQ(r.status, 2) << r.output;
  const std::string left = db.Run("SELECT COUNT(*) FROM racun WHERE m > '2010/01/01' AND m < '2110/01/01'");
  EXPECT_EQ(left, "2");
  const std::map<std::string, std::string> lines = ReportLines();
  EXPECT_EQ(lines.at("public|racun|d"), "corrected|2|");
  EXPECT_EQ(lines.at("public|racun|m"), "not corrected|0|" + left + " values remain: changed back after the UPDATE");
  EXPECT_TRUE(Has(r.output, "table racun, column m: not corrected: 2 values remain (changed back after the UPDATE)"))
      << r.output;
}

// Partitions listed before their parent: a partition's own UPDATE is refused (the rows would
// leave it), the parent's moves them; nothing is left, and nothing is reported as left.
TEST_F(TableWalk, PartitionsBeforeTheirParentEndWithNothingLeft) {
  ScratchDatabase db("walk_parts");
  db.Run(R"(CREATE TABLE z_racun (d date) PARTITION BY RANGE (d);
            CREATE TABLE a_old PARTITION OF z_racun FOR VALUES FROM ('1900-01-01') TO ('2010-01-01');
            CREATE TABLE a_new PARTITION OF z_racun FOR VALUES FROM ('2010-01-01') TO ('2200-01-01');
            INSERT INTO z_racun VALUES ('2050-01-01'), ('2060-01-01'), ('1999-01-01');)");
  const Result r = Run(db);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_FALSE(Has(r.output, ": not corrected")) << r.output;
  EXPECT_EQ(db.Run("SELECT d FROM z_racun ORDER BY d"), "1950-01-01\n1960-01-01\n1999-01-01");
  for (const auto& [key, line] : ReportLines()) EXPECT_FALSE(line.starts_with("not corrected")) << key << ": " << line;
}

}  // namespace
