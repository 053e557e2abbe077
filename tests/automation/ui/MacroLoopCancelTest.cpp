// A macro caught in an endless loop is stopped the way a person stops it: the status window shows
// after a second, and its Cancel clicked with the mouse, or Escape typed, through the window
// system (the top-level window first, as the server's input comes) ends the macro within a
// second with "Operation Cancelled"; what the macro made before the loop stays, whole and in the
// audit trail.

#include "audit/clsAuditTrail.h"
#include "automation/ScriptHost.h"
#include "data/access/DataAccess.h"
#include "data/ado/Ado.h"
#include "data/table/TableOps.h"
#include "shared/AppGlobals.h"
#include "shell/windows/frmStatus.h"
#include "support/MainWindowFixture.h"
#include "support/TestEnv.h"
#include "support/UnloadedClock.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>

#include <gtest/gtest.h>

using namespace tl;

namespace {

QString ML(const char* s) { return QString::fromUtf8(s); }

// The rows of sql, each its values joined by "|".
QStringList MacroLoopRows(const std::shared_ptr<ado::Connection>& conn, const QString& sql) {
  QStringList rows;
  std::shared_ptr<ado::Recordset> rs = svOpenRs(conn, sql, ML("ReadOnly"));
  if (!rs) return {ML("cannot read: ") + sql};
  for (; !rs->IsEOF(); rs->MoveNext()) {
    QStringList values;
    for (int i = 0; i < rs->FieldCount(); ++i) values << rs->Value(i).ToString();
    rows << values.join(QLatin1Char('|'));
  }
  svCloseRS(rs);
  return rows;
}

// How the person stops the macro once its status window is on the screen.
struct Press {
  const char* how;
  std::function<void(frmStatus*)> press;
};

class MacroLoopCancelTest : public tltest::MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    const QString db = MakeDatabase(tltest::FreshDir(ML("macroloop")) + ML("/m.db"),
                                    "CREATE TABLE Small (N INTEGER, Label TEXT(20));"
                                    "INSERT INTO Small VALUES (1, 'one');"
                                    "INSERT INTO Small VALUES (2, 'two');"
                                    "INSERT INTO Small VALUES (3, 'three');");
    w = NewRoot();
    ASSERT_TRUE(w->OpenDB(db));
    trail = std::make_shared<audit::clsAuditTrail>();
    trail->Initialize(w->oConn, db);
    oAuditTrail = trail;
    // The program's status window, as start-up makes it.
    status = new frmStatus();
    status->parentForm = w;
    status->bVisible = false;
    previousStatus = SetStatusSink(status.data());
    messages.calls.clear();
  }
  void TearDown() override {
    SetStatusSink(previousStatus);
    delete status.data();
    oAuditTrail.reset();
    MainWindowFixture::TearDown();
  }

  // Runs text as a macro; press is done once the status window is on the screen. The
  // milliseconds from the press to the macro's end (-1: never pressed).
  qint64 RunAndPress(const QString& text, const Press& p) {
    tltest::UnloadedClock sincePressed;
    bool pressed = false;
    QTimer watch;
    watch.setInterval(50);
    QElapsedTimer sinceStart;
    sinceStart.start();
    QObject::connect(&watch, &QTimer::timeout, [&] {
      // A run that never lets the window show is stopped from here, and fails.
      if (!pressed && sinceStart.elapsed() > 10000) ScriptStopRequested = true;
      if (pressed || !status || !status->isVisible() || !status->windowHandle()) return;
      pressed = true;
      sincePressed.start();
      p.press(status.data());
    });
    watch.start();
    RunScriptText(ML("Endless"), text);
    return pressed ? sincePressed.elapsed() : -1;
  }

  WorkspaceWindow* w = nullptr;
  QPointer<frmStatus> status;
  StatusSink* previousStatus = nullptr;
  std::shared_ptr<audit::clsAuditTrail> trail;
};

const Press kPresses[] = {
    {"Cancel clicked",
     [](frmStatus* s) {
       QPushButton* b = s->cmdCancel;
       QTest::mouseClick(s->windowHandle(), Qt::LeftButton, {}, b->mapTo(s, b->rect().center()));
     }},
    {"Escape", [](frmStatus* s) { QTest::keyClick(s->windowHandle(), Qt::Key_Escape); }},
    {"Alt+C", [](frmStatus* s) { QTest::keyClick(s->windowHandle(), Qt::Key_C, Qt::AltModifier); }},
};

TEST_F(MacroLoopCancelTest, EveryLoopStopsWithinASecondOfTheCancelAPersonPresses) {
  const char* loops[] = {
      "Do\r\n  n = n + 1\r\nLoop\r\n",
      "For i = 1 To 2000000000\r\n  n = n + 1\r\nNext\r\n",
      "While True\r\n  n = n + 1\r\nWend\r\n",
      // Each pass calls into the program, which does little.
      "Do\r\n  x = tlm.dbName\r\nLoop\r\n",
      "Do\r\n  tlm.RefreshTableList\r\nLoop\r\n",
  };
  for (const Press& p : kPresses) {
    for (const char* loop : loops) {
      SCOPED_TRACE(std::string(p.how) + ": " + loop);
      messages.calls.clear();
      svDropTable(w->oConn, ML("Small(1)"), true);
      const qint64 took = RunAndPress(ML("tlm.DuplicateTable \"Small\"\r\nn = 0\r\n") + ML(loop), p);
      QStringList said;
      for (const RecordingMessageSink::Call& c : messages.calls) said << c.prompt;
      ASSERT_GE(took, 0) << "the status window never showed; said: " << said.join(ML(" / ")).toStdString();
      EXPECT_LT(took, 1000);
      EXPECT_FALSE(status->isVisible());
      ASSERT_EQ(messages.calls.size(), 1u);
      EXPECT_EQ(messages.calls[0].prompt, ML("Operation Cancelled"));
      EXPECT_EQ(messages.calls[0].buttons & 0x70, vbInformation);
      EXPECT_FALSE(ScriptStopRequested);
      // What the macro made before its loop was kept, whole, and the audit trail says so.
      EXPECT_EQ(MacroLoopRows(w->oConn, ML("SELECT N, Label FROM [Small(1)] ORDER BY N")).join(ML(", ")).toStdString(),
                "1|one, 2|two, 3|three");
      EXPECT_EQ(MacroLoopRows(w->oConn, ML("SELECT TableName, substr(Description, instr(Description, ': ') + 2) FROM TallomirAuditTrail"
                                           " WHERE TableName = 'Small(1)'"))
                    .join(ML(", "))
                    .toStdString(),
                "Small(1)|Duplicate of Small")
          << "(the description less its author and date)";
    }
  }
}

}  // namespace
