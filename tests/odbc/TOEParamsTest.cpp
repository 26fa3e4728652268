// The query dataset's parameter lists without a driver: buffer sizes, synchronisation,
// value encodings, read-back and the older stored form.
#include <gtest/gtest.h>

#include <sqlext.h>

#include <cstring>

#include <quorvel/framework/DateTimeEncoding.h>
#include <quorvel/framework/Exception.h>
#include <quorvel/odbc/EQuorvel.h>
#include <quorvel/odbc/TOEParams.h>

using namespace quorvel;

namespace {

// Copies the first sizeof(T) bytes of the buffer into a T. This reads a value in the layout of its
// C type without relying on the alignment of the vector's storage. The buffer must hold at least
// sizeof(T) bytes.
template <class T>
T As(const TOEParamBuffer& b) {
  T value{};
  std::memcpy(&value, b.data.data(), sizeof value);
  return value;
}

// For strings and bytes, the size comes from a description of the same name, matched ignoring case
// and blanks. A 20-character string description gives 21 bytes, leaving room for a terminator,
// while a 12-byte bytes description gives exactly 12. A description of size 0, or of another type
// (such as "B" looked up as a string), falls back to the undescribed 256. Memo, blob and unknown
// types take 4. Date and time take 6 and datetime takes 16, the sizes of the ODBC date, time and
// timestamp structs.
TEST(TOEParams, BufferSizesFollowTheDataTypeAndTheDescription) {
  TOEParams params;
  params.AddDesc({"S", false, ftString, 0, 20});
  params.AddDesc({"B", false, ftBytes, 0, 12});
  params.AddDesc({"M", false, ftString, 0, 0});  // no size: as undescribed
  struct Case {
    const char* name;
    TFieldType type;
    size_t size;
  } cases[] = {
      {" s ", ftString, 21}, {"x", ftString, 256}, {"M", ftString, 256},
      {"S", ftMemo, 4},      {"b", ftBytes, 12},   {"x", ftBytes, 256},
      {"x", ftUnknown, 4},   {"x", ftBlob, 4},     {"x", ftSmallint, 2},
      {"x", ftWord, 2},      {"x", ftInteger, 4},  {"x", ftBoolean, 1},
      {"x", ftFloat, 8},     {"x", ftCurrency, 8}, {"x", ftLargeint, 8},
      {"x", ftDate, 6},      {"x", ftTime, 6},     {"x", ftDateTime, 16},
      {"x", ftBCD, 256},     {"B", ftString, 256},  // a description of another type
  };
  // The name and type streamed after the check identify which row of the table failed.
  for (const Case& c : cases)
    EXPECT_EQ(params.BufferSize(c.name, c.type), c.size) << c.name << " type " << int(c.type);
}

// A second description whose name matches after trimming and case folding replaces the first
// rather than adding one. The count stays 1 and the later string type wins, and RemoveDesc matches
// names the same way.
TEST(TOEParams, DescriptionsAreReplacedByNameIgnoringCaseAndBlanks) {
  TOEParams params;
  params.AddDesc({"Id", true, ftInteger, 0, 10});
  params.AddDesc({" ID ", false, ftString, 0, 5});
  ASSERT_EQ(params.DescCount(), 1);
  EXPECT_EQ(params.FindDesc("id")->fieldType, ftString);
  params.RemoveDesc("iD");
  EXPECT_EQ(params.DescCount(), 0);
}

// SyncBuffers returns true only when it made or remade a buffer, so a repeated call with nothing
// changed returns false. The address of a's buffer is kept to show later that changing b leaves
// a's buffer object in place.
TEST(TOEParams, SyncRemakesOnlyWhatChanged) {
  TOEParams params;
  params.CreateParam(ftInteger, "a", ptInput).SetAsInteger(1);
  params.CreateParam(ftString, "b", ptInput).SetAsString("x");
  EXPECT_TRUE(params.SyncBuffers());
  EXPECT_FALSE(params.SyncBuffers());
  TOEParamBuffer* a = params.FindBuffer("A");
  params.ParamByName("b").SetAsFloat(2.5);  // another data type: a new buffer for b only
  EXPECT_TRUE(params.SyncBuffers());
  // Same address: a's buffer was not rebuilt.
  EXPECT_EQ(params.FindBuffer("a"), a);
  EXPECT_EQ(params.FindBuffer("b")->dataType, ftFloat);
  // A float buffer holds a double: 8 bytes.
  EXPECT_EQ(params.FindBuffer("b")->data.size(), 8u);
  params.Delete(0);  // a buffer without its parameter: all buffers go
  EXPECT_TRUE(params.SyncBuffers());
  // Once everything is rebuilt, only the remaining parameter b has a buffer.
  EXPECT_EQ(params.BufferCount(), 1);
  EXPECT_EQ(params.FindBuffer("a"), nullptr);
  // Clear drops the buffers along with the parameters.
  params.Clear();
  EXPECT_EQ(params.BufferCount(), 0);
}

// TransferValues writes each value in its C type's layout. Integers are written at their own width
// and a boolean as one byte. Dates and times become the ODBC date, time and timestamp structs.
// Text is null-terminated with its byte length set, and memo and blob go to a stream. SyncBuffers
// must run first, since the values are written into the buffers it made.
TEST(TOEParams, ValuesAreWrittenInTheFormOfTheirCType) {
  TOEParams params;
  params.CreateParam(ftSmallint, "s", ptInput).SetAsSmallInt(-2);
  // 65535 fits only an unsigned 16-bit word, so this checks that the word is not written as a
  // signed smallint.
  params.CreateParam(ftWord, "w", ptInput).SetAsWord(65535);
  params.CreateParam(ftInteger, "i", ptInput).SetAsInteger(-70000);
  // 5000000000 exceeds 32 bits, so it survives only in an 8-byte buffer.
  params.CreateParam(ftLargeint, "l", ptInput).SetAsLargeInt(5000000000);
  params.CreateParam(ftBoolean, "t", ptInput).SetAsBoolean(true);
  params.CreateParam(ftFloat, "f", ptInput).SetAsFloat(2.5);
  params.CreateParam(ftDate, "d", ptInput).SetAsDate(EncodeDate(2050, 6, 15));
  params.CreateParam(ftTime, "tm", ptInput).SetAsTime(EncodeTime(8, 30, 15, 0));
  // The 250 ms part must reach the struct's fraction field, which counts nanoseconds.
  params.CreateParam(ftDateTime, "ts", ptInput)
      .SetAsDateTime(EncodeDate(1910, 1, 1) + EncodeTime(12, 0, 1, 250));
  params.CreateParam(ftString, "txt", ptInput).SetAsString("abc");
  params.CreateParam(ftMemo, "m", ptInput).SetAsMemo("memo");
  // The length constructor keeps the embedded zero byte that a C string would stop at.
  params.CreateParam(ftBlob, "b", ptInput).SetAsBlob(std::string("\0\1\2", 3));
  // No value is set, so the parameter stays null and its length must become SQL_NULL_DATA.
  params.CreateParam(ftInteger, "n", ptInput);  // null
  params.SyncBuffers();
  params.TransferValues();
  EXPECT_EQ(As<int16_t>(*params.FindBuffer("s")), -2);
  EXPECT_EQ(As<uint16_t>(*params.FindBuffer("w")), 65535);
  EXPECT_EQ(As<int32_t>(*params.FindBuffer("i")), -70000);
  EXPECT_EQ(As<int64_t>(*params.FindBuffer("l")), 5000000000);
  // True is stored as the byte 1.
  EXPECT_EQ(params.FindBuffer("t")->data[0], 1);
  EXPECT_EQ(As<double>(*params.FindBuffer("f")), 2.5);
  const auto d = As<SQL_DATE_STRUCT>(*params.FindBuffer("d"));
  EXPECT_EQ((std::vector<int>{d.year, d.month, d.day}), (std::vector<int>{2050, 6, 15}));
  const auto t = As<SQL_TIME_STRUCT>(*params.FindBuffer("tm"));
  EXPECT_EQ((std::vector<int>{t.hour, t.minute, t.second}), (std::vector<int>{8, 30, 15}));
  const auto ts = As<SQL_TIMESTAMP_STRUCT>(*params.FindBuffer("ts"));
  EXPECT_EQ((std::vector<int>{ts.year, ts.month, ts.day, ts.hour, ts.minute, ts.second}),
            (std::vector<int>{1910, 1, 1, 12, 0, 1}));
  // 250 ms × 1,000,000 = 250,000,000 ns.
  EXPECT_EQ(ts.fraction, 250000000u);
  EXPECT_STREQ(params.FindBuffer("txt")->data.data(), "abc");
  // The length counts the bytes without the terminator: "abc" gives 3.
  EXPECT_EQ(params.FindBuffer("txt")->length, 3);
  EXPECT_EQ(params.FindBuffer("m")->stream->View(), "memo");
  EXPECT_EQ(params.FindBuffer("m")->length, 4);
  EXPECT_EQ(params.FindBuffer("b")->stream->View(), std::string("\0\1\2", 3));
  EXPECT_EQ(params.FindBuffer("n")->length, SQL_NULL_DATA);
  // A fixed-size, non-null value leaves its length at 0.
  EXPECT_EQ(params.FindBuffer("i")->length, 0);
}

// A date that is no calendar day is refused when it is written, not sent as some other day.
TEST(TOEParams, StoredDateOutsideTheCalendarIsAConversionError) {
  // 1e300 as a date value lies far beyond any calendar day. SyncBuffers accepts it, and only the
  // write in TransferValues raises EConvertError, for each of the three date types.
  for (TFieldType type : {ftDate, ftTime, ftDateTime}) {
    TOEParams params;
    params.ReadStoredParams({Variant("v1"), Variant("When"), Variant(int64_t{ptInput}),
                             Variant(int64_t{type}), Variant(1e300), Variant(true),
                             Variant(false), Variant(0)});
    params.SyncBuffers();
    EXPECT_THROW(params.TransferValues(), EConvertError) << "type " << int(type);
  }
}

// The described size 10 gives an 11-byte buffer. A 10000-character value makes TransferValues grow
// it to 10001 and return true, because the driver's bound address is no longer valid. A 300-byte
// bytes value gets a 300-byte buffer and length rather than the 256 default. A short value later
// fits the grown buffer and needs no new binding, so the call returns false.
TEST(TOEParams, TextLongerThanItsBufferGetsABufferThatHoldsIt) {
  TOEParams params;
  params.AddDesc({"s", false, ftString, 0, 10});
  params.CreateParam(ftString, "s", ptInput).SetAsString("short");
  params.CreateParam(ftBytes, "b", ptInput).SetAsBlob(std::string(300, '\7'));
  params.ParamByName("b").SetDataType(ftBytes);
  params.SyncBuffers();
  EXPECT_EQ(params.FindBuffer("s")->data.size(), 11u);
  params.TransferValues();
  const std::string text(10000, 'q');
  params.ParamByName("s").SetAsString(text);
  EXPECT_TRUE(params.TransferValues());  // the memory moved: bind again
  EXPECT_EQ(params.FindBuffer("s")->data.size(), 10001u);
  EXPECT_EQ(std::string(params.FindBuffer("s")->data.data()), text);
  EXPECT_EQ(params.FindBuffer("b")->data.size(), 300u);
  EXPECT_EQ(params.FindBuffer("b")->length, 300);
  params.ParamByName("s").SetAsString("fits");
  EXPECT_FALSE(params.TransferValues());
}

// The driver's side is simulated by writing into the buffers directly and setting lengths.
// ReadBack then turns each buffer back into its parameter's value. A fraction of 500,000,000 ns
// reads back as 500 ms, and the memo output comes back as text while keeping type ftMemo.
TEST(TOEParams, OutputValuesAreReadBackFromTheBuffers) {
  TOEParams params;
  params.CreateParam(ftInteger, "i", ptOutput);
  params.CreateParam(ftString, "s", ptInputOutput).SetAsString("in");
  params.CreateParam(ftDateTime, "ts", ptOutput);
  params.CreateParam(ftTime, "t", ptOutput);
  params.CreateParam(ftMemo, "m", ptOutput);
  params.SyncBuffers();
  params.TransferValues();
  TOEParamBuffer& i = *params.FindBuffer("i");
  const int32_t answer = 42;
  // 4 bytes: the size of an ftInteger buffer.
  std::memcpy(i.data.data(), &answer, 4);
  TOEParamBuffer& s = *params.FindBuffer("s");
  std::strcpy(s.data.data(), "out");
  // ReadBack takes the value's byte count from length, not from the terminator.
  s.length = 3;
  const SQL_TIMESTAMP_STRUCT when{2050, 6, 15, 8, 30, 15, 500000000};
  std::memcpy(params.FindBuffer("ts")->data.data(), &when, sizeof when);
  const SQL_TIME_STRUCT at{23, 59, 58};
  std::memcpy(params.FindBuffer("t")->data.data(), &at, sizeof at);
  TOEParamBuffer& m = *params.FindBuffer("m");
  EXPECT_GE(m.stream->Size(), 65536);  // room for what comes back
  std::memcpy(m.stream->Memory(), "long text", 9);
  m.length = 9;
  // ReadBack handles one parameter per call, so every parameter is passed in turn.
  for (int n = 0; n < params.Count(); ++n) params.ReadBack(params.Items(n));
  EXPECT_EQ(params.ParamByName("i").AsInteger(), 42);
  EXPECT_EQ(params.ParamByName("s").AsString(), "out");
  EXPECT_EQ(params.ParamByName("ts").AsDateTime(),
            EncodeDate(2050, 6, 15) + EncodeTime(8, 30, 15, 500));
  EXPECT_EQ(params.ParamByName("t").AsDateTime(), EncodeTime(23, 59, 58, 0));
  EXPECT_EQ(params.ParamByName("m").AsString(), "long text");
  EXPECT_EQ(params.ParamByName("m").DataType(), ftMemo);
}

// Reading a stored list replaces the current parameters, so "old" is gone. A set null flag clears
// the value that was stored with it, as for Id's 7.
TEST(TOEParams, ReadsTheOlderStoredParameterList) {
  TOEParams params;
  params.CreateParam(ftInteger, "old", ptInput);
  params.ReadStoredParams({Variant("v1"),
                           Variant("Name"), Variant(int64_t{ptInput}), Variant(int64_t{ftString}),
                           Variant("Ann"), Variant(true), Variant(false), Variant(0),
                           Variant("Id"), Variant(int64_t{ptInputOutput}),
                           Variant(int64_t{ftInteger}), Variant(7), Variant(false), Variant(true),
                           Variant(0),
                           Variant("When"), Variant(int64_t{ptInput}),
                           Variant(int64_t{ftDate}), Variant(double(EncodeDate(2050, 1, 2))),
                           Variant(true), Variant(false), Variant(0),
                           Variant("Pic"), Variant(int64_t{ptInput}), Variant(int64_t{ftBlob}),
                           Variant(false), Variant(false), Variant(0)});
  ASSERT_EQ(params.Count(), 4);
  EXPECT_EQ(params.FindParam("old"), nullptr);
  EXPECT_EQ(params[0].AsString(), "Ann");
  EXPECT_TRUE(params[0].Bound());
  EXPECT_EQ(params[1].ParamType(), ptInputOutput);
  EXPECT_TRUE(params[1].IsNull());  // the null flag clears the value
  EXPECT_EQ(params[2].AsDateTime(), EncodeDate(2050, 1, 2));
  EXPECT_EQ(params[3].DataType(), ftBlob);
  EXPECT_TRUE(params[3].IsNull());

  // Four malformed lists: an empty one, one cut off after the first name, and two others. Each
  // must raise EQuorvel with one fixed message. ADD_FAILURE is reached only if no exception came,
  // and any other exception type leaves the test and fails it.
  for (const std::vector<Variant>& bad :
       {std::vector<Variant>{}, {Variant("v1"), Variant("A")},
        {Variant("v1"), Variant("A"), Variant(1), Variant(int64_t{ftInteger}), Variant("x"),
         Variant(true), Variant(false), Variant(0)},
        {Variant("v1"), Variant("A"), Variant(9), Variant(1)}}) {
    try {
      params.ReadStoredParams(bad);
      ADD_FAILURE() << "accepted a bad list of " << bad.size();
    } catch (const EQuorvel& e) {
      EXPECT_STREQ(e.what(), "Invalid stored parameter list.");
    }
  }
}

}  // namespace
