// Picture masks: which texts fit, what they are converted to, and which masks are refused.
#include <gtest/gtest.h>

#include <string>

#include <quorvel/odbc/PictureMask.h>

using namespace quorvel;

namespace {

struct TFitCase {
  const char* mask;
  const char* text;
  bool fits;
  const char* converted;  // when it fits
};

const TFitCase kFitCases[] = {
    {"###", "123", true, "123"},
    {"###", "12", false, ""},
    {"###", "1234", false, ""},
    {"###", "12a", false, ""},
    {"?", "x", true, "x"},
    {"?", "7", false, ""},
    {"&&", "ab", true, "AB"},
    {"&&", "a1", false, ""},
    {"@@", "1?", true, "1?"},
    {"!!!", "a1b", true, "A1B"},
    {";#;;", "#;", true, "#;"},
    {";#", "1", false, ""},
    {"ab-#", "AB-1", true, "ab-1"},  // literals match either case and take the mask's
    {"*#", "", true, ""},
    {"*#", "123456", true, "123456"},
    {"*#", "12a", false, ""},
    {"*3#", "123", true, "123"},
    {"*3#", "12", false, ""},
    {"*0#", "", true, ""},
    {"*2{#}.*2{#}", "12.34", true, "12.34"},
    {"#[#]", "1", true, "1"},
    {"#[#]", "12", true, "12"},
    {"#[#]", "123", false, ""},
    {"[(*3{#}) ]*3{#}-*4{#}", "(555) 123-4567", true, "(555) 123-4567"},
    {"[(*3{#}) ]*3{#}-*4{#}", "123-4567", true, "123-4567"},
    {"[(*3{#}) ]*3{#}-*4{#}", "(55) 123-4567", false, ""},
    {"{Mr,Mrs,Ms}", "mrs", true, "Mrs"},
    {"{Mr,Mrs,Ms}", "Dr", false, ""},
    {"Yes,No", "no", true, "No"},  // alternatives at the top level
    {"[Y,N]", "", true, ""},
    {"*{&*?[ ]}", "john smith", true, "John Smith"},
    // The earlier alternative and the taken option win, as far as the rest still fits.
    {"{@,&}", "a", true, "a"},
    {"{&,@}", "a", true, "A"},
    {"[&]@", "a", true, "a"},
    {"[&]@", "ab", true, "Ab"},
    // UTF-8 letters and their capitals; a non-letter stays one.
    {"&*?", "\xC5\xBEiga", true, "\xC5\xBDiga"},          // žiga
    {"&*?", "\xC4\x8D" "as", true, "\xC4\x8C" "as"},      // čas
    {"&&", "\xC3\xA9\xC3\xBF", true, "\xC3\x89\xC5\xB8"},  // éÿ
    {"?", "\xC3\xB7", false, ""},                           // ÷
    {"?", "\xE2\x82\xAC", false, ""},                       // €
    {"@", "\xE2\x82\xAC", true, "\xE2\x82\xAC"},            // one character, three bytes
    // A text that is not UTF-8 is read byte by byte; high bytes are letters without case.
    {"&*?", "\xE8" "as", true, "\xE8" "as"},
    {"###", "1\xFF" "2", false, ""},
};

class PictureMaskFit : public ::testing::TestWithParam<TFitCase> {};

TEST_P(PictureMaskFit, FitsAndConverts) {
  const TFitCase& c = GetParam();
  const TPictureMask mask(c.mask);
  ASSERT_TRUE(mask.Valid()) << mask.Error();
  std::string converted = "unchanged";
  EXPECT_EQ(mask.Matches(c.text, &converted), c.fits) << c.mask << " / " << c.text;
  if (c.fits) {
    EXPECT_EQ(converted, c.converted) << c.mask << " / " << c.text;
  }
  EXPECT_EQ(mask.Matches(c.text), c.fits);
}

INSTANTIATE_TEST_SUITE_P(Table, PictureMaskFit, ::testing::ValuesIn(kFitCases));

struct TBadCase {
  std::string mask;
  const char* error;
};

TEST(PictureMask, MalformedMasksAreRefusedWithTheReason) {
  const TBadCase cases[] = {
      {"{#", "'{' without its '}'"},
      {"[#", "'[' without its ']'"},
      {"#}", "'}' without its '{'"},
      {"{#]", "']' without its '['"},
      {"*", "'*' with nothing to repeat"},
      {"*3", "'*' with nothing to repeat"},
      {"{*,#}", "'*' with nothing to repeat"},
      {"#;", "';' at the end of the mask"},
      {"*256#", "a repetition count above 255"},
      {std::string(100, '{') + std::string(100, '}'), "the mask is nested too deeply"},
      // Repeating what holds no symbol, however often, and programs over the limit are
      // refused before anything is compiled.
      {"*{}", "'*' with nothing to repeat"},
      {"#*3{{}{}}", "'*' with nothing to repeat"},
      {"*255*255*255{}", "'*' with nothing to repeat"},
      {"*255*255*255*255{}", "'*' with nothing to repeat"},
      {"*255*255*255*255*0#", "'*' with nothing to repeat"},
      {"*255{*255{*255{#}}}", "the mask is too long"},
      {"*255*255*255*255*255#", "the mask is too long"},
      {"*255*85{*@}", "the mask is too long"},
      {std::string(4096, '#'), "the mask is too long"},
  };
  for (const TBadCase& c : cases) {
    const TPictureMask mask(c.mask);
    EXPECT_FALSE(mask.Valid()) << c.mask;
    EXPECT_EQ(mask.Error(), c.error) << c.mask;
    EXPECT_FALSE(mask.Matches(""));
  }
  EXPECT_TRUE(TPictureMask("").Valid());
  EXPECT_TRUE(TPictureMask("").Matches(""));
  EXPECT_FALSE(TPictureMask("").Matches("x"));
  EXPECT_TRUE(TPictureMask(std::string(4095, '#')).Valid());  // with the match: the limit
  EXPECT_TRUE(TPictureMask("*0{*255*255#}{}[]").Matches(""));
}

// Nested repetitions that a backtracking matcher takes exponential time over are decided
// in one pass, and long texts need no deep recursion.
TEST(PictureMask, LongTextsAndAmbiguousMasksAreDecidedInOnePass) {
  const std::string digits(5000, '7');
  EXPECT_FALSE(TPictureMask("*{*{#}}").Matches(digits + "x"));
  EXPECT_TRUE(TPictureMask("*{*{#}}").Matches(digits));
  std::string converted;
  EXPECT_TRUE(TPictureMask("*!").Matches(std::string(200000, 'q'), &converted));
  EXPECT_EQ(converted, std::string(200000, 'Q'));
  // The way the text takes is chosen at its start by what comes long after.
  const std::string q(3000, 'q'), l(2000, 'l');
  EXPECT_TRUE(TPictureMask("*&*@").Matches(q + "7" + l, &converted));
  EXPECT_EQ(converted, std::string(3000, 'Q') + "7" + l);
  EXPECT_TRUE(TPictureMask("{*&#,*!}").Matches(q + "7", &converted));
  EXPECT_EQ(converted, std::string(3000, 'Q') + "7");
  EXPECT_TRUE(TPictureMask("{*@#,*!}").Matches(q + "x", &converted));
  EXPECT_EQ(converted, std::string(3000, 'Q') + "X");
  // A program near the limit, each step holding thousands of ways.
  const TPictureMask wide("*255*4{*[@]}");
  ASSERT_TRUE(wide.Valid());
  EXPECT_TRUE(wide.Matches(std::string(1000, 'w'), &converted));
  EXPECT_EQ(converted, std::string(1000, 'w'));
}

}  // namespace
