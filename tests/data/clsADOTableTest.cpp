// The table object's binding and column catalogue.
#include "data/table/clsADOTable.h"

#include "TableObjectTestSupport.h"

using namespace tl;
using tltest::TableObjectTest;

namespace {

class TableTestWindow : public StatusForm {
 public:
  std::optional<QString> Name() const override { return QStringLiteral("frmMain"); }
  void UpdateStatus(const std::optional<QString>&, const std::optional<QString>&, std::optional<int>, bool) override {}
};

// A second main window: it works for the root main window.
class SecondWindow : public TableTestWindow, public ParentFormLink {
 public:
  // The root is held as a plain pointer, not owned, and may be null: the parent form test passes
  // nullptr to get a second window that leads nowhere.
  explicit SecondWindow(StatusForm* root) : root_(root) {}
  StatusForm* parentForm() const override { return root_; }

 private:
  StatusForm* root_;
};

using ADOTable = TableObjectTest;

}  // namespace

TEST_F(ADOTable, InitBindsTableColumnsInFieldOrderWithEmptySelections) {
  clsADOTable t;
  ASSERT_TRUE(t.Init(conn_, nullptr, QStringLiteral("Sales")));
  EXPECT_EQ(LastErrorNumber, 0);
  // bProc tells the two kinds of binding apart: false for a catalogue table such as Sales, true
  // when the name resolves to a procedure.
  EXPECT_FALSE(t.bProc);
  EXPECT_EQ(t.TableName, "Sales");
  EXPECT_EQ(t.oConn, conn_);
  EXPECT_EQ(t.oDBI, clsDBIConnections::o(conn_));
  ASSERT_EQ(t.ColumnsCount(), 8);
  EXPECT_EQ(t.ColumnNames.Names(), QStringList({"Region", "Product", "Date", "Amount", "Qty", "Ratio", "Customer", "Price"}));
  EXPECT_EQ(t.Columns(3)->name, "Amount");
  EXPECT_EQ(t.Columns(3)->type, adCurrency);
  // These arrays have one element more than the table has columns, so 8 columns give 9. Element 0
  // is not counted: SetTagsFromArray with three elements, the first of them empty, leaves nTags at
  // 2.
  for (const auto* arr : {&t.ColumnTags, &t.ColumnTagsEx, &t.SelectedFieldNames, &t.SelectedFieldNamesEx}) {
    ASSERT_EQ(arr->size(), 9u);
    for (const Variant& v : *arr) EXPECT_TRUE(v.IsEmpty());
  }
  EXPECT_EQ(t.nKeys, 0);
  EXPECT_EQ(t.KeyNames.size(), 7u);
  EXPECT_TRUE(messages_.calls.empty());
  EXPECT_TRUE(Trace().contains("clsADOTable: Init Sales"));
  EXPECT_TRUE(Trace().contains("clsADOTable: oRsSchema.Fields.Count: 8"));
  EXPECT_TRUE(Trace().contains("clsADOTable: Init Returns True"));
}

TEST_F(ADOTable, NamesWithBlanksApostrophesAndBracketsBind) {
  // Inside a bracketed name a closing bracket is written twice, while an opening bracket and an
  // apostrophe stand as they are. So [a [b]] c] creates a column called a [b] c.
  Exec("CREATE TABLE [Bob's [x]] Sales] ([It's] LONG, [a [b]] c] TEXT(5), [two words] DOUBLE)");
  clsADOTable t;
  // Init takes the bare name, without the outer brackets or the doubling that the SQL above needs.
  ASSERT_TRUE(t.Init(conn_, nullptr, QStringLiteral("Bob's [x] Sales")));
  EXPECT_EQ(t.ColumnNames.Names(), QStringList({"It's", "a [b] c", "two words"}));
  EXPECT_EQ(t.ColumnType(QStringLiteral("a [b] c")), "C");
  EXPECT_EQ(t.ColumnIndex(QStringLiteral("two words")), 2);
}

TEST_F(ADOTable, InitOnANameThatIsNeitherTableNorProcedureFails) {
  clsADOTable t;
  EXPECT_FALSE(t.Init(conn_, nullptr, QStringLiteral("NoSuchTable")));
  // A failed Init reports in three places: its false result, LastErrorNumber with LastErrorText,
  // and a trace line that ends in the same text.
  EXPECT_NE(LastErrorNumber, 0);
  EXPECT_FALSE(LastErrorText.isEmpty());
  EXPECT_TRUE(Trace().contains(QStringLiteral("clsADOTable: Init Returns ") + LastErrorText));
  // The half-bound object still answers without failing.
  EXPECT_EQ(t.ColumnsCount(), 0);
  // Columns returns an optional, so a number with no column behind it gives an empty result
  // instead of an error.
  EXPECT_FALSE(t.Columns(0));
  t.SetKeys(QStringLiteral("Region"));
  EXPECT_EQ(t.nKeys, 1);
}

TEST_F(ADOTable, InitOnAClosedOrMissingConnectionFails) {
  clsADOTable a;
  // The default must be cleared first. Init falls back on it when given no connection, so a
  // default left set would let this call bind.
  clsADOTable::SetDefaultConnection(nullptr);
  EXPECT_FALSE(a.Init(nullptr, nullptr, QStringLiteral("Sales")));
  EXPECT_EQ(LastErrorNumber, ado::err::kObjectNotSet);

  // This connection exists but was never opened, which gives kObjectClosed. Having no connection
  // at all gives kObjectNotSet, so callers can tell the two apart.
  auto closed = ado::Connection::Create();
  clsADOTable b;
  EXPECT_FALSE(b.Init(closed, nullptr, QStringLiteral("Sales")));
  EXPECT_EQ(LastErrorNumber, ado::err::kObjectClosed);
}

TEST_F(ADOTable, InitWithoutConnectionOrWindowUsesTheDefaults) {
  TableTestWindow main;
  clsADOTable::SetDefaultConnection(conn_);
  clsADOTable::SetDefaultParentForm(&main);
  clsADOTable t;
  EXPECT_TRUE(t.Init(nullptr, nullptr, QStringLiteral("Sales")));
  EXPECT_EQ(t.oConn, conn_);
  EXPECT_EQ(t.parentForm, &main);
  // The defaults outlive the test while the window is a local, so they are reset before it goes
  // out of scope. The checks above use EXPECT, which carries on after a failure, so a failed check
  // does not skip this reset.
  clsADOTable::SetDefaultConnection(nullptr);
  clsADOTable::SetDefaultParentForm(nullptr);
}

TEST_F(ADOTable, ColumnLookupByNameIgnoresCaseButColumnIndexDoesNot) {
  clsADOTable t;
  ASSERT_TRUE(t.Init(conn_, nullptr, QStringLiteral("Sales")));
  ASSERT_TRUE(t.Columns(QStringLiteral("AMOUNT")));
  EXPECT_EQ(t.Columns(QStringLiteral("AMOUNT"))->name, "Amount");
  // ColumnIndex compares case exactly: "amount" gives -1 although Columns finds "AMOUNT". Code
  // that takes a name from a user cannot swap one lookup for the other.
  EXPECT_EQ(t.ColumnIndex(QStringLiteral("amount")), -1);
  EXPECT_EQ(t.ColumnIndex(QStringLiteral("Amount")), 3);
  // Column numbers run from 0 to 7 for the 8 columns, so 8 is the first number past the end.
  EXPECT_FALSE(t.Columns(8));
  EXPECT_FALSE(t.Columns(-1));
  EXPECT_FALSE(t.Columns(QStringLiteral("Nope")));
  EXPECT_FALSE(t.Columns(Variant::Null()));
}

TEST_F(ADOTable, ColumnClassesLiteralsAndDescriptions) {
  clsADOTable t;
  ASSERT_TRUE(t.Init(conn_, nullptr, QStringLiteral("Sales")));
  // One row per column, with the answers expected of ColumnType, ColumnTypeDescription and
  // ColumnEncapsulator in that order.
  struct Case {
    const char* column;
    const char* cls;
    const char* description;
    const char* encapsulator;
  };
  // The "Missing" row covers a name the table lacks: its class and encapsulator are empty, yet its
  // description is still "Character Field". The description alone therefore doesn't prove that a
  // column exists.
  const Case cases[] = {
      {"Amount", "N", "Number Field", ""},     {"Qty", "N", "Number Field", ""},
      {"Date", "D", "Date Field", "#"},        {"Customer", "C", "Character Field", "'"},
      {"Missing", "", "Character Field", ""},
  };
  for (const Case& c : cases) {
    const QString col = QString::fromLatin1(c.column);
    EXPECT_EQ(t.ColumnType(col), QString::fromLatin1(c.cls)) << c.column;
    EXPECT_EQ(t.ColumnTypeDescription(col), QString::fromLatin1(c.description)) << c.column;
    EXPECT_EQ(t.ColumnEncapsulator(col), QString::fromLatin1(c.encapsulator)) << c.column;
  }
  EXPECT_EQ(t.ADOColumnType(QStringLiteral("Qty")), Variant(static_cast<int32_t>(adInteger)));
  EXPECT_TRUE(t.ADOColumnType(QStringLiteral("Missing")).IsEmpty());

  // A number stays a number; a text is quoted with its apostrophes doubled, so it stays one
  // literal; a date is written year-month-day between number signs.
  EXPECT_EQ(t.ColumnLiteralValue(QStringLiteral("Qty"), Variant(42)), Variant(42));
  EXPECT_EQ(t.ColumnLiteralValue(QStringLiteral("Customer"), Variant("O'Brien")), Variant("'O''Brien'"));
  // The time of day is dropped: 5 March 2024 at 14:30 becomes #2024-03-05#.
  EXPECT_EQ(t.ColumnLiteralValue(QStringLiteral("Date"), Variant::Date(OleDateFromParts(2024, 3, 5, 14, 30))),
            Variant("#2024-03-05#"));
  // For an unknown column the literal is an empty text, not the value passed in, so SQL joined
  // from it would lack its right-hand side.
  EXPECT_EQ(t.ColumnLiteralValue(QStringLiteral("Missing"), Variant(1)), Variant(QString()));

  // The doubled apostrophe really is one literal in the dialect.
  const QString where = QStringLiteral("[Customer] = ") + t.ColumnLiteralValue(QStringLiteral("Customer"), Variant("O'Brien")).ToString();
  // The row is stored with a literal escaped by hand. The query below finds it only if
  // ColumnLiteralValue escapes O'Brien in the same way.
  Exec("INSERT INTO [Sales] ([Region], [Customer]) VALUES ('West', 'O''Brien')");
  EXPECT_EQ(Rows(QStringLiteral("SELECT [Region] FROM [Sales] WHERE ") + where), QStringList{"West"});
}

TEST_F(ADOTable, ColumnDecimalsByTypeAndScale) {
  Exec("CREATE TABLE [Scales] ([T5S255] DOUBLE, [T5S0] DOUBLE, [T6S3] CURRENCY, [T4S9] DOUBLE, [T14S2] DOUBLE, "
       "[T14S10] DOUBLE, [T131S255] DOUBLE, [T131S5] DOUBLE, [T202S2] TEXT(5), [T3S0] LONG)");
  auto c = OpenTestCatalog();
  ASSERT_TRUE(c);
  clsADOTable t;
  ASSERT_TRUE(t.Init(c, nullptr, QStringLiteral("Scales")));
  // Decimals depend on type and scale together. A scale of 255 gives -1 for T5S255 but 2 for
  // T131S255, while T131S5 keeps its 5. T202S2, a text column, gives 0 in spite of its scale.
  const std::pair<const char*, int> cases[] = {
      {"T5S255", -1}, {"T5S0", -1}, {"T6S3", 3}, {"T4S9", -1},   {"T14S2", 2},
      {"T14S10", 10}, {"T131S255", 2}, {"T131S5", 5}, {"T202S2", 0}, {"T3S0", 0},
  };
  for (const auto& [column, decimals] : cases) EXPECT_EQ(t.ColumnDecimals(QString::fromLatin1(column)), decimals) << column;
  // An unknown column gives 0, the same answer as a LONG column, so 0 does not show that the
  // column exists.
  EXPECT_EQ(t.ColumnDecimals(QStringLiteral("Missing")), 0);
}

TEST_F(ADOTable, ColumnNumbersFollowTheFieldsNotTheCatalogueListing) {
  Exec("CREATE TABLE [Reversed] ([First] LONG, [Second] TEXT(10), [Third] DATETIME)");
  auto c = OpenTestCatalog();
  ASSERT_TRUE(c);
  clsADOTable t;
  ASSERT_TRUE(t.Init(c, nullptr, QStringLiteral("Reversed")));
  // This has to hold for the test to mean anything: with both lists in the same order, the checks
  // below would pass whichever one the numbers followed.
  ASSERT_EQ(t.ColumnsX->front().name, "Third");  // the catalogue lists them the other way round
  EXPECT_EQ(t.Columns(0)->name, "First");
  EXPECT_EQ(t.Columns(0)->type, adInteger);
  EXPECT_EQ(t.Columns(2)->name, "Third");
  EXPECT_EQ(t.ColumnIndex(QStringLiteral("Second")), 1);
  // ColumnType also accepts a column number. Number 2 is Third, a DATETIME, hence "D"; had the
  // number followed ColumnsX it would be First, a LONG.
  EXPECT_EQ(t.ColumnType(2), "D");
}

TEST_F(ADOTable, FieldsDifferingOnlyInCaseKeepTheFirstAndReportOnce) {
  Exec("CREATE TABLE [Dupes] ([Region] TEXT(10), [Amount] LONG, [Qty] LONG)");
  auto c = OpenTestCatalog();
  ASSERT_TRUE(c);
  clsADOTable t;
  ASSERT_TRUE(t.Init(c, nullptr, QStringLiteral("Dupes")));
  // The second field arrives as REGION, which the collection refuses because it already holds
  // Region. Qty therefore moves up from field 2 to position 1.
  EXPECT_EQ(t.ColumnNames.Names(), QStringList({"Region", "Qty"}));
  ASSERT_EQ(messages_.calls.size(), 1u);
  EXPECT_TRUE(messages_.calls[0].prompt.endsWith(" (REGION)"));
  EXPECT_EQ(messages_.calls[0].buttons, vbCritical);
  EXPECT_TRUE(Trace().contains("  clsADOTable: ColumnNames.Add Error: "));
  EXPECT_EQ(t.ColumnsCount(), 3);  // the catalogue's count
  // Column numbers run over the names that were kept, here 0 and 1, so number 2 finds nothing
  // although ColumnsCount is 3. A loop up to ColumnsCount must allow for an empty result.
  EXPECT_FALSE(t.Columns(2));
  EXPECT_EQ(t.ColumnIndex(QStringLiteral("Nothing")), -1);
}

TEST_F(ADOTable, AFailingProbeIsShownButTheTableStaysBound) {
  Exec("CREATE TABLE [Broken] ([a] LONG, [b] LONG)");
  auto c = OpenTestCatalog();
  ASSERT_TRUE(c);
  clsADOTable t;
  // Init succeeds even though the column names could not be read; the failure shows only in the
  // message and in the empty ColumnNames.
  EXPECT_TRUE(t.Init(c, nullptr, QStringLiteral("Broken")));
  ASSERT_EQ(messages_.calls.size(), 1u);
  EXPECT_TRUE(messages_.calls[0].prompt.startsWith("Error creating column names collection\n\n"));
  EXPECT_TRUE(messages_.calls[0].prompt.contains("probe refused"));
  EXPECT_EQ(messages_.calls[0].buttons, vbCritical);
  EXPECT_EQ(t.ColumnNames.Count(), 0);
  // The count comes from the catalogue and needs no probe. Columns goes through the names, so it
  // has nothing to return even for number 0.
  EXPECT_EQ(t.ColumnsCount(), 2);
  EXPECT_FALSE(t.Columns(0));
}

TEST_F(ADOTable, ProcedureBindsToItsResultFields) {
  auto c = OpenTestCatalog();
  ASSERT_TRUE(c);
  clsADOTable t;
  ASSERT_TRUE(t.Init(c, nullptr, QStringLiteral("TopCustomers")));
  EXPECT_TRUE(t.bProc);
  ASSERT_TRUE(t.proc);
  // A procedure sets proc and leaves Table and ColumnsX empty, so code that reads either of those
  // has to check bProc first.
  EXPECT_FALSE(t.Table);
  EXPECT_FALSE(t.ColumnsX);
  EXPECT_EQ(t.ColumnsCount(), 2);
  const std::optional<ado::FieldInfo> amount = t.Columns(1);
  ASSERT_TRUE(amount);
  EXPECT_EQ(amount->name, "Amount");
  EXPECT_EQ(amount->type, adCurrency);
  EXPECT_EQ(t.Columns(QStringLiteral("customer"))->name, "Customer");
  EXPECT_EQ(t.ColumnTags.size(), 3u);

  // Copying a record needs a catalogue table, which a procedure lacks.
  std::vector<Variant> a(3), b(3);
  // CopyRec's failure is read from LastErrorNumber. The arrays have three elements for two
  // columns, the same one-extra layout as ColumnTags, so their size is not what makes it fail.
  t.CopyRec(a, b);
  EXPECT_EQ(LastErrorNumber, ado::err::kObjectNotSet);

  clsADOTable broken;
  EXPECT_FALSE(broken.Init(c, nullptr, QStringLiteral("Empty")));
  EXPECT_NE(LastErrorNumber, 0);
}

TEST_F(ADOTable, RefreshRereadsColumnsAndClearsTagsButKeepsKeysAndCounts) {
  clsADOTable t;
  ASSERT_TRUE(t.Init(conn_, nullptr, QStringLiteral("Sales")));
  t.SetKeys(QStringLiteral("Region"));
  // A false result means success here, as it does for Refresh below. The leading empty element
  // fills slot 0, and the two names after it make nTags 2.
  ASSERT_FALSE(t.SetTagsFromArray({Variant(), Variant("Amount"), Variant("Qty")}));
  ASSERT_EQ(t.nTags, 2);
  // The column is added after Init, so the bound object can only learn of it through Refresh: 8
  // columns become 9 and the tag arrays grow to 10.
  Exec("ALTER TABLE [Sales] ADD COLUMN [Extra] LONG");
  ASSERT_FALSE(t.Refresh());
  EXPECT_EQ(t.ColumnsCount(), 9);
  EXPECT_EQ(t.ColumnNames.Count(), 9);
  EXPECT_EQ(t.Columns(8)->name, "Extra");
  ASSERT_EQ(t.ColumnTags.size(), 10u);
  for (const Variant& v : t.ColumnTags) EXPECT_TRUE(v.IsEmpty());
  // Refresh empties the tags but leaves nTags at 2, so until tags are set again the count does not
  // say how many slots are filled.
  EXPECT_EQ(t.nTags, 2);
  EXPECT_EQ(t.nKeys, 1);
  EXPECT_EQ(t.KeyNames[1], Variant("Region"));
}

TEST_F(ADOTable, GetParentFormFollowsASecondMainWindowToTheRoot) {
  TableTestWindow root;
  SecondWindow second(&root);
  SecondWindow orphan(nullptr);
  clsADOTable a, b, c;
  ASSERT_TRUE(a.Init(conn_, &second, QStringLiteral("Sales")));
  ASSERT_TRUE(b.Init(conn_, &root, QStringLiteral("Sales")));
  ASSERT_TRUE(c.Init(conn_, &orphan, QStringLiteral("Sales")));
  EXPECT_EQ(a.GetParentForm(), &root);
  EXPECT_EQ(b.GetParentForm(), &root);
  // With no parent to follow, the window itself is the answer, so the result is not null for a
  // second window without a root.
  EXPECT_EQ(c.GetParentForm(), &orphan);
}

TEST(ColumnNameCollection, KeysIgnoreCaseAndPositionsStartAtOne) {
  ColumnNameCollection names;
  EXPECT_TRUE(names.Add(QStringLiteral("Amount")));
  EXPECT_TRUE(names.Add(QStringLiteral("Région")));
  // Add returns false for a name that differs only in case and keeps the spelling that came first;
  // the count stays at 2.
  EXPECT_FALSE(names.Add(QStringLiteral("AMOUNT")));
  EXPECT_EQ(names.Count(), 2);
  EXPECT_EQ(names.Item(1), QStringLiteral("Amount"));
  EXPECT_EQ(names.Item(QStringLiteral("amount")), QStringLiteral("Amount"));
  // Case is ignored beyond ASCII too: É matches é. A comparison that folds only A to Z would miss
  // this name.
  EXPECT_EQ(names.Item(QStringLiteral("RÉGION")), QStringLiteral("Région"));
  // Positions run from 1 to Count, unlike the numbers given to clsADOTable::Columns, which start
  // at 0.
  EXPECT_FALSE(names.Item(0));
  EXPECT_FALSE(names.Item(3));
  names.Clear();
  EXPECT_EQ(names.Count(), 0);
  EXPECT_FALSE(names.Item(QStringLiteral("Amount")));
}
