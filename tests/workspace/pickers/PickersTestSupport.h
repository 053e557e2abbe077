#pragma once
// A root main window with a small working database, and a way to act on a modal dialog once it
// is shown, for the picker tests.

#include <QApplication>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

#include "shared/AppGlobals.h"
#include "shared/Settings.h"
#include "support/MainWindowFixture.h"
#include "support/TestEnv.h"

namespace pickerstest {

inline QString Q(const char* s) { return QString::fromUtf8(s); }

// Runs act on the modal dialog as soon as one is shown (polled from the event loop the dialog
// runs); gives up after a few seconds so that a dialog that never opens fails the test instead
// of leaving an action behind.
inline void WhenModal(std::function<void(QWidget*)> act) {
  auto* timer = new QTimer;
  auto tries = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, [timer, tries, act] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      timer->stop();
      timer->deleteLater();
      act(modal);
    } else if (++*tries > 500) {
      timer->stop();
      timer->deleteLater();
      ADD_FAILURE() << "no modal dialog was shown";
    }
  });
  timer->start(5);
}

template <class Form>
Form* As(QWidget* w) {
  auto* form = qobject_cast<Form*>(w);
  EXPECT_NE(form, nullptr);
  return form;
}

class PickersTest : public tltest::MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    tl::WriteSetting(Q("Settings"), Q("OpenDBReadOnly"), 0);
    dir = tltest::FreshDir(Q("pickers"));
    db = MakeDatabase(dir + Q("/Work.db"),
                      "CREATE TABLE Orders (OrderNo INTEGER, Customer VARCHAR(40), Amount DOUBLE, Placed DATETIME);"
                      "CREATE TABLE Sales (Region VARCHAR(50), Amount DOUBLE);"
                      "CREATE TABLE Items (Code VARCHAR(10), Qty INTEGER);"
                      "CREATE TABLE [Unit Prices] ([Unit Price] DOUBLE, [Unit-Code] VARCHAR(5));"
                      "CREATE TABLE TallomirViews (TableName VARCHAR(64));");
    window = NewRoot();
    ASSERT_TRUE(window->OpenDB(db));
  }

  QString dir, db;
  tl::WorkspaceWindow* window = nullptr;
};

}  // namespace pickerstest
