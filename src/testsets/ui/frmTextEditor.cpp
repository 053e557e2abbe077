/*
 * Edits one text in a modal dialog and hands the result back through the global EditorText rather
 * than through the dialog's result code. Initialize empties that global and loads the text; Close,
 * a changed text on Next or Previous, or a Yes to the save question fills it. The flags bDirty,
 * bBrowse_ and bClosing_ decide whether closeEvent has to ask first. The ways out meet in done,
 * which stores the window's size and position.
 */
#include "testsets/ui/frmTextEditor.h"

#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/ui/WindowPlacement.h"
#include "shell/startup/ShellGlobals.h"
#include "testsets/ui/EditingAids.h"
#include "testsets/ui/frmTestSets.h"

#include <QCloseEvent>
#include <QPointer>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tl {

Variant EditorText;

frmTextEditor::frmTextEditor(QWidget* parent) : DialogForm(parent) {
  setObjectName(QStringLiteral("frmTextEditor"));
  setWindowTitle(QStringLiteral("Editor"));
  auto* row = new QHBoxLayout(this);
  txt = new QPlainTextEdit(this);
  txt->setObjectName(QStringLiteral("txt"));
  txt->setTabStopDistance(4 * txt->fontMetrics().horizontalAdvance(QLatin1Char(' ')));
  row->addWidget(txt, 1);
  auto* buttons = new QVBoxLayout;
  cmdDone = new QPushButton(QStringLiteral("C&lose"), this);
  cmdClose = new QPushButton(QStringLiteral("&Cancel"), this);
  cmdNext = new QPushButton(QStringLiteral("&Next"), this);
  cmdPrev = new QPushButton(QStringLiteral("&Previous"), this);
  for (QPushButton* b : {cmdDone, cmdClose, cmdNext, cmdPrev}) {
    b->setAutoDefault(false);
    buttons->addWidget(b);
  }
  buttons->addStretch(1);
  row->addLayout(buttons);
  cmdNext->hide();
  cmdPrev->hide();
  resize(640, 420);
  setModal(true);
  aids = new EditingAids(txt, EditorKind::Text);

  // setPlainText emits textChanged too, so bLoading_ keeps the initial load from counting as an
  // edit.
  connect(txt, &QPlainTextEdit::textChanged, this, [this] {
    if (!bLoading_ && !bBrowse_) bDirty = true;
  });
  connect(cmdDone, &QPushButton::clicked, this, [this] {
    if (!bBrowse_) {
      EditorText = txt->toPlainText();
      bDirty = false;
    }
    bClosing_ = true;
    accept();
  });
  // Calls QDialog::reject by name because the override here goes through close(). EditorText stays
  // the empty text Initialize put there, so nothing is stored.
  connect(cmdClose, &QPushButton::clicked, this, [this] {
    bDirty = false;
    bClosing_ = true;
    QDialog::reject();
  });
  connect(cmdNext, &QPushButton::clicked, this, [this] { Step(QStringLiteral("@next")); });
  connect(cmdPrev, &QPushButton::clicked, this, [this] { Step(QStringLiteral("@prev")); });
}

bool frmTextEditor::Initialize(const std::vector<Variant>& args) {
  const Variant text = args.empty() ? Variant::Null() : args[0];
  QWidget* pForm = args.size() > 1 ? VariantWidget(args[1]) : nullptr;
  const bool browse = args.size() > 2 && args[2].ToBool();
  return Initialize(text, pForm, browse);
}

bool frmTextEditor::Initialize(const Variant& text, QWidget* pForm, bool bBrowse) {
  bBrowse_ = bBrowse;
  LocalizeShellForm(this);
  RestoreFormSize(this);
  RestoreFormPosition(this);
  // A stepTo set before Initialize wins. The QPointer turns the step into a no-op if the manager
  // is gone by then.
  if (auto* manager = qobject_cast<frmTestSets*>(pForm); manager && !stepTo) {
    QPointer<frmTestSets> m = manager;
    stepTo = [m](const QString& key) {
      if (m) m->TreeSelect(key, true, true);
    };
  }
  txt->setReadOnly(bBrowse);
  bLoading_ = true;
  txt->setPlainText(text.IsNull() ? QString() : text.ToString());
  bLoading_ = false;
  bDirty = false;
  if (bBrowse) {
    cmdClose->hide();
    cmdNext->hide();
    cmdPrev->hide();
  } else {
    EditorText = Variant(QString());
  }
  return true;
}

// An unchanged text leaves EditorText empty. stepTo may run a whole further editor before it
// returns: if this one holds "a2" and the next one is cancelled, EditorText is empty at that
// point, and putting mine back gives this caller its "a2".
void frmTextEditor::Step(const QString& key) {
  if (bDirty) {
    EditorText = txt->toPlainText();
    bDirty = false;
  }
  hide();
  // The caller's result is taken before the next editor empties EditorText.
  const Variant mine = EditorText;
  if (stepTo) stepTo(key);
  EditorText = mine;
  bClosing_ = true;
  done(QDialog::Accepted);
}

void frmTextEditor::reject() {
  // Escape and the close box ask, as closing the window does.
  if (!close()) return;
}

// Yes fills EditorText although the dialog still ends as rejected; No leaves it empty; Cancel
// keeps the window open with bDirty still set.
void frmTextEditor::closeEvent(QCloseEvent* event) {
  if (!bClosing_ && !bBrowse_ && bDirty) {
    const int answer = CurrentMessageSink().Show(GetMessageText(633, QStringLiteral("Save changes?")), vbYesNoCancel + vbQuestion, AppTitle);
    if (answer == vbCancel) {
      event->ignore();
      return;
    }
    if (answer == vbYes) EditorText = txt->toPlainText();
  }
  bDirty = false;
  event->accept();
  QDialog::reject();
}

void frmTextEditor::done(int r) {
  // Every way out ends here (a close refused by its question never gets this far).
  if (!isMinimized()) {
    // The geometry of a minimized window is not stored, so the previously saved one stays in
    // force.
    SaveFormSize(this);
    SaveFormPosition(this);
  }
  DialogForm::done(r);
}

void RegisterTextEditor() {
  RegisterFormFactory(QStringLiteral("frmTextEditor"), []() -> std::unique_ptr<DialogForm> { return std::make_unique<frmTextEditor>(); });
}

}  // namespace tl
