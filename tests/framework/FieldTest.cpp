// Typed fields: text and number conversions, native encodings, ranges, null, blobs.
#include <gtest/gtest.h>

#include <cstring>

#include "MemDataSet.h"
#include <quorvel/framework/TField.h>

using namespace quorvel;

namespace {
// Builds a 13-column dataset with one fully filled row and one all-null row, then opens it on the
// first row. The column order fixes M as column 12.
class FieldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ds.SetColumns({{"S", ftString, 5},
                   {"SI", ftSmallint},
                   {"W", ftWord},
                   {"I", ftInteger},
                   {"L", ftLargeint},
                   {"B", ftBoolean},
                   {"F", ftFloat},
                   {"C", ftCurrency},
                   {"D", ftDate},
                   {"T", ftTime},
                   {"DT", ftDateTime},
                   {"BY", ftBytes, 3},
                   {"M", ftMemo}});
    // int64_t{1} << 40 is 1099511627776. The bytes value is built with an explicit length 3
    // because it holds a zero byte.
    ds.AddRow({"abc", -7, 65535, 123456, int64_t{1} << 40, true, 1.25, 10.5,
               Variant::FromDateTime(EncodeDate(2010, 1, 1)),
               Variant::FromDateTime(EncodeTime(12, 30, 15, 0)),
               Variant::FromDateTime(EncodeDate(2050, 6, 15) + EncodeTime(8, 0, 0, 0)),
               Variant::FromBytes(std::string("\x01\x00\x02", 3)), "long text"});
    ds.AddRow({});  // all null
    ds.Open();
  }
  // Fields of a closed dataset with default fields are gone, so F raises "not found" then.
  TField* F(const char* name) { return ds.FieldByName(name); }
  MemDataSet ds;
};

TEST_F(FieldTest, ValuesReadAsText) {
  struct Case {
    const char* field;
    std::string text;
  };
  const Case cases[] = {
      {"S", "abc"},
      {"SI", "-7"},
      {"W", "65535"},
      {"I", "123456"},
      {"L", "1099511627776"},
      {"B", "True"},
      {"F", "1.25"},
      {"C", "10.5"},
      {"D", "2010-01-01"},
      {"T", "12:30:15"},
      {"DT", "2050-06-15 08:00:00"},
      {"BY", std::string("\x01\x00\x02", 3)},
      {"M", "long text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    EXPECT_FALSE(F(c.field)->IsNull());
    EXPECT_EQ(F(c.field)->AsString(), c.text);
  }
  // Moves to the all-null row, where every field reads as empty text and a null Value.
  ds.Next();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    EXPECT_TRUE(F(c.field)->IsNull());
    EXPECT_EQ(F(c.field)->AsString(), "");
    EXPECT_TRUE(F(c.field)->Value().IsNull());
  }
  // A null integer field reads as 0.
  EXPECT_EQ(F("I")->AsInteger(), 0);
}

TEST_F(FieldTest, NativeEncodingsInFieldBuffers) {
  // S has size 5, so its buffer needs 6 bytes including the zero terminator, matching DataSize.
  char text[6];
  ASSERT_TRUE(F("S")->GetData(text));
  EXPECT_STREQ(text, "abc");
  EXPECT_EQ(F("S")->DataSize(), 6);

  int16_t boolean = 0;
  // A boolean is stored as a 2-byte integer, 1 for true.
  F("B")->GetData(&boolean);
  EXPECT_EQ(boolean, 1);
  EXPECT_EQ(F("B")->DataSize(), 2);

  int32_t date = 0, time = 0;
  F("D")->GetData(&date);
  F("T")->GetData(&time);
  EXPECT_EQ(date, 733773);                             // days since 0001-01-01, plus one
  EXPECT_EQ(time, (12 * 3600 + 30 * 60 + 15) * 1000);  // milliseconds since midnight
  double msecs = 0;
  F("DT")->GetData(&msecs);
  EXPECT_EQ(msecs, (693594.0 + EncodeDate(2050, 6, 15)) * 86400000 + 8 * 3600000);
  EXPECT_EQ(F("DT")->DataSize(), 8);
  EXPECT_EQ(F("D")->DataSize(), 4);
  // A memo has no fixed data in the record buffer; its contents go through the blob stream.
  EXPECT_EQ(F("M")->DataSize(), 0);
}

TEST_F(FieldTest, WritesConvertAndKeepToTheFieldsRange) {
  // Writes need edit or insert mode.
  ds.Edit();
  struct Case {
    const char* field;
    std::string input;
    std::string readBack;
  };
  // The text written is trimmed, parsed in the field's own kind, then read back. For example, "
  // 40000 " gives 40000 and "2.5e3" gives 2500. A datetime keeps its milliseconds because the slot
  // stores total milliseconds.
  const Case cases[] = {
      {"S", "abcdefgh", "abcde"},  // cut at Size, never past the buffer
      {"SI", "-32768", "-32768"},
      {"W", " 40000 ", "40000"},
      {"I", "", ""},  // empty text clears a number
      {"B", "no", "False"},
      {"B", "Yes", "True"},
      {"F", "2.5e3", "2500"},
      {"D", "2010-01-01 18:00", "2010-01-01"},  // a date field drops the time
      {"T", "2010-01-01 18:00", "18:00:00"},    // a time field drops the date
      {"DT", "2109-12-31 23:59:59.999", "2109-12-31 23:59:59.999"},
      {"BY", "ab", std::string("ab\0", 3)},  // fixed bytes are padded
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " <- " + c.input);
    F(c.field)->SetAsString(c.input);
    EXPECT_EQ(F(c.field)->AsString(), c.readBack);
  }
  // The float is rounded, not truncated: 2.6 becomes 3.
  F("SI")->SetAsFloat(2.6);
  EXPECT_EQ(F("SI")->AsInteger(), 3);
  // A date one day before the zero day survives the milliseconds round trip as -1.
  F("DT")->SetAsDateTime(EncodeDate(1899, 12, 29) + 0.0);
  EXPECT_EQ(F("DT")->AsDateTime(), -1);
  // A time field keeps only the day fraction, so 06:00 is 0.25.
  F("T")->SetAsDateTime(EncodeDate(2010, 1, 1) + EncodeTime(6, 0, 0, 0));
  EXPECT_DOUBLE_EQ(F("T")->AsDateTime(), 0.25);
  F("L")->SetValue(Variant(int64_t{-5}));
  EXPECT_EQ(F("L")->AsLargeInt(), -5);
}

// Each case must raise with exactly the given message, and the field must keep the text it had
// before. The last case is a read, not a write.
TEST_F(FieldTest, BadWritesRaiseAndLeaveTheValue) {
  ds.Edit();
  struct Case {
    const char* field;
    std::function<void(TField*)> write;
    std::string message;
  };
  const Case cases[] = {
      {"SI", [](TField* f) { f->SetAsInteger(40000); },
       "40000 is not a valid value for field 'SI'. The allowed range is -32768 to 32767"},
      {"W", [](TField* f) { f->SetAsInteger(-1); },
       "-1 is not a valid value for field 'W'. The allowed range is 0 to 65535"},
      {"I", [](TField* f) { f->SetAsString("12x"); }, "'12x' is not a valid integer value"},
      {"B", [](TField* f) { f->SetAsString("maybe"); }, "'maybe' is not a valid boolean value"},
      {"D", [](TField* f) { f->SetAsString("2010-13-01"); },
       "'2010-13-01' is not a valid date and time"},
      {"I", [](TField* f) { f->SetAsBoolean(true); }, "Cannot access field 'I' as type Boolean"},
      {"F", [](TField* f) { (void)f->AsBoolean(); }, "Cannot access field 'F' as type Boolean"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    std::string before = F(c.field)->AsString();
    try {
      c.write(F(c.field));
      // Records a failure without stopping the loop when no exception is thrown.
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
    EXPECT_EQ(F(c.field)->AsString(), before);
  }
}

TEST_F(FieldTest, WritingNeedsAnEditState) {
  try {
    F("S")->SetAsString("x");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Dataset not in edit or insert mode");
  }
  // Read-only is set on the field here, so even edit mode refuses the write.
  F("S")->SetReadOnly(true);
  ds.Edit();
  try {
    F("S")->SetAsString("x");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Field 'S' cannot be modified");
  }
  ds.Close();
  try {
    F("S");  // fields of a closed dataset with default fields are gone
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Field 'S' not found");
  }
}

TEST_F(FieldTest, MemoReadsAndWritesThroughTheBlobStream) {
  ds.Edit();
  // A memo set as text goes through the same blob storage a stream uses.
  F("M")->SetAsString("new memo text");
  EXPECT_EQ(F("M")->AsString(), "new memo text");
  // Post copies the buffer back into the stored row, read here as column 12.
  ds.Post();
  EXPECT_EQ(ds.Row(0)[12].AsString(), "new memo text");

  ds.Next();
  EXPECT_TRUE(F("M")->IsNull());
  ds.Edit();
  auto stream = ds.CreateBlobStream(F("M"), bmWrite);
  stream->WriteAll("written");
  // Dropping the stream ends the write; its Write has already set the null flag.
  stream.reset();
  EXPECT_FALSE(F("M")->IsNull());  // writing a null blob makes it non-null
  EXPECT_TRUE(ds.Modified());
  // Clear stores null, which empties the memo and sets its flag to 0.
  F("M")->Clear();
  EXPECT_TRUE(F("M")->IsNull());
  ds.Cancel();
}

TEST_F(FieldTest, ValueGivesTheFieldsKind) {
  EXPECT_EQ(F("S")->Value(), Variant("abc"));
  // A smallint's Value is a 64-bit integer Variant.
  EXPECT_EQ(F("SI")->Value(), Variant(int64_t{-7}));
  EXPECT_EQ(F("B")->Value(), Variant(true));
  EXPECT_EQ(F("F")->Value(), Variant(1.25));
  EXPECT_EQ(F("D")->Value(), Variant::FromDateTime(EncodeDate(2010, 1, 1)));
  EXPECT_EQ(F("BY")->Value().Type(), TVarType::Bytes);
  EXPECT_EQ(F("M")->Value(), Variant("long text"));
}

TEST_F(FieldTest, OnValidateSeesTheNewValueAndMayRefuseIt) {
  std::vector<std::string> seen;
  // Receives the new value before it is stored; throwing refuses it.
  F("S")->OnValidate = [&](TField& f) {
    seen.push_back(f.IsNull() ? "<null>" : f.AsString());
    if (f.AsString() == "bad") throw EDatabaseError("refused");
  };
  int changes = 0;
  F("S")->OnChange = [&](TField&) { ++changes; };
  ds.Edit();
  F("S")->SetAsString("good");
  EXPECT_THROW(F("S")->SetAsString("bad"), EDatabaseError);
  // Clearing runs validation too, with the field reading as null.
  F("S")->Clear();
  EXPECT_EQ(seen, (std::vector<std::string>{"good", "bad", "<null>"}));
  EXPECT_TRUE(F("S")->IsNull());
  EXPECT_EQ(changes, 2);  // the refused value changed nothing
  ds.Cancel();
  // Cancel drops every edit and restores the stored row.
  EXPECT_EQ(F("S")->AsString(), "abc");
}
}  // namespace
