// A macro named on the command line of a run with a window: when it ends, the window's table list
// shows the tables its lines made (an import, an analysis, a statement) and no longer the table
// it dropped, without a tlm.RefreshTableList line of its own.

#include "brivex/ProgramWiring.h"
#include "data/access/DataAccess.h"
#include "data/ado/Ado.h"
#include "shared/AppGlobals.h"
#include "shared/Paths.h"
#include "shared/ui/FormsHelpers.h"
#include "shell/startup/ShellGlobals.h"
#include "shell/startup/Startup.h"
#include "support/FreshAutomationObject.h"
#include "support/MainWindowFixture.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QTreeWidget>

#include <optional>

#include <gtest/gtest.h>

using namespace tl;

namespace {

QString ListText(const char* s) { return QString::fromUtf8(s); }

class MacroTableListTest : public tltest::MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    // The program as it is wired, with `tlm` carrying every member.
    WireProgram();
    automation.emplace();
    savedCwd = QDir::currentPath();
    savedProgramFolder = ProgramFolder;
    savedHelpFileName = HelpFileName;
    savedSampleDBName = SampleDBName;
    SetUnattendedRun(false);
    dir = tltest::FreshDir(ListText("macrolist"));
    db = MakeDatabase(dir + ListText("/Audit.db"),
                      "CREATE TABLE Inv (InvNo INTEGER, Cust VARCHAR(10), Amount DOUBLE);"
                      "INSERT INTO Inv VALUES (1, 'C1', 10.5), (2, 'C2', 7), (3, 'C1', 2.25);"
                      "CREATE TABLE Old (N INTEGER);");
  }
  void TearDown() override {
    ProgramExit();
    ReleaseProcessObjects();
    QDir::setCurrent(savedCwd);
    ProgramFolder = savedProgramFolder;
    HelpFileName = savedHelpFileName;
    SampleDBName = savedSampleDBName;
    MainWindowFixture::TearDown();
    automation.reset();
  }

  // The tables the root window's list shows, by name, in the list's order.
  static QStringList ListedTables() {
    QStringList names;
    frmMain* root = RootMainForm();
    if (!root || !root->ListView1) return names;
    for (int i = 0; i < root->ListView1->topLevelItemCount(); ++i) {
      const QString key = root->ListView1->topLevelItem(i)->data(0, kItemKeyRole).toString();
      if (key.startsWith(ListText("Table="))) names << key.mid(6);
    }
    return names;
  }
  // The tables of the open database, without the program's own.
  static QStringList DatabaseTables() {
    QStringList names;
    frmMain* root = RootMainForm();
    if (!root || !root->oConn) return names;
    std::vector<ado::CatalogTable> tables;
    root->oConn->Tables(tables);
    for (const ado::CatalogTable& t : tables)
      if (t.type == QLatin1String("TABLE") && !t.name.startsWith(ListText("Tallomir")) && !t.name.startsWith(ListText("sqlite_")))
        names << t.name;
    return names;
  }

  QString savedCwd, savedProgramFolder, savedHelpFileName, savedSampleDBName;
  QString dir, db;
  std::optional<tltest::FreshAutomationObject> automation;
};

TEST_F(MacroTableListTest, TheListShowsWhatTheCommandLineMacroMadeAndDropped) {
  tltest::WriteFile(dir + ListText("/Receipts.csv"), "No,Payer,Paid\r\n1,North,12.5\r\n2,South,3\r\n");
  const QString macro = tltest::WriteFile(
      dir + ListText("/Monthly.tl"),
      QStringLiteral("tlm.ImportCSVTable \"\", \"%1/Receipts.csv\", \"Comma\", True\r\n"
                     "tlm.Sort \"Inv\", Array(\"\", \"Cust\"), Array(\"\", \"InvNo\", \"Amount\"), False, True\r\n"
                     "tlm.ExecSQL \"SELECT * INTO [Big Payers] FROM [Inv] WHERE Amount > 5\"\r\n"
                     "tlm.ExecSQL \"DROP TABLE [Old]\"\r\n")
          .arg(dir)
          .toUtf8());
  Main({db, macro});
  frmMain* root = RootMainForm();
  ASSERT_NE(root, nullptr);
  ASSERT_TRUE(root->bDBOpen);
  ASSERT_TRUE(root->isVisible());
  for (const RecordingMessageSink::Call& call : messages.calls) ADD_FAILURE() << call.prompt.toStdString();

  // The macro made three tables and dropped one.
  QStringList made = DatabaseTables();
  made.sort(Qt::CaseInsensitive);
  ASSERT_EQ(made.size(), 4) << made.join(QLatin1Char(',')).toStdString();
  EXPECT_TRUE(made.contains(ListText("Big Payers")));
  EXPECT_FALSE(made.contains(ListText("Old")));
  // The window lists exactly those.
  QStringList listed = ListedTables();
  listed.sort(Qt::CaseInsensitive);
  EXPECT_EQ(listed.join(QLatin1Char(',')).toStdString(), made.join(QLatin1Char(',')).toStdString());
}

}  // namespace
