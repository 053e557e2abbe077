// The table object's keys, column selections, SQL lists and row operations.
#include "data/table/clsADOTable.h"

#include "TableObjectTestSupport.h"

using namespace tl;

namespace {

// Every test starts with t_ bound to the Sales table and without a status window. The tests then
// read the table object's public arrays directly, so they also pin down how those arrays are laid
// out: names, orders and column numbers of the keys start at position 1.
class Keys : public tltest::TableObjectTest {
 protected:
  void SetUp() override {
    // The base fixture runs first because Init below needs its connection.
    TableObjectTest::SetUp();
    ASSERT_TRUE(t_.Init(conn_, nullptr, QStringLiteral("Sales")));
  }
  // Reads the names in positions 1 to nKeys. Anything left in a slot beyond nKeys is not seen
  // here, so tests that care about unused slots look at KeyNames themselves.
  std::vector<QString> KeyNameTexts() const {
    std::vector<QString> out;
    for (int i = 1; i <= t_.nKeys; ++i) out.push_back(t_.KeyNames[static_cast<size_t>(i)].ToString());
    return out;
  }
  clsADOTable t_;
};

// Stands in for the dialog's list. Indexes count from 0 and are not checked, so the code under
// test must stay below ListCount().
class ListBox : public ListBoxItems {
 public:
  std::vector<std::pair<QString, bool>> entries;
  int ListCount() const override { return static_cast<int>(entries.size()); }
  QString List(int index) const override { return entries[static_cast<size_t>(index)].first; }
  bool Selected(int index) const override { return entries[static_cast<size_t>(index)].second; }
};

// Builds the one-based arrays that the table object takes: Arr({1, 2}) has three elements, with
// the values at positions 1 and 2. The length matters in the tests of arrays that are too short.
std::vector<Variant> Arr(std::initializer_list<Variant> items) {
  std::vector<Variant> v{Variant()};  // position 0 unused
  v.insert(v.end(), items);
  return v;
}

}  // namespace

TEST_F(Keys, SetKeysStopsAtTheFirstEmptyOrNoneArgument) {
  struct Case {
    std::vector<QString> args;
    std::vector<QString> keys;
  };
  // An end mark cuts off everything behind it: in the first case "None" stops the list, so Amount
  // is lost although it is a real column. In the second the empty first argument leaves no keys at
  // all.
  const Case cases[] = {
      {{"Region", "None", "Amount"}, {"Region"}},
      {{"", "Region"}, {}},
      {{"Region", "Product", "Date", "Amount", "Qty", "Ratio"}, {"Region", "Product", "Date", "Amount", "Qty", "Ratio"}},
      {{"Region", "none"}, {"Region", "none"}},  // the word is compared exactly
  };
  for (const Case& c : cases) {
    std::vector<QString> a = c.args;
    // Pads the case to six arguments with empty strings, which end the key list just as an omitted
    // argument would.
    a.resize(6);
    t_.SetKeys(a[0], a[1], a[2], a[3], a[4], a[5]);
    // The same object goes through all cases, so this also shows that a new call replaces the old
    // keys: the last case has two names left after the six before it.
    EXPECT_EQ(KeyNameTexts(), c.keys) << a[0].toStdString() << "," << a[1].toStdString();
  }
}

TEST_F(Keys, SetKeysTakesNamesAsGivenAndMarksNamesThatAreNoColumn) {
  t_.SetKeys(QStringLiteral("region"), QStringLiteral("Amount"));
  // An unknown name is still counted as a key and raises no error. The -1 in KeyColumnNos is how a
  // caller can tell.
  EXPECT_EQ(t_.nKeys, 2);
  EXPECT_EQ(t_.KeyNames[1], Variant("region"));
  EXPECT_EQ(t_.KeyColumnNos[1], Variant(-1));  // letter case counts for column numbers
  // Column numbers of keys count from 0, so Amount, the fourth column, is 3. The ColumnTags flags
  // count from 1 instead and hold the same column at 4.
  EXPECT_EQ(t_.KeyColumnNos[2], Variant(3));
}

TEST_F(Keys, SetKeysFromArraySkipsEmptiesAndReadsDescAnywhere) {
  // A leftover descending mark in slot 2. The array form must overwrite it with 0 for Region,
  // which SetKeys would not do.
  t_.KeyOrders[2] = Variant(1);
  ASSERT_FALSE(t_.SetKeysFromArray(Arr({Variant("Amount desc"), Variant(), Variant(""), Variant("Region")})));
  // The gaps close up: Region stands at position 4 of the argument but becomes key 2, and its
  // order and column number move with it.
  EXPECT_EQ(KeyNameTexts(), (std::vector<QString>{"Amount", "Region"}));
  EXPECT_EQ(t_.KeyOrders[1], Variant(1));
  EXPECT_EQ(t_.KeyOrders[2], Variant(0));
  EXPECT_EQ(t_.KeyColumnNos[1], Variant(3));
  EXPECT_EQ(t_.KeyColumnNos[2], Variant(0));

  // The letters "desc" are found in any case and inside a longer word. The name ends before them
  // and the rest of the text is dropped, so "Item DESCRIPTION" becomes the descending key "Item".
  ASSERT_FALSE(t_.SetKeysFromArray(Arr({Variant("Item DESCRIPTION")})));
  EXPECT_EQ(KeyNameTexts(), std::vector<QString>{"Item"});
  EXPECT_EQ(t_.KeyOrders[1], Variant(1));
}

TEST_F(Keys, SetKeysFromArrayWithSevenNamesFailsKeepingSix) {
  const ado::AdoError e = t_.SetKeysFromArray(
      Arr({Variant("Region"), Variant("Product"), Variant("Date"), Variant("Amount"), Variant("Qty"), Variant("Ratio"),
           Variant("Customer")}));
  EXPECT_EQ(e.number, 9);
  // The failure on the seventh name does not undo the first six. They stay usable, column numbers
  // included: Ratio in slot 6 has number 5.
  EXPECT_EQ(t_.nKeys, 6);
  EXPECT_EQ(t_.KeyColumnNos[6], Variant(5));
}

TEST_F(Keys, ResetKeysLeavesTheOrdersForALaterSetKeys) {
  ASSERT_FALSE(t_.SetKeysFromArray(Arr({Variant("Amount DESC"), Variant("Date DESC")})));
  t_.ResetKeys();
  // An unused slot holds column number 0, which is also the number of the first column. Code must
  // therefore go by nKeys and not by KeyColumnNos to see whether a slot is in use.
  EXPECT_EQ(t_.nKeys, 0);
  for (size_t i = 1; i <= 6; ++i) {
    EXPECT_EQ(t_.KeyNames[i], Variant(QString()));
    EXPECT_EQ(t_.KeyColumnNos[i], Variant(0));
  }
  EXPECT_EQ(t_.KeyOrders[1], Variant(1));
  // SetKeys does not touch KeyOrders either, so the two new keys take over the DESC marks of
  // Amount and Date. A caller who wants ascending keys after a descending set has to reset the
  // orders itself.
  t_.SetKeys(QStringLiteral("Region"), QStringLiteral("Qty"));
  EXPECT_EQ(t_.KeyFieldList(false, true), "[Region] DESC,[Qty] DESC");
}

TEST_F(Keys, KeyOrdersComeFromTheDescendingOptionButtons) {
  // Three key rows: buttons 0..5, row 2 descending.
  t_.SetKeyOrdersFromOptionArray({true, false, false, true, true, false});
  // Row n owns buttons 2(n-1) and 2(n-1)+1, the second of the pair meaning descending. For row 2
  // these are buttons 2 and 3, and button 3 is on, so its order becomes 1.
  EXPECT_EQ(t_.KeyOrders[1], Variant(0));
  EXPECT_EQ(t_.KeyOrders[2], Variant(1));
  EXPECT_EQ(t_.KeyOrders[3], Variant(0));
  EXPECT_EQ(t_.KeyOrders[6], Variant(0));  // rows the dialog does not have
  // No key is set in this test, yet slot 2 accepts a number: the limit is the six slots and not
  // nKeys. Slot 7 is refused with error 9.
  EXPECT_FALSE(t_.SetKeyColumnNo(2, Variant(7)));
  EXPECT_EQ(t_.KeyColumnNos[2], Variant(7));
  EXPECT_EQ(t_.SetKeyColumnNo(7, Variant(1)).number, 9);
}

TEST_F(Keys, SetTagsFromListBoxSkipsEntriesThatAreNoColumn) {
  ListBox box;
  box.entries = {{"Amount", true}, {"Bogus", true}, {"Region", false}, {"Qty", true}};
  // A selection is kept in two forms that must agree: SelectedFieldNames is a packed list in the
  // order of the box, and ColumnTags holds one flag for each column position. Bogus is dropped
  // without an error, and Region because it is not selected.
  ASSERT_FALSE(t_.SetTagsFromListBox(box));
  EXPECT_EQ(t_.nTags, 2);
  EXPECT_EQ(t_.SelectedFieldNames[1], Variant("Amount"));
  EXPECT_EQ(t_.SelectedFieldNames[2], Variant("Qty"));
  // Flags count columns from 1, so Amount is 4 and Qty is 5.
  EXPECT_TRUE(t_.ColumnTags[4].ToBool());
  EXPECT_TRUE(t_.ColumnTags[5].ToBool());
  EXPECT_EQ(t_.SelectedFieldListCount(), 2);
  EXPECT_EQ(t_.nTagsEx, 0);

  ListBox ex;
  ex.entries = {{"Customer", true}};
  // The second argument sends the selection to the separate Ex set, with its own flags and its own
  // count. Customer is column 7.
  ASSERT_FALSE(t_.SetTagsFromListBox(ex, true));
  EXPECT_EQ(t_.nTagsEx, 1);
  EXPECT_TRUE(t_.ColumnTagsEx[7].ToBool());
  EXPECT_EQ(t_.nTags, 2);  // the other selection stays
  EXPECT_EQ(t_.SelectedFieldList(), "[Amount],[Qty]");

  // The same column listed more often than the table has columns fails instead of overrunning.
  ListBox repeated;
  // Repeated names are not merged. Nine entries for Qty exceed the eight columns of Sales, so the
  // call ends with error 9.
  for (int i = 0; i < 9; ++i) repeated.entries.push_back({QStringLiteral("Qty"), true});
  EXPECT_EQ(t_.SetTagsFromListBox(repeated).number, 9);
}

TEST_F(Keys, SelectedFieldListFollowsColumnOrderWithTableAndPrefix) {
  // A name that is no column is passed over, and the call still succeeds with the two others.
  ASSERT_FALSE(t_.SetTagsFromArray(Arr({Variant("Date"), Variant("Amount"), Variant("nope")})));
  EXPECT_EQ(t_.nTags, 2);
  EXPECT_EQ(t_.SelectedFieldNames[1], Variant("Date"));  // names in the order given
  EXPECT_EQ(t_.SelectedFieldList(true), "[Sales].[Date],[Sales].[Amount]");
  // The plain name, without the brackets and the table name that the list just built has around
  // it.
  EXPECT_EQ(t_.FirstSelectedFieldName, "Date");
  // The prefix is put before each field exactly as given, so the caller supplies the dot.
  EXPECT_EQ(t_.SelectedFieldList(false, QStringLiteral("t.")), "t.[Date],t.[Amount]");
  // The commas are governed by nTags and the fields by the flags. With two flags and a count of 3,
  // the second field is not taken for the last one and gets its comma too. Code that sets flags by
  // hand must keep the count in step.
  t_.nTags = 3;  // more than the true flags: the list ends with ","
  EXPECT_EQ(t_.SelectedFieldList(), "[Date],[Amount],");
}

TEST_F(Keys, KeyListsAndArrays) {
  ASSERT_FALSE(t_.SetKeysFromArray(Arr({Variant("Region"), Variant("Amount DESC")})));
  // The first argument adds the table name, the second the DESC marks, and the third a prefix that
  // goes before the table name. Without the second argument a descending key looks like any other,
  // which is what a Group By list needs.
  EXPECT_EQ(t_.KeyFieldList(), "[Region],[Amount]");
  EXPECT_EQ(t_.KeyFieldList(false, true), "[Region],[Amount] DESC");
  EXPECT_EQ(t_.KeyFieldList(true, false), "[Sales].[Region],[Sales].[Amount]");
  EXPECT_EQ(t_.KeyFieldList(true, true, QStringLiteral("x.")), "x.[Sales].[Region],x.[Sales].[Amount] DESC");

  // A single key has no comma to place, but must still get its prefix and its order mark.
  ASSERT_FALSE(t_.SetKeysFromArray(Arr({Variant("Amount DESC")})));
  EXPECT_EQ(t_.KeyFieldList(false, true, QStringLiteral("t.")), "t.[Amount] DESC");
  EXPECT_EQ(t_.KeyFieldList(false, false, QStringLiteral("t.")), "t.[Amount]");

  ASSERT_FALSE(t_.SetKeysFromArray(Arr({Variant("Region"), Variant("Amount DESC")})));
  EXPECT_EQ(t_.KeyNameArray(), (std::vector<Variant>{Variant(), Variant("Region"), Variant("Amount")}));
  // With the order marks the result has the form that SetKeysFromArray reads, so a key set can be
  // saved and restored through these two methods.
  EXPECT_EQ(t_.KeyNameArray(true), (std::vector<Variant>{Variant(), Variant("Region"), Variant("Amount DESC")}));
  t_.ResetKeys();
  // Without keys the array still has its unused position 0, so its size is nKeys + 1 here as well.
  EXPECT_EQ(t_.KeyNameArray(true), std::vector<Variant>{Variant()});
  EXPECT_EQ(t_.KeyFieldList(), "");
}

TEST_F(Keys, CompareKeysOrdersValuesAsTheirKindOrders) {
  // Three keys are set so that CompareKeys looks at all three positions. The first key that
  // differs decides the result, -1, 0 or 1.
  t_.SetKeys(QStringLiteral("Region"), QStringLiteral("Product"), QStringLiteral("Date"));
  const Variant null = Variant::Null();
  struct Case {
    std::vector<Variant> k1, k2;
    int expected;
  };
  const Case cases[] = {
      {Arr({1, 2, 3}), Arr({1, 2, 3}), 0},
      {Arr({10, 0, 0}), Arr({9, 0, 0}), 1},                    // numbers by value
      {Arr({"10", 0, 0}), Arr({"9", 0, 0}), -1},              // digits as texts by character
      {Arr({"a", 0, 0}), Arr({"B", 0, 0}), 1},                // texts by character code
      {Arr({1, null, 5}), Arr({1, 7, 4}), 1},                 // a Null does not decide: key 3 does
      {Arr({null, null, null}), Arr({1, 2, 3}), 0},
      {Arr({true, 0, 0}), Arr({false, 0, 0}), -1},            // True is -1
      {Arr({Variant(), 0, 0}), Arr({0, 0, 0}), 0},            // Empty is 0 against a number
      {Arr({Variant(), 0, 0}), Arr({"", 0, 0}), 0},           // and "" against a text
      {Arr({5, 0, 0}), Arr({"1", 0, 0}), -1},                 // a number meeting a text is smaller
      {Arr({Variant::Date(100.5), 0, 0}), Arr({Variant::Date(100.25), 0, 0}), 1},
  };
  // The index of the case is printed on failure, since the values themselves would not show which
  // row it was.
  for (const Case& c : cases) EXPECT_EQ(t_.CompareKeys(c.k1, c.k2), c.expected) << &c - cases;
  // Comparing mixed kinds must not count as a failure: CompareKeys reports failures in a message,
  // and none may appear here.
  EXPECT_TRUE(messages_.calls.empty());
}

TEST_F(Keys, CompareKeysSameSameDifferent) {
  t_.SetKeys(QStringLiteral("Region"));  // the test reads three keys whatever nKeys is
  struct Case {
    std::vector<Variant> k1, k2;
    int expected;
  };
  // In this mode 0 means that keys 1 and 2 are equal while key 3 differs; everything else gives 1.
  // So 1,2,3 against 1,2,4 is 0, but two identical sets are 1. A Null in key 3 does not count as a
  // difference, so the last case is 1.
  const Case cases[] = {
      {Arr({1, 2, 3}), Arr({1, 2, 4}), 0},
      {Arr({1, 2, 3}), Arr({1, 2, 3}), 1},
      {Arr({1, 2, 3}), Arr({9, 2, 4}), 1},
      {Arr({1, 2, 3}), Arr({1, 9, 4}), 1},
      {Arr({1, 2, Variant::Null()}), Arr({1, 2, 4}), 1},
  };
  for (const Case& c : cases) EXPECT_EQ(t_.CompareKeys(c.k1, c.k2, true), c.expected) << &c - cases;
}

TEST_F(Keys, CompareKeysExMatchesAPatternOfEqualAndDifferentKeys) {
  t_.SetKeys(QStringLiteral("Region"), QStringLiteral("Product"), QStringLiteral("Date"));
  // In the pattern 0 asks for equal keys and 1 for different ones, and the answer 0 means that
  // every key fits. Here 1 and 2 must agree and 3 must not.
  const std::vector<Variant> pattern = Arr({0, 0, 1});
  EXPECT_EQ(t_.CompareKeysEX(Arr({1, 2, 3}), Arr({1, 2, 4}), pattern), 0);
  EXPECT_EQ(t_.CompareKeysEX(Arr({1, 2, 3}), Arr({1, 2, 3}), pattern), 1);
  EXPECT_EQ(t_.CompareKeysEX(Arr({1, 2, 3}), Arr({1, 5, 4}), pattern), 1);
  // A Null key satisfies either demand: key 1 passes as equal and key 3 as different. CompareKeys
  // with its third argument treats the Null in key 3 the other way.
  EXPECT_EQ(t_.CompareKeysEX(Arr({Variant::Null(), 2, Variant::Null()}), Arr({1, 2, 3}), pattern), 0);
  // A Null pattern asks for a difference.
  EXPECT_EQ(t_.CompareKeysEX(Arr({1, 2, 3}), Arr({1, 2, 3}), Arr({0, 0, Variant::Null()})), 1);
  EXPECT_EQ(t_.CompareKeysEX(Arr({1, 2, 3}), Arr({1, 2, 4}), Arr({0, 0, Variant::Null()})), 0);
}

TEST_F(Keys, ComparingBeyondTheArraysShowsTheFailureAndAnswersZero) {
  t_.SetKeys(QStringLiteral("Region"), QStringLiteral("Product"));
  // The second array ends at position 1 while nKeys is 2, so reading position 2 fails. The answer
  // 0 is the same as for equal keys, so a caller learns of the failure from the message and not
  // from the result.
  EXPECT_EQ(t_.CompareKeys(Arr({1, 2}), Arr({1})), 0);
  ASSERT_EQ(messages_.calls.size(), 1u);
  EXPECT_EQ(messages_.calls[0].prompt, "Subscript out of range CompareKeys i=2, nKeys=2, Key1(i)='2', Key2(i)=''");
  // Both key arrays are long enough this time and the pattern is the short one, which is why the
  // message can show both values.
  EXPECT_EQ(t_.CompareKeysEX(Arr({1, 2}), Arr({1, 2}), Arr({0})), 0);
  ASSERT_EQ(messages_.calls.size(), 2u);
  EXPECT_TRUE(messages_.calls[1].prompt.contains(" CompareKeysEx i=2, nKeys=2, Key1(i)='2', Key2(i)='2'"));
  // A list cannot be compared with a number. This fails at the first key, before the second is
  // reached.
  EXPECT_EQ(t_.CompareKeys(Arr({Variant::FromList({Variant(1)}), 0}), Arr({1, 0})), 0);
  ASSERT_EQ(messages_.calls.size(), 3u);
  EXPECT_TRUE(messages_.calls[2].prompt.startsWith("Type mismatch CompareKeys i=1"));
}

TEST_F(Keys, ScanningASortedRecordsetFindsTheGroups) {
  // What the engines do: load each row's keys and fields, compare with the previous row, keep it.
  t_.SetKeys(QStringLiteral("Region"), QStringLiteral("Product"));
  std::shared_ptr<ado::Recordset> rs =
      svOpenRs(conn_, QStringLiteral("SELECT * FROM [Sales] ORDER BY [Region], [Product]"), QStringLiteral("ForwardReadOnly"));
  ASSERT_TRUE(rs);
  // Sized for one-based use: positions 1 and 2 for the two keys, and 1 to 8 for the columns of
  // Sales.
  std::vector<Variant> keys(3), previous(3), rec(9), prevRec(9);
  int groups = 0;
  bool first = true;
  for (; !rs->IsEOF(); (void)rs->MoveNext()) {
    ASSERT_FALSE(t_.LoadKeys(rs, keys));
    ASSERT_FALSE(t_.LoadRec(rs, rec));
    // The first row needs its own test because previous still holds Empty values, and Empty
    // compares equal to an empty text. A first row with blank keys would otherwise open no group.
    if (first || t_.CompareKeys(keys, previous) != 0) ++groups;
    first = false;
    t_.CopyKeys(keys, previous);
    t_.CopyRec(rec, prevRec);
    // CopyKeys and CopyRec return nothing, so a failure in them shows up in LastErrorNumber.
    ASSERT_EQ(LastErrorNumber, 0);
  }
  // East/Plums, North/Apples, North/Pears, South/Apples, south/Pears (letter case groups together
  // in the database, but the comparison is exact: "South" and "south" are two groups).
  EXPECT_EQ(groups, 5);
  // After the loop the copies hold the last row read, which is what an engine needs to finish its
  // final group.
  EXPECT_EQ(prevRec[1], Variant("south"));
  EXPECT_EQ(prevRec[7], Variant("Ed"));
}

TEST_F(Keys, LoadKeysByFieldNameOrPositionAndLoadRecWithOffset) {
  t_.SetKeys(QStringLiteral("Customer"), QStringLiteral("Qty"));
  std::shared_ptr<ado::Recordset> rs =
      svOpenRs(conn_, QStringLiteral("SELECT [Qty], [Customer] FROM [Sales] WHERE [Customer] = 'Bob'"), QStringLiteral("ReadOnly"));
  ASSERT_TRUE(rs);
  std::vector<Variant> keys(3);
  // The optional third argument says where each key stands in this recordset, as a field name in
  // any letter case or as a position from 0. The query returns Qty first, so position 0 supplies
  // key 2.
  const std::vector<Variant> byName = Arr({Variant("customer"), Variant(0)});
  ASSERT_FALSE(t_.LoadKeys(rs, keys, &byName));
  EXPECT_EQ(keys[1], Variant("Bob"));
  EXPECT_EQ(keys[2].ToLong(), 3);
  // By KeyColumnNos the fields must stand in table order: here they do not, so a position the
  // recordset lacks is reported.
  EXPECT_TRUE(t_.LoadKeys(rs, keys));

  // Room for the unused position 0, an offset of 5 and two fields. Field 1 then lands at position
  // 6 and field 2 at 7, while everything up to 5 stays untouched.
  std::vector<Variant> rec(5 + 2 + 1);
  ASSERT_FALSE(t_.LoadRec(rs, rec, 5));
  EXPECT_TRUE(rec[5].IsEmpty());
  EXPECT_EQ(rec[6].ToLong(), 3);
  EXPECT_EQ(rec[7], Variant("Bob"));
  // One element less: the last position is 6, so the second field has no place and the load fails
  // with 9.
  std::vector<Variant> tooShort(7);
  EXPECT_EQ(t_.LoadRec(rs, tooShort, 5).number, 9);

  // The values follow the field order of the recordset, not the key order: Qty comes first
  // although Customer is key 1.
  EXPECT_EQ(t_.KeyFieldValueList(rs), "3,Bob");
  EXPECT_EQ(t_.KeyFieldValueList(rs, QStringLiteral(" | ")), "3 | Bob");
}

TEST_F(Keys, KeyFieldValueListShowsNullAsEmpty) {
  Exec("INSERT INTO [Sales] ([Region], [Qty]) VALUES ('West', Null)");
  t_.SetKeys(QStringLiteral("Region"), QStringLiteral("Qty"));
  std::shared_ptr<ado::Recordset> rs =
      svOpenRs(conn_, QStringLiteral("SELECT [Region], [Qty] FROM [Sales] WHERE [Region] = 'West'"), QStringLiteral("ReadOnly"));
  ASSERT_TRUE(rs);
  // The Null leaves an empty text, but its separator stays, so the number of parts in the list
  // does not change.
  EXPECT_EQ(t_.KeyFieldValueList(rs), "West,");
}

TEST_F(Keys, WriteRecLeavesTheRowPendingUntilTheBatchIsSaved) {
  Exec("CREATE TABLE [Out] ([Region] TEXT(20), [Total] CURRENCY)");
  std::shared_ptr<ado::Recordset> out = svOpenRs(conn_, QStringLiteral("SELECT * FROM [Out]"), QStringLiteral("BatchUpdate"));
  ASSERT_TRUE(out);
  t_.WriteRec(out, Arr({Variant("North"), Variant(Currency::FromDouble(45))}));
  EXPECT_EQ(LastErrorNumber, 0);
  t_.WriteRec(out, Arr({Variant("South"), Variant(Currency::FromDouble(60))}));
  // A separate query does not see the rows yet. They exist in the recordset alone until
  // UpdateBatch writes both.
  EXPECT_TRUE(Rows(QStringLiteral("SELECT * FROM [Out]")).isEmpty());
  ASSERT_FALSE(out->UpdateBatch());
  EXPECT_EQ(Rows(QStringLiteral("SELECT * FROM [Out] ORDER BY [Region]")), QStringList({"North|45", "South|60"}));

  std::shared_ptr<ado::Recordset> direct = svOpenRs(conn_, QStringLiteral("SELECT * FROM [Out]"), QStringLiteral("ReadWrite"));
  ASSERT_TRUE(direct);
  // The third argument saves the row at once, which suits a recordset opened for direct writing;
  // no UpdateBatch follows.
  t_.WriteRec(direct, Arr({Variant("East"), Variant(7)}), true);
  EXPECT_EQ(LastErrorNumber, 0);
  EXPECT_EQ(Rows(QStringLiteral("SELECT [Total] FROM [Out] WHERE [Region] = 'East'")), QStringList{"7"});

  t_.WriteRec(direct, Arr({Variant("Short")}), true);  // one value for two fields
  EXPECT_EQ(LastErrorNumber, 9);
}

TEST_F(Keys, CopyRecCopiesTheTablesColumnCount) {
  // Nine elements give positions 1 to 8, one for each column of Sales.
  std::vector<Variant> a(9), b(9);
  for (size_t i = 1; i < 9; ++i) a[i] = Variant(static_cast<int>(i));
  t_.CopyRec(a, b);
  EXPECT_EQ(LastErrorNumber, 0);
  EXPECT_EQ(a, b);
  // Room for positions 1 to 3, so copying the fourth column fails with error 9.
  std::vector<Variant> shortArr(4);
  t_.CopyRec(a, shortArr);
  EXPECT_EQ(LastErrorNumber, 9);
  EXPECT_EQ(shortArr[3], Variant(3));  // positions copied before the failure stay

  t_.SetKeys(QStringLiteral("Region"), QStringLiteral("Product"), QStringLiteral("Date"));
  // Three keys are set but there is room for one. Unlike CopyRec, CopyKeys just stops, so a caller
  // who passes a short array gets no sign that keys 2 and 3 are missing.
  std::vector<Variant> k2(2);
  t_.CopyKeys(a, k2);  // ends silently at the array's end
  EXPECT_EQ(k2[1], Variant(1));
}
