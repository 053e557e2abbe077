// The open-database manager driven offscreen in both modes: each row kind opened through the
// owner window, a working file and the MariaDB test server opened as an export destination, the
// file commands on link rows.
#include "data/access/DataAccess.h"
#include "datasources/odbc/modDB.h"
#include "datasources/ui/frmOpenDataSource.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/Paths.h"
#include "shared/Settings.h"
#include "excel/XLModel.h"
#include "excel/clsExcel.h"
#include "shared/ui/Pickers.h"
#include "shell/mainwindow/DispatchGlobals.h"
#include "shell/startup/ShellGlobals.h"
#include "workspace/database/WorkspaceServices.h"

#include "support/OdbcTestEnv.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <sqlite3.h>

namespace {

using namespace tl;

class FakeOwner : public QWidget {
  Q_OBJECT
 public:
  QStringList opened;
  bool answer = true;
  bool sample = false;
  Q_INVOKABLE bool OpenDBForm(const QString& text) {
    opened << text;
    if (!answer) LastErrorText = QStringLiteral("refused");
    return answer;
  }
  Q_INVOKABLE void mnuFileOpenSample_Click() { sample = true; }
};

// The password prompt: answers from a script ("@cancel" for Cancel) with the test server's user.
class FakePasswordForm : public DialogForm {
 public:
  static inline std::deque<QString> answers;
  static inline QStringList asked;
  bool Initialize(const std::vector<Variant>& args) override {
    asked << (args.empty() ? QString() : args[0].ToString()) + QLatin1Char('|') + PasswordUserID;
    return true;
  }
  int exec() override {
    const QString a = answers.empty() ? QStringLiteral("@cancel") : answers.front();
    if (!answers.empty()) answers.pop_front();
    PasswordUserID = QStringLiteral("tallomir");
    PasswordText = a;
    return a == QLatin1String("@cancel") ? Rejected : Accepted;
  }
};

QString MakeSqlite(const QString& path) {
  sqlite3* db = nullptr;
  sqlite3_open(QFile::encodeName(path).constData(), &db);
  sqlite3_exec(db, "CREATE TABLE t (a INTEGER)", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return path;
}

class OpenDataSourceForm : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    tltest::OdbcTestEnv::Get();
    const QString conn = tltest::OdbcTestEnv::MariaDbConnStr();
    if (!conn.isEmpty()) {
      // The test server's connection text, with its user but without the password, as a data source.
      QStringList body;
      for (const QString& part : conn.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString key = part.section(QLatin1Char('='), 0, 0).trimmed().toUpper();
        if (key == QLatin1String("DRIVER") || key == QLatin1String("PWD")) continue;
        body << part;
      }
      tltest::OdbcTestEnv::Get().AddDataSource(QStringLiteral("TlMaria"), QStringLiteral("MariaDB Unicode"), body.join(QLatin1Char('\n')));
    }
  }
  void SetUp() override {
    old_ = SetMessageSink(&sink_);
    dataFolder_ = UserDataFolder();
    QDir().mkpath(dataFolder_);
    frmOpenDataSource::FileDialogHook() = [this](QWidget*, const QString&, const QString& filter, const QString&) {
      filters_ << filter;
      return fileAnswer_;
    };
  }
  void TearDown() override {
    frmOpenDataSource::FileDialogHook() = {};
    if (ExportConnection) svCloseDB(ExportConnection);
    SetMessageSink(old_);
  }
  // The index of the first row named name (under the group with that tag when given).
  static int RowNamed(frmOpenDataSource& f, const QString& name, const QString& tag = {}) {
    for (int r = 1; f.SelectListRow(r); ++r) {
      const DataSourceRow row = f.CurrentRow();
      if (row.name == name && (tag.isEmpty() || row.tag == tag)) return r;
    }
    return 0;
  }

  RecordingMessageSink sink_;
  MessageSink* old_ = nullptr;
  QString dataFolder_;
  QString fileAnswer_;
  QStringList filters_;
};

TEST_F(OpenDataSourceForm, NormalModeOpensEachRowKindThroughTheOwner) {
  const QString work = MakeSqlite(dataFolder_ + QStringLiteral("/Ledger.db"));
  tltest::WriteFile(dataFolder_ + QStringLiteral("/Ledger link.udl"),
                    "[oledb]\r\n; Everything after this line is an OLE DB initstring\r\nProvider=x");
  FakeOwner owner;
  owner.setProperty("dbFullName", work);

  struct C {
    const char* name;
    const char* tag;
    QString expect;  // empty: nothing opened
    bool accepted;
  };
  const std::vector<C> cases = {
      {"Ledger.db", "Access", work, true},
      {"Ledger link.udl", "OleDB", dataFolder_ + QStringLiteral("/Ledger link.udl"), true},
      {"Tallomir Sample Database", "Access", QString(), true},
      {"Browse...", "Access", QString(), false},  // the file dialog, cancelled
  };
  for (const C& c : cases) {
    SCOPED_TRACE(c.name);
    owner.opened.clear();
    frmOpenDataSource f;
    f.Initialize(&owner, false);
    EXPECT_EQ(f.CurrentRow().name, QStringLiteral("Ledger.db"));  // the open database is selected
    ASSERT_GT(RowNamed(f, QLatin1String(c.name), QLatin1String(c.tag)), 0);
    f.cmdDone_Click();
    EXPECT_EQ(owner.opened, c.expect.isEmpty() ? QStringList() : QStringList{c.expect});
    EXPECT_EQ(f.result() == QDialog::Accepted, c.accepted);
    EXPECT_EQ(ChosenDataSource, c.expect);
  }
  EXPECT_TRUE(owner.sample);
  EXPECT_EQ(filters_.size(), 1);

  // A refused open: the owner's failure text in a critical box, the window stays.
  owner.answer = false;
  frmOpenDataSource f;
  f.Initialize(&owner, false);
  sink_.calls.clear();
  f.cmdDone_Click();
  EXPECT_NE(f.result(), QDialog::Accepted);
  ASSERT_EQ(sink_.calls.size(), 1u);
  EXPECT_EQ(sink_.calls[0].prompt, QStringLiteral("refused"));
  EXPECT_EQ(sink_.calls[0].buttons, vbCritical);
  QFile::remove(work);
  QFile::remove(dataFolder_ + QStringLiteral("/Ledger link.udl"));
}

TEST_F(OpenDataSourceForm, ExportModeOpensTheDestinationItself) {
  const QString work = MakeSqlite(dataFolder_ + QStringLiteral("/Target.db"));
  FakeOwner owner;
  frmOpenDataSource f;
  f.Initialize(&owner, true);
  EXPECT_EQ(f.windowTitle(), QStringLiteral("Select Destination Database"));
  ASSERT_GT(RowNamed(f, QStringLiteral("Target.db")), 0);
  f.cmdDone_Click();
  EXPECT_TRUE(owner.opened.isEmpty());
  ASSERT_TRUE(ExportConnection);
  EXPECT_EQ(ExportDataSource, work);
  EXPECT_EQ(f.result(), QDialog::Accepted);
  svCloseDB(ExportConnection);
  QFile::remove(work);
}

TEST_F(OpenDataSourceForm, TheMariaDbSourceOpensByName) {
  if (tltest::OdbcTestEnv::MariaDbConnStr().isEmpty()) GTEST_SKIP() << "no MariaDB test server";
  FakeOwner owner;
  frmOpenDataSource f;
  f.Initialize(&owner, false);
  ASSERT_GT(RowNamed(f, QStringLiteral("TlMaria"), QStringLiteral("OdbcDSN")), 0);
  f.cmdDone_Click();
  EXPECT_EQ(owner.opened, QStringList{QStringLiteral("DSN=TlMaria")});
  ASSERT_GT(RowNamed(f, QStringLiteral("MariaDB Unicode"), QStringLiteral("OdbcDRV")), 0);
}

TEST_F(OpenDataSourceForm, ADriverRowOpensTheCompletedTextAndGivesItsSlotBack) {
  InitODBCSlots();
  // The SQLite driver given no database makes a file named after the connection text in the
  // current folder: keep it in the sandbox.
  const QString oldCwd = QDir::currentPath();
  QDir::setCurrent(tltest::FreshDir(QStringLiteral("cwd")));
  const QString db = tltest::OdbcTestEnv::Get().dir() + QStringLiteral("/driver-row.sqlite");
  MakeSqlite(db);
  int prompts = 0;
  const ODBCPromptHook old = SetODBCPromptHook([&](ODBCPromptFields& f) {
    ++prompts;
    f.database = db;
    return true;
  });
  FakeOwner owner;
  frmOpenDataSource f;
  f.Initialize(&owner, false);
  ASSERT_GT(RowNamed(f, QStringLiteral("SQLite3"), QStringLiteral("OdbcDRV")), 0);
  f.cmdDone_Click();
  ASSERT_EQ(owner.opened.size(), 1) << ODBCConnectionSlots[0].ErrorMessage.toStdString();
  EXPECT_TRUE(owner.opened[0].contains(QStringLiteral("SQLite3"), Qt::CaseInsensitive)) << owner.opened[0].toStdString();
  for (int slot = 1; slot <= kODBCSlotCount; ++slot) EXPECT_FALSE(IsODBCSlotOpen(slot)) << slot;
  SetODBCPromptHook(old);
  QDir::setCurrent(oldCwd);
}

TEST_F(OpenDataSourceForm, ExportToMariaDbRetriesOnceWithAPassword) {
  const QString conn = tltest::OdbcTestEnv::MariaDbConnStr();
  if (conn.isEmpty()) GTEST_SKIP() << "no MariaDB test server";
  const QString rightPassword = conn.section(QStringLiteral("PWD="), 1).section(QLatin1Char(';'), 0, 0);
  RegisterFormFactory(QStringLiteral("frmPassword"), [] { return std::make_unique<FakePasswordForm>(); });
  FakeOwner owner;
  struct C {
    const char* what;
    QString answer;
    bool opened;
    size_t messages;
  };
  const std::vector<C> cases = {
      {"wrong password: one retry, then the failure", QStringLiteral("wrong"), false, 1},
      {"cancelled prompt: no message", QStringLiteral("@cancel"), false, 0},
      {"right password", rightPassword, true, 0},
  };
  for (const C& c : cases) {
    SCOPED_TRACE(c.what);
    PasswordUserID.clear();
    FakePasswordForm::answers = {c.answer};
    FakePasswordForm::asked.clear();
    sink_.calls.clear();
    frmOpenDataSource f;
    f.Initialize(&owner, true);
    ASSERT_GT(RowNamed(f, QStringLiteral("TlMaria"), QStringLiteral("OdbcDSN")), 0);
    f.cmdDone_Click();
    EXPECT_EQ(FakePasswordForm::asked, QStringList{QStringLiteral("DSN=TlMaria|Admin")});
    EXPECT_EQ(ExportConnection != nullptr, c.opened);
    EXPECT_EQ(sink_.calls.size(), c.messages);
    EXPECT_EQ(f.result() == QDialog::Accepted, c.opened);
    if (c.opened) {
      EXPECT_EQ(ExportDataSource, QStringLiteral("DSN=TlMaria"));
    }
    if (ExportConnection) svCloseDB(ExportConnection);
  }
  RegisterFormFactory(QStringLiteral("frmPassword"), {});
}

TEST_F(OpenDataSourceForm, LinkRowsDuplicateAndRemoveWithCompanions) {
  const QString link = dataFolder_ + QStringLiteral("/Copy me.udl");
  tltest::WriteFile(link, "[oledb]\r\n; Everything after this line is an OLE DB initstring\r\nProvider=x");
  tltest::WriteFile(link + QStringLiteral(".Properties.txt"), "p");
  FakeOwner owner;
  frmOpenDataSource f;
  f.Initialize(&owner, false);
  const int row = RowNamed(f, QStringLiteral("Copy me.udl"));
  ASSERT_GT(row, 0);
  f.cmdDuplicate_Click();
  EXPECT_TRUE(QFile::exists(dataFolder_ + QStringLiteral("/Copy me(1).udl.Properties.txt")));
  ASSERT_TRUE(f.SelectListRow(row));
  EXPECT_EQ(f.CurrentRow().name, QStringLiteral("Copy me(1).udl"));  // the copy stands above
  sink_.answers = {vbNo, vbYes};
  f.cmdDelete_Click();
  EXPECT_TRUE(QFile::exists(dataFolder_ + QStringLiteral("/Copy me(1).udl")));
  f.cmdDelete_Click();
  EXPECT_FALSE(QFile::exists(dataFolder_ + QStringLiteral("/Copy me(1).udl")));
  EXPECT_FALSE(QFile::exists(dataFolder_ + QStringLiteral("/Copy me(1).udl.Properties.txt")));
  EXPECT_EQ(f.CurrentRow().name, QStringLiteral("Copy me.udl"));
  // Explore opens the data folder; Browse... of the ODBC sources opens the user's source file.
  QStringList opened;
  frmOpenDataSource::DesktopOpenHook() = [&](const QString& p) {
    opened << p;
    return true;
  };
  f.cmdExplore_Click();
  ASSERT_GT(RowNamed(f, QStringLiteral("Browse..."), QStringLiteral("OdbcDSN")), 0);
  f.cmdDone_Click();
  frmOpenDataSource::DesktopOpenHook() = {};
  EXPECT_EQ(opened, (QStringList{dataFolder_, qEnvironmentVariable("ODBCINI")}));
  // A group row: the row commands are off, Open stays.
  ASSERT_TRUE(f.SelectListRow(1));
  EXPECT_FALSE(f.findChild<QWidget*>(QStringLiteral("cmdDelete"))->isEnabled());
  EXPECT_TRUE(f.findChild<QWidget*>(QStringLiteral("cmdDone"))->isEnabled());
}

TEST_F(OpenDataSourceForm, ToExcelWritesTheWholeListWithItsTags) {
  QStringList shown;
  const WorkbookOpener oldOpener = SetWorkbookOpener([&](const QString& path) { shown << path; });
  qputenv("TL_OPEN_WORKBOOKS", "1");
  qunsetenv("CI");
  WriteSetting(QStringLiteral("Settings"), QStringLiteral("OpenWorkbooks"), Variant(1));
  FakeOwner owner;
  frmOpenDataSource f;
  f.Initialize(&owner, false);
  int rows = 0;
  while (f.SelectListRow(rows + 1)) ++rows;
  f.cmdCopyToExcel_Click();
  ASSERT_EQ(shown.size(), 1) << sink_.calls.size();
  // Read back by another reader of the format: the sheet's rows and texts in file order.
  QProcess py;
  py.start(QStringLiteral("python3"),
           {QStringLiteral("-c"),
            QStringLiteral("import sys,zipfile,re\n"
                           "z=zipfile.ZipFile(sys.argv[1])\n"
                           "wb=z.read('xl/workbook.xml').decode()\n"
                                                      "names=re.findall(r'<sheet name=\"([^\"]*)\"',wb)\n"
                           "i=names.index('Databases')+1\n"
                           "x=z.read('xl/worksheets/sheet%d.xml'%i).decode()\n"
                           "print(len(re.findall(r'<row ',x)))\n"
                           "src=z.read('xl/sharedStrings.xml').decode() if 'xl/sharedStrings.xml' in z.namelist() else x\n"
                           "print('|'.join(re.findall(r'<t[^>]*>([^<]*)</t>',src)[:5]))"),
            shown[0]});
  ASSERT_TRUE(py.waitForFinished(30000));
  const QStringList out = QString::fromUtf8(py.readAllStandardOutput()).split(QLatin1Char('\n'));
  ASSERT_GE(out.size(), 2) << py.readAllStandardError().toStdString();
  EXPECT_EQ(out[0].toInt(), rows + 1);
  EXPECT_TRUE(out[1].startsWith(QStringLiteral("Type|Name|Path|Tags|Access Databases (*.MD?;*.ACCD?)"))) << out[1].toStdString();
  SetWorkbookOpener(oldOpener);
  oExcel.reset();
}

}  // namespace

#include "frmOpenDataSourceTest.moc"
