/*
 * Edits one script file and drives the interpreter batch_ over it, the editor's rows doubling as
 * statement numbers. LoadFile brings the text into the editor, Parse turns it into statements, and
 * Run and Step hand next_ to batch_.Exec and take back the row to go on from. An edit sets
 * batch_.bRefreshRequired, so the next run parses first. While Exec works, running_ is set; the
 * handlers that would disturb it test that flag, because window events still arrive. The row
 * colours are refreshed from OnCaretMoved, so the state they depend on is set before the caret is
 * moved.
 */
#include "sqltools/ui/frmSQLScript.h"

#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/Paths.h"
#include "shared/Settings.h"
#include "shared/TaggedFile.h"
#include "shared/TextFile.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QVBoxLayout>

#include <algorithm>

namespace tl {

namespace {

const QString kSection = QStringLiteral("SQLScripts");
const QString kLastFile = QStringLiteral("LastScriptFile");
const QColor kCaretColour(225, 255, 138);
const QColor kStatementColour(155, 25, 55);

QString Msg(const char* text) { return GetMessageText(-1, QString::fromUtf8(text)); }

// The script's keywords at the start of a line, comments, and quoted texts.
class ScriptHighlighter : public QSyntaxHighlighter {
 public:
  explicit ScriptHighlighter(QTextDocument* doc) : QSyntaxHighlighter(doc) {
    keyword_.setForeground(QColor(0, 0, 160));
    keyword_.setFontWeight(QFont::Bold);
    comment_.setForeground(QColor(0, 128, 0));
    text_.setForeground(QColor(160, 0, 0));
  }

 protected:
  // Each row is coloured on its own, with no state carried over, so a quoted text ends with its
  // row. The order matters: a comment row returns at once, and quoted texts come after the keyword
  // and would overwrite it. In msgbox "use it" the first 6 characters become a keyword and the 8
  // from position 7 a text; the "use" inside is not at the row's start and stays a text.
  void highlightBlock(const QString& line) override {
    static const QRegularExpression kw(QStringLiteral(
        "^\\s*(sql|endsql|vb|endvb|label|sub|function|end|call|goto|return|if|else|while|wend|exit|let|set|run|quit|"
        "msgbox|use)\\b"),
                                       QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression quoted(QStringLiteral("'[^']*'|\"[^\"]*\""));
    if (line.trimmed().startsWith(QLatin1Char('#'))) {
      setFormat(0, static_cast<int>(line.size()), comment_);
      return;
    }
    const QRegularExpressionMatch m = kw.match(line);
    if (m.hasMatch()) setFormat(static_cast<int>(m.capturedStart(1)), static_cast<int>(m.capturedLength(1)), keyword_);
    for (auto it = quoted.globalMatch(line); it.hasNext();) {
      const QRegularExpressionMatch q = it.next();
      setFormat(static_cast<int>(q.capturedStart()), static_cast<int>(q.capturedLength()), text_);
    }
  }

 private:
  QTextCharFormat keyword_, comment_, text_;
};

// A thin widget that passes painting back to the editor, since the block geometry needed for it is
// protected in QPlainTextEdit. Clicks are mapped through the editor too, by height alone.
class Gutter : public QWidget {
 public:
  explicit Gutter(ScriptEditor* editor) : QWidget(editor), editor_(editor) {}
  QSize sizeHint() const override { return QSize(editor_->GutterWidth(), 0); }

 protected:
  void paintEvent(QPaintEvent* e) override { editor_->PaintGutter(e); }
  void mousePressEvent(QMouseEvent* e) override {
    const QTextCursor c = editor_->cursorForPosition(QPoint(0, static_cast<int>(e->position().y())));
    editor_->ToggleMark(c.blockNumber() + 1);
  }

 private:
  ScriptEditor* editor_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// ScriptEditor

ScriptEditor::ScriptEditor(QWidget* parent) : QPlainTextEdit(parent) {
  setLineWrapMode(QPlainTextEdit::NoWrap);
  QFont f(QStringLiteral("Verdana"));
  f.setPointSizeF(9.75);
  setFont(f);
  gutter = new Gutter(this);
  // The document becomes the highlighter's parent and deletes it, so no pointer is kept.
  new ScriptHighlighter(document());
  // The margin keeps the text clear of the gutter. It has to follow the row count, because going
  // from 99 to 100 rows needs one more digit.
  connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { setViewportMargins(GutterWidth(), 0, 0, 0); });
  connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect& r, int dy) {
    // A scroll moves the pixels already painted by the same distance as the text; any other
    // request repaints only the strip beside the changed rows.
    if (dy) gutter->scroll(0, dy);
    else gutter->update(0, r.y(), gutter->width(), r.height());
  });
  setViewportMargins(GutterWidth(), 0, 0, 0);
}

// The fixed 22 pixels hold the 11-pixel breakpoint dot, drawn from x = 3, and the space around the
// number. With digits 8 pixels wide, 120 rows give 22 + 3 * 8 = 46.
int ScriptEditor::GutterWidth() const {
  const int digits = static_cast<int>(QString::number(std::max(1, blockCount())).size());
  return 22 + fontMetrics().horizontalAdvance(QLatin1Char('9')) * digits;
}

bool ScriptEditor::HasMark(int row) const { return std::find(marks.begin(), marks.end(), row) != marks.end(); }

void ScriptEditor::ToggleMark(int row) {
  const auto it = std::find(marks.begin(), marks.end(), row);
  if (it == marks.end()) marks.push_back(row);
  else marks.erase(it);
  gutter->update();
}

void ScriptEditor::resizeEvent(QResizeEvent* e) {
  QPlainTextEdit::resizeEvent(e);
  const QRect cr = contentsRect();
  gutter->setGeometry(QRect(cr.left(), cr.top(), GutterWidth(), cr.height()));
}

void ScriptEditor::PaintGutter(QPaintEvent* e) {
  QPainter p(gutter);
  p.fillRect(e->rect(), QColor(240, 240, 240));
  QTextBlock block = firstVisibleBlock();
  // The first visible block may begin above the widget, so top can be negative. From there each
  // block's height is added until the area to repaint is passed; rows below it are not visited.
  int top = static_cast<int>(blockBoundingGeometry(block).translated(contentOffset()).top());
  while (block.isValid() && top <= e->rect().bottom()) {
    const int h = static_cast<int>(blockBoundingRect(block).height());
    const int row = block.blockNumber() + 1;
    if (HasMark(row)) {
      p.setBrush(QColor(200, 0, 0));
      p.setPen(Qt::NoPen);
      p.drawEllipse(QRect(3, top + (h - 11) / 2, 11, 11));
    }
    p.setPen(Qt::darkGray);
    p.drawText(0, top, gutter->width() - 3, h, Qt::AlignRight | Qt::AlignVCenter, QString::number(row));
    block = block.next();
    top += h;
  }
}

// setExtraSelections replaces the whole list, so both rows are built again on each call. A row of
// 0, or one past the end of the text, simply adds nothing.
void ScriptEditor::RefreshColours() {
  QList<QTextEdit::ExtraSelection> sel;
  auto add = [&](int row, const QColor& c, bool light) {
    const QTextBlock b = document()->findBlockByNumber(row - 1);
    if (row < 1 || !b.isValid()) return;
    QTextEdit::ExtraSelection s;
    s.format.setBackground(c);
    if (!light) s.format.setForeground(Qt::white);
    s.format.setProperty(QTextFormat::FullWidthSelection, true);
    // A full-width selection colours the whole row only when its cursor has no selection, so the
    // cursor just stands at the block's start.
    s.cursor = QTextCursor(b);
    sel << s;
  };
  add(highlightRow, kCaretColour, true);
  // Added last so that the statement colour covers the caret colour when both fall on the same
  // row.
  add(statementRow, kStatementColour, false);
  setExtraSelections(sel);
}

// ---------------------------------------------------------------------------------------------
// frmSQLScript

frmSQLScript::frmSQLScript(QWidget* parent) : DialogForm(parent) {
  setWindowTitle(Msg("SQL Script"));
  setModal(false);
  resize(11610 / 15, 7230 / 15);
  auto* outer = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  grpSource = new QGroupBox(this);
  auto* src = new QVBoxLayout(grpSource);
  ScriptEdit = new ScriptEditor(grpSource);
  src->addWidget(ScriptEdit);
  left->addWidget(grpSource, 1);
  grpControls = new QGroupBox(this);
  auto* ctl = new QHBoxLayout(grpControls);
  auto button = [this](QLayout* l, const char* caption, const char* tip) {
    auto* b = new QPushButton(Msg(caption), this);
    if (tip) b->setToolTip(Msg(tip));
    l->addWidget(b);
    return b;
  };
  cmdRun = button(ctl, "&Run", "Run");
  cmdStep = button(ctl, "S&tep", "Single Step");
  cmdPause = button(ctl, "Pause", "Pause");
  cmdSetNextStatement = button(ctl, "Set &Next Statement", "Set Next Statement");
  cmdSetBP = button(ctl, "Toggle &Break Point", "Toggle Breakpoint");
  cmdPause->setEnabled(false);
  left->addWidget(grpControls);
  top->addLayout(left, 1);
  grpButtons = new QGroupBox(this);
  auto* btn = new QVBoxLayout(grpButtons);
  cmdOpenScript = button(btn, "&Open Script...", "Open script from file");
  cmdSaveScript = button(btn, "&Save Script", "Save script to file");
  cmdSaveScriptAs = button(btn, "Save Script &As...", "Save script to a different file");
  cmdClose = button(btn, "&Close", nullptr);
  btn->addSpacing(16);
  cmdFind = button(btn, "&Find...", "Find");
  cmdReplace = button(btn, "Re&place...", "Replace");
  btn->addStretch(1);
  top->addWidget(grpButtons);
  outer->addLayout(top, 1);
  auto* bar = new QStatusBar(this);
  panelState = new QLabel(bar);
  panelCaret = new QLabel(bar);
  bar->addWidget(panelState, 1);
  bar->addWidget(panelCaret);
  outer->addWidget(bar);

  connect(cmdRun, &QPushButton::clicked, this, &frmSQLScript::cmdRun_Click);
  connect(cmdStep, &QPushButton::clicked, this, &frmSQLScript::cmdStep_Click);
  connect(cmdPause, &QPushButton::clicked, this, &frmSQLScript::cmdPause_Click);
  connect(cmdSetBP, &QPushButton::clicked, this, &frmSQLScript::cmdSetBP_Click);
  connect(cmdSetNextStatement, &QPushButton::clicked, this, &frmSQLScript::cmdSetNextStatement_Click);
  connect(cmdSaveScript, &QPushButton::clicked, this, &frmSQLScript::cmdSaveScript_Click);
  connect(cmdSaveScriptAs, &QPushButton::clicked, this, &frmSQLScript::cmdSaveScriptAs_Click);
  connect(cmdOpenScript, &QPushButton::clicked, this, &frmSQLScript::cmdOpenScript_Click);
  connect(cmdClose, &QPushButton::clicked, this, &QWidget::close);
  connect(cmdFind, &QPushButton::clicked, this, &frmSQLScript::cmdFind_Click);
  connect(cmdReplace, &QPushButton::clicked, this, &frmSQLScript::cmdReplace_Click);
  connect(ScriptEdit, &QPlainTextEdit::cursorPositionChanged, this, &frmSQLScript::OnCaretMoved);
  connect(ScriptEdit, &QPlainTextEdit::textChanged, this, [this] {
    // setPlainText also emits textChanged; without this test a file just loaded would count as
    // modified.
    if (loading_) return;
    modified_ = true;
    batch_.bRefreshRequired = true;
    RefreshSaveButtons();
  });
  // Both texts go in as the suggested answer and come back as the user's. An empty search text
  // counts as cancelled, which also keeps cmdReplace_Click from searching for nothing; an empty
  // replacement is accepted and deletes the hits.
  askFind = [this](bool replace, QString& find, QString& with) {
    bool ok = false;
    find = QInputDialog::getText(this, Msg(replace ? "Replace" : "Find"), Msg("Find what:"), QLineEdit::Normal, find, &ok);
    if (!ok || find.isEmpty()) return false;
    if (!replace) return true;
    with = QInputDialog::getText(this, Msg("Replace"), Msg("Replace with:"), QLineEdit::Normal, with, &ok);
    return ok;
  };
  chooseFile = [this](bool save, const QString& current) {
    const QString filter = QStringLiteral("SQL Script Files (*.tlSQL)");
    const QString folder = current.isEmpty() ? UserDataFolder() : QFileInfo(current).absolutePath();
    return save ? QFileDialog::getSaveFileName(this, Msg("Select ") + QStringLiteral("Tallomir") + Msg(" SQL Script File To Save"),
                                               current.isEmpty() ? folder : current, filter)
                : QFileDialog::getOpenFileName(this, Msg("Select ") + QStringLiteral("Tallomir") + Msg(" SQL Script File To Open"),
                                               folder, filter);
  };
}

frmSQLScript::~frmSQLScript() = default;

bool frmSQLScript::Initialize(const std::vector<Variant>& args) {
  const std::shared_ptr<ado::Connection> conn = args.empty() ? nullptr : VariantObject<ado::Connection>(args[0]);
  // (connection, current table key, [parameter,] window): a parameter given on the command line
  // ("frmSQLScript=<file>") names the script; otherwise the key does, when it is a file.
  const QString path = args.size() > 3 ? args[2].ToString() : args.size() > 1 ? args[1].ToString() : QString();
  return Open(conn, path);
}

bool frmSQLScript::Open(const std::shared_ptr<ado::Connection>& conn, const QString& path) {
  conn_ = conn;
  QString p = path;
  // A table key that is no file ends up here as well. The fallback is the path closeEvent stored;
  // if that file does not exist either, LoadFile starts with an empty text under its name.
  if (p.isEmpty() || !QFileInfo(p).isFile())
    p = ReadSetting(kSection, kLastFile, JoinPath(UserDataFolder(), QStringLiteral("Untitled.tlSQL")), false).ToString();
  LoadFile(p);
  return true;
}

void frmSQLScript::LoadFile(const QString& path) {
  path_ = path;
  loading_ = true;
  QString text = QFileInfo(path).isFile() ? ReadTextFile(path, QString(), false) : QString();
  // The editor's rows are the file's lines; the reader's CR LF after the last line adds no row.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  // Only one break is removed, so blank rows at the end survive: "a", CR LF, CR LF becomes two
  // rows, and WriteScript puts the removed break back.
  if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
  ScriptEdit->setPlainText(text);
  ScriptEdit->marks.clear();
  loading_ = false;
  if (Parse()) followCaret_ = false;
  else ReportParseError();
  next_ = 1;
  modified_ = false;
  RefreshSaveButtons();
}

// A last row typed without a line break is part of the script too.
bool frmSQLScript::Parse() { return batch_.InitText(conn_, ScriptEdit->toPlainText() + QLatin1Char('\n'), this); }

// followCaret_ is set before the caret moves, so the row with the error is already highlighted
// when the message appears.
void frmSQLScript::ReportParseError() {
  followCaret_ = true;
  MoveCaretToRow(batch_.LastErrorRow);
  CurrentMessageSink().Show(batch_.LastError, vbCritical, AppTitle);
}

int frmSQLScript::CaretRow() const { return ScriptEdit->textCursor().blockNumber() + 1; }

// Rows below 1 go to the first row and rows past the end to the last. OnCaretMoved is called
// directly because setTextCursor emits no signal when the caret is already there, and the colours
// must still follow a changed statementRow or followCaret_.
void frmSQLScript::MoveCaretToRow(int row) {
  const QTextBlock b = ScriptEdit->document()->findBlockByNumber(std::max(0, row - 1));
  QTextCursor c(b.isValid() ? b : ScriptEdit->document()->lastBlock());
  ScriptEdit->setTextCursor(c);
  OnCaretMoved();
}

void frmSQLScript::OnCaretMoved() {
  const QTextCursor c = ScriptEdit->textCursor();
  const int row = c.blockNumber() + 1;
  panelCaret->setText(QStringLiteral("Ln %1, Col %2").arg(row).arg(c.positionInBlock() + 1));
  ScriptEdit->highlightRow = followCaret_ ? row : 0;
  if (row == next_) ScriptEdit->statementRow = row;
  ScriptEdit->RefreshColours();
}

void frmSQLScript::RefreshSaveButtons() {
  cmdSaveScript->setEnabled(modified_);
  cmdSaveScriptAs->setEnabled(!ScriptEdit->toPlainText().isEmpty());
  setWindowTitle((modified_ ? QStringLiteral("*") : QString()) + FileBaseName(path_) + QStringLiteral(" - ") + Msg("SQL Script"));
}

// Pause is left out because the callers differ: Run enables it while Exec works, Step keeps it
// disabled.
void frmSQLScript::SetDebugButtons(bool idle) {
  for (QPushButton* b : {cmdRun, cmdStep, cmdSetBP, cmdSetNextStatement}) b->setEnabled(idle);
}

// Writes the editor's text to path_ with CR LF after each row, the last included: rows "a" and "b"
// become a, CR LF, b, CR LF. An empty text gives an empty file. On failure modified_ is untouched
// and false tells callers to stop what depended on the save.
bool frmSQLScript::WriteScript() {
  QString text = ScriptEdit->toPlainText();
  text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  if (!text.isEmpty()) text += QStringLiteral("\r\n");
  if (!WriteTextFileSafely(path_, text)) {
    // The text stays marked changed: nothing of it reached the file.
    ShowMessage(GetMessageText(981, QStringLiteral("Error writing ")) + path_, vbCritical);
    return false;
  }
  modified_ = false;
  RefreshSaveButtons();
  return true;
}

void frmSQLScript::cmdSaveScript_Click() { WriteScript(); }

void frmSQLScript::cmdSaveScriptAs_Click() {
  for (;;) {
    const QString chosen = chooseFile ? chooseFile(true, path_) : QString();
    if (chosen.isEmpty()) return;
    if (chosen.contains(QStringLiteral("Untitled.tlSQL"), Qt::CaseInsensitive)) {
      ShowMessage(Msg("Please choose a name other than 'Untitled'"), vbCritical);
      continue;
    }
    const QString old = path_;
    // WriteScript writes to path_, so the new name has to be in place first; a failed write gives
    // the old name back.
    path_ = chosen;
    if (!WriteScript()) path_ = old;
    RefreshSaveButtons();
    return;
  }
}

void frmSQLScript::cmdOpenScript_Click() {
  // SetDebugButtons leaves the Open button enabled during a run, so this test is what refuses it.
  if (running_) return;
  if (modified_) {
    const int a = CurrentMessageSink().Show(Msg("Save changes?"), vbYesNoCancel | vbQuestion, Msg("Confirm"));
    if (a == vbCancel) return;
    // Answering No goes on and drops the changes; a failed save stops here, so the text is not
    // replaced while it exists only in the editor.
    if (a == vbYes && !WriteScript()) return;
  }
  const QString chosen = chooseFile ? chooseFile(false, path_) : QString();
  if (chosen.isEmpty()) return;
  LoadFile(chosen);
}

void frmSQLScript::cmdRun_Click() {
  if (running_) return;
  // A script never saved under a name is named first: Run saves, and "Untitled" is no name.
  if (FileBaseName(path_).compare(QLatin1String("Untitled"), Qt::CaseInsensitive) == 0) {
    cmdSaveScriptAs_Click();
    // Tested again because the dialog may have been cancelled or the write may have failed; path_
    // then still has the old name.
    if (FileBaseName(path_).compare(QLatin1String("Untitled"), Qt::CaseInsensitive) == 0) return;
  } else if (!WriteScript()) {
    return;
  }
  // The text may have become shorter since next_ was set. With next_ at 12 and 8 rows left, the
  // run starts at row 1.
  if (next_ > ScriptEdit->blockCount()) next_ = 1;
  followCaret_ = true;
  MoveCaretToRow(next_);
  if (batch_.bRefreshRequired || !batch_.Parsed()) {
    if (!Parse()) {
      ReportParseError();
      return;
    }
    followCaret_ = true;
  }
  cmdPause->setEnabled(true);
  SetDebugButtons(false);
  ScriptEdit->setReadOnly(true);
  panelState->setText(QStringLiteral("Run"));
  running_ = true;
  // Exec returns only when the script ends or stops, yet clicks on Pause and attempts to close
  // arrive meanwhile. The read-only editor and running_ must therefore be set before this call and
  // reset after it.
  next_ = batch_.Exec(next_, false, QString());
  running_ = false;
  ScriptEdit->setReadOnly(false);
  // A row outside the statements means the script has run to its end, so the next Run starts from
  // the top. After a stop next_ stays, and Run continues there.
  if (next_ <= 0 || next_ > batch_.StatementCount()) {
    next_ = 1;
    panelState->setText(QStringLiteral("Finished"));
  }
  // After a pause the caret's row stays highlighted to show where the script stands; otherwise
  // following ends.
  if (batch_.bPause) panelState->setText(QStringLiteral("Break at line ") + QString::number(next_));
  else followCaret_ = false;
  ScriptEdit->statementRow = next_;
  MoveCaretToRow(next_);
  SetDebugButtons(true);
  cmdPause->setEnabled(false);
  RefreshSaveButtons();
  ScriptEdit->setFocus();
}

// Executes the statement at next_ and moves on to the row Exec returns. Unlike Run it neither
// saves nor asks for a name, so a script can be stepped through without its file being touched.
void frmSQLScript::cmdStep_Click() {
  if (running_) return;
  followCaret_ = true;
  MoveCaretToRow(next_);
  if (batch_.bRefreshRequired || !batch_.Parsed()) {
    if (!Parse()) {
      ReportParseError();
      return;
    }
  }
  cmdPause->setEnabled(false);
  SetDebugButtons(false);
  ScriptEdit->setReadOnly(true);
  running_ = true;
  next_ = batch_.Exec(next_, true, QString());
  running_ = false;
  ScriptEdit->setReadOnly(false);
  if (next_ <= 0) next_ = 1;
  ScriptEdit->statementRow = next_;
  MoveCaretToRow(next_);
  SetDebugButtons(true);
  ScriptEdit->setFocus();
}

// Only sets a flag. The click is handled inside the Exec call of cmdRun_Click, which reads the
// flag after Exec returns to show the break.
void frmSQLScript::cmdPause_Click() { batch_.bPause = true; }

void frmSQLScript::cmdFind_Click() {
  QString find = lastFind_;
  QString with;
  if (!askFind || !askFind(false, find, with)) return;
  lastFind_ = find;
  // The search starts at the caret and selects the hit, so repeating the command moves on to the
  // next one.
  if (!ScriptEdit->find(find)) {
    // From the top again.
    QTextCursor c = ScriptEdit->textCursor();
    c.movePosition(QTextCursor::Start);
    ScriptEdit->setTextCursor(c);
    if (!ScriptEdit->find(find)) panelState->setText(Msg("Not found: ") + find);
  }
}

void frmSQLScript::cmdReplace_Click() {
  // The read-only state does not help here: it blocks typing, while a QTextCursor changes the
  // document regardless.
  if (running_) return;
  QString find = lastFind_;
  QString with;
  if (!askFind || !askFind(true, find, with)) return;
  lastFind_ = find;
  QTextCursor c(ScriptEdit->document());
  int n = 0;
  // The edit block makes all replacements one undo step.
  c.beginEditBlock();
  // After the insertion the cursor stands behind the new text, and the next search starts there.
  // Replacing "a" by "aa" in "a b a" therefore ends after 2 hits with "aa b aa" instead of finding
  // its own output again.
  for (QTextCursor hit = ScriptEdit->document()->find(find, 0); !hit.isNull();
       hit = ScriptEdit->document()->find(find, hit)) {
    hit.insertText(with);
    ++n;
  }
  c.endEditBlock();
  panelState->setText(QString::number(n) + Msg(" replaced"));
}

void frmSQLScript::cmdSetBP_Click() {
  // Row numbers match statements only for the text last parsed, so an edited script is parsed
  // first; during a run the statements stay as they are.
  if (batch_.bRefreshRequired && !running_ && Parse()) {
    // The statements are new: they take the marks the editor shows.
    for (int row : ScriptEdit->marks)
      if (row >= 1 && row <= batch_.StatementCount()) batch_.Statements[static_cast<size_t>(row - 1)].bBreakPoint = true;
  }
  const int row = CaretRow();
  if (row < 1 || row > batch_.StatementCount()) return;
  clsBatchStatement& st = batch_.Statements[static_cast<size_t>(row - 1)];
  st.bBreakPoint = !st.bBreakPoint;
  // The mark is set from the statement's flag, not toggled blindly, so the two agree afterwards:
  // if row 7 already has a mark and its flag has just become true, the mark stays.
  if (ScriptEdit->HasMark(row) != st.bBreakPoint) ScriptEdit->ToggleMark(row);
}

void frmSQLScript::cmdSetNextStatement_Click() {
  next_ = CaretRow();
  // Set before the move, whose refresh then colours this row and clears the former one.
  ScriptEdit->statementRow = next_;
  MoveCaretToRow(next_);
}

void frmSQLScript::closeEvent(QCloseEvent* e) {
  // The close is refused, not postponed: the script is asked to pause, and the window has to be
  // closed again once Exec has returned.
  if (running_) {
    // The interpreter is between two statements of this window's script: it must finish first.
    batch_.bPause = true;
    e->ignore();
    return;
  }
  if (modified_) {
    const int a = CurrentMessageSink().Show(Msg("Save changes?"), vbYesNoCancel | vbQuestion, Msg("Confirm"));
    if (a == vbCancel || (a == vbYes && !WriteScript())) {
      e->ignore();
      return;
    }
  }
  // Reached only when the window really closes; Open reads this path back when it is given no
  // file.
  WriteSetting(kSection, kLastFile, path_);
  e->accept();
}

// Makes the window available by name, each call of the factory building a new one.
void RegisterSqlScriptForm() {
  RegisterFormFactory(QStringLiteral("frmSQLScript"), [] { return std::make_unique<frmSQLScript>(); });
}

}  // namespace tl
