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
#include "support/WhenModal.h"

namespace pickerstest {

inline QString Q(const char* s) { return QString::fromUtf8(s); }

using tltest::WhenModal;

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
