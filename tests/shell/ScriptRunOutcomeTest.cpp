// How an SQL script run ends, as the exit status of a run named on the command line reads it: a
// run cancelled on the real status window (Escape sent to its top-level window object, as the
// window system's key comes) fails every time, wherever the Cancel finds the script (inside a
// statement or between two); so does a run whose failed statement was answered "Yes" (or "No")
// to "Would you like to Cancel?". A run that goes through does not.
#include "automation/ScriptHost.h"
#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/ado/SqliteProvider.h"
#include "data/ado/StatementPoll.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shell/windows/frmStatus.h"

#include "support/TestEnv.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <memory>

#include <gtest/gtest.h>

namespace {

QString Q(const char* s) { return QString::fromUtf8(s); }

class ScriptRunOutcome : public ::testing::Test {
 protected:
  void SetUp() override {
    previousMessages_ = tl::SetMessageSink(&messages);
    dir = tltest::FreshDir(Q("scriptoutcome"));
    const QString path = dir + Q("/work.db");
    ASSERT_TRUE(tl::ado::CreateSqliteDatabase(path).ok());
    conn = tl::svOpenDB(path);
    ASSERT_TRUE(conn) << tl::LastErrorText.toStdString();
    ASSERT_TRUE(tl::svExecSQL(conn, Q("CREATE TABLE [Log] ([N] INTEGER)")));
    owner = std::make_unique<QMainWindow>();
    owner->resize(600, 400);
    owner->show();
    status = std::make_unique<tl::frmStatus>();
    status->parentForm = owner.get();
    previousStatus_ = tl::SetStatusSink(status.get());
    tl::ado::SetStatementPoll(tl::ado::StatusWindowPoll);
  }
  void TearDown() override {
    tl::SetStatusSink(previousStatus_);
    status.reset();
    owner.reset();
    if (conn) tl::svCloseDB(conn);
    tl::SetMessageSink(previousMessages_);
  }

  QString Script(const char* name, const QString& text) { return tltest::WriteFile(dir + QLatin1Char('/') + Q(name), text.toUtf8()); }

  tl::RecordingMessageSink messages;
  QString dir;
  std::shared_ptr<tl::ado::Connection> conn;
  std::unique_ptr<QMainWindow> owner;
  std::unique_ptr<tl::frmStatus> status;

 private:
  tl::MessageSink* previousMessages_ = nullptr;
  tl::StatusSink* previousStatus_ = nullptr;
};

// Escape on the status window once it has been on the screen for a moment (a random part of a
// second more, so that the Cancel finds the script at another place each time).
class EscapeWhenShown {
 public:
  EscapeWhenShown(tl::frmStatus& status, int extraMs) : status_(status), extraMs_(extraMs) {
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (pressed || !status_.isVisible() || !status_.bVisible) return;
      if (!shown_.isValid()) shown_.start();
      if (shown_.elapsed() < 200 + extraMs_) return;
      pressed = true;
      QTest::keyClick(status_.windowHandle(), Qt::Key_Escape);
    });
    timer_.start();
  }
  bool pressed = false;

 private:
  tl::frmStatus& status_;
  int extraMs_;
  QElapsedTimer shown_;
  QTimer timer_;
};

TEST_F(ScriptRunOutcome, ACancelledScriptFailsOnEveryRun) {
  // Short statements in an endless loop, and one long statement among them: the Cancel comes
  // inside a statement on some runs and between two on others.
  const QString script = Script("loop.tlSQL", Q("while 1 = 1\r\nsql\r\nINSERT INTO [Log] VALUES (1)\r\nendsql\r\n"
                                                "sql\r\nSELECT COUNT(*) FROM [Log] a, [Log] b\r\nendsql\r\nwend\r\n"));
  for (int run = 0; run < 8; ++run) {
    messages.calls.clear();
    EscapeWhenShown escape(*status, run * 37);
    EXPECT_FALSE(tl::RunSqlScriptFile(conn, Q("loop"), script)) << "run " << run;
    EXPECT_TRUE(escape.pressed) << "run " << run;
    ASSERT_FALSE(messages.calls.empty()) << "run " << run;
    EXPECT_EQ(messages.calls.back().prompt, Q("Operation Cancelled")) << "run " << run;
  }
}

TEST_F(ScriptRunOutcome, AFailedStatementFailsTheRunWhateverTheAnswer) {
  const QString failing = Script("failing.tlSQL", Q("sql\r\nINSERT INTO [Log] VALUES (1)\r\nINSERT INTO [Nowhere] VALUES (2)\r\n"
                                                    "INSERT INTO [Log] VALUES (3)\r\nendsql\r\n"));
  for (const int answer : {tl::vbYes, tl::vbNo}) {
    messages.calls.clear();
    messages.answers = {answer};
    EXPECT_FALSE(tl::RunSqlScriptFile(conn, Q("failing"), failing)) << answer;
    ASSERT_EQ(messages.calls.size(), 1u) << answer;
    EXPECT_TRUE(messages.calls[0].prompt.endsWith(Q("Would you like to Cancel?"))) << answer;
  }
  const QString good = Script("good.tlSQL", Q("sql\r\nINSERT INTO [Log] VALUES (4)\r\nendsql\r\n"));
  messages.calls.clear();
  EXPECT_TRUE(tl::RunSqlScriptFile(conn, Q("good"), good));
  EXPECT_TRUE(messages.calls.empty());

  // Named on the command line, the failed run marks the program's exit status.
  messages.answers = {tl::vbYes};
  tl::RunCommandLineSqlScript(conn, Q("failing"), failing);
  EXPECT_GE(tl::ProgramExitStatus(), tl::kExitRunFailed);
}

}  // namespace
