/*
 * Tests parameter lists: lookup by name, how setters fix a parameter's data type and data size,
 * copying values between lists and taking a field's type and value. A MemDataSet supplies the
 * field.
 */
#include <gtest/gtest.h>

#include "MemDataSet.h"
#include <quorvel/framework/TField.h>
#include <quorvel/framework/TParams.h>

using namespace quorvel;

namespace {
TEST(Params, NamesTypesAndValues) {
  TParams params;
  params.CreateParam(ftInteger, "Id", ptInput);
  params.CreateParam(ftUnknown, "Name", ptInput);
  params.CreateParam(ftInteger, "Result", ptResult);
  EXPECT_EQ(params.Count(), 3);
  // Lookup ignores case and returns the stored parameter itself.
  EXPECT_EQ(&params.ParamByName("id"), &params[0]);
  try {
    params.ParamByName("x");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Parameter 'x' not found");
  }

  TParam& id = params[0];
  EXPECT_TRUE(id.IsNull());
  EXPECT_FALSE(id.Bound());
  // The text "12" is converted to the declared integer type.
  id.SetValue(Variant("12"));  // keeps its declared type
  EXPECT_EQ(id.DataType(), ftInteger);
  EXPECT_TRUE(id.Bound());
  EXPECT_EQ(id.AsInteger(), 12);
  id.SetAsString("abc");  // typed setters set the type
  EXPECT_EQ(id.DataType(), ftString);
  EXPECT_EQ(id.GetDataSize(), 4);  // text plus its zero byte
  id.Clear();
  // A cleared parameter has no data.
  EXPECT_EQ(id.GetDataSize(), 0);

  TParam& name = params[1];
  name.SetValue(Variant::FromDateTime(40179));
  EXPECT_EQ(name.DataType(), ftDateTime);  // an unknown type takes the value's kind

  struct Case {
    std::function<void(TParam&)> set;
    TFieldType type;
    int size;
  };
  // A memo counts a zero terminator like a string ("memo" gives 5). A blob counts its bytes only,
  // the embedded zero included.
  const Case cases[] = {
      {[](TParam& p) { p.SetAsSmallInt(1); }, ftSmallint, 2},
      {[](TParam& p) { p.SetAsWord(1); }, ftWord, 2},
      {[](TParam& p) { p.SetAsInteger(1); }, ftInteger, 4},
      {[](TParam& p) { p.SetAsLargeInt(1); }, ftLargeint, 8},
      {[](TParam& p) { p.SetAsBoolean(true); }, ftBoolean, 2},
      {[](TParam& p) { p.SetAsFloat(1); }, ftFloat, 8},
      {[](TParam& p) { p.SetAsCurrency(1); }, ftCurrency, 8},
      {[](TParam& p) { p.SetAsDate(1); }, ftDate, 4},
      {[](TParam& p) { p.SetAsTime(0.5); }, ftTime, 4},
      {[](TParam& p) { p.SetAsDateTime(1.5); }, ftDateTime, 8},
      {[](TParam& p) { p.SetAsMemo("memo"); }, ftMemo, 5},
      {[](TParam& p) { p.SetAsBlob(std::string("\0\1\2", 3)); }, ftBlob, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(FieldTypeName(c.type));
    // A fresh parameter for each case keeps one case's type from carrying into the next.
    TParam p;
    c.set(p);
    EXPECT_EQ(p.DataType(), c.type);
    EXPECT_EQ(p.GetDataSize(), c.size);
  }
}

TEST(Params, AssignValuesCopiesSameNamedOnes) {
  TParams target, source;
  target.CreateParam(ftInteger, "A", ptInput);
  target.CreateParam(ftString, "B", ptInput);
  // "b" matches "B" regardless of case, and SetAsString turns this source parameter into a string.
  source.CreateParam(ftInteger, "b", ptInput).SetAsString("bee");
  source.CreateParam(ftInteger, "C", ptInput).SetAsInteger(3);
  // Values are copied only into names the target already has: A stays null and C is not added.
  target.AssignValues(source);
  EXPECT_TRUE(target[0].IsNull());
  EXPECT_EQ(target[1].AsString(), "bee");
  EXPECT_EQ(target.FindParam("C"), nullptr);

  TParams copy;
  // Assign copies the whole list, names and values.
  copy.Assign(source);
  ASSERT_EQ(copy.Count(), 2);
  EXPECT_EQ(copy[1].Name(), "C");
  EXPECT_EQ(copy[1].AsInteger(), 3);
  copy.Remove(&copy[0]);
  EXPECT_EQ(copy.Count(), 1);
  // An index past the end raises EListError.
  EXPECT_THROW(copy.Delete(5), EListError);
}

TEST(Params, TakeAFieldsTypeAndValue) {
  MemDataSet ds;
  ds.SetColumns({{"D", ftDate}});
  ds.AddRow({Variant::FromDateTime(40179)});
  ds.Open();
  TParam p("D", ftUnknown, ptInput);
  // An unknown-typed parameter takes the field's date type as well as its value.
  p.AssignField(*ds.FieldByName("D"));
  EXPECT_EQ(p.DataType(), ftDate);
  EXPECT_EQ(p.AsDateTime(), 40179);
}
}  // namespace
