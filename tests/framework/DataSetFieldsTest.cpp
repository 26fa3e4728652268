// Default and persistent fields, their binding to the field definitions, calculated and
// lookup fields.
#include <gtest/gtest.h>

#include "MemDataSet.h"
#include <quorvel/framework/TBlobFields.h>
#include <quorvel/framework/TDateTimeFields.h>
#include <quorvel/framework/TNumericFields.h>
#include <quorvel/framework/TStringField.h>

using namespace quorvel;

namespace {
// FieldDefs keeps all four columns, but the ftUnknown column gets no default field, which leaves
// three fields. FieldNo keeps the one-based column position (1, 3, 4), while Index is the 0-based
// position among the fields. Name lookups ignore case, and "x" finds nothing because X has no
// field.
TEST(DataSetFields, DefaultFieldsSkipUnknownColumns) {
  MemDataSet ds;
  ds.SetColumns({{"A", ftInteger}, {"X", ftUnknown}, {"B", ftString, 10}, {"D", ftDateTime}});
  ds.AddRow({1, Variant(), "one", Variant::FromDateTime(40179)});
  ds.Open();
  ASSERT_EQ(ds.FieldCount(), 3);
  EXPECT_EQ(ds.FieldDefs().Count(), 4);
  const char* names[] = {"A", "B", "D"};
  const TFieldType types[] = {ftInteger, ftString, ftDateTime};
  const int numbers[] = {1, 3, 4};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(ds.Fields(i)->FieldName(), names[i]);
    EXPECT_EQ(ds.Fields(i)->DataType(), types[i]);
    EXPECT_EQ(ds.Fields(i)->FieldNo(), numbers[i]);
    EXPECT_EQ(ds.Fields(i)->Index(), i);
  }
  EXPECT_EQ(ds.FindField("x"), nullptr);
  EXPECT_EQ(ds.FieldByName("b")->AsString(), "one");
  EXPECT_EQ(ds.FieldByName("B")->Size(), 10);
  // The value 40179 is 2010-01-01, as in the date encoding table.
  EXPECT_EQ(ds.FieldByName("D")->AsString(), "2010-01-01");
  ds.Close();
  // Default fields exist only while the dataset is open.
  EXPECT_EQ(ds.FieldCount(), 0);
}

TEST(DataSetFields, UnsupportedTypeFailsTheOpen) {
  MemDataSet ds;
  ds.SetColumns({{"A", ftInteger}, {"R", ftReference}});
  try {
    ds.Open();
    FAIL();
  } catch (const EDatabaseError& e) {
    // The message names the field and its type. The failed Open leaves the dataset inactive and
    // without fields.
    EXPECT_EQ(e.Message(), "Field 'R' is of an unsupported type Reference");
  }
  EXPECT_FALSE(ds.Active());
  EXPECT_EQ(ds.FieldCount(), 0);
}

// A company-table-like dataset: three character columns of size 30 and one more.
class PersistentFieldsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // form is passed as the owner of the dataset and of every declared field.
    ds = new MemDataSet(&form);
    ds->SetColumns({{"Podjetje", ftString, 30},
                    {"ServerName", ftString, 30},
                    {"DatabaseName", ftString, 30},
                    {"Stevilka", ftInteger},
                    {"Od", ftDateTime},
                    {"Znesek", ftCurrency},
                    {"Opomba", ftMemo}});
    ds->AddRow({"Firma", "srv", "db", 7, Variant::FromDateTime(40179), 2.5, "note"});
  }
  template <class F>
  F* Declare(const char* name, int size = 0) {
    F* f = new F(&form);
    f->SetFieldName(name);
    if (size) f->SetSize(size);
    f->SetDataSet(ds);
    return f;
  }
  TComponent form;
  MemDataSet* ds;
};

TEST_F(PersistentFieldsTest, DeclaredFieldsBindByNameAndOthersAreIgnored) {
  auto* server = Declare<TStringField>("ServerName", 30);
  auto* company = Declare<TStringField>("Podjetje", 30);
  auto* amount = Declare<TFloatField>("Znesek");  // float and currency share an encoding
  auto* note = Declare<TBlobField>("Opomba");     // blob kinds bind to each other
  ds->Open();
  // Only the four declared fields exist, not all seven columns. Each field binds to its column by
  // name, so ServerName gets FieldNo 2 although it was declared first.
  EXPECT_EQ(ds->FieldCount(), 4);
  EXPECT_EQ(server->FieldNo(), 2);
  EXPECT_EQ(company->FieldNo(), 1);
  EXPECT_EQ(server->AsString(), "srv");
  EXPECT_EQ(company->AsString(), "Firma");
  EXPECT_EQ(amount->AsFloat(), 2.5);
  EXPECT_EQ(note->AsString(), "note");
  ds->Close();
  EXPECT_EQ(ds->FieldCount(), 4);  // persistent fields outlive the open
  // Closing keeps the persistent fields but unbinds them, so FieldNo reads 0.
  EXPECT_EQ(server->FieldNo(), 0);
}

TEST_F(PersistentFieldsTest, BindingErrorsNameTheFieldAndLeaveTheDatasetClosed) {
  struct Case {
    std::function<void()> declare;
    std::string message;
  };
  // The cases are a missing column, type mismatches in either direction (SmallInt does not bind to
  // Integer, nor Date to DateTime) and a declared size of 20 against a column of 30.
  const Case cases[] = {
      {[&] { Declare<TStringField>("Naslov", 30); }, "Field 'Naslov' not found"},
      {[&] { Declare<TStringField>("Stevilka", 30); },
       "Type mismatch for field 'Stevilka', expecting: String actual: Integer"},
      {[&] { Declare<TSmallintField>("Stevilka"); },
       "Type mismatch for field 'Stevilka', expecting: SmallInt actual: Integer"},
      {[&] { Declare<TDateField>("Od"); },
       "Type mismatch for field 'Od', expecting: Date actual: DateTime"},
      {[&] { Declare<TIntegerField>("Podjetje"); },
       "Type mismatch for field 'Podjetje', expecting: Integer actual: String"},
      {[&] { Declare<TStringField>("DatabaseName", 20); },
       "Size mismatch for field 'DatabaseName', expecting: 20 actual: 30"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // A correct declaration sits alongside the faulty one, so the message must name only the
    // faulty field.
    Declare<TStringField>("Podjetje", 30);
    c.declare();
    try {
      ds->Open();
      ADD_FAILURE() << "opened";
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
    EXPECT_FALSE(ds->Active());
    while (ds->FieldCount() > 0) delete ds->Fields(0);
  }
  Declare<TStringField>("Podjetje", 30);
  ds->Open();  // fixed declarations open fine
  EXPECT_EQ(ds->FieldByName("Podjetje")->AsString(), "Firma");
}

TEST_F(PersistentFieldsTest, FieldsChangeOnlyWhileClosed) {
  auto* company = Declare<TStringField>("Podjetje", 30);
  ds->Open();
  const std::string open = "Cannot perform this operation on an open dataset";
  // On an open dataset, resizing, renaming, detaching and attaching another field each raise the
  // open-dataset error.
  std::function<void()> changes[] = {
      [&] { company->SetSize(10); },
      [&] { company->SetFieldName("X"); },
      [&] { company->SetDataSet(nullptr); },
      [&] { Declare<TStringField>("ServerName", 30); },
  };
  for (auto& change : changes) {
    try {
      change();
      ADD_FAILURE();
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(e.Message(), open);
    }
  }
  // A field that goes away closes its dataset: the record layout depends on it.
  delete company;
  EXPECT_FALSE(ds->Active());
  EXPECT_EQ(ds->FieldCount(), 0);
}

TEST_F(PersistentFieldsTest, FieldDefsUpdateOnAClosedDataset) {
  // Update reads the column definitions without opening the dataset.
  ds->FieldDefs().Update();
  EXPECT_FALSE(ds->Active());
  ASSERT_EQ(ds->FieldDefs().Count(), 7);
  EXPECT_EQ(ds->FieldDefs()[4].Name(), "Od");
  EXPECT_EQ(ds->FieldDefs()[4].DataType(), ftDateTime);
  // FieldNo is one-based, so definition 4, Od, is field 5. Find ignores case and raises on an
  // unknown name instead of returning null.
  EXPECT_EQ(ds->FieldDefs()[4].FieldNo(), 5);
  EXPECT_EQ(ds->FieldDefs().Find("opomba")->DataType(), ftMemo);
  EXPECT_THROW(ds->FieldDefs().Find("none"), EDatabaseError);
}

TEST_F(PersistentFieldsTest, DatasetGoneBeforeItsFields) {
  auto* company = Declare<TStringField>("Podjetje", 30);
  ds->Open();
  // Deleting an open dataset detaches its fields. The field itself remains, owned by form, but now
  // has no dataset, and reading it raises.
  delete ds;
  EXPECT_EQ(company->DataSet(), nullptr);
  EXPECT_THROW(company->AsString(), EDatabaseError);
}

// Orders with a calculated total and a looked-up customer name.
class ComputedFieldsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // customers is open with Ids 1 and 2. The third order refers to customer 9, which does not
    // exist.
    customers.SetColumns({{"Id", ftInteger}, {"Name", ftString, 20}, {"Town", ftString, 20}});
    customers.AddRow({1, "Ana", "Koper"});
    customers.AddRow({2, "Bor", "Kranj"});
    customers.Open();

    orders.SetColumns({{"Customer", ftInteger}, {"Qty", ftInteger}, {"Price", ftFloat}});
    orders.AddRow({2, 3, 1.5});
    orders.AddRow({1, 2, 10.0});
    orders.AddRow({9, 1, 4.0});
    for (const char* name : {"Customer", "Qty", "Price"}) {
      // Only "Price" starts with 'P', so it is the only float field; the other two are integer
      // fields.
      TField* f = name[0] == 'P' ? static_cast<TField*>(new TFloatField(&form))
                                 : static_cast<TField*>(new TIntegerField(&form));
      f->SetFieldName(name);
      f->SetDataSet(&orders);
    }
    total = new TFloatField(&form);
    total->SetFieldName("Total");
    // Total is a calculated field with no column of its own.
    total->SetFieldKind(fkCalculated);
    total->SetDataSet(&orders);
    name = new TStringField(&form);
    name->SetFieldName("CustomerName");
    name->SetSize(20);
    // CustomerName matches orders.Customer to customers.Id and shows customers.Name.
    name->SetFieldKind(fkLookup);
    name->SetLookupDataSet(&customers);
    name->SetKeyFields("Customer");
    name->SetLookupKeyFields("Id");
    name->SetLookupResultField("Name");
    name->SetDataSet(&orders);
    // The handler counts its calls, so the tests can see how often totals are recomputed. It sets
    // Total to Qty × Price.
    orders.OnCalcFields = [this](TDataSet& d) {
      ++calculations;
      total->SetAsFloat(d.FieldByName("Qty")->AsInteger() * d.FieldByName("Price")->AsFloat());
    };
  }
  TComponent form;
  MemDataSet customers;
  MemDataSet orders;
  TFloatField* total;
  TStringField* name;
  int calculations = 0;
};

TEST_F(ComputedFieldsTest, CalculatedAndLookupValuesFollowTheRecord) {
  orders.Open();
  EXPECT_EQ(total->FieldNo(), 0);
  // Row 1: 3 × 1.5 = 4.5 and customer 2 is Bor. Row 2: 2 × 10 = 20 and customer 1 is Ana. Row 3
  // has no customer 9, so the lookup gives null.
  EXPECT_EQ(total->AsFloat(), 4.5);
  EXPECT_EQ(name->AsString(), "Bor");
  orders.Next();
  EXPECT_EQ(total->AsFloat(), 20.0);
  EXPECT_EQ(name->AsString(), "Ana");
  orders.Next();
  EXPECT_TRUE(name->IsNull());                                  // no customer 9
  // Lookups leave the customers cursor on its first record.
  EXPECT_EQ(customers.FieldByName("Name")->AsString(), "Ana");  // lookups do not move it
  customers.Close();
  orders.First();
  // With the lookup dataset closed the name reads null, while the calculated total still works.
  EXPECT_TRUE(name->IsNull());  // closed lookup dataset: null
  EXPECT_EQ(total->AsFloat(), 4.5);
}

TEST_F(ComputedFieldsTest, EditingRecalculatesAndComputedFieldsAreNotWritableWhileBrowsing) {
  orders.Open();
  // Calculated fields reject writes in browse state.
  EXPECT_THROW(total->SetAsFloat(1), EDatabaseError);
  orders.Edit();
  orders.FieldByName("Qty")->SetAsInteger(10);
  // In edit state each change recomputes at once: Qty 10 × 1.5 = 15. Changing Customer to 1 looks
  // up Ana again.
  EXPECT_EQ(total->AsFloat(), 15.0);
  orders.FieldByName("Customer")->SetAsInteger(1);
  EXPECT_EQ(name->AsString(), "Ana");
  orders.Post();
  // Post stores only data columns: Qty, column 1, is now 10.
  EXPECT_EQ(orders.Row(0)[1], Variant(10));
  orders.SetAutoCalcFields(false);
  const int before = calculations;
  orders.Edit();
  orders.FieldByName("Qty")->SetAsInteger(1);
  // With auto calculation off, entering edit calculates once and later changes do not.
  EXPECT_EQ(calculations, before + 1);  // once on entering edit, not per change
  orders.Cancel();
}
}  // namespace
