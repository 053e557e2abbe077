// The audit-trail window and the comment dialog on a working database with a small lineage.
#include "audit/ui/frmAuditTrail.h"

#include <QTextCursor>
#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include "audit/clsAuditTrail.h"
#include "audit/ui/LineageOutline.h"
#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/ado/SqliteProvider.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/Settings.h"
#include "shared/ui/frmAuditTrailComment.h"
#include "support/TestEnv.h"
#include "TestText.h"

namespace tl::audit {
namespace {

// Acts on the comment dialog once it is shown.
void WhenCommentDialog(std::function<void(frmAuditTrailComment*)> act) {
  // The dialog is modal, so the call that opens it does not return until it closes. Arm this
  // before that call: the timer then fires inside the dialog's own event loop and finds it as the
  // active modal widget. Each call serves one dialog; a timer that finds none keeps polling.
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    if (auto* d = qobject_cast<frmAuditTrailComment*>(QApplication::activeModalWidget())) {
      // Stop first, since act may run more events. The delete is deferred because this code runs
      // inside the timer's own signal, and the lambda holding act must live until act returns.
      timer->stop();
      timer->deleteLater();
      act(d);
    }
  });
  timer->start(5);
}

// Gives each test a fresh database and an installed trail in which Child comes from Base (first
// parent) and Other (second parent). Lonely exists as a table, but SetUp adds no trail entry for
// it.
class AuditWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Kept so that TearDown can put it back: messages_ dies with the fixture.
    previousSink_ = SetMessageSink(&messages_);
    WriteSetting(Q("Settings"), Q("AuditTrail"), Q("1"));
    const QString path = tltest::FreshDir(Q("auditwin")) + Q("/work.db");
    ASSERT_TRUE(ado::CreateSqliteDatabase(path).ok());
    conn_ = svOpenDB(path);
    ASSERT_TRUE(conn_);
    for (const char* sql : {"Create Table Base (A Integer)", "Create Table Other (A Integer)", "Create Table Child (A Integer)",
                            "Create Table Lonely (A Integer)"})
      ASSERT_TRUE(svExecSQL(conn_, Q(sql), false));
    trail_ = std::make_shared<clsAuditTrail>();
    trail_->Initialize(conn_, Q("work"));
    InstallAuditTrail(trail_);
    trail_->AddTable(Q("Base"), QString(), QString(), Q("imported"));
    trail_->AddTable(Q("Other"), QString(), QString(), Q("imported too"));
    trail_->AddTable(Q("Child"), Q("Base"), Q("Other"), Q("joined"));
    trail_->UpdateComments(Q("Base"), Q("first"));
  }
  void TearDown() override {
    // Deleting a window deletes its menu, another top-level widget: gather the windows first.
    std::vector<QPointer<frmAuditTrail>> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* window = qobject_cast<frmAuditTrail*>(w)) windows.emplace_back(window);
    // A QPointer turns null when its widget is destroyed, so a window that went away with an
    // earlier one is skipped: deleting null does nothing.
    for (const QPointer<frmAuditTrail>& w : windows) delete w.data();
    InstallAuditTrail(nullptr);
    // TearDown also runs after a failed assertion in SetUp, when there may be no connection yet.
    if (conn_) svCloseDB(conn_);
    SetMessageSink(previousSink_);
  }
  // The row whose column 0 reads label under the node of table.
  static int DetailRow(OutlineModel* m, const QString& table, const QString& label) {
    // Date, Comments and Description repeat under each table, so the label alone is ambiguous; the
    // text of the owner row settles it. Rows count from 1, which leaves 0 free to mean not found.
    for (int r = 1; r <= m->RowCount(); ++r)
      if (m->Text(r, 0) == label && m->Text(m->FindOutlineRow(r), 0) == table) return r;
    return 0;
  }
  static void DoubleClick(frmAuditTrail* w, int row, int col) {
    // Grid_DblClick takes no cell, so the cell has to be made current before it runs.
    w->Grid->setCurrentIndex(w->Grid->Outline()->IndexOfRow(row, col));
    w->Grid_DblClick();
  }

  RecordingMessageSink messages_;
  MessageSink* previousSink_ = nullptr;
  std::shared_ptr<ado::Connection> conn_;
  std::shared_ptr<clsAuditTrail> trail_;
};

TEST_F(AuditWindowTest, ShowsTheWholeLineageOpenAndOneWindowPerTable) {
  frmAuditTrail* w = ShowAuditTrailWindow(conn_, nullptr, Q("Child"));
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->windowTitle(), Q("AuditTrail: Child"));
  // It opens at a size that shows a lineage, not at the bare size of its grid.
  EXPECT_GE(w->width(), 600);
  EXPECT_GE(w->height(), 400);
  OutlineModel* m = w->Grid->Outline();
  EXPECT_EQ(m->Header(0), Q("Audit Trail For Child"));
  // Three tables, Child, Base and Other, at four rows each: the table itself, then Date, Comments
  // and Description.
  ASSERT_EQ(m->RowCount(), 12);
  EXPECT_EQ(m->Text(1, 0), Q("Child"));
  EXPECT_EQ(m->Text(DetailRow(m, Q("Base"), Q("Comments")), 1), Q("first"));
  EXPECT_EQ(m->Text(DetailRow(m, Q("Other"), Q("Comments")), 1), Q(" "));
  for (int r = 1; r <= m->RowCount(); ++r)
    if (!m->Children(r).empty()) {
      EXPECT_TRUE(w->Grid->isExpanded(m->IndexOfRow(r))) << r;
    }

  EXPECT_EQ(ShowAuditTrailWindow(conn_, nullptr, Q("Child")), w);
  frmAuditTrail* lonely = ShowAuditTrailWindow(conn_, nullptr, Q("Lonely"));
  ASSERT_NE(lonely, nullptr);
  EXPECT_NE(lonely, w);
  // One table node and its three details, although SetUp recorded nothing for Lonely. A table
  // missing from the database gives no window at all, as the next check shows.
  EXPECT_EQ(lonely->Grid->Outline()->RowCount(), 4);
  EXPECT_EQ(ShowAuditTrailWindow(conn_, nullptr, Q("NoSuchTable")), nullptr);

  w->mnuGridPopupCopy_Click();
  EXPECT_TRUE(QApplication::clipboard()->text().startsWith(Q("Audit Trail For Child\tDetails\r\nChild\t")));
}

TEST_F(AuditWindowTest, CommentsAndDescriptionsAreEditedThroughTheDialog) {
  frmAuditTrail* w = ShowAuditTrailWindow(conn_, nullptr, Q("Child"));
  ASSERT_NE(w, nullptr);
  OutlineModel* m = w->Grid->Outline();
  // The row numbers are looked up once and used for the whole test: saving changes a cell's text
  // and moves no row.
  const int otherComment = DetailRow(m, Q("Other"), Q("Comments"));
  const int baseDescription = DetailRow(m, Q("Base"), Q("Description"));
  const int baseDate = DetailRow(m, Q("Base"), Q("Date"));

  // An empty comment (shown as one blank in the grid) opens empty: what the user types is saved
  // as typed, with no blank before it.
  QString shownText, shownCaption;
  // Capturing by reference works because the handler runs while DoubleClick below is still waiting
  // for the dialog.
  WhenCommentDialog([&](frmAuditTrailComment* d) {
    shownText = d->txtComment->toPlainText();
    shownCaption = d->Frame1->title();
    d->txtComment->moveCursor(QTextCursor::End);
    d->txtComment->insertPlainText(Q("checked\nby ann"));
    d->cmdSave->click();
  });
  DoubleClick(w, otherComment, 1);
  EXPECT_EQ(shownText, Q(""));
  EXPECT_EQ(shownCaption, Q("Comments For Other"));
  EXPECT_EQ(m->Text(otherComment, 1), Q("checked\nby ann"));
  EXPECT_EQ(trail_->GetTableRow(Q("Other"), false)->Comments, Q("checked\nby ann"));

  // A description is replaced whole, without a time stamp.
  WhenCommentDialog([&](frmAuditTrailComment* d) {
    shownCaption = d->Frame1->title();
    d->txtComment->setPlainText(Q("new words"));
    d->cmdSave->click();
  });
  DoubleClick(w, baseDescription, 1);
  EXPECT_EQ(shownCaption, Q("AuditTrail Details For Base"));
  EXPECT_EQ(trail_->GetTableRow(Q("Base"), false)->Description, Q("new words"));

  // Clear then Save stores an empty text; Cancel changes nothing.
  WhenCommentDialog([](frmAuditTrailComment* d) {
    d->cmdClear->click();
    d->cmdSave->click();
  });
  DoubleClick(w, otherComment, 1);
  EXPECT_EQ(m->Text(otherComment, 1), Q(""));
  EXPECT_EQ(trail_->GetTableRow(Q("Other"), false)->Comments, Q(""));
  WhenCommentDialog([](frmAuditTrailComment* d) {
    d->txtComment->setPlainText(Q("lost"));
    d->cmdCancel->click();
  });
  DoubleClick(w, baseDescription, 1);
  EXPECT_EQ(trail_->GetTableRow(Q("Base"), false)->Description, Q("new words"));

  // Dates, table rows and labels open nothing.
  for (const auto& [row, col] : {std::pair{baseDate, 1}, std::pair{1, 1}, std::pair{baseDescription, 0}}) {
    // In turn: the value of a date, the row of Child itself, and the label beside an editable
    // description.
    DoubleClick(w, row, col);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  }
}

TEST(CommentDialog, AnswersAndShowSpaces) {
  struct Case {
    const char* what;
    std::function<void(frmAuditTrailComment*)> act;
    // nullopt means the dialog was left without saving, which differs from saving an empty text.
    std::optional<QString> answer;
  };
  const Case cases[] = {
      {"unchanged blank", [](frmAuditTrailComment* d) { d->cmdSave->click(); }, Q(" ")},
      {"clear then save", [](frmAuditTrailComment* d) { d->cmdClear->click(); d->cmdSave->click(); }, Q("")},
      {"clear then cancel", [](frmAuditTrailComment* d) { d->cmdClear->click(); d->cmdCancel->click(); }, std::nullopt},
      {"close box", [](frmAuditTrailComment* d) { d->close(); }, std::nullopt},
  };
  for (const Case& c : cases) {
    WhenCommentDialog(c.act);
    EXPECT_EQ(EditCommentText(nullptr, Q("Comments For T"), Q(" ")), c.answer) << c.what;
  }
  EXPECT_EQ(CommentDialogResult, Q(""));

  frmAuditTrailComment d;
  d.txtComment->setPlainText(Q("a b_c"));
  // The handler swaps blanks and underscores. With a blank present, blanks become underscores;
  // with only underscores left, they become blanks, so the underscore typed in "a b_c" ends up as
  // a blank too.
  d.cmdShowSpecial_Click();
  EXPECT_EQ(d.txtComment->toPlainText(), Q("a_b_c"));
  d.cmdShowSpecial_Click();
  EXPECT_EQ(d.txtComment->toPlainText(), Q("a b c"));
  d.txtComment->setPlainText(Q("abc"));
  d.cmdShowSpecial_Click();
  EXPECT_EQ(d.txtComment->toPlainText(), Q("abc"));
}

}  // namespace
}  // namespace tl::audit
