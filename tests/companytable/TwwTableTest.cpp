// TwwTable: the company table read through the dataset framework.
#include <gtest/gtest.h>

#include <fstream>

#include "PxTestSupport.h"
#include "companytable/ParadoxWriter.h"
#include "companytable/TwwTable.h"
#include "platform/CodePage.h"
#include <quorvel/framework/Exception.h>
#include <quorvel/framework/TStringField.h>

using namespace quorvel;
using namespace selvar;

namespace {

// The main window's part: a table and its three persistent fields, owned by one component.
class CompanyTable : public ::testing::Test {
 protected:
  // The three fields are attached to the table before anything opens it. Open then binds them by
  // name and checks their type and size; BindingFailures shows the messages. The size of 30 is the
  // "expecting: 30" in those messages.
  CompanyTable() : table_(new TwwTable(&form_)) {
    for (const char* name : {"Podjetje", "ServerName", "DatabaseName"}) {
      auto* field = new TStringField(&form_);
      field->SetFieldName(name);
      field->SetSize(30);
      field->SetDataSet(table_);
    }
  }

  // Writes the table into the test's temporary directory and returns its full path. It defaults to
  // code page 1250 and the company-table columns.
  std::string Write(const std::string& name, const ParadoxRows& rows, int codePage = 1250,
                    std::vector<ParadoxColumn> columns = CompanyTableColumns()) {
    ParadoxWriteOptions options;
    options.codePage = codePage;
    WriteParadoxTable(dir_.File(name), columns, rows, options);
    return dir_.File(name);
  }

  // Clearing DatabaseName makes the table name a complete path. DatabaseNameAsDirectory instead
  // sets a directory plus a bare file name.
  void OpenTable(const std::string& path) {
    table_->SetDatabaseName("");
    table_->SetTableName(path);
    table_->Open();
  }

  // Every row through First, Next and Eof, the way a correction run reads them.
  ParadoxRows ReadAll() {
    // Starting from First means every call reads the whole table again, even after an earlier run
    // left the table at Eof.
    ParadoxRows rows;
    table_->First();
    while (!table_->Eof()) {
      rows.push_back({table_->FieldByName("Podjetje")->AsString(), table_->FieldByName("ServerName")->AsString(),
                      table_->FieldByName("DatabaseName")->AsString()});
      table_->Next();
    }
    return rows;
  }

  // Returns the open error's message and checks that a failed open leaves the table inactive. A
  // successful open returns "(opened)", so a comparison against an expected error fails and shows
  // why.
  std::string OpenError(const std::string& path) {
    try {
      OpenTable(path);
    } catch (const EDatabaseError& e) {
      EXPECT_FALSE(table_->Active());
      return e.Message();
    }
    return "(opened)";
  }

  // dir_ is declared before form_, so it is destroyed after form_ and the table form_ owns. The
  // files are removed only after the table that reads them is gone.
  TempDir dir_;
  TComponent form_;
  TwwTable* table_;
};

// Each code page writes its own file. AsString must give the same UTF-8 rows in both, while
// RawText gives the stored bytes, which differ between the two pages.
TEST_F(CompanyTable, SlovenianNamesReadAsUtf8InEachCodePage) {
  const ParadoxRows rows = {{"Čebelarstvo Žiri", "SRV-ŠK", "cebele"}, {"Šola Črnuče", "srv2", "sola"},
                            {"ŽITO d.d.", "", "zito"}};
  for (int codePage : {1250, 852}) {
    SCOPED_TRACE(codePage);
    OpenTable(Write("Podjetje" + std::to_string(codePage) + ".db", rows, codePage));
    // CodePage reports the page recorded in the file that was opened.
    EXPECT_EQ(table_->CodePage(), codePage);
    EXPECT_EQ(ReadAll(), rows);
    table_->First();
    EXPECT_EQ(table_->RawText("Podjetje"), codePage == 1250 ? "\xC8" "ebelarstvo \x8Eiri" : "\xAC" "ebelarstvo \xA6iri");
    table_->Close();
  }
}

TEST_F(CompanyTable, RowCountsFromNoneToSeveralBlocks) {
  // Covers an empty table, a single row and 150 rows.
  for (size_t n : {0, 1, 150}) {
    SCOPED_TRACE(n);
    ParadoxRows rows;
    for (size_t i = 1; i <= n; ++i) rows.push_back({"Podjetje " + std::to_string(i), "srv", "db" + std::to_string(i)});
    OpenTable(Write("t" + std::to_string(n) + ".db", rows));
    // Right after Open, Eof is true only for the empty table.
    EXPECT_EQ(table_->Eof(), n == 0);
    EXPECT_EQ(ReadAll(), rows);
    EXPECT_TRUE(table_->Eof());
    EXPECT_EQ(ReadAll(), rows);  // a second run starts again from the first row
    table_->Close();
  }
}

// The fields are declared with size 30. The 30-character name is 60 bytes of UTF-8 and still comes
// back whole, so the limit counts characters here, not bytes.
TEST_F(CompanyTable, ThirtyCharactersOfUtf8TextComeWhole) {
  const std::string name = "Čevljarna Šenčur Žalec d.o.o.";  // 29 characters, 33 bytes of UTF-8
  const std::string full = "ČŠŽčšžČŠŽčšžČŠŽčšžČŠŽčšžČŠŽčšž";  // 30 characters, 60 bytes
  OpenTable(Write("Podjetje.db", {{name, "s", "d"}, {full, "s", "d"}}));
  EXPECT_EQ(table_->FieldByName("Podjetje")->AsString(), name);
  // FieldText finds the field from the lower-case name and gives the same text as the bound field.
  EXPECT_EQ(table_->FieldText("podjetje"), name);
  table_->Next();
  EXPECT_EQ(table_->FieldByName("Podjetje")->AsString(), full);
}

// Each table is written with no rows. Each column set breaks one binding check: a field is
// missing, a column has the wrong type, or a column has the wrong size.
TEST_F(CompanyTable, BindingFailures) {
  struct Case {
    const char* what;
    std::vector<ParadoxColumn> columns;
    const char* message;
  };
  const Case cases[] = {
      {"missing column", {{"Podjetje", 'A', 30}, {"ServerName", 'A', 30}}, "Field 'DatabaseName' not found"},
      {"integer column", {{"Podjetje", 'A', 30}, {"ServerName", 'I'}, {"DatabaseName", 'A', 30}},
       "Type mismatch for field 'ServerName', expecting: String actual: Integer"},
      {"size 40", {{"Podjetje", 'A', 30}, {"ServerName", 'A', 40}, {"DatabaseName", 'A', 30}},
       "Size mismatch for field 'ServerName', expecting: 30 actual: 40"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Case names double as file names, so each case opens a table of its own.
    EXPECT_EQ(OpenError(Write(std::string(c.what) + ".db", {}, 1250, c.columns)), c.message);
  }
}

// The columns come in another order, with other letter case and with two extra columns. The
// persistent fields bind by name regardless of case, and ReadAll returns values in the fields'
// order. That is why the expected row is reordered and the extra columns are left out.
TEST_F(CompanyTable, ExtraColumnsIgnoredAndNamesMatchWithoutCase) {
  const std::vector<ParadoxColumn> columns = {
      {"Stevilka", 'I'}, {"PODJETJE", 'A', 30}, {"Opomba", 'A', 80}, {"databasename", 'A', 30}, {"ServerNAME", 'A', 30}};
  OpenTable(Write("Extra.db", {{"7", "Firma", "note", "baza", "streznik"}}, 1250, columns));
  EXPECT_EQ(ReadAll(), (ParadoxRows{{"Firma", "streznik", "baza"}}));
}

TEST_F(CompanyTable, ClosedAndOpenDatasetErrors) {
  const std::string closed = "Cannot perform this operation on a closed dataset";
  // Runs the operation and returns its EDatabaseError message, or "(no error)" when nothing is
  // thrown.
  const auto message = [](auto operation) {
    try {
      operation();
    } catch (const EDatabaseError& e) {
      return e.Message();
    }
    return std::string("(no error)");
  };
  // Before Open, moving the cursor and reading a field or its text all fail with the
  // closed-dataset message.
  EXPECT_EQ(message([&] { table_->First(); }), closed);
  EXPECT_EQ(message([&] { table_->Next(); }), closed);
  EXPECT_EQ(message([&] { table_->FieldByName("Podjetje")->AsString(); }), closed);
  EXPECT_EQ(message([&] { table_->FieldText("Podjetje"); }), closed);

  const std::string path = Write("Podjetje.db", {{"a", "b", "c"}});
  OpenTable(path);
  // While the table is open, changing its name or its directory fails.
  EXPECT_EQ(message([&] { table_->SetTableName(dir_.File("Other.db")); }),
            "Cannot perform this operation on an open dataset");
  EXPECT_EQ(message([&] { table_->SetDatabaseName(dir_.Path().string()); }),
            "Cannot perform this operation on an open dataset");
  EXPECT_EQ(message([&] { table_->SetTableName(path); }), "(no error)");  // unchanged
  EXPECT_EQ(table_->TableName(), path);
  table_->Close();
  // After Close the table refuses operations again, just as it did before the first Open.
  EXPECT_EQ(message([&] { table_->First(); }), closed);
}

// After Close, a new table name opens the new file, and only that file's rows are read.
TEST_F(CompanyTable, AnotherTableReplacesTheFirstAfterClose) {
  OpenTable(Write("A.db", {{"a", "1", "x"}}));
  table_->Close();
  OpenTable(Write("B.db", {{"b", "2", "y"}, {"c", "3", "z"}}));
  EXPECT_EQ(ReadAll(), (ParadoxRows{{"b", "2", "y"}, {"c", "3", "z"}}));
}

// With DatabaseName set to a directory, the bare table name is found inside it.
TEST_F(CompanyTable, DatabaseNameAsDirectory) {
  Write("Podjetje.db", {{"a", "b", "c"}});
  table_->SetDatabaseName(dir_.Path().string());
  table_->SetTableName("Podjetje.db");
  table_->Open();
  EXPECT_EQ(ReadAll(), (ParadoxRows{{"a", "b", "c"}}));
}

// Files of other formats are refused. The two .dbf files have the same one-byte contents and
// differ only in whether a .fpt file sits beside them, yet one is reported as dBASE and the other
// as FoxPro.
TEST_F(CompanyTable, OtherFormatsAndBadFilesRefused) {
  std::ofstream(dir_.File("firme.dbf")) << "x";
  std::ofstream(dir_.File("fox.dbf")) << "x";
  std::ofstream(dir_.File("fox.fpt")) << "x";
  std::ofstream(dir_.File("firme.txt")) << "x";
  std::ofstream(dir_.File("junk.db")) << std::string(300, 'j');
  struct Case {
    std::string file;
    std::string message;
  };
  const Case cases[] = {
      {"firme.dbf", "is a dBASE table; only Paradox tables can be read"},
      {"fox.dbf", "is a FoxPro table; only Paradox tables can be read"},
      {"firme.txt", "is an ASCII text table; only Paradox tables can be read"},
      {"junk.db", "is not a Paradox table"},
      {"missing.db", "': No such file or directory"},
  };
  // Each message is checked only for its key phrase and for the full path of the file.
  for (const Case& c : cases) {
    const std::string message = OpenError(dir_.File(c.file));
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
    EXPECT_NE(message.find(dir_.File(c.file)), std::string::npos) << message;
  }
  // The encrypted sample is checked only when the fixture folder has it.
  const auto encrypted = ParadoxFixtureDir() / "ENCRYPTED.DB";
  if (std::filesystem::exists(encrypted)) {
    EXPECT_EQ(OpenError(encrypted.string()),
              "Table '" + encrypted.string() + "' is password protected; encrypted tables cannot be read");
  }
}

TEST_F(CompanyTable, TableWithoutCodePageReadInTheDefault) {
  // Builds with default options and then edits the bytes, so the table keeps its layout but loses
  // the marks that name its code page.
  std::string bytes = BuildParadoxTable(CompanyTableColumns(), {{"Črna", "s", "d"}}, {});  // 0xC8 in 1250
  bytes[0x6A] = bytes[0x6B] = 0;
  // Overwrites the driver name the writer stored, keeping its length. find must succeed, because
  // replace at npos throws std::out_of_range.
  bytes.replace(bytes.find("ansislov"), 8, "unknown!");
  std::ofstream(dir_.File("nocp.db"), std::ios::binary) << bytes;
  OpenTable(dir_.File("nocp.db"));
  // With neither mark present the table falls back to its default code page, which starts at 852.
  EXPECT_EQ(table_->CodePage(), 852);
  EXPECT_EQ(table_->FieldByName("Podjetje")->AsString(), "╚rna");  // 0xC8 in 852
  table_->Close();
  // The new default takes effect only at the next Open.
  table_->SetDefaultCodePage(1250);
  table_->Open();
  EXPECT_EQ(table_->FieldByName("Podjetje")->AsString(), "Črna");
}

// HP Roman-8 tables carry no code-page word; only the driver name BLROM800 says what the text is.
TEST_F(CompanyTable, RomanEightTableReadAsRomanEight) {
  // Writes with trunc, so the second call replaces the first file. It checks the code page chosen,
  // the raw bytes and their UTF-8 text.
  const auto expectRoman8 = [&](const std::string& bytes) {
    std::ofstream(dir_.File("roman8.db"), std::ios::binary | std::ios::trunc) << bytes;
    OpenTable(dir_.File("roman8.db"));
    EXPECT_EQ(table_->CodePage(), platform::kHpRoman8);
    EXPECT_EQ(table_->RawText("Podjetje"), "Caf\xC5 M\xCFller");
    EXPECT_EQ(table_->FieldByName("Podjetje")->AsString(), "Café Müller");
    table_->Close();
  };
  // The first variant mimics a file written by another program. It is written as ASCII, its header
  // marks are cleared, and the driver name is set.
  std::string asParadoxWrites = BuildParadoxTable(CompanyTableColumns(), {{"Cafe Muller", "s", "d"}}, {});
  asParadoxWrites[0x6A] = asParadoxWrites[0x6B] = 0;
  asParadoxWrites.replace(asParadoxWrites.find("ansislov"), 8, "BLROM800");
  // The replacement is also 11 bytes long, so the record layout is unchanged.
  asParadoxWrites.replace(asParadoxWrites.find("Cafe Muller"), 11, "Caf\xC5 M\xCFller");
  expectRoman8(asParadoxWrites);

  ParadoxWriteOptions roman8;
  roman8.codePage = platform::kHpRoman8;
  // The second variant is the writer's own Roman-8 output. It must leave the code-page bytes zero
  // and still be recognised by its driver name.
  const std::string ours = BuildParadoxTable(CompanyTableColumns(), {{"Café Müller", "s", "d"}}, roman8);
  EXPECT_EQ(ours.substr(0x6A, 2), std::string(2, '\0'));
  expectRoman8(ours);
}

// Without persistent fields the dataset makes a field of the framework's kind for each column.
TEST(TwwTableFields, DefaultFieldsOfEveryWritableType) {
  TempDir dir;
  const std::vector<ParadoxColumn> columns = {{"A", 'A', 10}, {"S", 'S'}, {"I", 'I'},  {"Auto", '+'}, {"N", 'N'},
                                              {"Money", '$'}, {"D", 'D'}, {"T", 'T'}, {"TS", '@'},   {"L", 'L'}};
  WriteParadoxTable(dir.File("types.db"), columns,
                    {{"text", "-12", "70000", "3", "2.5", "-1.25", "1999-12-31", "10:20:30", "2003-06-10 11:11:11", "True"},
                     {"", "", "", "", "", "", "", "", "", ""}});
  // A table with no owner and no persistent fields creates, on Open, one default field per column
  // in column order.
  TwwTable table;
  table.SetTableName(dir.File("types.db"));
  table.Open();
  // One framework type for each column letter, in the order the columns were written.
  const std::vector<TFieldType> types = {ftString, ftSmallint, ftInteger, ftAutoInc, ftFloat,
                                         ftCurrency, ftDate, ftTime, ftDateTime, ftBoolean};
  ASSERT_EQ(table.FieldCount(), 10);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(table.Fields(i)->DataType(), types[i]) << i;
  EXPECT_EQ(table.FieldByName("A")->AsString(), "text");
  EXPECT_EQ(table.FieldByName("S")->AsInteger(), -12);
  EXPECT_EQ(table.FieldByName("I")->AsInteger(), 70000);
  EXPECT_EQ(table.FieldByName("Auto")->AsInteger(), 3);
  EXPECT_EQ(table.FieldByName("N")->AsFloat(), 2.5);
  EXPECT_EQ(table.FieldByName("Money")->AsFloat(), -1.25);
  EXPECT_EQ(table.FieldByName("D")->AsString(), "1999-12-31");
  EXPECT_EQ(table.FieldByName("T")->AsString(), "10:20:30");
  EXPECT_EQ(table.FieldByName("TS")->AsString(), "2003-06-10 11:11:11");
  EXPECT_TRUE(table.FieldByName("L")->AsBoolean());
  // Every field of the all-blank second row reads as null.
  table.Next();
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(table.Fields(i)->IsNull()) << i;
}

}  // namespace

namespace {

TEST(TwwTableFields, SampleTablesOfOtherTypes) {
  const auto typen = ParadoxFixtureDir() / "TypSammlung.DB";
  const auto komment = ParadoxFixtureDir() / "KOMMENT.DB";
  // The sample tables are optional, so the test is skipped when the fixture folder lacks them.
  if (!std::filesystem::exists(typen) || !std::filesystem::exists(komment))
    GTEST_SKIP() << "sample tables not found in " << ParadoxFixtureDir();
  TwwTable table;
  table.SetTableName(typen.string());
  table.Open();
  EXPECT_EQ(table.FieldByName("BCD")->DataType(), ftBCD);
  EXPECT_EQ(table.FieldByName("BCD")->AsFloat(), 40.0);
  EXPECT_EQ(table.FieldByName("Währung")->DataType(), ftCurrency);
  EXPECT_EQ(table.FieldByName("Datum/Zeit")->AsString(), "1970-01-01 11:00:00");
  EXPECT_EQ(table.FieldByName("Bytes")->DataType(), ftBytes);
  EXPECT_EQ(table.FieldByName("Memo")->DataType(), ftMemo);
  // The first row's memo is blank, so its field is null.
  EXPECT_TRUE(table.FieldByName("Memo")->IsNull());
  table.Close();

  table.SetTableName(komment.string());
  table.Open();
  EXPECT_EQ(table.FieldByName("Kommentar")->AsString(),
            "Statistikken inkluderer både DNBs og NBUFs misjonsengasjement. NBUF er ungdomsforbundet til "
            "baptistene i Norge.");
  while (!table.Eof() && table.FieldByName("Org_kode")->AsString() != "DEFRI") table.Next();
  ASSERT_FALSE(table.Eof());
  // This memo's text is kept in the .MB file. The field is not null, but reading it throws.
  EXPECT_FALSE(table.FieldByName("Kommentar")->IsNull());
  try {
    table.FieldByName("Kommentar")->AsString();
    ADD_FAILURE() << "memo text of the .MB file was read";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "The value of field 'Kommentar' is kept in the table's .MB file, which cannot be read");
  }
}

}  // namespace
