// The manager's parameter frames alone: which frame each kind shows and what it fills in, what
// typing and storing put into the parameters, refusals of text that is no number, the list and
// check-list frames, and a pending change that must not travel into another set.

#include "shared/Log.h"
#include "shared/PersonText.h"
#include "support/SessionLocale.h"
#include "support/TypedKeys.h"
#include "testsets/TestSetObject.h"
#include "testsets/TestSetParameter.h"
#include "testsets/ui/ParameterFrames.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace tl;

namespace {

std::shared_ptr<clsTestSetParameter> ParameterFromLine(const char* line, const char* desc = "d") {
  auto p = std::make_shared<clsTestSetParameter>();
  EXPECT_TRUE(p->Init(QString::fromUtf8(line), QString::fromUtf8(desc))) << line;
  return p;
}

struct Frames : ::testing::Test {
  RecordingMessageSink sink;
  MessageSink* oldSink = nullptr;
  std::shared_ptr<ts::clsTestSet> set = std::make_shared<ts::clsTestSet>();
  ParameterFrames f;

  void SetUp() override {
    oldSink = SetMessageSink(&sink);
    set->Parameters = {ParameterFromLine("Limit Number 1.5", "the limit"),
                       ParameterFromLine("Who Text \"Tom's\""),
                       ParameterFromLine("On Date \"2024-03-05\""),
                       ParameterFromLine("Band Range 1 2"),
                       ParameterFromLine("Span Period \"2024-01-01\" \"2024-02-01\""),
                       ParameterFromLine("Flag YesNo 1"),
                       ParameterFromLine("Pick CheckList \"1=One\" \"0=Two\" \"Bare\""),
                       ParameterFromLine("Codes List \"a\" \"b\""),
                       ParameterFromLine("Src File \"/tmp/a.csv\""),
                       ParameterFromLine("Dir Folder \"/tmp\""),
                       ParameterFromLine("Odd Whatever 3")};
    set->SetEnabled = true;
    f.ShowTestSet(set);
  }
  void TearDown() override { SetMessageSink(oldSink); }
  clsTestSetParameter& P(int i) { return *set->Parameters[static_cast<size_t>(i - 1)]; }
  // The visible frame's caption; "" for the no-parameters frame.
  QString Shown() const {
    auto* g = qobject_cast<QGroupBox*>(f.frames->currentWidget());
    return g ? g->title() : QString();
  }
};

TEST_F(Frames, EachKindShowsItsFrameFilled) {
  EXPECT_EQ(f.lstParams->count(), 11);
  EXPECT_TRUE(f.chkEnabled->isChecked());
  struct Case {
    int index;
    const char* frame;  // caption of the frame in view ("" FrameNone)
    std::function<QString()> shown;
    const char* expected;
  };
  const Case cases[] = {
      {1, "Number", [&] { return f.txtNumber->text(); }, "1.5"},
      {2, "Text", [&] { return f.txtTxt->text(); }, "Tom's"},
      {3, "Date", [&] { return f.dt->date().toString(Qt::ISODate); }, "2024-03-05"},
      {4, "Range", [&] { return f.txtNumber1->text() + u'|' + f.txtNumber2->text(); }, "1|2"},
      {5, "Period", [&] { return f.dt1->date().toString(Qt::ISODate) + u'|' + f.dt2->date().toString(Qt::ISODate); }, "2024-01-01|2024-02-01"},
      {6, "YesNo", [&] { return QString::number(f.chkYesNo->isChecked()); }, "1"},
      {7, "CheckList",
       [&] {
         QStringList l;
         for (int i = 0; i < f.lstCheck->count(); ++i)
           l << f.lstCheck->item(i)->text() + (f.lstCheck->item(i)->checkState() == Qt::Checked ? "+" : "-");
         return l.join(u' ');
       },
       "One+ Two- re-"},  // an item without its mark loses two characters and is not ticked
      {8, "List", [&] { return f.gridList->item(0, 0)->text() + u'|' + f.gridList->item(1, 0)->text() + u'|' + f.gridList->item(2, 0)->text(); }, "a|b|"},
      {9, "File", [&] { return f.txtFile->text(); }, "/tmp/a.csv"},
      {10, "Folder", [&] { return f.txtFolder->text(); }, "/tmp"},
      {11, "", [&] { return QString::number(f.CurrentFrameIndex); }, "-1"},
  };
  for (const Case& c : cases) {
    f.lstParams->setCurrentRow(c.index - 1);
    EXPECT_EQ(f.CurrentParamIndex, c.index);
    EXPECT_EQ(Shown(), QString::fromUtf8(c.frame)) << c.index;
    EXPECT_EQ(c.shown(), QString::fromUtf8(c.expected)) << c.index;
    EXPECT_FALSE(f.bDirty);
    EXPECT_FALSE(f.cmdSave->isEnabled()) << "showing is no change";
  }
  f.lstParams->setCurrentRow(0);
  EXPECT_EQ(f.lblDescription[0]->text(), QStringLiteral("the limit"));
  // A set without parameters: the explaining text.
  auto none = std::make_shared<ts::clsTestSet>();
  f.ShowTestSet(none);
  EXPECT_EQ(f.frames->currentIndex(), 0);
  EXPECT_EQ(f.lstParams->count(), 0);
}

TEST_F(Frames, TypingAndStoringPutValuesIntoTheSet) {
  // Number: typing stores once it reads as a number; a text that is no number stores nothing and
  // the frame refuses it with the form's message, keeping the parameter in view.
  f.txtNumber->setFocus();
  f.txtNumber->selectAll();
  f.txtNumber->insert(QStringLiteral("2500.25"));
  EXPECT_DOUBLE_EQ(P(1).values[1].ToDouble(), 2500.25);
  EXPECT_TRUE(f.bDirty);
  EXPECT_TRUE(f.cmdSave->isEnabled());
  EXPECT_TRUE(set->bDirty);
  f.txtNumber->selectAll();
  f.txtNumber->insert(QStringLiteral("lots"));
  EXPECT_DOUBLE_EQ(P(1).values[1].ToDouble(), 2500.25);
  f.lstParams->setCurrentRow(1);
  EXPECT_EQ(f.CurrentParamIndex, 1) << "the refused frame stays";
  EXPECT_EQ(f.lstParams->currentRow(), 0);
  ASSERT_EQ(sink.calls.size(), 1u);
  EXPECT_EQ(sink.calls[0].prompt, QStringLiteral("Parameter data for Limit must be numeric"));
  f.txtNumber->selectAll();
  f.txtNumber->insert(QStringLiteral("1e3"));
  f.lstParams->setCurrentRow(1);
  EXPECT_EQ(f.CurrentParamIndex, 2);
  EXPECT_DOUBLE_EQ(P(1).values[1].ToDouble(), 1000.0);
  EXPECT_TRUE(P(1).values[1].IsNumeric()) << "stored as a number, not as its text";

  // Range: the second box refused by its own message.
  f.ShowParameter(4);
  f.txtNumber2->setText(QStringLiteral("x"));
  f.MarkParameterChanged(true);
  EXPECT_FALSE(f.StoreParameterFrame());
  EXPECT_EQ(sink.calls.back().prompt, QStringLiteral("Parameter data for the second item of Band must be numeric"));
  EXPECT_DOUBLE_EQ(P(4).values[2].ToDouble(), 2.0);

  // Dates, yes/no, text, list and check list through their controls.
  f.ShowParameter(3);
  f.dt->setDate(QDate(2025, 12, 31));
  EXPECT_EQ(P(3).values[1].ToDateTime().date(), QDate(2025, 12, 31));
  f.ShowParameter(5);
  f.dt2->setDate(QDate(2024, 6, 30));
  EXPECT_EQ(P(5).values[2].ToDateTime().date(), QDate(2024, 6, 30));
  EXPECT_EQ(P(5).values[1].ToDateTime().date(), QDate(2024, 1, 1));
  f.ShowParameter(6);
  f.chkYesNo->setChecked(false);
  EXPECT_EQ(P(6).values[1].ToDouble(), 0.0);
  f.ShowParameter(2);
  f.txtTxt->setText(QStringLiteral("say \"hi\""));
  EXPECT_EQ(P(2).values[1].ToString(), QStringLiteral("say \"hi\""));
  f.ShowParameter(7);
  f.lstCheck->item(1)->setCheckState(Qt::Checked);
  EXPECT_EQ(P(7).values[2].ToString(), QStringLiteral("1=Two"));
  EXPECT_EQ(P(7).values[1].ToString(), QStringLiteral("1=One"));
  f.ShowParameter(8);
  f.gridList->item(4, 0)->setText(QStringLiteral("e"));  // blank rows between values close up
  EXPECT_EQ(P(8).nParamValues, 3);
  EXPECT_EQ(P(8).values[3].ToString(), QStringLiteral("e"));
  f.gridList->item(0, 0)->setText(QStringLiteral("  "));
  EXPECT_EQ(P(8).nParamValues, 2);
  EXPECT_EQ(P(8).values[1].ToString(), QStringLiteral("b"));

  // The enabled switch.
  f.chkEnabled->setChecked(false);
  EXPECT_FALSE(set->SetEnabled);
}

TEST_F(Frames, APendingChangeStaysWithItsOwnSet) {
  f.txtNumber->setText(QStringLiteral("77"));
  f.MarkParameterChanged(true);  // pending, not yet stored
  auto other = std::make_shared<ts::clsTestSet>();
  other->Parameters = {ParameterFromLine("Limit Number 5")};
  f.ShowTestSet(other);
  EXPECT_FALSE(f.bDirty);
  EXPECT_FALSE(f.cmdSave->isEnabled());
  f.lstParams->setCurrentRow(0);
  EXPECT_DOUBLE_EQ(other->Parameters[0]->values[1].ToDouble(), 5.0);
  EXPECT_FALSE(other->bDirty);
  EXPECT_EQ(f.txtNumber->text(), QStringLiteral("5"));
}

TEST_F(Frames, ALongListKeepsEveryItem) {
  auto big = std::make_shared<ts::clsTestSet>();
  auto p = ParameterFromLine("Many List \"v1\"");
  p->Redimension(70);
  for (int i = 1; i <= 70; ++i) p->SetValue(QStringLiteral("v%1").arg(i), i);
  big->Parameters = {p};
  f.ShowTestSet(big);
  ASSERT_GE(f.gridList->rowCount(), 70);
  EXPECT_EQ(f.gridList->item(69, 0)->text(), QStringLiteral("v70"));
  f.gridList->item(0, 0)->setText(QStringLiteral("first"));
  EXPECT_EQ(p->nParamValues, 70);
  EXPECT_EQ(p->values[70].ToString(), QStringLiteral("v70"));
}

}  // namespace

// The Number and Range boxes typed through the window, as a person's keys travel, in each session:
// the session's form is read (German "0,125" is 0.125, "2,500" 2.5, "1.465" 1465), the saved
// definition keeps the machine form, and a Range whose one end is edited keeps the other end's
// value exactly (a saved 1.234 stays 1.234, shown as the session writes it).
TEST_F(Frames, TypedNumbersReadInTheSessionsFormAndSaveInTheMachines) {
  const std::optional<double> refused;
  struct Case {
    const char* session;
    const char* typed;
    std::optional<double> value;  // nullopt: refused with the frame's message
    const char* saved;            // the number in the saved definition line
  };
  const Case cases[] = {
      {"en_US", "0.125", 0.125, "0.125"},   {"en_US", "2,500", 2500, "2500"},   {"en_US", "1,465.24", 1465.24, "1465.24"},
      {"en_US", "0,125", refused, ""},
      {"de_DE", "0,125", 0.125, "0.125"},   {"de_DE", "2,500", 2.5, "2.5"},     {"de_DE", "1.465", 1465, "1465"},
      {"de_DE", "1.465,24", 1465.24, "1465.24"}, {"de_DE", "2.5", 2.5, "2.5"}, {"de_DE", "12,5,3", refused, ""},
      {"fr_FR", "0,125", 0.125, "0.125"},   {"fr_FR", "2,500", 2.5, "2.5"},     {"fr_FR", "1 465,24", 1465.24, "1465.24"}, {"fr_FR", "1\u202f465,24", 1465.24, "1465.24"},
      {"fr_FR", "1.465", 1.465, "1.465"},   {"fr_FR", "1.465,24", refused, ""},
  };
  const auto typeInto = [this](QLineEdit* box, const char* text) {
    box->setFocus();
    QTest::keyClick(f.windowHandle(), Qt::Key_A, Qt::ControlModifier);
    tltest::TypeKeys(f.windowHandle(), QString::fromUtf8(text));
  };
  f.show();
  f.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
  for (const Case& c : cases) {
    // A refused text is refused when the frame is stored (what the box held while it was typed
    // stays in the frame, which keeps the parameter in view until the text is put right).
    tltest::SessionLocale locale(c.session);
    ASSERT_TRUE(locale.valid()) << c.session;
    auto typed = std::make_shared<ts::clsTestSet>();
    typed->Parameters = {ParameterFromLine("Limit Number 1.5"), ParameterFromLine("Band Range 1.234 9")};
    f.ShowTestSet(typed);
    sink.calls.clear();
    // Number: the box reads as it is typed; a text that is no number is refused when stored.
    f.ShowParameter(1);
    EXPECT_EQ(f.txtNumber->text(), tl::PersonNumber(1.5, -1, false)) << c.session;
    typeInto(f.txtNumber, c.typed);
    EXPECT_EQ(f.StoreParameterFrame(), c.value.has_value()) << c.session << " " << c.typed;
    const clsTestSetParameter& number = *typed->Parameters[0];
    if (c.value) {
      EXPECT_EQ(number.values[1].ToDouble(), *c.value) << c.session << " " << c.typed;
      EXPECT_EQ(number.DefinitionLine(), QStringLiteral("Limit Number ") + QString::fromUtf8(c.saved)) << c.session;
    } else {
      ASSERT_EQ(sink.calls.size(), 1u) << c.session << " " << c.typed;
      EXPECT_EQ(sink.calls[0].prompt, QStringLiteral("Parameter data for Limit must be numeric"));
      f.txtNumber->setText(QStringLiteral("1"));
      EXPECT_TRUE(f.StoreParameterFrame());
    }
    // Range: the second end typed, the first end kept as saved.
    f.ShowParameter(2);
    EXPECT_EQ(f.txtNumber1->text(), tl::PersonNumber(1.234, -1, false)) << c.session;
    typeInto(f.txtNumber2, c.typed);
    EXPECT_EQ(f.StoreParameterFrame(), c.value.has_value()) << c.session << " " << c.typed;
    const clsTestSetParameter& range = *typed->Parameters[1];
    EXPECT_EQ(range.values[1].ToDouble(), 1.234) << c.session << " " << c.typed;
    if (c.value) {
      EXPECT_EQ(range.values[2].ToDouble(), *c.value) << c.session << " " << c.typed;
      EXPECT_EQ(range.DefinitionLine(), QStringLiteral("Band Range 1.234 ") + QString::fromUtf8(c.saved)) << c.session;
    } else {
      EXPECT_EQ(sink.calls.back().prompt, QStringLiteral("Parameter data for the second item of Band must be numeric"));
    }
  }
}
