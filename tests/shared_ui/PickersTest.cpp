#include "shared/ui/Pickers.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/Settings.h"
#include "shared/ui/FormRegistry.h"
#include "shared/ui/WindowPlacement.h"
#include "TestText.h"

namespace {

using tl::Variant;

// What a fake picker is told to do and what it saw. One script per test; the picker calls create
// and destroy the dialog themselves, so everything worth checking is captured while it lives.
struct Script {
  bool initResult = true;
  // Controls placed by hand instead of by a layout.
  bool handPlaced = false;
  // The "button" pressed while the dialog is shown: sets the globals as the real dialog would.
  std::function<void()> press;

  int created = 0;
  int destroyed = 0;
  bool shown = false;
  std::vector<Variant> args;
  bool noneVisibleAtInit = false;
  bool criteriaOnlyAtInit = false;
  int queryModeAtInit = -1;
  QString criteriaAtInit;
  // State while shown.
  bool noneVisible = false;
  bool checkVisible = false;
  QString checkText;
  QString title;
  QString groupLabel;
  QString description;
  QRect frame;
  QRect list;
  QWidget* parent = nullptr;
  bool modal = false;
};

class FakePicker : public tl::DialogForm {
 public:
  explicit FakePicker(Script& s) : s_(s) {
    ++s_.created;
    setWindowTitle(QStringLiteral("Fake"));
    auto* group = new QLabel(QStringLiteral("Group by"), this);
    group->setObjectName(QStringLiteral("lblPSortCol"));
    auto* desc = new QLabel(this);
    desc->setObjectName(QStringLiteral("lblDesc"));
    auto* check = new QCheckBox(this);
    check->setObjectName(QStringLiteral("Check1"));
    check->hide();
    auto* list = new QListWidget(this);
    list->setObjectName(QStringLiteral("ListView1"));
    auto* none = new QPushButton(QStringLiteral("None"), this);
    none->setObjectName(QStringLiteral("cmdNone"));
    none->hide();
    if (s_.handPlaced) {
      check->setGeometry(10, 10, 200, 20);
      list->setGeometry(10, 30, 200, 100);
    } else {
      auto* layout = new QVBoxLayout(this);
      for (QWidget* w : std::initializer_list<QWidget*>{group, desc, check, list, none}) layout->addWidget(w);
    }
    resize(240, 180);
  }
  ~FakePicker() override { ++s_.destroyed; }

  bool Initialize(const std::vector<Variant>& args) override {
    s_.args = args;
    s_.noneVisibleAtInit = !Child<QWidget>("cmdNone")->isHidden();
    s_.criteriaOnlyAtInit = property("bCriteriaOnly").toBool();
    s_.queryModeAtInit = tl::QueryMode;
    s_.criteriaAtInit = tl::CriteriaText;
    return s_.initResult;
  }

 protected:
  void showEvent(QShowEvent* e) override {
    tl::DialogForm::showEvent(e);
    s_.shown = true;
    s_.noneVisible = !Child<QWidget>("cmdNone")->isHidden();
    s_.checkVisible = !Child<QCheckBox>("Check1")->isHidden();
    s_.checkText = Child<QCheckBox>("Check1")->text();
    s_.title = windowTitle();
    s_.groupLabel = Child<QLabel>("lblPSortCol")->text();
    s_.description = Child<QLabel>("lblDesc")->text();
    s_.frame = frameGeometry();
    s_.list = Child<QWidget>("ListView1")->geometry();
    s_.parent = parentWidget();
    s_.modal = windowModality() != Qt::NonModal;
    // The user acts once the dialog is up; the dialog then unloads itself.
    QTimer::singleShot(0, this, [this]() {
      if (s_.press) s_.press();
      done(QDialog::Accepted);
    });
  }

 private:
  template <class T>
  T* Child(const char* name) {
    return findChild<T*>(QString::fromLatin1(name));
  }
  Script& s_;
};

// Registers a fake under a picker's name for the test's lifetime.
class FakeRegistration {
 public:
  FakeRegistration(const char* name, Script& s) : name_(QString::fromLatin1(name)) {
    tl::RegisterFormFactory(name_, [&s]() { return std::make_unique<FakePicker>(s); });
  }
  ~FakeRegistration() { tl::RegisterFormFactory(name_, nullptr); }

 private:
  QString name_;
};

class MessageRecorder {
 public:
  MessageRecorder() : previous_(tl::SetMessageSink(&sink_)) {}
  ~MessageRecorder() { tl::SetMessageSink(previous_); }
  const std::vector<tl::RecordingMessageSink::Call>& calls() const { return sink_.calls; }

 private:
  tl::RecordingMessageSink sink_;
  tl::MessageSink* previous_;
};

// An owner window well away from the screen's centre.
std::unique_ptr<QWidget> MakeOwner() {
  auto owner = std::make_unique<QWidget>();
  owner->setGeometry(20, 30, 500, 400);
  owner->show();
  return owner;
}

QPoint Centre(const QRect& r) { return QPoint(r.x() + r.width() / 2, r.y() + r.height() / 2); }

// The window frame is added only when a window is first shown, after it was placed, so the
// centre may be off by the frame's width.
void ExpectCentredOver(const QRect& dialog, const QRect& reference) {
  EXPECT_LE((Centre(dialog) - Centre(reference)).manhattanLength(), 12)
      << "dialog at " << dialog.x() << "," << dialog.y() << " size " << dialog.width() << "x" << dialog.height();
}

QRect ScreenRect() { return QGuiApplication::primaryScreen()->geometry(); }

// ---- Form registry ----

TEST(FormRegistry, CreatesRegisteredFormsByNameOnly) {
  Script s;
  FakeRegistration reg("frmSomething", s);
  const auto form = tl::NewFormByName(QStringLiteral("frmSomething"));
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->objectName(), QStringLiteral("frmSomething"));
  EXPECT_EQ(tl::NewFormByName(QStringLiteral("frmsomething")), nullptr);
  EXPECT_EQ(tl::NewFormByName(QStringLiteral("frmNothing")), nullptr);
}

struct PlainThing {
  int value = 0;
};
class ScriptThing : public tl::DispatchObject {
 public:
  int value = 0;
};

TEST(FormRegistry, ObjectsTravelInVariants) {
  auto plain = std::make_shared<PlainThing>();
  plain->value = 7;
  const Variant v = tl::ObjectVariant(plain);
  EXPECT_TRUE(v.IsObject());
  EXPECT_EQ(tl::VariantObject<PlainThing>(v), plain);
  EXPECT_EQ(tl::VariantObject<ScriptThing>(v), nullptr);

  auto scripted = std::make_shared<ScriptThing>();
  const Variant sv = tl::ObjectVariant(scripted);
  EXPECT_EQ(sv.Object(), scripted);  // goes in as itself
  EXPECT_EQ(tl::VariantObject<ScriptThing>(sv), scripted);
  EXPECT_EQ(tl::VariantObject<PlainThing>(Variant(QStringLiteral("Orders"))), nullptr);
  EXPECT_TRUE(tl::ObjectVariant(std::shared_ptr<PlainThing>()).IsEmpty());

  auto* w = new QWidget;
  const Variant wv = tl::WidgetVariant(w);
  EXPECT_EQ(tl::VariantWidget(wv), w);
  delete w;
  EXPECT_EQ(tl::VariantWidget(wv), nullptr);
  EXPECT_EQ(tl::VariantWidget(v), nullptr);
}

// ---- Table pickers ----

TEST(PickTable, ReturnsChoiceNoneMarkerAndEmptyTextOnCancel) {
  Script s;
  FakeRegistration reg(tl::kFormSelectTable, s);
  auto owner = MakeOwner();

  s.press = [] { tl::PickedTable = QStringLiteral("Orders"); };
  EXPECT_EQ(tl::PickTable(QStringLiteral("conn"), owner.get(), QStringLiteral("Select Table"),
                          QStringLiteral("Customers"), QStringLiteral("A,B"), true),
            QStringLiteral("Orders"));
  ASSERT_EQ(s.args.size(), 5u);
  EXPECT_EQ(s.args[0].ToString(), QStringLiteral("conn"));
  EXPECT_EQ(tl::VariantWidget(s.args[1]), owner.get());
  EXPECT_EQ(s.args[2].ToString(), QStringLiteral("Customers"));
  EXPECT_EQ(s.args[3].ToString(), QStringLiteral("A,B"));
  EXPECT_EQ(s.args[4], Variant(false));
  EXPECT_TRUE(s.noneVisible);
  EXPECT_EQ(s.title, QStringLiteral("Select Table"));
  EXPECT_TRUE(s.modal);
  EXPECT_EQ(s.parent, owner.get());
  ExpectCentredOver(s.frame, owner->frameGeometry());

  s.press = [] { tl::PickedTable = QStringLiteral("@@none"); };
  EXPECT_EQ(tl::PickTable(Variant(), owner.get(), QString(), QString(), QString(), true), QStringLiteral("@@none"));

  // Cancel changes nothing in the picker: the earlier answer must not come back.
  s.press = nullptr;
  EXPECT_EQ(tl::PickTable(Variant(), owner.get(), QString(), QString(), QString(), false), QString());
  EXPECT_FALSE(s.noneVisible);
  EXPECT_EQ(s.title, QStringLiteral("Fake"));  // no caption: the dialog keeps its own
  EXPECT_EQ(s.created, s.destroyed);
}

TEST(PickTable, FailedSetUpOrMissingDialogGivesEmptyTextWithoutShowing) {
  Script s;
  s.initResult = false;
  tl::PickedTable = QStringLiteral("Stale");
  {
    FakeRegistration reg(tl::kFormSelectTable, s);
    EXPECT_EQ(tl::PickTable(Variant(), nullptr, QString(), QString(), QString(), false), QString());
  }
  EXPECT_FALSE(s.shown);
  EXPECT_EQ(s.created, 1);
  EXPECT_EQ(s.destroyed, 1);
  EXPECT_EQ(tl::PickTable(Variant(), nullptr, QString(), QString(), QString(), false), QString());
}

TEST(PickTables, ReturnsCountFirstArray) {
  Script s;
  FakeRegistration reg(tl::kFormSelectTable, s);
  auto owner = MakeOwner();

  s.press = [] {
    tl::PickedTableCount = 2;
    tl::PickedTables = {QString(), QStringLiteral("Orders"), QStringLiteral("Lines")};
    tl::PickedTableCheck = 1;
  };
  const tl::CountFirstArray picked =
      tl::PickTables(QStringLiteral("conn"), owner.get(), QString(), QStringLiteral("X"), false, Q("Join"));
  ASSERT_EQ(picked.size(), 3u);
  EXPECT_EQ(picked[0], Variant(2));
  EXPECT_EQ(picked[1].ToString(), QStringLiteral("Orders"));
  EXPECT_EQ(picked[2].ToString(), QStringLiteral("Lines"));
  EXPECT_EQ(tl::PickedTableCheck, 1);
  ASSERT_EQ(s.args.size(), 5u);
  EXPECT_EQ(s.args[2].ToString(), QString());  // no initial table
  EXPECT_EQ(s.args[4], Variant(true));
  EXPECT_TRUE(s.checkVisible);
  EXPECT_EQ(s.checkText, QStringLiteral("Join"));

  // Cancelled after a successful call: one element holding 0.
  s.press = nullptr;
  const tl::CountFirstArray cancelled = tl::PickTables(Variant(), owner.get(), QString(), QString(), false, QString());
  ASSERT_EQ(cancelled.size(), 1u);
  EXPECT_EQ(cancelled[0], Variant(0));
  EXPECT_FALSE(s.checkVisible);

  // A count claiming more names than were left behind is cut to the names there are.
  s.press = [] {
    tl::PickedTableCount = 5;
    tl::PickedTables = {QString(), QStringLiteral("Only")};
  };
  const tl::CountFirstArray cut = tl::PickTables(Variant(), owner.get(), QString(), QString(), false, QString());
  ASSERT_EQ(cut.size(), 2u);
  EXPECT_EQ(cut[0], Variant(1));

  // A list placed by hand takes the room of the hidden check box above it.
  s.handPlaced = true;
  tl::PickTables(Variant(), owner.get(), QString(), QString(), false, QString());
  EXPECT_EQ(s.list, QRect(10, 10, 200, 120));

  s.initResult = false;
  EXPECT_TRUE(tl::PickTables(Variant(), owner.get(), QString(), QString(), false, QString()).empty());
}

// ---- Field picker ----

TEST(PickField, NoneButtonIsShownBeforeSetUpAndCancelForgetsEarlierChoice) {
  Script s;
  FakeRegistration reg(tl::kFormSelectField, s);
  auto owner = MakeOwner();

  s.press = [] { tl::PickedField = QStringLiteral("@@none"); };
  EXPECT_EQ(tl::PickField(QStringLiteral("conn"), QStringLiteral("Orders"), owner.get(), QStringLiteral("Amount"),
                          QStringLiteral("N"), QStringLiteral("Total"), QStringLiteral("ID"), true),
            QStringLiteral("@@none"));
  EXPECT_TRUE(s.noneVisibleAtInit);
  EXPECT_EQ(s.title, QStringLiteral("Amount"));
  ASSERT_EQ(s.args.size(), 6u);
  EXPECT_EQ(s.args[1].ToString(), QStringLiteral("Orders"));
  EXPECT_EQ(tl::VariantWidget(s.args[2]), owner.get());
  EXPECT_EQ(s.args[3].ToString(), QStringLiteral("N"));
  EXPECT_EQ(s.args[4].ToString(), QStringLiteral("Total"));
  EXPECT_EQ(s.args[5].ToString(), QStringLiteral("ID"));

  s.press = [] { tl::PickedField = QStringLiteral("Amount"); };
  EXPECT_EQ(tl::PickField(Variant(), Variant(), owner.get(), QString(), Q("*"), QString(), QString(), false),
            QStringLiteral("Amount"));
  EXPECT_FALSE(s.noneVisibleAtInit);

  s.press = nullptr;  // Cancel leaves the global alone
  EXPECT_EQ(tl::PickField(Variant(), Variant(), owner.get(), QString(), Q("*"), QString(), QString(), false),
            QString());
}

// ---- Criteria ----

TEST(PickCriteria, CancelGivesEmptyTextAndEmptyInitialCriteriaReusesLastOnes) {
  Script s;
  FakeRegistration reg(tl::kFormQuery, s);
  auto owner = MakeOwner();
  tl::QueryMode = 1;

  s.press = [] {
    tl::CriteriaText = QStringLiteral("[Amount] > 100");
    tl::bCriteriaCancelled = false;
  };
  EXPECT_EQ(tl::PickCriteria(Q("conn"), Q("Orders"), Q("[Amount] > 0"), owner.get()),
            QStringLiteral("[Amount] > 100"));
  EXPECT_EQ(s.criteriaAtInit, QStringLiteral("[Amount] > 0"));
  EXPECT_TRUE(s.criteriaOnlyAtInit);
  EXPECT_EQ(s.queryModeAtInit, 0);
  ASSERT_EQ(s.args.size(), 3u);
  EXPECT_EQ(tl::VariantWidget(s.args[2]), owner.get());

  // An empty starting text: the dialog starts from the criteria of the previous call.
  s.press = [] {
    tl::CriteriaText.clear();
    tl::bCriteriaCancelled = true;
  };
  EXPECT_EQ(tl::PickCriteria(Variant(), QStringLiteral("Orders"), QString(), owner.get()), QString());
  EXPECT_EQ(s.criteriaAtInit, QStringLiteral("[Amount] > 100"));

  // A dialog that closes without Done or Cancel has given no criteria.
  tl::CriteriaText = QStringLiteral("[Old] = 1");
  tl::bCriteriaCancelled = false;
  s.press = nullptr;
  EXPECT_EQ(tl::PickCriteria(Variant(), QStringLiteral("Orders"), QString(), owner.get()), QString());
}

// ---- Group columns and columns ----

TEST(PickGroupColumns, CentresOverScreenRelabelsForOrderByAndReportsCancel) {
  Script s;
  FakeRegistration reg(tl::kFormSelectGroupColumns, s);
  auto owner = MakeOwner();
  auto table = std::make_shared<PlainThing>();

  s.press = [] { tl::bDialogCancelled = false; };
  EXPECT_TRUE(tl::PickGroupColumns(owner.get(), tl::ObjectVariant(table), true, QStringLiteral("Sort")));
  EXPECT_EQ(s.groupLabel, QStringLiteral("Order By"));
  EXPECT_EQ(s.title, QStringLiteral("Sort"));
  ASSERT_EQ(s.args.size(), 2u);
  EXPECT_EQ(tl::VariantObject<PlainThing>(s.args[0]), table);
  EXPECT_EQ(tl::VariantWidget(s.args[1]), owner.get());
  EXPECT_EQ(s.parent, owner.get());
  ExpectCentredOver(s.frame, ScreenRect());

  s.press = [] { tl::bDialogCancelled = true; };
  EXPECT_FALSE(tl::PickGroupColumns(owner.get(), tl::ObjectVariant(table), false, QString()));
  EXPECT_EQ(s.groupLabel, QStringLiteral("Group by"));

  s.initResult = false;
  tl::bDialogCancelled = false;
  EXPECT_FALSE(tl::PickGroupColumns(owner.get(), tl::ObjectVariant(table), false, QString()));
}

TEST(PickFields, TrueUnlessCancelledOrSetUpFails) {
  Script s;
  FakeRegistration reg(tl::kFormSelectFields, s);
  auto owner = MakeOwner();

  s.press = [] { tl::bDialogCancelled = false; };
  EXPECT_TRUE(tl::PickFields(owner.get(), Variant(), QStringLiteral("Columns")));
  ExpectCentredOver(s.frame, ScreenRect());
  s.press = [] { tl::bDialogCancelled = true; };
  EXPECT_FALSE(tl::PickFields(owner.get(), Variant(), QString()));
  s.initResult = false;
  tl::bDialogCancelled = false;
  EXPECT_FALSE(tl::PickFields(owner.get(), Variant(), QString()));
}

// ---- Date ----

TEST(PickDate, ReturnsChosenDateOrEmptyText) {
  Script s;
  FakeRegistration reg(tl::kFormSelectDate, s);
  const Variant start = Variant::Date(tl::OleDateFromParts(2024, 2, 29));

  s.press = [] { tl::PickedDate = Variant::Date(tl::OleDateFromParts(2024, 3, 1)); };
  EXPECT_EQ(tl::PickDate(start), Variant::Date(tl::OleDateFromParts(2024, 3, 1)));
  ASSERT_EQ(s.args.size(), 1u);
  EXPECT_EQ(s.args[0], start);
  EXPECT_EQ(s.parent, nullptr);
  ExpectCentredOver(s.frame, ScreenRect());

  // The real picker empties the global in its set-up; closing without a choice leaves it so.
  s.press = nullptr;
  tl::PickedDate = Variant(QString());
  auto owner = MakeOwner();
  EXPECT_EQ(tl::PickDate(start, owner.get()), Variant(QString()));
  EXPECT_EQ(s.parent, owner.get());
  ExpectCentredOver(s.frame, owner->frameGeometry());
}

// ---- Password ----

TEST(AskDatabasePassword, DescribesDatabaseAndReturnsPasswordOrCancelMarker) {
  Script s;
  FakeRegistration reg(tl::kFormPassword, s);
  QWidget main;
  main.setGeometry(0, 0, 300, 200);
  main.show();
  tl::oMainForm = &main;

  s.press = [] {
    tl::PasswordUserID = QStringLiteral("admin");
    tl::PasswordText = QStringLiteral("s3cret");
  };
  EXPECT_EQ(tl::AskDatabasePassword(QStringLiteral("/data/audit/Sales.db")), QStringLiteral("s3cret"));
  EXPECT_EQ(tl::PasswordUserID, QStringLiteral("admin"));
  EXPECT_EQ(s.description, QStringLiteral("A password is required for Sales.db"));
  ASSERT_EQ(s.args.size(), 1u);
  EXPECT_EQ(s.args[0].ToString(), QStringLiteral("/data/audit/Sales.db"));
  EXPECT_EQ(s.parent, &main);
  ExpectCentredOver(s.frame, ScreenRect());

  s.press = [] { tl::PasswordText = QStringLiteral("@cancel"); };
  EXPECT_EQ(tl::AskDatabasePassword(QStringLiteral("/data/Other.db"), QStringLiteral("u"), QStringLiteral("p")),
            QStringLiteral("@cancel"));

  // Closed without an answer: never the password typed for the previous database.
  tl::PasswordText = QStringLiteral("s3cret");
  s.press = nullptr;
  EXPECT_EQ(tl::AskDatabasePassword(QStringLiteral("/data/Third.db")), QStringLiteral("@cancel"));
  tl::oMainForm = nullptr;
}

// ---- Output options ----

struct OptionsForm {
  QWidget form;
  QCheckBox* table = nullptr;
  QCheckBox* sheet = nullptr;
  QCheckBox* chart = nullptr;
  explicit OptionsForm(bool withTable = true, bool withSheet = true, bool withChart = true) {
    // Nested in a frame: the boxes are found by name at any depth.
    auto* frame = new QWidget(&form);
    auto make = [frame](bool want, const char* name) -> QCheckBox* {
      if (!want) return nullptr;
      auto* box = new QCheckBox(frame);
      box->setObjectName(QString::fromLatin1(name));
      return box;
    };
    table = make(withTable, "chk2TBL");
    sheet = make(withSheet, "chk2XLS");
    chart = make(withChart, "chkChart");
  }
};

class OutputOptions : public ::testing::Test {
 protected:
  void SetUp() override { tl::DeleteSettingSection(QStringLiteral("Settings")); }
  static double Stored(const char* key) {
    return tl::ReadSetting(QStringLiteral("Settings"), QString::fromLatin1(key), -1, true).ToDouble();
  }
  MessageRecorder messages;
};

TEST_F(OutputOptions, FreshInstallationTicksSheetAndChartOnly) {
  OptionsForm f;
  f.table->setChecked(true);
  tl::LoadOutputOptions(&f.form);
  EXPECT_TRUE(f.sheet->isChecked());
  EXPECT_TRUE(f.chart->isChecked());
  EXPECT_FALSE(f.table->isChecked());

  OptionsForm partial(true, false, false);  // a form without two of the boxes
  partial.table->setChecked(true);
  tl::LoadOutputOptions(&partial.form);
  EXPECT_FALSE(partial.table->isChecked());
  tl::LoadOutputOptions(nullptr);
}

TEST_F(OutputOptions, NothingChosenRefusesWithMessageAndSavesNothing) {
  OptionsForm f;
  f.chart->setChecked(true);
  EXPECT_FALSE(tl::SaveOutputOptions(&f.form));
  ASSERT_EQ(messages.calls().size(), 1u);
  EXPECT_EQ(messages.calls()[0].prompt, QStringLiteral("You must select at least one of the output results options."));
  EXPECT_EQ(messages.calls()[0].buttons, tl::vbOKCancel);
  for (const char* key : {"WriteTBL", "WriteXLS", "ChartXLS"}) EXPECT_EQ(Stored(key), -1) << key;
  EXPECT_TRUE(f.chart->isChecked());
}

TEST_F(OutputOptions, ChartWithoutSheetIsClearedAndSavedAsZero) {
  OptionsForm f;
  f.table->setChecked(true);
  f.chart->setChecked(true);
  EXPECT_TRUE(tl::SaveOutputOptions(&f.form));
  EXPECT_FALSE(f.chart->isChecked());
  EXPECT_EQ(Stored("WriteTBL"), 1);
  EXPECT_EQ(Stored("WriteXLS"), 0);
  EXPECT_EQ(Stored("ChartXLS"), 0);
  EXPECT_TRUE(messages.calls().empty());

  // What was saved is what the next dialog starts with.
  OptionsForm next;
  next.sheet->setChecked(true);
  next.chart->setChecked(true);
  tl::LoadOutputOptions(&next.form);
  EXPECT_TRUE(next.table->isChecked());
  EXPECT_FALSE(next.sheet->isChecked());
  EXPECT_FALSE(next.chart->isChecked());
}

TEST_F(OutputOptions, MissingBoxes) {
  // Without the chart box the other two are saved.
  OptionsForm noChart(true, true, false);
  noChart.sheet->setChecked(true);
  EXPECT_TRUE(tl::SaveOutputOptions(&noChart.form));
  EXPECT_EQ(Stored("WriteXLS"), 1);
  EXPECT_EQ(Stored("WriteTBL"), 0);
  EXPECT_EQ(Stored("ChartXLS"), -1);

  // Without the sheet box there is no choice to save.
  tl::DeleteSettingSection(QStringLiteral("Settings"));
  OptionsForm noSheet(true, false, true);
  noSheet.table->setChecked(true);
  EXPECT_FALSE(tl::SaveOutputOptions(&noSheet.form));
  EXPECT_FALSE(tl::SaveOutputOptions(nullptr));
  EXPECT_EQ(Stored("WriteTBL"), -1);
  EXPECT_TRUE(messages.calls().empty());
}

// ---- Word processor ----

TEST(StartWord, ReportsThatItCannotStart) {
  MessageRecorder messages;
  EXPECT_FALSE(tl::StartWord());
  ASSERT_EQ(messages.calls().size(), 2u);
  EXPECT_EQ(messages.calls()[0].prompt, QStringLiteral("Unable to load MS Word"));
  EXPECT_EQ(messages.calls()[1].prompt, QStringLiteral("Unable to start Word"));
  EXPECT_EQ(messages.calls()[1].buttons, tl::vbCritical);
}

}  // namespace
