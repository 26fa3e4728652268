// Edit, insert, append, post, cancel and delete with their events; Locate and Lookup.
#include <gtest/gtest.h>

#include "MemDataSet.h"
#include <quorvel/framework/TField.h>

using namespace quorvel;

namespace {
// Five rows: Ids 1..5, the names Ana, bor, Cene, Dana and Eva, and Born on 1 January of
// 1990..1994. The lower-case "bor" is what the case-sensitive and case-insensitive Locate cases
// tell apart. Each before/after handler for edit, insert, post, cancel and delete appends "<label>
// <state>" to events, so a test checks both the order of the handlers and the state each one saw.
class EditingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ds.SetColumns({{"Id", ftInteger}, {"Name", ftString, 10}, {"Born", ftDate}});
    const char* names[] = {"Ana", "bor", "Cene", "Dana", "Eva"};
    for (int i = 0; i < 5; ++i)
      ds.AddRow({i + 1, names[i], Variant::FromDateTime(EncodeDate(1990 + i, 1, 1))});
    for (auto* e :
         {&ds.BeforeEdit, &ds.AfterEdit, &ds.BeforeInsert, &ds.AfterInsert, &ds.BeforePost,
          &ds.AfterPost, &ds.BeforeCancel, &ds.AfterCancel, &ds.BeforeDelete, &ds.AfterDelete}) {
      // The label is chosen by comparing addresses. Any member that matches none of the first nine
      // gets "after delete", which fits because the list above holds exactly ten members.
      const char* label = e == &ds.BeforeEdit     ? "before edit"
                          : e == &ds.AfterEdit    ? "after edit"
                          : e == &ds.BeforeInsert ? "before insert"
                          : e == &ds.AfterInsert  ? "after insert"
                          : e == &ds.BeforePost   ? "before post"
                          : e == &ds.AfterPost    ? "after post"
                          : e == &ds.BeforeCancel ? "before cancel"
                          : e == &ds.AfterCancel  ? "after cancel"
                          : e == &ds.BeforeDelete ? "before delete"
                                                  : "after delete";
      *e = [this, label](TDataSet& d) {
        // The state is read when the handler runs, so a Before handler records the old state and
        // an After handler the new one: Edit gives "before edit browse" and then "after edit
        // edit".
        events.push_back(std::string(label) + " " + StateName(d.State()));
      };
    }
    // The handlers are installed before Open, and Open fires none of them. The cursor then starts
    // on Ana, row 0.
    ds.Open();
  }
  static const char* StateName(TDataSetState s) {
    // Any other state prints "?", so an unexpected state is visible in the event text.
    return s == dsBrowse ? "browse" : s == dsEdit ? "edit" : s == dsInsert ? "insert" : "?";
  }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    // Reads the stored rows directly through column 1, not through the current record, so it shows
    // what Post wrote and in which order.
    for (int i = 0; i < ds.RowCount(); ++i) names.push_back(ds.Row(i)[1].AsString());
    return names;
  }
  std::string Name() { return ds.FieldByName("Name")->AsString(); }
  MemDataSet ds;
  std::vector<std::string> events;
};

TEST_F(EditingTest, EditThenPostStoresTheRecord) {
  ds.Next();
  ds.Edit();
  EXPECT_EQ(ds.State(), dsEdit);
  // Entering edit alone does not mark the record modified; setting a field does.
  EXPECT_FALSE(ds.Modified());
  ds.FieldByName("Name")->SetAsString("Bor");
  EXPECT_TRUE(ds.Modified());
  ds.Post();
  EXPECT_EQ(ds.State(), dsBrowse);
  EXPECT_EQ(Name(), "Bor");
  // Row(1) checks the stored row, not only the field value of the current record.
  EXPECT_EQ(ds.Row(1)[1], Variant("Bor"));
  EXPECT_EQ(events, (std::vector<std::string>{"before edit browse", "after edit edit",
                                              "before post edit", "after post browse"}));
}

TEST_F(EditingTest, CancelRestoresTheStoredValues) {
  ds.Edit();
  ds.FieldByName("Name")->SetAsString("X");
  ds.Cancel();
  // The stored row was never changed, so both the field and the row still read Ana.
  EXPECT_EQ(Name(), "Ana");
  EXPECT_EQ(ds.Row(0)[1], Variant("Ana"));
  EXPECT_EQ(events.back(), "after cancel browse");
}

// Insert at Cene (index 2) stores New at index 2 and shifts Cene to 3. Append from the first
// record still adds after Eva, whatever the cursor position.
TEST_F(EditingTest, InsertGoesBeforeTheCurrentRecordAppendAfterTheLast) {
  ds.MoveBy(2);  // Cene
  ds.Insert();
  EXPECT_EQ(ds.State(), dsInsert);
  // A newly inserted record starts with null fields.
  EXPECT_TRUE(ds.FieldByName("Name")->IsNull());
  ds.FieldByName("Name")->SetAsString("New");
  ds.Post();
  EXPECT_EQ(Name(), "New");
  ds.Next();
  EXPECT_EQ(Name(), "Cene");
  ds.First();
  ds.Append();
  ds.FieldByName("Name")->SetAsString("Last");
  ds.Post();
  EXPECT_EQ(Name(), "Last");
  EXPECT_EQ(Names(),
            (std::vector<std::string>{"Ana", "bor", "New", "Cene", "Dana", "Eva", "Last"}));
  ds.Next();
  EXPECT_TRUE(ds.Eof());
  // AppendRecord fills the given leading columns and posts at once. The result is the eighth row,
  // Row(7), and it becomes the current record.
  ds.AppendRecord({99, "Rec"});
  EXPECT_EQ(ds.Row(7)[0], Variant(99));
  EXPECT_EQ(Name(), "Rec");
}

TEST_F(EditingTest, CancelledInsertLeavesNoTrace) {
  ds.MoveBy(3);  // Dana
  ds.Insert();
  ds.FieldByName("Name")->SetAsString("Gone");
  ds.Cancel();
  // Cancelling an insert returns to the record it was inserted before; cancelling an append
  // returns to the last record. Both produce the same four events and store nothing.
  EXPECT_EQ(Name(), "Dana");
  ds.Append();
  ds.Cancel();
  EXPECT_EQ(Name(), "Eva");  // back on the last record
  EXPECT_EQ(ds.RowCount(), 5);
  EXPECT_EQ(events, (std::vector<std::string>{"before insert browse", "after insert insert",
                                              "before cancel insert", "after cancel browse",
                                              "before insert browse", "after insert insert",
                                              "before cancel insert", "after cancel browse"}));
}

TEST_F(EditingTest, InsertIntoAnEmptyDatasetAndEditOfEmptyInserts) {
  // A separate dataset without the fixture's handlers, so nothing is added to events.
  MemDataSet empty;
  empty.SetColumns({{"N", ftInteger}});
  empty.Open();
  empty.Edit();  // nothing to edit: inserts
  EXPECT_EQ(empty.State(), dsInsert);
  empty.Cancel();
  EXPECT_TRUE(empty.IsEmpty());
  empty.Insert();
  empty.FieldByName("N")->SetAsInteger(1);
  empty.Post();
  EXPECT_FALSE(empty.IsEmpty());
  EXPECT_EQ(empty.FieldByName("N")->AsInteger(), 1);
}

TEST_F(EditingTest, DeleteLandsOnTheNextRecordOrTheNewLast) {
  ds.Next();
  // Deleting bor lands on the following record, Cene. Deleting the last record, Eva, lands on the
  // new last record, Dana. The three further deletes then empty the dataset.
  ds.Delete();
  EXPECT_EQ(Name(), "Cene");
  ds.Last();
  ds.Delete();
  EXPECT_EQ(Name(), "Dana");
  EXPECT_EQ(Names(), (std::vector<std::string>{"Ana", "Cene", "Dana"}));
  ds.Delete();
  ds.Delete();
  ds.Delete();
  EXPECT_TRUE(ds.IsEmpty());
  try {
    ds.Delete();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Cannot perform this operation on an empty dataset");
  }
  // Deleting while inserting drops the new record only.
  ds.Insert();
  // Delete while inserting only discards the unposted record. The store stays empty and the state
  // returns to browse.
  ds.Delete();
  EXPECT_EQ(ds.State(), dsBrowse);
  EXPECT_TRUE(ds.IsEmpty());
}

TEST_F(EditingTest, MovingAwayPostsAModifiedRecordAndCancelsAnUntouchedOne) {
  ds.Edit();
  // Moving off an unmodified edit cancels it; moving off a modified one posts it first. Here Ana
  // is cancelled, then bor is posted as B2, and the cursor ends on Cene.
  ds.Next();  // not modified: cancelled
  EXPECT_EQ(ds.State(), dsBrowse);
  EXPECT_EQ(events.back(), "after cancel browse");
  ds.Edit();
  ds.FieldByName("Name")->SetAsString("B2");
  ds.Next();
  EXPECT_EQ(events.back(), "after post browse");
  EXPECT_EQ(ds.Row(1)[1], Variant("B2"));
  EXPECT_EQ(Name(), "Cene");
}

TEST_F(EditingTest, StateErrors) {
  struct Case {
    std::function<void()> op;
    std::string message;
  };
  const Case cases[] = {
      {[&] { ds.Post(); }, "Dataset not in edit or insert mode"},
      {[&] { ds.UpdateRecord(); }, "Dataset not in edit or insert mode"},
      {[&] { ds.SetReadOnly(true), ds.Edit(); }, "Cannot modify a read-only dataset"},
      {[&] { ds.SetReadOnly(true), ds.Insert(); }, "Cannot modify a read-only dataset"},
      {[&] { ds.SetReadOnly(true), ds.Delete(); }, "Cannot modify a read-only dataset"},
  };
  for (const Case& c : cases) {
    try {
      c.op();
      ADD_FAILURE() << c.message;
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
    // Read-only is cleared after every case, and the state must still be browse, so a refused
    // operation leaves no half-entered state.
    ds.SetReadOnly(false);
    EXPECT_EQ(ds.State(), dsBrowse);
  }
  // None of the refused operations changed the rows.
  EXPECT_EQ(ds.RowCount(), 5);
}

TEST_F(EditingTest, RequiredFieldMustHaveAValue) {
  ds.FieldByName("Name")->SetRequired(true);
  ds.Append();
  try {
    ds.Post();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Field 'Name' must have a value");
  }
  // A failed required check keeps the insert open, so the value can be filled in and posted; that
  // gives the sixth row.
  EXPECT_EQ(ds.State(), dsInsert);
  ds.FieldByName("Name")->SetAsString("Ok");
  ds.Post();
  EXPECT_EQ(ds.RowCount(), 6);
}

TEST_F(EditingTest, PostErrorHandlerDecides) {
  ds.Edit();
  ds.FieldByName("Name")->SetAsString("Z");
  ds.SetFailPost(true);
  int calls = 0;
  // The handler runs once per failed post. On call 1, daFail rethrows the EDatabaseError. On call
  // 2, daAbort raises EAbort. On call 3 the cause is cleared and daRetry repeats the post, which
  // succeeds without another call, so calls ends at 3.
  ds.OnPostError = [&](TDataSet&, const Exception& e, TDataAction& action) {
    EXPECT_EQ(e.Message(), "post failed");
    ++calls;
    if (calls == 1) action = daFail;
    if (calls == 2) action = daAbort;
    if (calls == 3) {
      ds.SetFailPost(false);
      action = daRetry;
    }
  };
  EXPECT_THROW(ds.Post(), EDatabaseError);
  EXPECT_EQ(ds.State(), dsEdit);  // a failed post keeps the edit
  EXPECT_THROW(ds.Post(), EAbort);
  EXPECT_EQ(ds.State(), dsEdit);
  ds.Post();  // retried after the handler fixed the cause
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(ds.State(), dsBrowse);
  EXPECT_EQ(ds.Row(0)[1], Variant("Z"));
}

TEST_F(EditingTest, NewRecordDefaultsDoNotCountAsModifications) {
  ds.OnNewRecord = [](TDataSet& d) { d.FieldByName("Name")->SetAsString("default"); };
  ds.Append();
  EXPECT_EQ(Name(), "default");
  // Values set in OnNewRecord do not mark the record modified, so the Next below cancels the
  // appended record.
  EXPECT_FALSE(ds.Modified());
  ds.Next();  // unmodified: cancelled, nothing stored
  EXPECT_EQ(ds.RowCount(), 5);
  ds.OnNewRecord = [](TDataSet&) { throw EDatabaseError("no new records"); };
  // A throwing OnNewRecord undoes the Insert: the state is browse again, on Eva, where the
  // cancelled append had left the cursor.
  EXPECT_THROW(ds.Insert(), EDatabaseError);
  EXPECT_EQ(ds.State(), dsBrowse);
  EXPECT_EQ(Name(), "Eva");
}

TEST_F(EditingTest, LocateMovesToTheFirstMatch) {
  struct Case {
    const char* fields;
    Variant keys;
    TLocateOptions options;
    const char* found;  // null: not found, position unchanged
  };
  // Every case starts from bor. The string "4" converts to the integer key and matches. A key that
  // does not convert, such as "four", returns false without raising. With "Id;Name" and an array,
  // every field must match, so {2, "Ana"} finds nothing.
  const Case cases[] = {
      {"Name", "Cene", 0, "Cene"},
      {"Name", "cene", 0, nullptr},
      {"Name", "cene", loCaseInsensitive, "Cene"},
      {"Name", "Da", loPartialKey, "Dana"},
      {"Name", "BO", loPartialKey | loCaseInsensitive, "bor"},
      {"Id", 4, 0, "Dana"},
      {"Id", "4", 0, "Dana"},
      {"Id", "four", 0, nullptr},  // a key that does not convert matches nothing
      {"Born", Variant::FromDateTime(EncodeDate(1994, 1, 1)), 0, "Eva"},
      {"Id;Name", Variant::ArrayOf({2, "bor"}), 0, "bor"},
      {"Id;Name", Variant::ArrayOf({2, "Ana"}), 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fields) + (c.found ? c.found : " (none)"));
    ds.First();
    ds.Next();
    const std::string before = Name();
    // Locate returns true exactly when a record is expected; otherwise the cursor stays on bor.
    EXPECT_EQ(ds.Locate(c.fields, c.keys, c.options), c.found != nullptr);
    EXPECT_EQ(Name(), c.found ? c.found : before);
    // Prior and then Next must come back to the same record, which shows the buffers were refilled
    // around the located record. This also holds when the match is Eva, the last record.
    ds.Prior();  // the ring and the cursor agree afterwards
    ds.Next();
    EXPECT_EQ(Name(), c.found ? c.found : before);
  }
  // An unknown field name raises rather than returning false.
  EXPECT_THROW(ds.Locate("Nope", 1, 0), EDatabaseError);
}

TEST_F(EditingTest, LookupReturnsValuesAndStaysPut) {
  ds.MoveBy(1);
  // Lookup returns the result field values without moving the cursor. Several result fields come
  // back as an array, and a missing key gives null. The cursor stays on bor, and Next still
  // reaches Cene.
  EXPECT_EQ(ds.Lookup("Id", 5, "Name"), Variant("Eva"));
  EXPECT_EQ(ds.Lookup("Name", "Ana", "Id;Born"),
            Variant::ArrayOf({int64_t{1}, Variant::FromDateTime(EncodeDate(1990, 1, 1))}));
  EXPECT_TRUE(ds.Lookup("Id", 42, "Name").IsNull());
  EXPECT_EQ(Name(), "bor");
  ds.Next();
  EXPECT_EQ(Name(), "Cene");
}

TEST_F(EditingTest, LocatePostsAPendingEdit) {
  ds.Edit();
  ds.FieldByName("Name")->SetAsString("A2");
  // Locate first posts the modified Ana and then moves to Id 3, Cene.
  EXPECT_TRUE(ds.Locate("Id", 3, 0));
  EXPECT_EQ(ds.Row(0)[1], Variant("A2"));
  EXPECT_EQ(ds.State(), dsBrowse);
}
}  // namespace
