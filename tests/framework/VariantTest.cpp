/*
 * Tests Variant conversions between kinds, including their text forms, and the exact EConvertError
 * messages for conversions that cannot be made, together with the list error for a bad array
 * index. Equality is also tested, and it depends on the kind as well as the value: an integer
 * differs from the equal float, and a string differs from bytes with the same content. Arrays
 * compare element by element.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <quorvel/framework/Exception.h>
#include <quorvel/framework/Variant.h>

using namespace quorvel;

namespace {
TEST(Variant, ConversionsBetweenKinds) {
  struct Case {
    Variant value;
    std::string asString;
  };
  const Case cases[] = {
      {Variant(), ""},
      {Variant(42), "42"},
      {Variant(int64_t{-5000000000}), "-5000000000"},
      {Variant(0.1 + 0.2), "0.3"},
      {Variant(1e20), "1e+20"},
      {Variant(true), "True"},
      {Variant("abc"), "abc"},
      {Variant::FromDateTime(40179.5), "2010-01-01 12:00:00"},
      {Variant::FromBytes(std::string("a\0b", 3)), std::string("a\0b", 3)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.value.AsString(), c.asString);

  // 2.5 is rounded up to 3, not truncated to 2.
  EXPECT_EQ(Variant(2.5).AsInteger(), 3);
  // Surrounding spaces and a leading plus sign are accepted.
  EXPECT_EQ(Variant(" 17 ").AsInteger(), 17);
  EXPECT_EQ(Variant("+17").AsInteger(), 17);
  EXPECT_DOUBLE_EQ(Variant("1.5").AsFloat(), 1.5);
  // A date alone gives the whole day number, the same day used in the date and time case above.
  EXPECT_DOUBLE_EQ(Variant("2010-01-01").AsDateTime(), 40179);
  EXPECT_TRUE(Variant("true").AsBoolean());
  EXPECT_FALSE(Variant("0").AsBoolean());
  EXPECT_TRUE(Variant(7).AsBoolean());
}

TEST(Variant, ImpossibleConversionsRaise) {
  try {
    Variant("12x").AsInteger();
    FAIL();
  } catch (const EConvertError& e) {
    // The message quotes the offending text.
    EXPECT_EQ(e.Message(), "'12x' is not a valid integer value");
  }
  try {
    Variant().AsInteger();
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "Could not convert variant of type (Null) into type (Integer)");
  }
  EXPECT_THROW(Variant("maybe").AsBoolean(), EConvertError);
  // Infinity has no integer value.
  EXPECT_THROW(Variant(1.0 / 0.0).AsInteger(), EConvertError);
  EXPECT_THROW(Variant::FromDateTime(std::nan("")).AsString(), EConvertError);
  EXPECT_THROW(Variant::ArrayOf({1, 2}).AsString(), EConvertError);
  // A one-element array has only index 0.
  EXPECT_THROW(Variant::ArrayOf({1})[1], EListError);
}

TEST(Variant, EqualityIsByKindAndValue) {
  EXPECT_EQ(Variant(), Variant());
  EXPECT_EQ(Variant("a"), Variant(std::string("a")));
  // The same number in different kinds is not equal.
  EXPECT_FALSE(Variant(1) == Variant(1.0));
  EXPECT_FALSE(Variant("a") == Variant::FromBytes("a"));
  EXPECT_EQ(Variant::ArrayOf({1, "x"}), Variant::ArrayOf({1, "x"}));
  EXPECT_FALSE(Variant::ArrayOf({1, "x"}) == Variant::ArrayOf({1, "y"}));
}
}  // namespace
