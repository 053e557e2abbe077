// The text editor: what each way of leaving it hands back through EditorText.

#include "shared/Log.h"
#include "shared/ui/FormRegistry.h"
#include "testsets/ui/EditingAids.h"
#include "testsets/ui/frmTextEditor.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

using namespace tl;

namespace {

// Each row runs against a fresh editor: text and browse go to Initialize, typed replaces the
// contents, leave closes it, and the last two fields are compared afterwards.
struct Case {
  const char* name;
  Variant text;
  bool browse;
  // An empty string is a real change, unlike nullptr: the "erased" row sets it and expects the
  // empty text back instead of "old".
  const char* typed;  // nullptr: no change
  std::function<void(frmTextEditor&)> leave;
  // Replies for the message sink, whose count is also the number of prompts expected, so an empty
  // list means the editor must not ask at all.
  std::deque<int> answers;
  const char* result;  // EditorText afterwards
  bool stillOpen;
};

TEST(TextEditor, WhatEachWayOfLeavingHandsBack) {
  // Takes a pointer to member because the table is built before any editor exists; the button is
  // looked up only when the row runs. Captured by value, since the returned lambda outlives the
  // parameter.
  const auto click = [](QPushButton* frmTextEditor::*b) { return [b](frmTextEditor& e) { (e.*b)->click(); }; };
  const auto closeBox = [](frmTextEditor& e) { e.close(); };
  const std::vector<Case> cases = {
      {"close unchanged", Variant(QStringLiteral("old")), false, nullptr, click(&frmTextEditor::cmdDone), {}, "old", false},
      {"null text", Variant::Null(), false, nullptr, click(&frmTextEditor::cmdDone), {}, "", false},
      {"erased", Variant(QStringLiteral("old")), false, "", click(&frmTextEditor::cmdDone), {}, "", false},
      {"changed", Variant(QStringLiteral("old")), false, "new", click(&frmTextEditor::cmdDone), {}, "new", false},
      {"cancel after change", Variant(QStringLiteral("old")), false, "new", click(&frmTextEditor::cmdClose), {}, "", false},
      {"close box, yes", Variant(QStringLiteral("old")), false, "new", closeBox, {vbYes}, "new", false},
      {"close box, no", Variant(QStringLiteral("old")), false, "new", closeBox, {vbNo}, "", false},
      {"close box, cancel", Variant(QStringLiteral("old")), false, "new", closeBox, {vbCancel}, "", true},
      {"browse", Variant(QStringLiteral("shown")), true, "edited", click(&frmTextEditor::cmdDone), {}, "before", false},
  };
  for (const Case& c : cases) {
    RecordingMessageSink sink;
    sink.answers = c.answers;
    MessageSink* old = SetMessageSink(&sink);
    // A marker that tells "cleared" from "untouched": the cancelled rows expect an empty string,
    // while the browse row expects "before" to survive.
    EditorText = QStringLiteral("before");
    frmTextEditor e;
    ASSERT_TRUE(e.Initialize(c.text, nullptr, c.browse));
    e.show();
    // Read-only mode blocks the user's typing but not setPlainText, so the browse row really does
    // hold changed text when it is closed.
    if (c.typed) e.txt->setPlainText(QString::fromUtf8(c.typed));
    c.leave(e);
    EXPECT_EQ(EditorText.ToString(), QString::fromUtf8(c.result)) << c.name;
    EXPECT_EQ(e.isVisible(), c.stillOpen) << c.name;
    EXPECT_EQ(sink.calls.size(), c.answers.size()) << c.name;
    if (!sink.calls.empty()) {
      EXPECT_EQ(sink.calls[0].prompt, QStringLiteral("Save changes?"));
    }
    // The window is closed by now, so isVisible would be false for any button; isHidden tells
    // whether this one was hidden itself.
    if (c.browse) {
      EXPECT_TRUE(e.cmdClose->isHidden());
    }
    SetMessageSink(old);
  }
}

TEST(TextEditor, NextKeepsEachEditorsOwnResult) {
  frmTextEditor outer;
  outer.Initialize(QStringLiteral("first"), nullptr, false);
  QStringList steps;
  // Runs in the middle of the outer editor's Next click. The inner editor overwrites the shared
  // EditorText, so the outer result has to be in place after this callback returns.
  outer.stepTo = [&steps](const QString& key) {
    steps << key;
    // The neighbour's editor, opened from inside this one, hands back its own text.
    frmTextEditor inner;
    inner.Initialize(QStringLiteral("second"), nullptr, false);
    inner.txt->setPlainText(QStringLiteral("second, changed"));
    inner.cmdDone->click();
    steps << EditorText.ToString();
  };
  outer.cmdNext->show();
  outer.txt->setPlainText(QStringLiteral("first, changed"));
  outer.cmdNext->click();
  EXPECT_EQ(steps, (QStringList{"@next", "second, changed"}));
  EXPECT_EQ(EditorText.ToString(), QStringLiteral("first, changed"));

  frmTextEditor unchanged;
  unchanged.Initialize(QStringLiteral("same"), nullptr, false);
  // click() needs an enabled button, not a visible one, so this works though the window is never
  // shown. Done on unchanged text returns that text; Previous returns an empty string.
  unchanged.cmdPrev->click();
  EXPECT_EQ(EditorText.ToString(), QString()) << "Previous without changes hands back nothing";
}

// The Options dialog opens the editor by name to show a report: modal, read-only, only "C&lose".
TEST(TextEditor, BrowseModeByNameShowsAndHandsNothingBack) {
  // Registration has to come first, or the lookup by name has no form to create.
  RegisterTextEditor();
  std::unique_ptr<DialogForm> form = NewFormByName(QStringLiteral("frmTextEditor"));
  ASSERT_TRUE(form);
  auto* e = qobject_cast<frmTextEditor*>(form.get());
  ASSERT_TRUE(e);
  EditorText = QStringLiteral("kept");
  QWidget owner;
  ASSERT_TRUE(form->Initialize({Variant(QStringLiteral("All Tests OK")), WidgetVariant(&owner), Variant(true)}));
  EXPECT_TRUE(e->isModal());
  EXPECT_TRUE(e->txt->isReadOnly());
  // Shows that the timer body ran; otherwise the checks inside it could be skipped without the
  // test failing.
  bool driven = false;
  // exec() blocks until the dialog closes, so the checks are queued beforehand and run from its
  // event loop, once the dialog is on screen.
  QTimer::singleShot(0, e, [&] {
    driven = true;
    EXPECT_TRUE(e->isVisible());
    EXPECT_TRUE(e->cmdDone->isVisible());
    EXPECT_FALSE(e->cmdClose->isVisible());
    EXPECT_FALSE(e->cmdNext->isVisible());
    EXPECT_FALSE(e->cmdPrev->isVisible());
    // Keys that edit do nothing; Find still works.
    e->txt->selectAll();
    QKeyEvent bold(QEvent::KeyPress, Qt::Key_B, Qt::ControlModifier);
    QApplication::sendEvent(e->txt, &bold);
    EXPECT_EQ(e->txt->toPlainText(), QStringLiteral("All Tests OK"));
    // Replaces the question for the search text. Searching for "ok" has to select "OK", so the
    // search ignores case.
    e->aids->askText = [](const QString&, const QString&, const QString&) { return std::optional<QString>(QStringLiteral("ok")); };
    QKeyEvent find(QEvent::KeyPress, Qt::Key_F, Qt::ControlModifier);
    QApplication::sendEvent(e->txt, &find);
    EXPECT_EQ(e->txt->textCursor().selectedText(), QStringLiteral("OK"));
    // Ends the dialog's event loop; without it exec() would not return.
    e->cmdDone->click();
  });
  form->exec();
  EXPECT_TRUE(driven);
  EXPECT_EQ(EditorText.ToString(), QStringLiteral("kept"));
  // Opened for editing by name, it starts with an empty result.
  std::unique_ptr<DialogForm> edit = NewFormByName(QStringLiteral("frmTextEditor"));
  ASSERT_TRUE(edit->Initialize({Variant(QStringLiteral("text"))}));
  // EditorText still held "kept" before this Initialize, so the empty value comes from opening the
  // editor for editing, not from leaving it.
  EXPECT_TRUE(EditorText.ToString().isEmpty());
  EXPECT_FALSE(qobject_cast<frmTextEditor*>(edit.get())->txt->isReadOnly());
}

}  // namespace
