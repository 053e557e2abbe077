// The SQL Server back-end. No server runs here: translations and type maps are checked as text,
// and the members that open or run statements on a registered connection that the test provider
// presents as SQL Server (a working database underneath).
#include "data/backends/DBInterfaceMSSQL.h"

#include "data/access/SqlHistory.h"
#include "shared/Paths.h"

#include "TableObjectTestSupport.h"

#include <QDir>

using namespace tl;

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Checks the shape of every translation before handing back its text: slot 0 holds the statement
// count, always 1 here, slot 1 the statement, and the remaining slots are empty. The scalar form
// has to give the same text. The checks are EXPECTs, so a bad shape is reported and the caller's
// own comparison still runs.
QString MssqlTranslate(clsDBInterface& b, const QString& sql) {
  const CountFirstArray t = b.TranslateSQL(sql);
  EXPECT_EQ(t.size(), static_cast<size_t>(kTranslationSlots));
  EXPECT_EQ(t.at(0).ToLong(), 1);
  for (size_t i = 2; i < t.size(); ++i) EXPECT_TRUE(t[i].IsEmpty()) << i;
  EXPECT_EQ(b.TranslateSQLScalar(sql), t.at(1).ToString());
  return t.at(1).ToString();
}

// Arguments run size, precision, scale, which matters for numeric types: (adNumeric, 19, 12, 3)
// maps to Numeric(12,3), so the size 19 plays no part there, while (adVarChar, 255) maps to
// VarChar(255) from the size alone.
ado::FieldInfo MssqlColumn(const char* name, int type, long size = 0, int precision = 0, int scale = 0) {
  ado::FieldInfo f;
  f.name = QString::fromLatin1(name);
  f.type = type;
  f.definedSize = size;
  f.precision = precision;
  f.numericScale = scale;
  return f;
}

// A working database the registry takes for SQL Server of a given version.
class SqlServerBackEnd : public tltest::TableObjectTest {
 protected:
  // Gives null when the test catalog cannot be opened, so callers assert on the result before
  // using it. The two EXPECTs prove that the registry chose this back-end from the provider name;
  // without them a test could pass against another dialect.
  std::shared_ptr<clsDBInterface> Server(const QString& version) {
    auto c = OpenTestCatalog(QStringLiteral("Microsoft SQL Server"), version);
    if (!c) return nullptr;
    auto o = clsDBIConnections::o(c);
    EXPECT_EQ(o->dbType, QStringLiteral("MSSQL"));
    EXPECT_NE(dynamic_cast<clsDBInterfaceMSSQL*>(o.get()), nullptr);
    return o;
  }
  // Sets the database's schema qualifier; the back-end reads it when it is initialised again.
  static void SetQualifier(const std::shared_ptr<clsDBInterface>& o, const QString& qualifier) {
    // The file of a connection-string database lives in a folder of the user data folder.
    ASSERT_TRUE(QDir().mkpath(UserDataFolder()));
    // The value has to be stored before Init runs, because Init is what reads it. An empty
    // qualifier takes the same path and brings back unqualified names.
    auto props = clsDBIConnections::Properties(o->Connection());
    props->SetPropertyValue(QStringLiteral("SchemaQualifier"), Variant(qualifier));
    props->Finit();
    o->Init(o->Connection());
  }
};

}  // namespace

TEST(SqlServerTranslation, RewritesTheDialectWhereTheServerDiffers) {
  clsDBInterfaceMSSQL b;
  // Each pair is the given text and the expected text. A Trim call stands alone at the start of
  // the text or after a blank or tab, not after a parenthesis or a letter. So in "LTrim([a]),
  // Trim([b])" the scan stops at LTrim and leaves the second call as it was, while in "Trim(
  // Trim([a]))" both calls qualify and each gains its own LTRIM(RTRIM( pair.
  const std::pair<QString, QString> cases[] = {
      // Jet's Trim cuts both sides; the scan takes stand-alone calls until the first that is not.
      {"SELECT Trim([a]), Trim([b]) FROM [t]", "SELECT LTRIM(RTRIM([a])), LTRIM(RTRIM([b])) FROM [t]"},
      {"Trim([a])", "LTRIM(RTRIM([a]))"},
      {"SELECT LTrim([a]), Trim([b]) FROM [t]", "SELECT LTrim([a]), Trim([b]) FROM [t]"},
      {"SELECT RTrim([a]) FROM [t]", "SELECT RTrim([a]) FROM [t]"},
      {"SELECT (Trim([a])) FROM [t]", "SELECT (Trim([a])) FROM [t]"},
      {"SELECT trim(Mid([a],1,2)) & 'x' FROM [t]", "SELECT LTRIM(RTRIM(Mid([a],1,2))) & 'x' FROM [t]"},
      {"SELECT Trim( Trim([a])) FROM [t]", "SELECT LTRIM(RTRIM( LTRIM(RTRIM([a])))) FROM [t]"},
      {"SELECT\tTrim([a]) FROM [t]", "SELECT\tLTRIM(RTRIM([a])) FROM [t]"},
      {"SELECT Trim([a] FROM [t]", "SELECT Trim([a] FROM [t]"},  // unclosed: for the server to refuse
      // Weekday only after a blank; a CR LF counts as one, a bare LF does not.
      {"select Weekday([d]) from [t]", "select DATEPART(WEEKDAY,[d]) from [t]"},
      {"Weekday([d])", "Weekday([d])"},
      {"SELECT (Weekday([d])) FROM [t]", "SELECT (Weekday([d])) FROM [t]"},
      {"SELECT [a],\r\nWeekday([d]) FROM [t]", "SELECT [a],\r\nDATEPART(WEEKDAY,[d]) FROM [t]"},
      {"SELECT [a],\nWeekday([d]) FROM [t]", "SELECT [a],\nWeekday([d]) FROM [t]"},
      // Three spellings each, exactly.
      {"UCASE([a])", "UPPER([a])"},
      {"SELECT UCase([a]), ucase([b]), Ucase([c]) FROM [t]", "SELECT UPPER([a]), UPPER([b]), Ucase([c]) FROM [t]"},
      {"SELECT LCASE([a]), LCase([b]), lcase([c]), LCAse([d]) FROM [t]",
       "SELECT LOWER([a]), LOWER([b]), LOWER([c]), LCAse([d]) FROM [t]"},
      {"ALTER TABLE [t] ADD COLUMN [c] Integer", "ALTER TABLE [t] ADD [c] Integer"},
      {"ALTER TABLE [t] Add Column [c] Integer", "ALTER TABLE [t] ADD [c] Integer"},
      {"ALTER TABLE [t] add column [c] Integer", "ALTER TABLE [t] ADD [c] Integer"},
      {"ALTER TABLE [t] Add column [c] Integer", "ALTER TABLE [t] Add column [c] Integer"},
      // What the server reads as it is stays.
      {"SELECT TOP 5 [a] INTO [n] FROM [t] WHERE IIF([a] > 1, 1, 0) = 1", "SELECT TOP 5 [a] INTO [n] FROM [t] WHERE IIF([a] > 1, 1, 0) = 1"},
      {"SELECT *\r\nFROM [t]\r\n", "SELECT *\r\nFROM [t]\r\n"},
      {"", ""},
  };
  for (const auto& [given, expected] : cases) {
    // The second translation matters because the output contains the searched word again:
    // "LTRIM(RTRIM([a]))" holds TRIM( twice. There it follows a letter, so the scan stops instead
    // of wrapping the call once more.
    const QString once = MssqlTranslate(b, given);
    EXPECT_EQ(once, expected) << given.toStdString();
    // Already translated text comes through a second translation unchanged.
    EXPECT_EQ(MssqlTranslate(b, once), once) << given.toStdString();
  }
}

TEST(SqlServerTranslation, LiteralsAndQuotedNamesAreNeverRewritten) {
  clsDBInterfaceMSSQL b;
  // The literals are built to qualify if quoting were ignored: ' Trim(x)' has a blank before the
  // call. It must neither be rewritten nor keep the real Trim([a]) after it from being rewritten.
  // In Trim(')' + [a]) the quoted parenthesis must not be taken for the end of the call, or the
  // extra closing one would land inside the literal. A doubled apostrophe, as in 'it''s', does not
  // end the literal, and an unclosed literal runs to the end of the text.
  const std::pair<QString, QString> cases[] = {
      {"SELECT ' Trim(x)', Trim([a]) FROM [t]", "SELECT ' Trim(x)', LTRIM(RTRIM([a])) FROM [t]"},
      {"SELECT Trim(')' + [a]) FROM [t]", "SELECT LTRIM(RTRIM(')' + [a])) FROM [t]"},
      {"SELECT * FROM [t] WHERE [a] = 'it''s UCASE( and Weekday( ADD COLUMN '",
       "SELECT * FROM [t] WHERE [a] = 'it''s UCASE( and Weekday( ADD COLUMN '"},
      {"SELECT \"x Weekday(\" FROM [t]", "SELECT \"x Weekday(\" FROM [t]"},
      {"SELECT [my UCASE(] FROM [t]", "SELECT [my UCASE(] FROM [t]"},
      {"SELECT 'a\r\nb' FROM [t]", "SELECT 'a\r\nb' FROM [t]"},
      {"SELECT 'unclosed Trim(", "SELECT 'unclosed Trim("},
  };
  for (const auto& [given, expected] : cases) EXPECT_EQ(MssqlTranslate(b, given), expected) << given.toStdString();
}

TEST(SqlServerTypes, TypeNamesAndColumnTypes) {
  clsDBInterfaceMSSQL b;  // not registered: version 0, below 9
  // Names are matched without regard to case. A name with no mapping comes back in the spelling
  // given, as "Double" does, while a mapped one comes back in capitals. MEMO gives TEXT only
  // because the version is below 9.
  const std::pair<const char*, const char*> names[] = {
      {"decimal", "decimal"},   {"Text", "VARCHAR"},   {"character", "VARCHAR"}, {"MEMO", "TEXT"},
      {"DateTime", "DateTime"}, {"date", "DATETIME"},  {"Counter", "INTEGER"},   {"Double", "Double"},
      {"Currency", "MONEY"},    {"byte", "TINYINT"},   {"SmallInt", "SmallInt"}, {"BigInt", "BigInt"},
  };
  for (const auto& [in, out] : names) EXPECT_EQ(b.MapSQLDataType(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;

  // Collects the messages the type mapping raises, so the test can show that listed types raise
  // none and each unlisted type raises one.
  RecordingMessageSink messages;
  MessageSink* previous = SetMessageSink(&messages);
  // Some targets follow from range. The server's TinyInt runs from 0 to 255, so the signed
  // adTinyInt needs SmallInt. The largest adUnsignedBigInt, 18446744073709551615, has 20 digits
  // and does not fit BigInt, hence Decimal(20,0). A decimal column that reports precision 0 gets
  // 28 digits, since a precision of 0 is not valid in a declaration.
  const std::pair<ado::FieldInfo, const char*> columns[] = {
      {MssqlColumn("a", adSmallInt), "Integer"},
      {MssqlColumn("a", adInteger), "Integer"},
      {MssqlColumn("a", adUnsignedInt), "Integer"},
      {MssqlColumn("a", adSingle), "Float"},
      {MssqlColumn("a", adDouble), "Float"},
      {MssqlColumn("a", adDate), "DateTime"},
      {MssqlColumn("a", adDBDate), "DateTime"},
      {MssqlColumn("a", adDBTime), "DateTime"},
      {MssqlColumn("a", adDBTimeStamp), "DateTime"},
      {MssqlColumn("a", adBoolean), "Bit"},
      {MssqlColumn("a", adChar, 10), "Char(10)"},
      {MssqlColumn("a", adWChar, 3), "Char(3)"},
      {MssqlColumn("a", adNumeric, 19, 12, 3), "Numeric(12,3)"},
      {MssqlColumn("a", adVarChar, 255), "VarChar(255)"},
      {MssqlColumn("a", adVarWChar, 50), "VarChar(50)"},
      {MssqlColumn("a", adLongVarChar), "Text"},
      {MssqlColumn("a", adLongVarWChar), "Text"},
      // Kept numeric: as text they would no longer sum or sort as numbers.
      {MssqlColumn("a", adCurrency, 8, 19, 4), "Money"},
      {MssqlColumn("a", adDecimal, 16, 18, 2), "Decimal(18,2)"},
      {MssqlColumn("a", adDecimal, 16, 0, 0), "Decimal(28,0)"},
      {MssqlColumn("a", adTinyInt), "SmallInt"},
      {MssqlColumn("a", adUnsignedTinyInt), "TinyInt"},
      {MssqlColumn("a", adBigInt), "BigInt"},
      {MssqlColumn("a", adUnsignedBigInt), "Decimal(20,0)"},
      {MssqlColumn("a", adBinary, 16), "VarBinary(16)"},
  };
  for (const auto& [col, out] : columns) EXPECT_EQ(b.GetSQLDataType(col), QString::fromLatin1(out)) << col.type;
  // Has to come before the unlisted types below, which add to the same list.
  EXPECT_TRUE(messages.calls.empty());

  // Unlisted types: a warning naming the column, then a text column of 51 characters.
  EXPECT_EQ(b.GetSQLDataType(MssqlColumn("Id", adGUID, 16)), QStringLiteral("VarChar(51)"));
  EXPECT_EQ(b.GetSQLDataType(MssqlColumn("Blob", adLongVarBinary)), QStringLiteral("VarChar(51)"));
  ASSERT_EQ(messages.calls.size(), 2u);
  // The number after ty= is the numeric value of the type constant, 72 for adGUID and 205 for
  // adLongVarBinary. The column's own size does not reach the fallback: sizes 16 and 0 both give
  // 51.
  EXPECT_EQ(messages.calls[0].prompt, QStringLiteral("Warning: Unknown data type for column: Id ty=72"));
  EXPECT_EQ(messages.calls[0].buttons, vbOKCancel);
  EXPECT_EQ(messages.calls[1].prompt, QStringLiteral("Warning: Unknown data type for column: Blob ty=205"));
  SetMessageSink(previous);
}

TEST(SqlServerMembers, FixedAnswers) {
  clsDBInterfaceMSSQL b;
  EXPECT_EQ(b.dbType, QStringLiteral("MSSQL"));
  EXPECT_TRUE(b.bCanDo(QStringLiteral("tlIIF")));
  // The capability name is compared with case, unlike the SQL type names, so "TLIIF" and "tliif"
  // are refused.
  for (const char* name : {"TLIIF", "tliif", "tlRandomize", "tlAccumulate", ""}) EXPECT_FALSE(b.bCanDo(QString::fromLatin1(name))) << name;
  EXPECT_EQ(b.tlIIF(QStringLiteral("[a] > 1"), QStringLiteral("'x'"), QStringLiteral("[b]")), QStringLiteral("IIF([a] > 1,'x',[b])"));
  EXPECT_EQ(b.MaxTableNameLength(), 60);
  EXPECT_EQ(b.GetProperty(QStringLiteral("Max Locks Per File")).ToString(), QString());

  // Date and time types are quoted like text, because the server takes date literals as quoted
  // strings.
  for (int type : {adDate, adDBDate, adDBTime, adDBTimeStamp, adBSTR, adChar, adWChar, adVarChar, adLongVarChar, adVarWChar, adLongVarWChar})
    EXPECT_EQ(b.FieldSeparator(type), QStringLiteral("'")) << type;
  for (int type : {adInteger, adDouble, adCurrency, adNumeric, adDecimal, adBoolean, adBigInt, adGUID, adEmpty})
    EXPECT_EQ(b.FieldSeparator(type), QString()) << type;

  EXPECT_TRUE(b.bGetViewsFromTables());
  EXPECT_FALSE(b.bGetProcsFromTables());
  ado::CatalogTable t;
  // The type is compared exactly and with case: "view", "table" and "SYSTEM TABLE" pass neither
  // the table filter nor the view filter. The procedure filter lets all five through.
  for (const char* type : {"TABLE", "VIEW", "view", "SYSTEM TABLE", "table"}) {
    t.type = QString::fromLatin1(type);
    EXPECT_EQ(b.FilterTableType(&t), t.type == QLatin1String("TABLE")) << type;
    EXPECT_EQ(b.FilterViewType(&t), t.type == QLatin1String("VIEW")) << type;
    EXPECT_TRUE(b.FilterProcType(&t));
  }
  // A null entry is refused, not dereferenced.
  EXPECT_FALSE(b.FilterTableType(nullptr));
  EXPECT_FALSE(b.FilterViewType(nullptr));

  // The two dates differ so that an accessor returning the wrong one is caught.
  t.dateCreated = Variant(OleDate{45000.5});
  t.dateModified = Variant(OleDate{45001.25});
  EXPECT_EQ(b.TableDateModified(t).OleValue(), 45001.25);
  EXPECT_EQ(b.TableDateCreated(t).OleValue(), 45000.5);
  EXPECT_EQ(b.ViewDateModified(t, false).OleValue(), 45001.25);
  EXPECT_EQ(b.ProcDateCreated(t).OleValue(), 45000.5);
}

TEST_F(SqlServerBackEnd, ConcatenationAndTextTypesFollowTheServerVersion) {
  struct Case {
    const char* version;
    const char* concat;
    const char* memo;
    const char* longText;
  };
  // The major version is compared as a number with 9. "09.00.3042" therefore counts as 9 and
  // "10.50.1600" as 10, though as text "10" would sort before "9". Text without a number, such as
  // "abc", is treated like an old server and gets Text, because varchar(max) exists only from
  // version 9 on.
  const Case cases[] = {
      {"10.50.1600", "CAST('A' As varchar(max)) + [x]", "VARCHAR(max)", "VarChar(max)"},
      {"09.00.3042", "CAST('A' As varchar(max)) + [x]", "VARCHAR(max)", "VarChar(max)"},
      {"08.00.2039", "CAST('A' As Text) + [x]", "TEXT", "Text"},
      {"abc", "CAST('A' As Text) + [x]", "TEXT", "Text"},
  };
  for (const Case& c : cases) {
    auto o = Server(QString::fromLatin1(c.version));
    ASSERT_TRUE(o);
    EXPECT_EQ(o->ConcatSQL(QStringLiteral("'A'"), QStringLiteral("[x]")), QString::fromLatin1(c.concat)) << c.version;
    EXPECT_EQ(o->MapSQLDataType(QStringLiteral("memo")), QString::fromLatin1(c.memo)) << c.version;
    // The reported size, 1073741823, must not appear in the type: a long text column becomes
    // VarChar(max) or Text whatever its size.
    EXPECT_EQ(o->GetSQLDataType(MssqlColumn("m", adLongVarWChar, 1073741823)), QString::fromLatin1(c.longText)) << c.version;
  }
  auto o = Server(QStringLiteral("11.0"));
  ASSERT_TRUE(o);
  // Only quoted literals are cast, on either side.
  EXPECT_EQ(o->ConcatSQL(QStringLiteral("[a]"), QStringLiteral("'-'")), QStringLiteral("[a] + CAST('-' As varchar(max))"));
  EXPECT_EQ(o->ConcatSQL(QStringLiteral("[a]"), QStringLiteral("[b]")), QStringLiteral("[a] + [b]"));
  // No registered connection at all: version 0.
  EXPECT_EQ(clsDBInterfaceMSSQL().ConcatSQL(QStringLiteral("'A'"), QStringLiteral("[x]")), QStringLiteral("CAST('A' As Text) + [x]"));
}

TEST_F(SqlServerBackEnd, InitSetsTheTimeOutAndReadsTheQualifier) {
  auto o = Server(QStringLiteral("10.50.1600"));
  ASSERT_TRUE(o);
  EXPECT_EQ(o->Connection()->Property(QStringLiteral("CommandTimeout")).ToLong(), 9000);
  EXPECT_EQ(o->SchemaQualifier(), QString());
  EXPECT_EQ(o->DatabaseName(), o->Connection()->Property(QStringLiteral("Current Catalog")).ToString());

  SetQualifier(o, QStringLiteral("dbo"));
  EXPECT_EQ(o->SchemaQualifier(), QStringLiteral("dbo"));
  // The qualifier goes in front of the table name after FROM, also when a line break precedes the
  // keyword, and the break is kept. The next check shows that " from [x]" inside a literal gains
  // no qualifier.
  EXPECT_EQ(o->TranslateSQLScalar(QStringLiteral("SELECT *\r\nFROM [t]")), QStringLiteral("SELECT *\r\nFROM [dbo].[t]"));
  EXPECT_EQ(o->TranslateSQLScalar(QStringLiteral("SELECT Trim([a]) FROM [t] WHERE [b] = ' from [x]'")),
            QStringLiteral("SELECT LTRIM(RTRIM([a])) FROM [dbo].[t] WHERE [b] = ' from [x]'"));

  // The rename names the qualified old table; apostrophes in names are doubled.
  SQLHistoryText().clear();
  // Only the old name carries the qualifier. sp_rename takes the new name as a single part, so
  // "dbo.New" would become the literal name of the table.
  o->RenameTable(QStringLiteral("Old"), QStringLiteral("New"));
  // The statement is in the history even though running it fails, which lets the test check its
  // text without a server.
  EXPECT_TRUE(SQLHistoryText().contains(QStringLiteral("exec sp_rename 'dbo.Old', 'New'\r\n"))) << SQLHistoryText().toStdString();
  EXPECT_NE(LastErrorNumber, 0);  // the working database underneath has no sp_rename

  // Back to no qualifier, so the old name below appears without a "dbo." prefix.
  SetQualifier(o, QString());
  SQLHistoryText().clear();
  o->RenameTable(QStringLiteral("O'Brien"), QStringLiteral("New's"));
  EXPECT_TRUE(SQLHistoryText().contains(QStringLiteral("exec sp_rename 'O''Brien', 'New''s'\r\n"))) << SQLHistoryText().toStdString();
  EXPECT_TRUE(Trace().contains(QStringLiteral("clsDBInterface:MSSQL Rename Table")));
}

TEST_F(SqlServerBackEnd, CreateTableWritesTheServersTypes) {
  auto o = Server(QStringLiteral("10.50.1600"));
  ASSERT_TRUE(o);
  ado::CatalogTable t;
  t.name = QStringLiteral("New Table");
  // One column for each kind of mapping: a plain type, one with a length, one whose precision and
  // scale (19, 4) are dropped, a date, and a long text that becomes VarChar(max) because the
  // version is 10.
  t.columns = {MssqlColumn("Id", adInteger), MssqlColumn("Name", adVarWChar, 40), MssqlColumn("Amount", adCurrency, 8, 19, 4),
               MssqlColumn("When", adDBTimeStamp), MssqlColumn("Note", adLongVarWChar)};
  SQLHistoryText().clear();
  (void)o->CreateTable(t);
  // Compares the whole statement, so column order, the brackets around a name with a blank and the
  // commas without blanks are all fixed.
  EXPECT_TRUE(SQLHistoryText().contains(
      QStringLiteral("Create Table [New Table] ([Id] Integer,[Name] VarChar(40),[Amount] Money,[When] DateTime,[Note] VarChar(max))\r\n")))
      << SQLHistoryText().toStdString();
  EXPECT_TRUE(Trace().contains(QStringLiteral("clsDBInterface:MSSQL Create Table")));
}

TEST_F(SqlServerBackEnd, RecordsetsAreStaticAndClientSide) {
  auto o = Server(QStringLiteral("10.50.1600"));
  ASSERT_TRUE(o);
  struct Case {
    const char* kind;
    ado::LockTypeEnum lock;
  };
  // The kind decides only the lock type. Even "ForwardReadOnly" gets a static client-side cursor,
  // which can report its record count; a forward-only one in ADO may answer -1.
  const Case cases[] = {
      {"ReadOnlyClient", ado::adLockReadOnly}, {"ReadOnly", ado::adLockReadOnly},   {"ForwardReadOnly", ado::adLockReadOnly},
      {"ReadWrite", ado::adLockOptimistic},    {"BatchUpdate", ado::adLockBatchOptimistic},
  };
  for (const Case& c : cases) {
    // A leftover error number, so the check for 0 below proves that a successful open clears it.
    LastErrorNumber = 77;
    auto rs = o->OpenRecordset(QStringLiteral("SELECT [Region] FROM [Sales]"), QString::fromLatin1(c.kind));
    ASSERT_TRUE(rs) << c.kind << ": " << LastErrorText.toStdString();
    EXPECT_EQ(LastErrorNumber, 0);
    EXPECT_EQ(rs->CursorType(), ado::adOpenStatic) << c.kind;
    EXPECT_EQ(rs->CursorLocation(), ado::adUseClient) << c.kind;
    EXPECT_EQ(rs->LockType(), c.lock) << c.kind;
    EXPECT_EQ(o->recordCount(rs, QStringLiteral("Sales"), QString()), 6) << c.kind;
  }
  // None of the five known kinds may raise a message; the count of exactly one for the unknown
  // kind below relies on this.
  EXPECT_TRUE(messages_.calls.empty());
  EXPECT_TRUE(Trace().contains(QStringLiteral("clsDBInterface:MSSQL OpenRecordset(SELECT [Region] FROM [Sales],ReadWrite)")));
  EXPECT_TRUE(Trace().contains(
      QStringLiteral("clsDBInterface:MSSQL CursorType=adOpenStatic CursorLocation=adUseClient LockType=adLockBatchOptimistic")));
  EXPECT_TRUE(Trace().contains(QStringLiteral("clsDBInterface:MSSQL Translated SQL: SELECT [Region] FROM [Sales]")));

  // An unknown kind: one message, then a read-only client-side recordset.
  auto rs = o->OpenRecordset(QStringLiteral("SELECT [Region] FROM [Sales]"), QStringLiteral("Dynamic"));
  ASSERT_TRUE(rs);
  ASSERT_EQ(messages_.calls.size(), 1u);
  EXPECT_EQ(messages_.calls[0].prompt, QStringLiteral("Invalid Recordset type: Dynamic\n\nResorting to read only client side cursor."));
  EXPECT_EQ(messages_.calls[0].buttons, vbInformation);
  EXPECT_EQ(rs->CursorLocation(), ado::adUseClient);
  EXPECT_EQ(rs->LockType(), ado::adLockReadOnly);
}

TEST_F(SqlServerBackEnd, AFailedOpenReportsTheTranslatedStatement) {
  auto o = Server(QStringLiteral("10.50.1600"));
  ASSERT_TRUE(o);
  // A failed open returns null and leaves the details in LastErrorNumber and LastErrorText, with
  // no message shown. The text begins with the kind of recordset and ends with the statement as
  // translated, so LTRIM(RTRIM([a])) appears there instead of the Trim that was passed in.
  EXPECT_EQ(o->OpenRecordset(QStringLiteral("SELECT Trim([a]) FROM [Nope]"), QStringLiteral("ReadOnly")), nullptr);
  EXPECT_NE(LastErrorNumber, 0);
  EXPECT_TRUE(LastErrorText.startsWith(QStringLiteral("MSSQL OpenRecordSet(ReadOnly): "))) << LastErrorText.toStdString();
  EXPECT_TRUE(LastErrorText.endsWith(QStringLiteral("\n\nSQL: SELECT LTRIM(RTRIM([a])) FROM [Nope]"))) << LastErrorText.toStdString();
  EXPECT_TRUE(messages_.calls.empty());

  // The bookkeeping tables stay out of the log, not out of execution.
  const QString before = Trace();
  EXPECT_EQ(o->OpenRecordset(QStringLiteral("SELECT * FROM [TallomirViews]"), QStringLiteral("ReadOnly")), nullptr);
  // Looks only at what was logged since the copy was taken. The error text checked next names the
  // table, which shows that the statement did run.
  EXPECT_FALSE(Trace().mid(before.size()).contains(QStringLiteral("TallomirViews")));
  EXPECT_TRUE(LastErrorText.contains(QStringLiteral("TallomirViews")));
}
