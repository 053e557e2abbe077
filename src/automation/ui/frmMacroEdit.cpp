/*
 * Edits one macro file as plain text, with lists of the open database's tables and columns whose
 * names a double click inserts at the cursor. Initialize reads MacroFile into the text box. Save,
 * Save As, Run and the question on closing all write through SaveText, which clears changed_ only
 * when the write succeeded. Run executes the saved file, not the text box, then shows the outcome
 * from the shared ScriptError values. Closing by button, Escape or close box ends up in
 * closeEvent, where unsaved text can still stop it.
 */
#include "automation/ui/frmMacroEdit.h"

#include "automation/ScriptHost.h"
#include "data/access/ColumnTypes.h"
#include "data/ado/Ado.h"
#include "data/backends/DBIConnections.h"
#include "data/backends/DBInterface.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/TextFile.h"
#include "shared/ui/FormControls.h"
#include "shared/ui/WindowPlacement.h"
#include "shell/startup/ShellGlobals.h"
#include "workspace/WorkspaceWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QVBoxLayout>

namespace tl {

namespace {

// The pieces of a text split at its line breaks, each piece keeping its own break ("\r\n" or
// "\n"), so that a block changed line by line joins back byte for byte.
QStringList LinesWithBreaks(const QString& text) {
  // "a\r\nb" gives "a\r\n" and "b". A text ending in a break yields no empty last piece, and an
  // empty text yields no pieces, so no stray tab is added after the last line of a block.
  QStringList lines;
  qsizetype from = 0;
  while (from < text.size()) {
    const qsizetype nl = text.indexOf(QLatin1Char('\n'), from);
    if (nl < 0) {
      lines << text.mid(from);
      break;
    }
    lines << text.mid(from, nl - from + 1);
    from = nl + 1;
  }
  return lines;
}

// Null when there is no root main window, when it is not a WorkspaceWindow, or when it has no
// database open. The lists then stay empty and the editor still works.
std::shared_ptr<ado::Connection> RootConnection() {
  auto* w = qobject_cast<WorkspaceWindow*>(oMainForm.data());
  return w ? w->oConn : nullptr;
}

}  // namespace

frmMacroEdit::frmMacroEdit(QWidget* parent) : DialogForm(parent) {
  setWindowTitle(QStringLiteral("Edit Macro"));
  // Closing destroys the editor, which is why cmdRun_Click holds a guarded pointer to it while a
  // macro runs.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
  // The sizes are divided by 15 to give pixels: 782 by 492 here, and 185 for the fixed width of
  // the right-hand column.
  resize(11730 / 15, 7380 / 15);

  FrameEdit = new QGroupBox(this);
  FrameEdit->setObjectName(QStringLiteral("FrameEdit"));
  txt = new QPlainTextEdit(FrameEdit);
  txt->setObjectName(QStringLiteral("txt"));
  txt->setLineWrapMode(QPlainTextEdit::NoWrap);
  txt->setTabChangesFocus(false);
  // The filter sees Tab before the text box does, so that a selected block can be shifted instead
  // of being replaced by a tab.
  txt->installEventFilter(this);
  // 13 dialog units: a horizontal dialog unit is a quarter of the average character width.
  txt->setTabStopDistance(txt->fontMetrics().averageCharWidth() * 13.0 / 4.0);
  auto* editLayout = new QVBoxLayout(FrameEdit);
  editLayout->addWidget(txt);

  auto* frameButtons = new QWidget(this);
  frameButtons->setObjectName(QStringLiteral("FrameButtons"));
  cmdRun = MakeFormButton(frameButtons, "cmdRun", QStringLiteral("&Run"));
  cmdCancel = MakeFormButton(frameButtons, "cmdCancel", QStringLiteral("&Close"));
  cmdSave = MakeFormButton(frameButtons, "cmdSave", QStringLiteral("&Save"));
  cmdSaveAs = MakeFormButton(frameButtons, "cmdSaveAs", QStringLiteral("Save &As ..."));
  auto* buttons = new QGridLayout(frameButtons);
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->addWidget(cmdRun, 0, 0);
  buttons->addWidget(cmdCancel, 0, 1);
  buttons->addWidget(cmdSave, 1, 0);
  buttons->addWidget(cmdSaveAs, 1, 1);

  frameTables = new QGroupBox(QStringLiteral("Tables"), this);
  frameTables->setObjectName(QStringLiteral("frameTables"));
  lstTables = new QListWidget(frameTables);
  lstTables->setObjectName(QStringLiteral("lstTables"));
  (new QVBoxLayout(frameTables))->addWidget(lstTables);
  frameColumns = new QGroupBox(QStringLiteral("Columns"), this);
  frameColumns->setObjectName(QStringLiteral("frameColumns"));
  lstSchema = new QListWidget(frameColumns);
  lstSchema->setObjectName(QStringLiteral("lstSchema"));
  (new QVBoxLayout(frameColumns))->addWidget(lstSchema);

  auto* right = new QVBoxLayout;
  right->addWidget(frameButtons);
  right->addWidget(frameTables, 1);
  right->addWidget(frameColumns, 2);
  auto* rightBox = new QWidget(this);
  rightBox->setLayout(right);
  rightBox->setFixedWidth(2775 / 15);

  txtStatus = MakeFormLineEdit(this, "txtStatus");
  txtStatus->setReadOnly(true);

  auto* top = new QHBoxLayout;
  top->addWidget(FrameEdit, 1);
  top->addWidget(rightBox);
  auto* outer = new QVBoxLayout(this);
  outer->addLayout(top, 1);
  outer->addWidget(txtStatus);

  connect(cmdRun, &QPushButton::clicked, this, &frmMacroEdit::cmdRun_Click);
  connect(cmdCancel, &QPushButton::clicked, this, &QWidget::close);
  connect(cmdSave, &QPushButton::clicked, this, &frmMacroEdit::cmdSave_Click);
  connect(cmdSaveAs, &QPushButton::clicked, this, &frmMacroEdit::cmdSaveAs_Click);
  // Selecting a table refills the columns, also when LoadTableList selects the first row itself.
  // LoadColumnList reads the current item, so the row passed by the signal is not needed.
  connect(lstTables, &QListWidget::currentRowChanged, this, [this] { LoadColumnList(); });
  connect(lstTables, &QListWidget::itemDoubleClicked, this, &frmMacroEdit::lstTables_DblClick);
  connect(lstSchema, &QListWidget::itemDoubleClicked, this, &frmMacroEdit::lstSchema_DblClick);
  // Fires for changes made by code as well as for typing, so whoever loads text must reset
  // changed_ afterwards.
  connect(txt, &QPlainTextEdit::textChanged, this, [this] { changed_ = true; });

  // Kept as a replaceable function so that the file dialog can be exchanged; an empty answer means
  // cancelled.
  askSaveAs = [this](const QString& proposed) { return QFileDialog::getSaveFileName(this, QString(), proposed); };
}

// MacroFile and MacroName must be set before this runs. A file that cannot be read opens as an
// empty text, without a message.
bool frmMacroEdit::Initialize(const std::vector<Variant>&) {
  LocalizeShellForm(this);
  QString text;
  if (!ReadTextFile(MacroFile, text)) text.clear();
  // The widget keeps one "\n" per line break; Save writes CR LF again.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  txt->setPlainText(text);
  // Must follow setPlainText, whose textChanged signal has just set the flag; otherwise closing an
  // untouched macro would ask to save it.
  changed_ = false;
  RestoreFormSize(this);
  RestoreFormPosition(this);
  LoadTableList();
  SetEditorCaptions();
  return true;
}

void frmMacroEdit::SetEditorCaptions() {
  FrameEdit->setTitle(MacroName);
  setWindowTitle(GetMessageText(634, QStringLiteral("Edit ")) + QStringLiteral("Tallomir") +
                 GetMessageText(635, QStringLiteral(" Macro - ")) + MacroFile);
}

// Without a connection, or when the catalogue cannot be read, the list stays empty and no message
// is shown.
void frmMacroEdit::LoadTableList() {
  lstTables->clear();
  const std::shared_ptr<ado::Connection> conn = RootConnection();
  if (!conn) return;
  std::vector<ado::CatalogTable> tables;
  if (conn->Tables(tables).number != 0) return;
  const std::shared_ptr<clsDBInterface> backend = clsDBIConnections::o(conn);
  for (const ado::CatalogTable& t : tables) {
    // The back-end says which catalogue objects the user sees as tables and views.
    if (backend && !backend->FilterTableType(&t) && !backend->FilterViewType(&t)) continue;
    // Applied even after the back-end has accepted the object: other catalogue types and the audit
    // trail table are not offered.
    if ((t.type == QLatin1String("TABLE") || t.type == QLatin1String("VIEW")) && t.name != QLatin1String("TallomirAuditTrail"))
      lstTables->addItem(t.name);
  }
  if (lstTables->count() > 0) lstTables->setCurrentRow(0);
}

void frmMacroEdit::LoadColumnList() {
  lstSchema->clear();
  QListWidgetItem* item = lstTables->currentItem();
  const std::shared_ptr<ado::Connection> conn = RootConnection();
  if (!item || !conn) return;
  std::vector<ado::FieldInfo> columns;
  if (conn->Columns(item->text(), columns).number != 0) return;
  // Each entry reads as name, blank, type in brackets. lstSchema_DblClick takes the name back out
  // of this text, so the two must change together.
  for (const ado::FieldInfo& c : columns)
    lstSchema->addItem(c.name + QStringLiteral(" (") + svADOTypeName(Variant(static_cast<int32_t>(c.type))).ToString() + QLatin1Char(')'));
  if (lstSchema->count() > 0) lstSchema->setCurrentRow(0);
  frameColumns->setTitle(item->text() + GetMessageText(636, QStringLiteral(" columns")));
}

// insertPlainText replaces a selection if there is one. The focus goes back to the text so that
// typing can continue after the double click.
void frmMacroEdit::InsertName(const QString& name) {
  txt->insertPlainText(name);
  txt->setFocus();
}

void frmMacroEdit::lstTables_DblClick() {
  if (QListWidgetItem* item = lstTables->currentItem()) InsertName(item->text());
}

void frmMacroEdit::lstSchema_DblClick() {
  QListWidgetItem* item = lstSchema->currentItem();
  if (!item) return;
  // The type in brackets was added last: a name holding " (" itself is kept whole.
  const QString text = item->text();
  const qsizetype cut = text.lastIndexOf(QStringLiteral(" ("));
  InsertName(cut < 0 ? text : text.left(cut));
}

// Returns whether the file now holds the text. Callers rely on this: Run does not start, Save As
// returns to the old file and closing is called off when it is false.
bool frmMacroEdit::SaveText() {
  QString text = txt->toPlainText();
  // toPlainText separates lines with a single "\n", so this cannot double an existing carriage
  // return.
  text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  if (!WriteTextFileSafely(MacroFile, text)) {
    // The text stays marked changed: nothing of it reached the file.
    ShowMessage(GetMessageText(981, QStringLiteral("Error writing ")) + MacroFile, vbCritical);
    return false;
  }
  changed_ = false;
  return true;
}

void frmMacroEdit::cmdSave_Click() { SaveText(); }

void frmMacroEdit::cmdSaveAs_Click() {
  const QString chosen = askSaveAs ? askSaveAs(MacroFile) : QString();
  if (chosen.isEmpty()) return;
  const QString previous = MacroFile;
  // Set before saving because SaveText writes to MacroFile; the old path is kept for the case that
  // the write fails.
  MacroFile = chosen;
  // A file that could not be written is not the one edited: the editor stays on the old one.
  if (!SaveText()) MacroFile = previous;
  SetEditorCaptions();
}

void frmMacroEdit::SelectLine(int line) {
  if (line < 1) return;
  const QTextBlock block = txt->document()->findBlockByNumber(line - 1);
  if (!block.isValid()) return;
  QTextCursor cursor(block);
  cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  txt->setTextCursor(cursor);
}

void frmMacroEdit::cmdRun_Click() {
  if (txt->toPlainText().isEmpty()) {
    QApplication::beep();
    return;
  }
  // A text that could not be saved is not run: the file holds the old one.
  if (!SaveText()) return;
  hide();
  // A manager opened modally (from the command line) would end, and take this editor with it.
  if (parentForm && !parentForm->isModal()) parentForm->hide();
  // The file just written, which after Save As is the new one.
  const QPointer<frmMacroEdit> self(this);
  RunMacroFile(MacroName, MacroFile);
  if (!self) return;
  // Raised as well: the error box of the run hands the activation back to the main window.
  if (parentForm) {
    parentForm->show();
    parentForm->raise();
  }
  show();
  raise();
  activateWindow();
  // The run leaves its result in these shared values, with 0 meaning no error. The failing line is
  // selected so that it is visible when the editor returns.
  if (ScriptErrorNumber != 0) {
    SelectLine(ScriptErrorLine);
    txtStatus->setText(ScriptErrorDescription + QStringLiteral(" near ") + ScriptErrorText + QStringLiteral(" line ") +
                       QString::number(ScriptErrorLine));
  } else {
    txtStatus->setText(GetMessageText(632, QStringLiteral("Ok")));
  }
  txt->setFocus();
}

// Every line gets a tab, empty ones included: "a\n\nb" becomes "\ta\n\t\n\tb".
QString frmMacroEdit::IndentBlock(const QString& text) {
  QStringList lines = LinesWithBreaks(text);
  for (QString& l : lines) l.prepend(QLatin1Char('\t'));
  return lines.join(QString());
}

// Takes at most one leading blank or tab from each line, so a line indented by four blanks needs
// four calls. Lines starting with anything else are unchanged.
QString frmMacroEdit::OutdentBlock(const QString& text) {
  QStringList lines = LinesWithBreaks(text);
  for (QString& l : lines)
    if (l.startsWith(QLatin1Char(' ')) || l.startsWith(QLatin1Char('\t'))) l.remove(0, 1);
  return lines.join(QString());
}

void frmMacroEdit::ShiftBlock(bool outdent) {
  QTextCursor cursor = txt->textCursor();
  const int start = cursor.selectionStart();
  // The widget hands a selection over with U+2029 between paragraphs.
  QString selected = cursor.selectedText();
  // LinesWithBreaks splits only at "\n"; without this the whole selection would count as one line
  // and only its start would be shifted.
  selected.replace(QChar(0x2029), QLatin1Char('\n'));
  const QString result = outdent ? OutdentBlock(selected) : IndentBlock(selected);
  cursor.insertText(result);
  // Inserting leaves the cursor behind the new text with nothing selected. The block is selected
  // again at its new length, so that pressing Tab repeatedly keeps shifting it.
  cursor.setPosition(start);
  cursor.setPosition(start + static_cast<int>(result.size()), QTextCursor::KeepAnchor);
  txt->setTextCursor(cursor);
}

bool frmMacroEdit::eventFilter(QObject* watched, QEvent* event) {
  if (watched == txt && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
    // Tab with Ctrl held is left to the normal handling.
    if (tab && !(key->modifiers() & Qt::ControlModifier)) {
      const QTextCursor cursor = txt->textCursor();
      // A single selected character does not count as a block: Tab replaces it like ordinary
      // typing.
      const bool block = cursor.selectionEnd() - cursor.selectionStart() > 1;
      if (block) {
        ShiftBlock(key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier));
        return true;
      }
      if (key->key() == Qt::Key_Backtab) return true;  // Shift+Tab without a block leaves the text box alone
      txt->insertPlainText(QStringLiteral("\t"));
      return true;
    }
  }
  return DialogForm::eventFilter(watched, event);
}

// True means the window may close: nothing was changed, the save succeeded, or the answer was No
// and the changes are dropped.
bool frmMacroEdit::AskSaveChanges() {
  if (!changed_) return true;
  const int answer = CurrentMessageSink().Show(GetMessageText(633, QStringLiteral("Save changes?")),
                                               vbYesNoCancel | vbQuestion, AppTitle);
  if (answer == vbCancel) return false;
  // A failed save keeps the window and its text.
  if (answer == vbYes) return SaveText();
  return true;
}

void frmMacroEdit::closeEvent(QCloseEvent* event) {
  if (!AskSaveChanges()) {
    event->ignore();
    return;
  }
  // A minimized window has no useful placement, so the one stored earlier is kept.
  if (!isMinimized()) {
    SaveFormSize(this);
    SaveFormPosition(this);
  }
  // QDialog's close handling calls reject() on a visible dialog. The flag lets that call through
  // to the base class; without it reject() would call close() again and repeat the question.
  closing_ = true;
  DialogForm::closeEvent(event);
  closing_ = false;
}

// Escape arrives here directly and would hide the dialog without asking. It is sent through
// close(), so that closeEvent can ask about changes and store the placement.
void frmMacroEdit::reject() {
  if (closing_) {
    DialogForm::reject();
    return;
  }
  close();
}

}  // namespace tl
