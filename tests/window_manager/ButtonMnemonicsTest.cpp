// A button's mnemonic on an X server with a window manager: the keys a person types go through the
// window as the server's input comes, with no pause between them. The button clicks the moment its
// mnemonic is typed, so the key typed right after it finds the click done: Alt+V then Return in the
// password prompt keeps the password; a push button's Alt+<letter> then a letter puts the letter
// where the button's click sent the focus. A mnemonic two buttons share only moves the focus.
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "data/backends/DbProperties.h"
#include "shared/ui/ButtonMnemonics.h"
#include "shared/ui/Pickers.h"
#include "support/MainWindowFixture.h"
#include "support/TestEnv.h"
#include "support/WhenModal.h"
#include "workspace/pickers/PickerForms.h"

namespace buttonmnemonics {
namespace {

QString Q(const char* s) { return QString::fromUtf8(s); }

// One key as the window gets it: a key with its modifiers (Alt for a mnemonic).
struct Key {
  Qt::Key key;
  Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

// Types keys into widget's window one right after the other, as the server hands them over.
void Type(QWidget* widget, const std::vector<Key>& keys) {
  QWindow* window = widget->window()->windowHandle();
  for (const Key& k : keys) QTest::keyClick(window, k.key, k.modifiers);
}

TEST(ButtonMnemonics, ClickAtOnceFromTheStart) { EXPECT_TRUE(tl::ButtonsClickAtOnceOnTheirMnemonics()); }

// ---- The password prompt ----

class PasswordPromptMnemonicTest : public tltest::MainWindowFixture {};

// The person types the password, Alt+V and Return with no pause: the prompt is accepted with Save
// Password ticked, and the password is kept in the database's properties, its owner's alone.
TEST_F(PasswordPromptMnemonicTest, AltVThenReturnKeepsThePassword) {
  const QString target = tltest::FreshDir(Q("mnemonic")) + Q("/Secret.db");
  const QString propsFile = target + Q(".Properties.txt");
  bool tickedWhenAccepted = false;
  tltest::WhenModal([&](QWidget* w) {
    auto* f = qobject_cast<tl::frmPassword*>(w);
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(f));
    EXPECT_FALSE(f->chkSavePassword->isChecked());
    QObject::connect(f, &QDialog::accepted, f, [&, f] { tickedWhenAccepted = f->chkSavePassword->isChecked(); });
    f->txtUserID->setText(Q("ann"));
    f->txtPassword->setFocus();
    QTest::keyClicks(f->txtPassword, Q("pw1"));
    Type(f, {{Qt::Key_V, Qt::AltModifier}, {Qt::Key_Return}});
  });
  EXPECT_EQ(tl::AskDatabasePassword(target), Q("pw1"));
  EXPECT_TRUE(tickedWhenAccepted);
  EXPECT_TRUE(tl::PasswordSaved);
  tl::clsDBProperties props;
  props.Init(target);
  EXPECT_EQ(props.GetPropertyValue(Q("UserPW"), QString()).ToString(), Q("pw1"));
  EXPECT_EQ(props.GetPropertyValue(Q("SavePassword"), 0, true).ToDouble(), 1);
  ASSERT_TRUE(QFile::exists(propsFile));
  EXPECT_EQ(QFile::permissions(propsFile) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// ---- A plain dialog ----

// A dialog with two fields (the first has the focus), "&Next" that sends the focus to the second,
// "&Keep" (a check box), "&Add" and "&Apply" (one mnemonic for two buttons) and a default OK.
struct PlainDialog {
  PlainDialog() {
    auto* layout = new QVBoxLayout(&dialog);
    for (QWidget* w : std::initializer_list<QWidget*>{first, second, next, keep, add, apply, ok}) layout->addWidget(w);
    first->setObjectName(Q("first"));
    second->setObjectName(Q("second"));
    add->setObjectName(Q("add"));
    apply->setObjectName(Q("apply"));
    ok->setDefault(true);
    QObject::connect(next, &QPushButton::clicked, second, [this] { second->setFocus(); });
    for (QPushButton* b : {add, apply})
      QObject::connect(b, &QPushButton::clicked, &dialog, [this] { ++sharedClicks; });
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(&dialog, &QDialog::accepted, &dialog, [this] { keptWhenAccepted = keep->isChecked(); });
  }
  QDialog dialog;
  QLineEdit* first = new QLineEdit(&dialog);
  QLineEdit* second = new QLineEdit(&dialog);
  QPushButton* next = new QPushButton(Q("&Next"), &dialog);
  QCheckBox* keep = new QCheckBox(Q("&Keep"), &dialog);
  QPushButton* add = new QPushButton(Q("&Add"), &dialog);
  QPushButton* apply = new QPushButton(Q("&Apply"), &dialog);
  QPushButton* ok = new QPushButton(Q("OK"), &dialog);
  int sharedClicks = 0;
  bool keptWhenAccepted = false;
};

struct PlainCase {
  const char* label;
  std::vector<Key> keys;
  const char* focus;     // the object name of the widget with the focus afterwards ("" none asked)
  const char* first;     // the fields' texts afterwards
  const char* second;
  bool accepted;         // and whether OK accepted the dialog with Keep ticked
};

TEST(ButtonMnemonics, TheKeyAfterAMnemonicFindsTheClickDone) {
  const std::vector<PlainCase> cases = {
      {"Alt+N then x: x goes where Next sent the focus", {{Qt::Key_N, Qt::AltModifier}, {Qt::Key_X}}, "second", "", "x", false},
      {"Alt+K then Return: accepted with Keep ticked", {{Qt::Key_K, Qt::AltModifier}, {Qt::Key_Return}}, "", "", "", true},
      {"Alt+A shared by two buttons: the focus to the first, no click", {{Qt::Key_A, Qt::AltModifier}, {Qt::Key_X}}, "add", "", "", false},
  };
  for (const PlainCase& c : cases) {
    SCOPED_TRACE(c.label);
    PlainDialog d;
    d.dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d.dialog));
    d.first->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == d.first; }, 5000));
    Type(&d.dialog, c.keys);
    if (*c.focus) {
      EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() && QApplication::focusWidget()->objectName() == Q(c.focus); }, 5000))
          << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "no focus");
    }
    EXPECT_EQ(d.first->text(), Q(c.first));
    EXPECT_EQ(d.second->text(), Q(c.second));
    EXPECT_EQ(d.keptWhenAccepted, c.accepted);
    EXPECT_EQ(d.dialog.result() == QDialog::Accepted, c.accepted);
    EXPECT_EQ(d.sharedClicks, 0);
  }
}

}  // namespace
}  // namespace buttonmnemonics
