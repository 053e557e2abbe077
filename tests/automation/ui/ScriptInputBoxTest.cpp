// A macro's InputBox in a run with a window: the input box shows the prompt, the title and the
// default text (selected, so that typing replaces it); what the person types and OK is the
// macro's answer, Escape answers "". A long prompt wraps and the box stays within a 1280x800
// screen. Keys travel through the box's window, as a person's do.

#include "automation/ScriptHost.h"
#include "automation/ui/ScriptInputDialog.h"
#include "shared/AppGlobals.h"
#include "support/MainWindowFixture.h"
#include "support/TypedKeys.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

using namespace tl;

namespace {

class ScriptInputBoxTest : public tltest::MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    NewRoot();
    InstallScriptInputBox();
  }
  void TearDown() override {
    SetScriptInputBox(nullptr);
    MainWindowFixture::TearDown();
  }

  // Runs the script; once the input box is up, `answer` works it. What the box showed is kept.
  void RunWithBox(const QString& script, const std::function<void(ScriptInputDialog&)>& answer) {
    shown = nullptr;
    QTimer look;
    look.setInterval(20);
    QObject::connect(&look, &QTimer::timeout, [&] {
      auto* box = qobject_cast<ScriptInputDialog*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible()) return;
      look.stop();
      title = box->windowTitle();
      prompt = box->lblPrompt->text();
      text = box->txtAnswer->text();
      selected = box->txtAnswer->selectedText();
      size = box->frameGeometry().size();
      shown = box;
      answer(*box);
    });
    look.start();
    RunScriptText(QStringLiteral("t"), script);
  }

  ScriptInputDialog* shown = nullptr;
  QString title, prompt, text, selected;
  QSize size;
};

}  // namespace

TEST_F(ScriptInputBoxTest, WhatIsTypedIsTheAnswerAndEscapeGivesNothing) {
  struct Case {
    const char* label;
    const char* typed;
    Qt::Key key;
    const char* folder;  // what the macro made of the answer
  };
  const Case cases[] = {
      {"typed, then Return", "East", Qt::Key_Return, "[East]"},
      {"typed, then Escape", "East", Qt::Key_Escape, "[]"},
      {"nothing typed, then Return", "", Qt::Key_Return, "[North]"},
  };
  for (const Case& c : cases) {
    CurrentFolderName.clear();
    RunWithBox(QStringLiteral("x = InputBox(\"Which region?\", \"Regions\", \"North\")\r\ntlm.SetFolder \"[\" & x & \"]\"\r\n"),
               [&c](ScriptInputDialog& box) {
                 tltest::TypeKeys(box.windowHandle(), QString::fromUtf8(c.typed));
                 QTest::keyClick(box.windowHandle(), c.key);
               });
    ASSERT_TRUE(shown) << c.label;
    EXPECT_EQ(title, QStringLiteral("Regions")) << c.label;
    EXPECT_EQ(prompt, QStringLiteral("Which region?")) << c.label;
    EXPECT_EQ(text, QStringLiteral("North")) << c.label;
    EXPECT_EQ(selected, QStringLiteral("North")) << c.label;
    EXPECT_EQ(ScriptErrorNumber, 0) << c.label;
    EXPECT_EQ(CurrentFolderName, QString::fromUtf8(c.folder)) << c.label;
  }
}

TEST_F(ScriptInputBoxTest, ALongPromptWrapsAndTheBoxFitsTheScreen) {
  RunWithBox(QStringLiteral("x = InputBox(String(2000, \"w\") & \" \" & String(40, \"word \"))\r\n"),
             [](ScriptInputDialog& box) { QTest::keyClick(box.windowHandle(), Qt::Key_Escape); });
  ASSERT_TRUE(shown);
  // Without a title the program's own.
  EXPECT_EQ(title, AppTitle);
  EXPECT_LE(size.width(), 1280);
  EXPECT_LE(size.height(), 800);
}
