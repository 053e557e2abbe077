#pragma once
// Shared ground for the table-object tests: a registered working database holding a small sales
// table, a recorder for messages, the trace log and the audit trail, and a test provider that
// wraps the SQLite provider to play a catalogue SQLite itself cannot (columns listed in another
// order than the fields, stored procedures, column scales, another server's product name).
#include "data/backends/DBIConnections.h"
#include "data/access/DataAccess.h"
#include "data/ado/SqliteProvider.h"
#include "data/table/TableOps.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"

#include "support/TestEnv.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>

namespace tltest {

// The provider claims connection strings that start with "Provider=TestCatalog;" and serves the
// SQLite database named by "Data Source". What it changes, all else passing through:
//  - table "Reversed": the catalogue lists its columns in reverse field order;
//  - columns named T<type>S<scale> (e.g. T5S0) report that ADO type and numeric scale;
//  - table "Dupes": the probe query answers fields "Region" and "REGION";
//  - table "Broken": the probe query fails;
//  - procedure "TopCustomers": runs "SELECT [Customer], [Amount] FROM [Sales]"; procedure "Empty"
//    cannot be opened;
//  - "TestDBMS=..." and "TestVersion=..." in the string replace "DBMS Name" and "DBMS Version".
class TestCatalogProvider : public tl::ado::ProviderConnection {
 public:
  static void Register() {
    static bool done = false;
    if (done) return;
    done = true;
    tl::ado::Connection::RegisterProvider([](const QString& cs) -> std::unique_ptr<tl::ado::ProviderConnection> {
      if (!cs.startsWith(QStringLiteral("Provider=TestCatalog;"))) return nullptr;
      return std::make_unique<TestCatalogProvider>();
    });
  }
  static QString ConnectionString(const QString& path, const QString& dbms = QString(), const QString& version = QString()) {
    QString cs = QStringLiteral("Provider=TestCatalog;Data Source=") + path;
    if (!dbms.isEmpty()) cs += QStringLiteral(";TestDBMS=") + dbms;
    if (!version.isEmpty()) cs += QStringLiteral(";TestVersion=") + version;
    return cs;
  }

  tl::ado::AdoError Open(const QString& cs, const QString& user, const QString& password) override {
    dbms_ = tl::ado::ConnectionStringValue(cs, QStringLiteral("TestDBMS"));
    version_ = tl::ado::ConnectionStringValue(cs, QStringLiteral("TestVersion"));
    const QString inner = QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") +
                          tl::ado::ConnectionStringValue(cs, QStringLiteral("Data Source"));
    inner_ = tl::ado::SqliteProviderFor(inner);
    if (!inner_) return tl::ado::AdoError::Make(tl::ado::err::kCantOpen, QStringLiteral("no database"));
    return inner_->Open(inner, user, password);
  }
  tl::ado::AdoError Close() override { return inner_->Close(); }
  bool IsOpen() const override { return inner_ && inner_->IsOpen(); }
  bool IsReadOnly() const override { return inner_->IsReadOnly(); }
  QString ProviderName() const override { return QStringLiteral("TestCatalog"); }
  tl::Variant Property(const QString& name) const override {
    if (name == QLatin1String("DBMS Name") && !dbms_.isEmpty()) return tl::Variant(dbms_);
    if (name == QLatin1String("DBMS Version") && !version_.isEmpty()) return tl::Variant(version_);
    return inner_->Property(name);
  }
  tl::ado::AdoError SetProperty(const QString& name, const tl::Variant& value) override {
    return inner_->SetProperty(name, value);
  }
  tl::ado::AdoError Execute(const QString& sql, long long* affected) override { return inner_->Execute(sql, affected); }
  tl::ado::AdoError OpenRecordset(const std::shared_ptr<tl::ado::Connection>& owner, const QString& sql,
                                  tl::ado::CursorTypeEnum cursor, tl::ado::LockTypeEnum lock,
                                  tl::ado::CursorLocationEnum location, std::shared_ptr<tl::ado::Recordset>& out) override {
    QString run = sql;
    if (sql == QLatin1String("{call TopCustomers}")) {
      run = QStringLiteral("SELECT [Customer], [Amount] FROM [Sales]");
      cursor = tl::ado::adOpenStatic;
      lock = tl::ado::adLockReadOnly;
    } else if (sql.startsWith(QLatin1String("{call "))) {
      return tl::ado::AdoError::Make(tl::ado::err::kErrorsInCommand, QStringLiteral("procedure cannot run"), sql);
    } else if (sql.contains(QLatin1String("From [Dupes]"))) {
      run = QStringLiteral("SELECT [Region], [Amount] AS [REGION], [Qty] FROM [Dupes]");
    } else if (sql.contains(QLatin1String("From [Broken]"))) {
      return tl::ado::AdoError::Make(tl::ado::err::kErrorsInCommand, QStringLiteral("probe refused"), sql);
    }
    return inner_->OpenRecordset(owner, run, cursor, lock, location, out);
  }
  tl::ado::AdoError BeginTrans() override { return inner_->BeginTrans(); }
  tl::ado::AdoError CommitTrans() override { return inner_->CommitTrans(); }
  tl::ado::AdoError RollbackTrans() override { return inner_->RollbackTrans(); }
  int TransactionLevel() const override { return inner_->TransactionLevel(); }
  tl::ado::AdoError Tables(std::vector<tl::ado::CatalogTable>& out) override { return inner_->Tables(out); }
  tl::ado::AdoError Procedures(std::vector<tl::ado::CatalogTable>& out) override {
    out.clear();
    for (const char* name : {"TopCustomers", "Empty"}) {
      tl::ado::CatalogTable p;
      p.name = QString::fromLatin1(name);
      p.type = QStringLiteral("PROCEDURE");
      out.push_back(p);
    }
    return {};
  }
  tl::ado::AdoError Columns(const QString& table, std::vector<tl::ado::FieldInfo>& out) override {
    tl::ado::AdoError e = inner_->Columns(table, out);
    if (table.compare(QLatin1String("Reversed"), Qt::CaseInsensitive) == 0) std::reverse(out.begin(), out.end());
    static const QRegularExpression typed(QStringLiteral("^T(\\d+)S(\\d+)$"));
    for (tl::ado::FieldInfo& f : out) {
      const QRegularExpressionMatch m = typed.match(f.name);
      if (!m.hasMatch()) continue;
      f.type = m.captured(1).toInt();
      f.numericScale = m.captured(2).toInt();
    }
    return e;
  }
  tl::ado::AdoError Indexes(const QString& table, std::vector<tl::ado::CatalogIndex>& out) override {
    return inner_->Indexes(table, out);
  }
  tl::ado::AdoError RenameTable(const QString& oldName, const QString& newName) override {
    return inner_->RenameTable(oldName, newName);
  }

 private:
  std::unique_ptr<tl::ado::ProviderConnection> inner_;
  QString dbms_;
  QString version_;
};

// An audit trail that records the names it is asked to forget.
class RecordingAuditTrail : public tl::clsAuditTrail {
 public:
  QStringList removed;
  void RemoveTable(const QString& Table) override { removed << Table; }
  void RecordDerivedTable(const QString&, const QString&, const QString&, const QString&, const tl::Variant&,
                          const tl::Variant&, const tl::Variant&) override {}
};

// A working database with the table Sales, registered through svOpenDB, with messages, the trace
// log and the audit trail recorded for the test.
class TableObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousSink_ = tl::SetMessageSink(&messages_);
    logging_ = tl::bLogging;
    trace_ = tl::TraceLogFile;
    tl::TraceLogFile = FreshDir(QStringLiteral("trace")) + QStringLiteral("/trace.txt");
    tl::bLogging = true;
    audit_ = std::make_shared<RecordingAuditTrail>();
    tl::oAuditTrail = audit_;

    path_ = FreshDir(QStringLiteral("tbl")) + QStringLiteral("/work.db");
    ASSERT_TRUE(tl::ado::CreateSqliteDatabase(path_).ok());
    conn_ = tl::svOpenDB(path_);
    ASSERT_TRUE(conn_) << tl::LastErrorText.toStdString();
    Exec("CREATE TABLE [Sales] ([Region] TEXT(20), [Product] TEXT(20), [Date] DATETIME, [Amount] CURRENCY, "
         "[Qty] LONG, [Ratio] DOUBLE, [Customer] TEXT(50), [Price] DECIMAL(18,2))");
    const char* rows[] = {
        "'North', 'Apples', #2024-01-05#, 10, 1, 0.5, 'Ann', 1.25",
        "'North', 'Apples', #2024-01-06#, 30, 3, 1.5, 'Bob', 2.50",
        "'North', 'Pears',  #2024-01-07#, 5,  2, 2.5, 'Cy', 3.75",
        "'South', 'Apples', #2024-02-01#, 20, 4, 3.5, 'Di', 4.00",
        "'south', 'Pears',  #2024-02-02#, 40, 6, 4.5, 'Ed', 5.50",
        "'East',  'Plums',  #2024-03-01#, 7,  1, 5.5, 'Fay', 6.25",
    };
    for (const char* r : rows) Exec(QStringLiteral("INSERT INTO [Sales] VALUES (%1)").arg(QString::fromLatin1(r)));
    messages_.calls.clear();
  }
  void TearDown() override {
    for (auto& c : extra_) tl::svCloseDB(c);
    tl::svCloseDB(conn_);
    tl::oAuditTrail.reset();
    tl::bLogging = logging_;
    tl::TraceLogFile = trace_;
    tl::SetMessageSink(previousSink_);
  }

  void Exec(const QString& sql) {
    const tl::ado::AdoError e = conn_->Execute(sql);
    ASSERT_TRUE(e.ok()) << sql.toStdString() << ": " << e.description.toStdString();
  }
  void Exec(const char* sql) { Exec(QString::fromUtf8(sql)); }

  // A second registered connection to the same file through the test provider.
  std::shared_ptr<tl::ado::Connection> OpenTestCatalog(const QString& dbms = QString(), const QString& version = QString()) {
    TestCatalogProvider::Register();
    std::shared_ptr<tl::ado::Connection> c = tl::svOpenDB(QString(), TestCatalogProvider::ConnectionString(path_, dbms, version));
    EXPECT_TRUE(c) << tl::LastErrorText.toStdString();
    if (c) extra_.push_back(c);
    return c;
  }

  // Rows of a query, each row's values joined by "|".
  QStringList Rows(const QString& sql) {
    QStringList out;
    std::shared_ptr<tl::ado::Recordset> rs;
    const tl::ado::AdoError e = conn_->OpenRecordset(sql, tl::ado::adOpenForwardOnly, tl::ado::adLockReadOnly, tl::ado::adUseServer, rs);
    EXPECT_TRUE(e.ok()) << sql.toStdString() << ": " << e.description.toStdString();
    if (!rs) return out;
    for (; !rs->IsEOF(); (void)rs->MoveNext()) {
      QStringList values;
      for (int i = 0; i < rs->FieldCount(); ++i) values << rs->Value(i).ToString();
      out << values.join(QLatin1Char('|'));
    }
    return out;
  }
  QString Trace() const { return QString::fromUtf8(ReadFile(tl::TraceLogFile)); }

  QString path_;
  std::shared_ptr<tl::ado::Connection> conn_;
  std::vector<std::shared_ptr<tl::ado::Connection>> extra_;
  tl::RecordingMessageSink messages_;
  tl::MessageSink* previousSink_ = nullptr;
  std::shared_ptr<RecordingAuditTrail> audit_;
  bool logging_ = false;
  QString trace_;
};

}  // namespace tltest
