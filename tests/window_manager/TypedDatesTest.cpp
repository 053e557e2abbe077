// Dates typed into date boxes on an X server with a window manager: a person clicks into the box,
// selects its text with Ctrl+A, types a whole date in the session's order and leaves the box; the
// box then holds exactly that date and shows it in that order. The Age dialog, which has such a
// box, fits the screen's free area with its frame.
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "analysis/exceptions/ui/frmAging.h"
#include "brivex/AnalysisWiring.h"
#include "shared/PlatformServices.h"
#include "shared/ui/DateBox.h"
#include "shell/mainwindow/DispatchGlobals.h"
#include "workspace/tabs/TabsTestSupport.h"

namespace typeddates {
namespace {

QString Q(const char* s) { return QString::fromUtf8(s); }

// The session's locale (as the program reads it at start) for one test, put back after it.
class SessionLocale {
 public:
  explicit SessionLocale(const char* name) : locale_(QLocale()), pattern_(tl::ShortDateFormat) {
    QLocale::setDefault(QLocale(Q(name)));
    tl::LoadShortDateFormat();
  }
  ~SessionLocale() {
    QLocale::setDefault(locale_);
    tl::ShortDateFormat = pattern_;
  }

 private:
  QLocale locale_;
  QString pattern_;
};

// Clicks into box, selects its text with Ctrl+A, types text and leaves with key, all through
// the box's top-level window as the server's input comes.
void TypeInto(QWidget* box, const QString& text, Qt::Key leave) {
  QWidget* top = box->window();
  QWindow* window = top->windowHandle();
  QTest::mouseClick(window, Qt::LeftButton, {}, box->mapTo(top, QPoint(8, box->height() / 2)));
  QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
  for (const QChar c : text) QTest::keyClick(window, c.toLatin1());
  QTest::keyClick(window, leave);
}

struct TypedCase {
  const char* locale;
  const char* typed;
  Qt::Key leave;
  QDate expected;      // the date the box holds afterwards
  const char* shown;   // and its text
};

class TypedDateTest : public ::testing::TestWithParam<TypedCase> {};

TEST_P(TypedDateTest, ATypedDateInTheSessionsOrderIsTheBoxsDate) {
  const TypedCase& c = GetParam();
  const SessionLocale session(c.locale);
  QDialog dialog;
  auto* layout = new QVBoxLayout(&dialog);
  auto* box = new tl::DateBox(&dialog);
  auto* next = new QLineEdit(&dialog);
  layout->addWidget(box);
  layout->addWidget(next);
  box->setDate(QDate(2025, 11, 15));
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  TypeInto(box, Q(c.typed), c.leave);
  EXPECT_EQ(box->date(), c.expected) << c.locale << " " << c.typed;
  EXPECT_EQ(box->text(), Q(c.shown)) << c.locale << " " << c.typed;
  if (c.leave == Qt::Key_Tab) EXPECT_EQ(QApplication::focusWidget(), next) << "Tab did not leave the box";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TypedDateTest,
    ::testing::Values(TypedCase{"en_GB", "30/11/2025", Qt::Key_Tab, QDate(2025, 11, 30), "30/11/2025"},
                      TypedCase{"en_GB", "1/2/2025", Qt::Key_Tab, QDate(2025, 2, 1), "01/02/2025"},
                      TypedCase{"en_GB", "2025-11-30", Qt::Key_Return, QDate(2025, 11, 30), "30/11/2025"},
                      // Month first is no date in a day-first session, nor is the 31st of November:
                      // the box keeps its date.
                      TypedCase{"en_GB", "11/30/2025", Qt::Key_Tab, QDate(2025, 11, 15), "15/11/2025"},
                      TypedCase{"en_GB", "31/11/2025", Qt::Key_Tab, QDate(2025, 11, 15), "15/11/2025"},
                      TypedCase{"en_US", "11/30/2025", Qt::Key_Tab, QDate(2025, 11, 30), "11/30/2025"},
                      TypedCase{"en_US", "2/1/2025", Qt::Key_Return, QDate(2025, 2, 1), "2/1/2025"},
                      TypedCase{"en_US", "30/11/2025", Qt::Key_Tab, QDate(2025, 11, 15), "11/15/2025"}));

// The Age dialog as the program opens it on a table with a date column.
class AgeDialogTest : public tabstest::TabsTest {
 protected:
  void SetUp() override {
    TabsTest::SetUp();
    tl::WireAnalyses();
  }
};

TEST_F(AgeDialogTest, TheAsOfDateTakesATypedDateAndTheDialogFitsTheScreen) {
  const SessionLocale session("en_GB");
  tabstest::Exec(db, "CREATE TABLE Dues (Due DATETIME, Amount DOUBLE); INSERT INTO Dues VALUES (45000, 10);");
  tl::WorkspaceWindow* w = NewWindow();
  w->ShowTable(Q("Dues"), QString(), false, QString());
  w->DoForm(Q("frmAging"), std::nullopt, false);
  QPointer<tl::frmAging> dialog;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<tl::frmAging*>(top); d && d->isVisible()) dialog = d;
  ASSERT_TRUE(dialog) << "the Age dialog did not open";
  ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
  dialog->dtAgeDate->setDate(QDate(2025, 11, 15));
  TypeInto(dialog->dtAgeDate, Q("30/11/2025"), Qt::Key_Tab);
  EXPECT_EQ(dialog->dtAgeDate->date(), QDate(2025, 11, 30));
  EXPECT_EQ(dialog->dtAgeDate->text(), Q("30/11/2025"));

  // With its frame, inside the area the screen leaves free.
  // The frame's extents come from the window manager, as soon as it has framed the dialog.
  static_cast<void>(QTest::qWaitFor([&] { return dialog->frameGeometry() != dialog->geometry(); }, 5000));
  const QRect free = dialog->screen()->availableGeometry();
  const QRect frame = dialog->frameGeometry();
  EXPECT_LE(frame.height(), free.height()) << "the frame is " << frame.height() << " px high, the free area "
                                           << free.height();
  EXPECT_TRUE(free.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
  dialog->close();
}

}  // namespace
}  // namespace typeddates
