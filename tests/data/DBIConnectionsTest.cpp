/*
 * Tests the registry that ties an open ADO connection to a back-end object, a properties file and
 * product labels, and then the Jet and neutral back-ends themselves. OpenFake gives a connection
 * whose product name is written in its own string, so a back-end can be chosen without a server;
 * OpenWorkDb gives a real database file with a small table. Add reads the product and the
 * properties, lookups go by connection object, and Remove writes the properties out. The registry,
 * the back-end factories, the message sink and the last error are shared by the whole process, so
 * tests must restore or preset them.
 */
#include "data/backends/DBIConnections.h"
#include "data/backends/DBInterfaceJET.h"
#include "data/access/DataAccess.h"
#include "data/backends/DbPropertyRead.h"
#include "data/ado/SqliteProvider.h"
#include "shared/Log.h"
#include "shared/Settings.h"

#include "support/TestEnv.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace tl;

namespace {

// A provider that claims "Provider=FakeDbms;..." and reports the "DBMS Name" and "DBMS Version"
// given in the string itself (keys DbmsName and DbmsVersion; absent keys: no such property), so
// that every row of the back-end selection can be reached without those servers.
class FakeDbmsProvider final : public ado::ProviderConnection {
 public:
  // Turns "DbmsName=MS Jet" in the string into the property "dbms name". The parser hands out its
  // keys in upper case, hence the comparison with DBMSNAME. A key that is absent leaves no entry,
  // which is how a test asks for a provider without that property.
  ado::AdoError Open(const QString& cs, const QString&, const QString&) override {
    for (const auto& [key, value] : ado::ParseConnectionString(cs)) {
      if (key == QLatin1String("DBMSNAME")) props_[QStringLiteral("dbms name")] = Variant(value);
      if (key == QLatin1String("DBMSVERSION")) props_[QStringLiteral("dbms version")] = Variant(value);
    }
    open_ = true;
    return {};
  }
  ado::AdoError Close() override {
    open_ = false;
    return {};
  }
  bool IsOpen() const override { return open_; }
  bool IsReadOnly() const override { return false; }
  QString ProviderName() const override { return QStringLiteral("FakeDbms"); }
  // Lowers the name before the search, to match the lower-case keys that Open stores, so "DBMS
  // Name" is found. An unknown name gives an Empty Variant, not an error.
  Variant Property(const QString& name) const override {
    auto it = props_.find(name.toLower());
    return it == props_.end() ? Variant() : it->second;
  }
  ado::AdoError SetProperty(const QString&, const Variant&) override { return {}; }
  // Runs nothing and reports zero affected rows; the caller may pass null when it does not want
  // the count.
  ado::AdoError Execute(const QString&, long long* n) override {
    if (n) *n = 0;
    return {};
  }
  // The one operation that fails. The others report success without doing work, because the tests
  // use this provider just for its properties and its open state.
  ado::AdoError OpenRecordset(const std::shared_ptr<ado::Connection>&, const QString&, ado::CursorTypeEnum,
                              ado::LockTypeEnum, ado::CursorLocationEnum, std::shared_ptr<ado::Recordset>&) override {
    return ado::AdoError::Make(ado::err::kFeatureNotAvailable, QStringLiteral("not supported"));
  }
  ado::AdoError BeginTrans() override { return {}; }
  ado::AdoError CommitTrans() override { return {}; }
  ado::AdoError RollbackTrans() override { return {}; }
  int TransactionLevel() const override { return 0; }
  ado::AdoError Tables(std::vector<ado::CatalogTable>&) override { return {}; }
  ado::AdoError Procedures(std::vector<ado::CatalogTable>&) override { return {}; }
  ado::AdoError Columns(const QString&, std::vector<ado::FieldInfo>&) override { return {}; }
  ado::AdoError Indexes(const QString&, std::vector<ado::CatalogIndex>&) override { return {}; }
  ado::AdoError RenameTable(const QString&, const QString&) override { return {}; }

 private:
  bool open_ = false;
  // Keys are lower case, the product properties read by the registry.
  std::map<QString, Variant> props_;
};

// Opens a connection on the fake provider, with the given text placed after the provider prefix.
// The tests vary that text to set the reported product or to leave it out.
std::shared_ptr<ado::Connection> OpenFake(const QString& rest) {
  // A static initialiser runs once per process, so the provider is registered a single time
  // however many fakes are opened.
  static const bool registered = [] {
    ado::Connection::RegisterProvider([](const QString& cs) -> std::unique_ptr<ado::ProviderConnection> {
      // Null means that the string is not for this provider. The Jet strings used by OpenWorkDb in
      // the same process depend on this refusal.
      if (!cs.startsWith(QLatin1String("Provider=FakeDbms;"))) return nullptr;
      return std::make_unique<FakeDbmsProvider>();
    });
    return true;
  }();
  (void)registered;
  auto c = ado::Connection::Create();
  // EXPECT is used because a fatal ASSERT needs a function that returns void.
  EXPECT_TRUE(c->Open(QStringLiteral("Provider=FakeDbms;") + rest).ok());
  return c;
}

// A working database with a table T (a LONG, b TEXT(20)) holding two rows.
std::shared_ptr<ado::Connection> OpenWorkDb(QString* pathOut = nullptr) {
  const QString path = tltest::FreshDir(QStringLiteral("dbi")) + QStringLiteral("/work.db");
  EXPECT_TRUE(ado::CreateSqliteDatabase(path).ok());
  auto c = ado::Connection::Create();
  // The Jet provider string opens the SQLite file created just above, so the tests can use Jet
  // property names and Jet SQL types on it.
  EXPECT_TRUE(c->Open(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + path).ok());
  EXPECT_TRUE(c->Execute(QStringLiteral("CREATE TABLE [T] ([a] LONG, [b] TEXT(20))")).ok());
  EXPECT_TRUE(c->Execute(QStringLiteral("INSERT INTO [T] VALUES (1, 'x')")).ok());
  EXPECT_TRUE(c->Execute(QStringLiteral("INSERT INTO [T] VALUES (2, 'y')")).ok());
  if (pathOut) *pathOut = path;
  return c;
}

// Removes whatever a test left registered, so one failure does not spill into the next test.
class ConnectionRegistry : public ::testing::Test {
 protected:
  // Catches messages for the length of a test and keeps the earlier sink for TearDown.
  void SetUp() override { previousSink_ = SetMessageSink(&messages_); }
  void TearDown() override {
    // Takes the first entry until the list is empty. The connection is copied out first because
    // Remove clears the entry's own pointer. A refused removal ends the loop, which would
    // otherwise never finish.
    while (!clsDBIConnections::DBIConnections().empty()) {
      auto c = clsDBIConnections::DBIConnections().front()->oConn;
      if (!clsDBIConnections::Remove(c)) break;
    }
    // Restored after the removals, so that messages from them still go to the fixture's sink. That
    // sink dies with the fixture and must not stay installed.
    SetMessageSink(previousSink_);
  }
  RecordingMessageSink messages_;
  MessageSink* previousSink_ = nullptr;
};

// A back-end that only tells which label the registry asked for.
class LabelledBackEnd final : public clsDBInterface {
 public:
  // The label reaches the base class and shows up as dbType, which is how a test can tell that its
  // own factory was used.
  explicit LabelledBackEnd(const QString& label) : clsDBInterface(label) {}
};

}  // namespace

// The product name is tried first, then the connection string, and JET is the answer when neither
// matches. A name that matches is also the label, as in "DB2/NT", except that "MS Jet" becomes
// "Jet". A match in the string yields a fixed label such as "SQLExpress" or "MSDE".
TEST(BackEndSelection, FirstMatchingRowDecidesBackEndAndLabel) {
  struct Row {
    const char* dbms;
    const char* cs;
    const char* dbType;
    const char* label;
  };
  // The order of tests decides when a text fits several rows. Letter case is ignored, as "mysql
  // community" and "DSN=db2prod" show. "SQL Server" without "Microsoft" fits no product row, so
  // its back-end comes from the string.
  const Row rows[] = {
      {"Microsoft SQL Server", "", "MSSQL", "Microsoft SQL Server"},
      {"MS Jet", "", "JET", "Jet"},
      {"EXCEL", "", "EXCEL", "EXCEL"},
      {"MySQL", "", "MySQL", "MySQL"},
      {"mysql community", "", "MySQL", "mysql community"},
      // "ORA" is tested before "DB2", and before the "MS"+"JET" test.
      {"Oracle DB2 gateway", "", "ORACLE", "Oracle DB2 gateway"},
      {"DB2/NT", "", "DB2", "DB2/NT"},
      // "Microsoft" and "SQL" win over "EXCEL" because their row comes first.
      {"Microsoft Excel SQL", "", "MSSQL", "Microsoft Excel SQL"},
      // A product name that places the connection ends the search: the string is not read.
      {"MS Jet", "Provider=MySQL ODBC;Data Source=x", "JET", "Jet"},
      // A name that matches no row falls through to the string.
      {"SQL Server", "Provider=SQLOLEDB;Data Source=.\\SQLEXPRESS", "MSSQL", "SQLExpress"},
      {"", "Provider=IBMDADB2;Database=SAMPLE", "DB2", "DB2"},
      {"", "Provider=OraOLEDB.Oracle;Data Source=orcl", "ORACLE", "ORACLE"},
      {"", "Driver={MySQL ODBC 8.0};Server=localhost", "MySQL", "mySQL"},
      {"", "Data Source=(local)\\MSDE;Initial Catalog=x", "MSSQL", "MSDE"},
      {"", "DSN=db2prod", "DB2", "DB2"},
      {"", "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=c.db", "JET", "JET"},
      {"", "", "JET", "JET"},
  };
  for (const Row& r : rows) {
    const auto choice = clsDBIConnections::ChooseBackEnd(QString::fromUtf8(r.dbms), QString::fromUtf8(r.cs));
    EXPECT_EQ(choice.dbType, QString::fromUtf8(r.dbType)) << r.dbms << " | " << r.cs;
    EXPECT_EQ(choice.DBMS, QString::fromUtf8(r.label)) << r.dbms << " | " << r.cs;
  }
}

TEST_F(ConnectionRegistry, AddLabelsTheEntryAndMakesTheBackEndOfItsRow) {
  // A label without a factory gets the Jet back-end; a registered factory takes over its label.
  auto builtIn = clsDBIConnections::RegisterBackEnd(QStringLiteral("MSSQL"), nullptr);
  // The MSSQL factory is gone at this point, so registering this connection has to fall back to
  // Jet for a product that is still recognised as SQL Server.
  auto jetOnly = OpenFake(QStringLiteral("DbmsName=Microsoft SQL Server;DbmsVersion=09.00.1399"));
  clsDBIConnections::Add(jetOnly, QStringLiteral("Provider=FakeDbms;x"));
  // Puts back the factory that the earlier call handed out. This can happen before the checks
  // because Add has already made the back-end object.
  clsDBIConnections::RegisterBackEnd(QStringLiteral("MSSQL"), builtIn);
  EXPECT_EQ(clsDBIConnections::DBMS(jetOnly), QStringLiteral("Microsoft SQL Server"));
  EXPECT_EQ(clsDBIConnections::DBMSVer(jetOnly), QStringLiteral("09.00.1399"));
  ASSERT_TRUE(clsDBIConnections::o(jetOnly));
  // The label and the back-end can differ: the entry is named after SQL Server but works through
  // the Jet object.
  EXPECT_EQ(clsDBIConnections::o(jetOnly)->dbType, QStringLiteral("JET"));

  // Registering returns the factory that was there before, and it must be kept to undo the change
  // after Add.
  auto previous = clsDBIConnections::RegisterBackEnd(
      QStringLiteral("MSSQL"), [] { return std::make_unique<LabelledBackEnd>(QStringLiteral("MSSQL")); });
  auto withFactory = OpenFake(QStringLiteral("DbmsName=Microsoft SQL Server"));
  clsDBIConnections::Add(withFactory, QStringLiteral("Provider=FakeDbms;y"));
  clsDBIConnections::RegisterBackEnd(QStringLiteral("MSSQL"), previous);
  ASSERT_TRUE(clsDBIConnections::o(withFactory));
  EXPECT_EQ(clsDBIConnections::o(withFactory)->dbType, QStringLiteral("MSSQL"));
  // No "DBMS Version" property: empty, and its leading number 0.
  EXPECT_EQ(clsDBIConnections::DBMSVer(withFactory), QString());

  // No "DBMS Name": the connection string decides.
  auto noName = OpenFake(QStringLiteral("Data Source=box\\SQLEXPRESS"));
  // The text passed to Add does not mention SQLEXPRESS, but the string the connection was opened
  // with does. The choice therefore rests on the connection's own string.
  clsDBIConnections::Add(noName, QStringLiteral("Provider=FakeDbms;z"));
  EXPECT_EQ(clsDBIConnections::DBMS(noName), QStringLiteral("SQLExpress"));
}

// A miss is an ordinary answer: null for objects, an empty string for labels, and 0 as the leading
// number of an empty version. A null connection may be asked for as well.
TEST_F(ConnectionRegistry, LookupsOfAnUnregisteredConnectionAnswerNothing) {
  auto c = OpenFake(QStringLiteral("DbmsName=MS Jet"));
  EXPECT_EQ(clsDBIConnections::o(c), nullptr);
  EXPECT_EQ(clsDBIConnections::Connection(c), nullptr);
  EXPECT_EQ(clsDBIConnections::Properties(c), nullptr);
  EXPECT_EQ(clsDBIConnections::DBMS(c), QString());
  EXPECT_EQ(clsDBIConnections::DBMSVer(c), QString());
  EXPECT_EQ(LeadingNumber(clsDBIConnections::DBMSVer(c)), 0.0);
  EXPECT_EQ(clsDBIConnections::o(nullptr), nullptr);

  // Registers a different connection first, so that Remove has an entry to pass over. It must
  // return false and leave that entry alone.
  clsDBIConnections::Add(OpenFake(QStringLiteral("DbmsName=MS Jet")), QStringLiteral("Provider=FakeDbms;other"));
  const size_t before = clsDBIConnections::DBIConnections().size();
  EXPECT_FALSE(clsDBIConnections::Remove(c));
  EXPECT_EQ(clsDBIConnections::DBIConnections().size(), before);
}

TEST_F(ConnectionRegistry, EntriesAreFoundByConnectionIdentityFirstEntryFirst) {
  auto c = OpenFake(QStringLiteral("DbmsName=MS Jet"));
  // Another object with the very same connection string is a different connection.
  auto twin = OpenFake(QStringLiteral("DbmsName=MS Jet"));
  // Adding the same connection twice is allowed and makes two entries, each with its own back-end
  // object. Lookups answer from the earlier one.
  clsDBIConnections::Add(c, QStringLiteral("Provider=FakeDbms;first"));
  clsDBIConnections::Add(c, QStringLiteral("Provider=FakeDbms;second"));
  ASSERT_EQ(clsDBIConnections::DBIConnections().size(), 2u);
  EXPECT_EQ(clsDBIConnections::o(twin), nullptr);

  // The entries are held here before Remove, so that the one taken off the list can still be
  // examined afterwards.
  const auto first = clsDBIConnections::DBIConnections()[0];
  const auto second = clsDBIConnections::DBIConnections()[1];
  EXPECT_NE(first->oDBI, second->oDBI);
  EXPECT_EQ(clsDBIConnections::o(c), first->oDBI);
  // The mdb field holds the text given to Add, which need not be the string the connection was
  // opened with.
  EXPECT_EQ(clsDBIConnections::Connection(c)->mdb, QStringLiteral("Provider=FakeDbms;first"));

  // Takes away just the first entry of this connection. The second then answers the lookups, so a
  // connection added twice needs two removals.
  EXPECT_TRUE(clsDBIConnections::Remove(c));
  ASSERT_EQ(clsDBIConnections::DBIConnections().size(), 1u);
  EXPECT_EQ(clsDBIConnections::o(c), second->oDBI);
  EXPECT_EQ(clsDBIConnections::Connection(c)->mdb, QStringLiteral("Provider=FakeDbms;second"));
  // The removed entry let go of its connection and back-end.
  EXPECT_EQ(first->oConn, nullptr);
  EXPECT_EQ(first->oDBI, nullptr);
}

TEST_F(ConnectionRegistry, RemoveWritesTheEntrysPropertiesFile) {
  QString path;
  auto c = OpenWorkDb(&path);
  // The second argument decides where the properties live: the file is this path with
  // ".Properties.txt" added.
  clsDBIConnections::Add(c, path);
  auto props = clsDBIConnections::Properties(c);
  ASSERT_TRUE(props);
  // Changes the value in memory. The next check shows that no file exists yet; it is written when
  // the entry is removed.
  props->SetPropertyValue(QStringLiteral("ViewViews"), Variant(1));
  EXPECT_FALSE(QFile::exists(path + QStringLiteral(".Properties.txt")));

  EXPECT_TRUE(clsDBIConnections::Remove(c));
  EXPECT_EQ(clsDBIConnections::o(c), nullptr);
  EXPECT_EQ(tltest::ReadFile(path + QStringLiteral(".Properties.txt")), QByteArray("ViewViews=1\r\n"));
}

// The open connection sits between two closed ones, so a clean-up that loses its place after
// removing an entry would leave one behind or take the wrong one.
TEST_F(ConnectionRegistry, CleanupRemovesEntriesOfClosedConnectionsOnly) {
  auto closed1 = OpenFake(QStringLiteral("DbmsName=MS Jet"));
  auto open = OpenFake(QStringLiteral("DbmsName=MS Jet"));
  auto closed2 = OpenFake(QStringLiteral("DbmsName=MS Jet"));
  // The three entries share the same text, so that the open state of each connection is what tells
  // them apart.
  for (const auto& c : {closed1, open, closed2}) clsDBIConnections::Add(c, QStringLiteral("Provider=FakeDbms;c"));
  closed1->Close();
  closed2->Close();

  clsDBIConnections::Cleanup();
  ASSERT_EQ(clsDBIConnections::DBIConnections().size(), 1u);
  EXPECT_EQ(clsDBIConnections::DBIConnections()[0]->oConn, open);
  EXPECT_EQ(clsDBIConnections::o(closed1), nullptr);
  EXPECT_EQ(clsDBIConnections::o(closed2), nullptr);
}

TEST_F(ConnectionRegistry, SchemaQualifierIsReadWhenTheConnectionIsRegistered) {
  QString path;
  auto c = OpenWorkDb(&path);
  // The file has to exist before Add, because the back-end picks up its schema qualifier at that
  // moment.
  tltest::WriteFile(path + QStringLiteral(".Properties.txt"), "SchemaQualifier=dbo\r\n");
  clsDBIConnections::Add(c, path);
  auto o = clsDBIConnections::o(c);
  ASSERT_TRUE(o);
  EXPECT_EQ(o->SchemaQualifier(), QStringLiteral("dbo"));
  // The qualifier is put in front of the bracketed table name, so [T] becomes [dbo].[T].
  EXPECT_EQ(o->TranslateSQLScalar(QStringLiteral("SELECT * FROM [T]")), QStringLiteral("SELECT * FROM [dbo].[T]"));

  // Another writer changes the file: svGetDBProperty sees it at once, the back-end keeps what
  // it read until the connection is registered again.
  clsDBProperties other;
  other.Init(path);
  other.SetPropertyValue(QStringLiteral("SchemaQualifier"), Variant("sales"));
  // Writes the changed value to the file; the check that follows reads it from there.
  other.Finit();
  EXPECT_EQ(svGetDBProperty(c, QStringLiteral("SchemaQualifier"), Variant(""), false), Variant(QStringLiteral("sales")));
  EXPECT_EQ(o->TranslateSQLScalar(QStringLiteral("SELECT * FROM [T]")), QStringLiteral("SELECT * FROM [dbo].[T]"));
}

// With the numeric flag, a stored value is read by its leading number, so " 12abc" gives 12.
// Without the flag the text comes back as stored, with the blank after the equals sign kept.
TEST_F(ConnectionRegistry, PropertyReadFallsBackToTheDefault) {
  QString path;
  auto c = OpenWorkDb(&path);
  tltest::WriteFile(path + QStringLiteral(".Properties.txt"), "ReadOnly= 12abc\r\n");
  clsDBIConnections::Add(c, path);
  struct Case {
    const char* name;
    Variant def;
    bool numeric;
    Variant expected;
  };
  const Case cases[] = {
      {"ReadOnly", Variant(0), true, Variant(12.0)},
      {"ReadOnly", Variant(""), false, Variant(QStringLiteral(" 12abc"))},
      {"Missing", Variant("x"), true, Variant("x")},  // the default, not converted
      {"Missing", Variant(7), false, Variant(7)},
      {"readonly", Variant(-1), true, Variant(-1)},   // names keep their letter case
  };
  for (const Case& k : cases)
    EXPECT_EQ(svGetDBProperty(c, QString::fromUtf8(k.name), k.def, k.numeric), k.expected) << k.name;

  // A connection that is not registered has no file: the default.
  auto loose = OpenWorkDb();
  EXPECT_EQ(svGetDBProperty(loose, QStringLiteral("ReadOnly"), Variant(5), true), Variant(5));
}

// ---------------------------------------------------------------------------------------------
// The back-ends' members

TEST(JetBackEnd, OptionalMembersAndPassThroughTranslation) {
  clsDBInterfaceJET jet;
  auto neutral = MakeNeutralDBInterface();
  EXPECT_EQ(jet.dbType, QStringLiteral("JET"));
  EXPECT_EQ(neutral->dbType, QString());
  struct Ask {
    const char* cmd;
    bool jet;
  };
  // Optional members are asked for by exact name, so "TLIIF" is refused where "tlIIF" is accepted.
  // The neutral back-end offers none of the names tried.
  for (const Ask& a : {Ask{"tlIIF", true}, Ask{"TLIIF", false}, Ask{"tlRandomize", false}, Ask{"tlAccumulate", false},
                       Ask{"", false}}) {
    EXPECT_EQ(jet.bCanDo(QString::fromUtf8(a.cmd)), a.jet) << a.cmd;
    EXPECT_FALSE(neutral->bCanDo(QString::fromUtf8(a.cmd))) << a.cmd;
  }

  // The doubled quote, the line break and the mixed case of "Top" would reveal an attempt to
  // rewrite the statement.
  const QString sql = QStringLiteral("SELECT Top 5 * FROM [Orders]\r\nWHERE [a] = 'it''s'");
  // The cast gives both list elements the same pointer type, which the deduced list in a range
  // loop requires.
  for (clsDBInterface* b : {static_cast<clsDBInterface*>(&jet), neutral.get()}) {
    const CountFirstArray t = b->TranslateSQL(sql);
    // The result has a fixed size of 11: slot 0 holds 1, slot 1 the unchanged statement, and slots
    // 2 to 10 stay Empty. The fatal check comes first because the lines below index into the
    // array.
    ASSERT_EQ(t.size(), 11u);
    EXPECT_EQ(t[0], Variant(1));
    EXPECT_EQ(t[1], Variant(sql));
    for (size_t i = 2; i < t.size(); ++i) EXPECT_TRUE(t[i].IsEmpty()) << i;
    EXPECT_EQ(b->TranslateSQLScalar(sql), sql);
    EXPECT_EQ(b->MaxTableNameLength(), 60);
    // Joins the two operands with the & operator and adds no quotes, so the caller must pass
    // finished SQL expressions.
    EXPECT_EQ(b->ConcatSQL(QStringLiteral("[a]"), QStringLiteral("'x'")), QStringLiteral("[a] & 'x'"));
  }
  EXPECT_EQ(jet.tlIIF(QStringLiteral("[a] > 0"), QStringLiteral("[a]"), QStringLiteral("0")),
            QStringLiteral("IIF([a] > 0,[a],0)"));
}

TEST(JetBackEnd, LiteralDelimitersAndTypeNames) {
  clsDBInterfaceJET jet;
  // Jet puts # around plain dates and single quotes around text. Time stamps and times get no
  // delimiter here, although they look like dates.
  const std::pair<int, const char*> separators[] = {
      {adDate, "#"}, {adDBDate, "#"}, {adBSTR, "'"}, {adChar, "'"}, {adWChar, "'"}, {adVarChar, "'"},
      {adLongVarChar, "'"}, {adVarWChar, "'"}, {adLongVarWChar, "'"}, {adDBTimeStamp, ""}, {adDBTime, ""},
      {adInteger, ""}, {adCurrency, ""}, {adBoolean, ""}, {adDouble, ""}};
  for (const auto& [type, sep] : separators) EXPECT_EQ(jet.FieldSeparator(type), QString::fromUtf8(sep)) << type;
  // The neutral back-end differs even for numbers: an integer gets single quotes.
  EXPECT_EQ(MakeNeutralDBInterface()->FieldSeparator(adInteger), QStringLiteral("'"));

  // "date" in either spelling becomes DATETIME and "Counter" becomes INTEGER. The other names come
  // back with their own spelling, and "DateTime" is not taken for "date".
  const std::pair<const char*, const char*> names[] = {
      {"date", "DATETIME"}, {"Date", "DATETIME"}, {"Counter", "INTEGER"}, {"Currency", "Currency"},
      {"Decimal", "Decimal"}, {"text", "text"}, {"MEMO", "MEMO"}, {"DateTime", "DateTime"}, {"", ""}};
  for (const auto& [in, out] : names) EXPECT_EQ(jet.MapSQLDataType(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
  EXPECT_EQ(MakeNeutralDBInterface()->MapSQLDataType(QStringLiteral("date")), QStringLiteral("date"));
}

// Text types take their length from the defined size, and numeric types take precision and scale:
// adNumeric with 18 and 2 gives "Numeric(18,2)". A Jet decimal with precision 0 falls back to 28.
// A type that the back-end does not know still yields a usable VarChar(50), together with one
// warning.
TEST(JetBackEnd, ColumnTypesForCreateTable) {
  RecordingMessageSink sink;
  MessageSink* previous = SetMessageSink(&sink);
  clsDBInterfaceJET jet;
  auto neutral = MakeNeutralDBInterface();
  struct Case {
    int type;
    long size;
    int precision;
    int scale;
    const char* jet;      // "" = warning, then VarChar(50)
    const char* neutral;  // likewise
  };
  // The neutral back-end knows one of each pair of text types, adChar but not adWChar and
  // adVarWChar but not adVarChar, while Jet accepts all four.
  const Case cases[] = {
      {adSmallInt, 2, 5, 0, "Integer", ""},
      {adInteger, 4, 10, 0, "Integer", "Integer"},
      {adUnsignedInt, 4, 10, 0, "Integer", "Integer"},
      {adSingle, 4, 7, 0, "DOUBLE", "DOUBLE"},
      {adDouble, 8, 15, 0, "DOUBLE", "DOUBLE"},
      {adDate, 8, 0, 0, "DateTime", "DateTime"},
      {adDBTimeStamp, 8, 0, 0, "DateTime", ""},
      {adBoolean, 2, 0, 0, "Boolean", "Boolean"},
      {adWChar, 10, 0, 0, "Char(10)", ""},
      {adChar, 3, 0, 0, "Char(3)", "Char(3)"},
      {adNumeric, 19, 18, 2, "Numeric(18,2)", "Numeric(18,2)"},
      {adVarWChar, 30, 0, 0, "VarChar(30)", "VarChar(30)"},
      {adVarChar, 30, 0, 0, "VarChar(30)", ""},
      {adLongVarWChar, 0, 0, 0, "MEMO", "MEMO"},
      // Copies keep these numeric on this engine.
      {adCurrency, 8, 19, 4, "Currency", ""},
      {adDecimal, 16, 12, 3, "Numeric(12,3)", ""},
      {adDecimal, 16, 0, 2, "Numeric(28,2)", ""},
      {adUnsignedTinyInt, 1, 3, 0, "Byte", ""},
      {adBigInt, 8, 19, 0, "BigInt", ""},
      {adGUID, 16, 0, 0, "", ""},
      {adLongVarBinary, 0, 0, 0, "", ""},
  };
  for (const Case& c : cases) {
    ado::FieldInfo col;
    // The type number is part of the column name, so the warning can be matched to its row.
    col.name = QStringLiteral("Col%1").arg(c.type);
    col.type = c.type;
    col.definedSize = c.size;
    col.precision = c.precision;
    col.numericScale = c.scale;
    for (const auto& [backEnd, expected] :
         {std::pair<clsDBInterface*, const char*>{&jet, c.jet}, {neutral.get(), c.neutral}}) {
      // Cleared before each call, because both back-ends share the sink and a warning must be
      // counted for the right one.
      sink.calls.clear();
      const QString got = backEnd->GetSQLDataType(col);
      if (*expected) {
        EXPECT_EQ(got, QString::fromUtf8(expected)) << c.type;
        EXPECT_TRUE(sink.calls.empty()) << c.type;
      } else {
        EXPECT_EQ(got, QStringLiteral("VarChar(50)")) << c.type;
        ASSERT_EQ(sink.calls.size(), 1u) << c.type;
        // A single arg call fills both %1 markers, so adGUID, which is 72, must be reported as
        // "Col72 ty=72".
        EXPECT_EQ(sink.calls[0].prompt, QStringLiteral("Warning: Unknown data type for column: Col%1 ty=%1").arg(c.type));
      }
    }
  }
  SetMessageSink(previous);
}

// Jet lists plain, linked and pass-through tables but drops names that begin with "~TMP". The
// neutral back-end accepts the type "TABLE" alone and does not look at the name. Types compare
// exactly, so "table" is refused by both.
TEST(JetBackEnd, CatalogueFilters) {
  clsDBInterfaceJET jet;
  auto neutral = MakeNeutralDBInterface();
  struct Case {
    const char* type;
    const char* name;
    bool jetTable;
    bool neutralTable;
  };
  const Case cases[] = {
      {"TABLE", "Orders", true, true},
      {"TABLE", "~TMPCLP1234", false, true},
      {"LINK", "Linked", true, false},
      {"PASS-THROUGH", "Remote", true, false},
      {"SYSTEM TABLE", "MSysObjects", false, false},
      {"ACCESS TABLE", "MSysAccess", false, false},
      {"VIEW", "v", false, false},
      {"table", "lower", false, false},
  };
  for (const Case& c : cases) {
    ado::CatalogTable t;
    t.type = QString::fromUtf8(c.type);
    t.name = QString::fromUtf8(c.name);
    EXPECT_EQ(jet.FilterTableType(&t), c.jetTable) << c.type << " " << c.name;
    EXPECT_EQ(neutral->FilterTableType(&t), c.neutralTable) << c.type << " " << c.name;
  }
  // A null table is answered with false, so a caller need not test for it first.
  EXPECT_FALSE(jet.FilterTableType(nullptr));

  ado::CatalogTable view;
  // The temporary prefix is recognised in upper or lower case, but just at the start of the name:
  // "x~tmp" stays listed. Views and procedures follow the same rule, and the neutral back-end
  // lists these views without exception.
  for (const auto& [name, listed] : {std::pair<const char*, bool>{"~tmpQuery", false}, {"~TmpX", false},
                                     {"Sales by month", true}, {"x~tmp", true}}) {
    view.name = QString::fromUtf8(name);
    EXPECT_EQ(jet.FilterViewType(&view), listed) << name;
    EXPECT_EQ(jet.FilterProcType(&view), listed) << name;
    EXPECT_TRUE(neutral->FilterViewType(&view));
  }
  EXPECT_FALSE(jet.bGetViewsFromTables());
  EXPECT_FALSE(jet.bGetProcsFromTables());
}

TEST_F(ConnectionRegistry, JetPropertiesGoThroughTheProvidersJetNames) {
  auto c = OpenWorkDb();
  clsDBIConnections::Add(c, QStringLiteral("x.db"));
  auto o = clsDBIConnections::o(c);
  ASSERT_TRUE(o);
  // The caller uses the short name. The back-end adds "Jet OLEDB:" before it asks the provider, as
  // the check on the connection itself shows after the value is set.
  EXPECT_EQ(o->GetProperty(QStringLiteral("Max Locks Per File")).ToDouble(), 9500.0);
  o->SetProperty(QStringLiteral("Max Locks Per File"), Variant(20000));
  EXPECT_EQ(c->Property(QStringLiteral("Jet OLEDB:Max Locks Per File")).ToDouble(), 20000.0);

  // A property the provider does not have: Empty, and setting it changes nothing.
  EXPECT_TRUE(o->GetProperty(QStringLiteral("No Such Thing")).IsEmpty());
  o->SetProperty(QStringLiteral("No Such Thing"), Variant(1));
  EXPECT_TRUE(o->GetProperty(QStringLiteral("No Such Thing")).IsEmpty());
  // Both the failed read and the failed write above must stay quiet; a caller learns of an unknown
  // property just from the Empty value.
  EXPECT_TRUE(messages_.calls.empty());
}

TEST_F(ConnectionRegistry, JetRecordsetKindsChooseTheCursor) {
  auto c = OpenWorkDb();
  clsDBIConnections::Add(c, QStringLiteral("x.db"));
  auto o = clsDBIConnections::o(c);
  struct Case {
    const char* kind;
    ado::CursorLocationEnum location;
    ado::LockTypeEnum lock;
    bool message;
  };
  // Kinds compare exactly, so "readonly" is as unknown as "Keyset". An unknown kind still opens a
  // recordset, read-only with a client cursor, and shows one message.
  const Case cases[] = {
      {"ReadOnlyClient", ado::adUseClient, ado::adLockReadOnly, false},
      {"ReadOnly", ado::adUseServer, ado::adLockReadOnly, false},
      {"ForwardReadOnly", ado::adUseServer, ado::adLockReadOnly, false},
      {"ReadWrite", ado::adUseServer, ado::adLockOptimistic, false},
      {"BatchUpdate", ado::adUseClient, ado::adLockBatchOptimistic, false},
      {"Keyset", ado::adUseClient, ado::adLockReadOnly, true},
      {"readonly", ado::adUseClient, ado::adLockReadOnly, true},
  };
  for (const Case& k : cases) {
    messages_.calls.clear();
    // A leftover error number is planted so that the check below proves that a successful open
    // resets it to 0.
    LastErrorNumber = 77;
    auto rs = o->OpenRecordset(QStringLiteral("SELECT * FROM [T]"), QString::fromUtf8(k.kind));
    ASSERT_TRUE(rs) << k.kind;
    EXPECT_EQ(LastErrorNumber, 0);
    // The cursor type is static for each kind, ForwardReadOnly included; the kinds differ in
    // cursor location and lock type.
    EXPECT_EQ(rs->CursorType(), ado::adOpenStatic) << k.kind;
    EXPECT_EQ(rs->CursorLocation(), k.location) << k.kind;
    EXPECT_EQ(rs->LockType(), k.lock) << k.kind;
    // The two rows that OpenWorkDb inserted. The count is available at once for server and client
    // cursors alike.
    EXPECT_EQ(rs->RecordCount(), 2) << k.kind;
    if (k.message) {
      ASSERT_EQ(messages_.calls.size(), 1u) << k.kind;
      EXPECT_EQ(messages_.calls[0].prompt, QStringLiteral("Invalid Recordset type: ") + QString::fromUtf8(k.kind) +
                                               QStringLiteral("\n\nResorting to read only client side cursor."));
      EXPECT_EQ(messages_.calls[0].buttons, vbInformation);
    } else {
      EXPECT_TRUE(messages_.calls.empty()) << k.kind;
    }
    rs->Close();
  }
}

TEST_F(ConnectionRegistry, JetOpenFailureLeavesTheLastError) {
  auto c = OpenWorkDb();
  clsDBIConnections::Add(c, QStringLiteral("x.db"));
  const QString sql = QStringLiteral("SELECT * FROM [Missing]");
  // A failed open returns null and leaves its reason in the last error. The text starts with the
  // back-end and the requested kind and ends with the SQL, so the failing statement can be seen.
  EXPECT_EQ(clsDBIConnections::o(c)->OpenRecordset(sql, QStringLiteral("ReadOnly")), nullptr);
  EXPECT_NE(LastErrorNumber, 0);
  EXPECT_TRUE(LastErrorText.startsWith(QStringLiteral("JET OpenRecordSet(ReadOnly): "))) << LastErrorText.toStdString();
  EXPECT_TRUE(LastErrorText.endsWith(QStringLiteral("\n\nSQL: ") + sql)) << LastErrorText.toStdString();

  // The neutral interface opens nothing and reports nothing.
  LastErrorNumber = 5;
  // Null does not always mean an error: the neutral back-end returns it too, but sets the error
  // number to 0. A caller has to look at both.
  EXPECT_EQ(MakeNeutralDBInterface()->OpenRecordset(sql, QStringLiteral("ReadOnly")), nullptr);
  EXPECT_EQ(LastErrorNumber, 0);
}

TEST_F(ConnectionRegistry, JetCreatesAndRenamesTables) {
  auto c = OpenWorkDb();
  clsDBIConnections::Add(c, QStringLiteral("x.db"));
  auto o = clsDBIConnections::o(c);

  ado::CatalogTable t;
  // The blank in the name makes sure that table names are delimited in the generated SQL.
  t.name = QStringLiteral("New Table");
  auto col = [](const char* name, int type, long size = 0, int precision = 0, int scale = 0) {
    ado::FieldInfo f;
    f.name = QString::fromUtf8(name);
    f.type = type;
    f.definedSize = size;
    f.precision = precision;
    f.numericScale = scale;
    return f;
  };
  // One column for each type whose identity must survive the way through SQL and back. Currency,
  // byte and big integer are the ones a back-end could easily turn into some other numeric type.
  t.columns = {col("a", adInteger), col("b", adVarWChar, 20), col("c", adCurrency), col("d", adUnsignedTinyInt),
               col("e", adBigInt), col("f", adNumeric, 0, 18, 2), col("g", adLongVarWChar), col("h", adDate)};
  ASSERT_TRUE(o->CreateTable(t)) << LastErrorText.toStdString();
  ado::CatalogTable made;
  // Reads the table back from the catalogue, so the check covers what the database stored and not
  // just the SQL that was sent.
  ASSERT_TRUE(c->Table(QStringLiteral("New Table"), made).ok());
  ASSERT_EQ(made.columns.size(), 8u);
  const int types[] = {adInteger, adVarWChar, adCurrency, adUnsignedTinyInt, adBigInt, adNumeric, adLongVarWChar, adDate};
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(made.columns[i].type, types[i]) << i;
  EXPECT_EQ(made.columns[1].definedSize, 20);

  // Creating it again fails through svExecSQL's last error.
  EXPECT_FALSE(o->CreateTable(t));
  EXPECT_TRUE(LastErrorText.startsWith(QStringLiteral("svExecSQL: ")));

  // RenameTable has no result to test, so success is seen by the planted number 9 going back to 0.
  LastErrorNumber = 9;
  o->RenameTable(QStringLiteral("New Table"), QStringLiteral("Renamed"));
  EXPECT_EQ(LastErrorNumber, 0);
  EXPECT_TRUE(c->Table(QStringLiteral("Renamed"), made).ok());

  // Emptied so that the text left by the failed CreateTable cannot pass for the error of this
  // rename.
  LastErrorText.clear();
  o->RenameTable(QStringLiteral("Not There"), QStringLiteral("Other"));
  EXPECT_NE(LastErrorNumber, 0);
  EXPECT_FALSE(LastErrorText.isEmpty());
  EXPECT_FALSE(LastErrorText.startsWith(QStringLiteral("JET")));  // the bare description
}
