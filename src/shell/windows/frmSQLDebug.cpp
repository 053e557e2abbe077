/*
 * Runs SQL typed by the user on the main window's connection, shows result rows in a grid and
 * keeps a log in SQL.log. One window object is made on first use and reused: ShowSqlDebugger loads
 * it before showing it, and closing writes a changed log back. A statement goes from txtSQL to
 * svOpenRs or svExecCmd, its outcome becomes a block at the top of the log, and rows reach the
 * grid through a model that reads the recordset in batches. The shared log state, logHead_,
 * logText_ and fileAtLoad_, lets the save keep lines others added meanwhile.
 */
#include "shell/windows/frmSQLDebug.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTextCursor>

#include <utility>
#include <vector>

#include "data/backends/DBIConnections.h"
#include "data/access/DataAccess.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/Paths.h"
#include "shared/TextFile.h"
#include "shared/TextParse.h"
#include "shared/VbFormat.h"
#include "shared/ui/FlexGrid.h"
#include "shared/ui/FormsHelpers.h"
#include "shared/ui/WindowPlacement.h"
#include "shell/mainwindow/MenuCommands.h"
#include "shell/mainwindow/frmMain.h"
#include "shell/startup/ShellGlobals.h"
#include "shared/PersonText.h"

namespace tl {

// A QPointer becomes null by itself when the window is deleted, so the openers can test it to
// decide whether a new window is needed.
QPointer<frmMsgBox> oMsgBoxForm;

// ---- The grid's rows ----

// The rows of the window's recordset, read forward on demand: the view asks for more as it is
// scrolled, so a large result is never read whole just to show its first rows.
class SqlDebugGridModel : public QAbstractTableModel {
 public:
  // Takes only the column names and the end state; no row is read until fetchMore. The recordset
  // must not be null, as its fields are read at once.
  explicit SqlDebugGridModel(std::shared_ptr<ado::Recordset> rs, QObject* parent)
      : QAbstractTableModel(parent), rs_(std::move(rs)) {
    for (int i = 0; i < rs_->FieldCount(); ++i) headings_.append(rs_->Field(i).name);
    atEnd_ = rs_->IsEOF();
  }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    // A table has no child rows, so a valid parent yields 0. The count covers the rows fetched so
    // far, not the size of the result.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
  }
  int columnCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : static_cast<int>(headings_.size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
    const Variant& v = rows_[static_cast<size_t>(index.row())][static_cast<size_t>(index.column())];
    if (role == Qt::DisplayRole) return v.ToString();
    // Hands the grid the typed value beside the display text, for uses where the text alone would
    // not do.
    if (role == kGridValueRole) return QVariant::fromValue(v);
    return {};
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Horizontal) return section < headings_.size() ? headings_.at(section) : QVariant();
    // Rows are numbered from 1 in the vertical header, while the section index starts at 0.
    return section + 1;
  }
  bool canFetchMore(const QModelIndex& parent) const override { return !parent.isValid() && !atEnd_; }
  void fetchMore(const QModelIndex& parent) override {
    if (parent.isValid() || atEnd_) return;
    std::vector<std::vector<Variant>> batch;
    // Reads at most 256 rows for each request: a result of 600 rows arrives as 256, 256 and 88.
    // The recordset only moves forward, so rows already read are served from rows_.
    for (int n = 0; n < 256 && !rs_->IsEOF(); ++n) {
      std::vector<Variant> row(static_cast<size_t>(headings_.size()));
      for (int c = 0; c < headings_.size(); ++c) row[static_cast<size_t>(c)] = rs_->Value(c);
      batch.push_back(std::move(row));
      // The current row is already in the batch when the move fails, so it is still shown; atEnd_
      // then stops the view from asking again.
      if (rs_->MoveNext().number != 0) {
        atEnd_ = true;
        break;
      }
    }
    // Catches a result that ends exactly on a batch boundary: after 512 rows the second batch
    // already sets atEnd_, so no empty third request follows.
    if (rs_->IsEOF()) atEnd_ = true;
    // beginInsertRows needs a last row that is not before the first, which an empty batch could
    // not give.
    if (batch.empty()) return;
    const int first = rowCount();
    // Both ends are inclusive: with 512 rows present and a batch of 88, the new rows are 512 to
    // 599. The rows must be added between the begin and end calls for the view to stay in step.
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(batch.size()) - 1);
    for (auto& row : batch) rows_.push_back(std::move(row));
    endInsertRows();
  }

 private:
  std::shared_ptr<ado::Recordset> rs_;
  QStringList headings_;
  std::vector<std::vector<Variant>> rows_;
  bool atEnd_ = false;
};

namespace {

// Design geometry in twips: (left, top, width, height).
struct TwipBox {
  int left, top, width, height;
};
constexpr TwipBox kForm{0, 0, 13980, 10980};
constexpr TwipBox kFrameSQL{60, 0, 12135, 6015};
constexpr TwipBox kTxtMessage{120, 240, 11895, 1815};
constexpr TwipBox kTxtSQL{120, 2160, 11895, 1815};
constexpr TwipBox kGrid{120, 4080, 11835, 1815};
constexpr TwipBox kFrameButtons{12240, 0, 1695, 6015};
constexpr TwipBox kFrame1{60, 6060, 13875, 4515};
constexpr TwipBox kTxtLog{120, 240, 13635, 3735};
constexpr TwipBox kTxtSQLRS{14160, 2520, 8955, 1335};
constexpr TwipBox kTxtSQLRSError{14160, 3960, 8955, 915};
constexpr TwipBox kCmdExecRS{14160, 4980, 1215, 375};
constexpr int kColumnButtonLeft = 120, kColumnButtonTop = 240, kColumnButtonWidth = 1455, kButtonHeight = 375;
constexpr int kColumnStep = 480;
constexpr int kLogButtonsTop = 4035, kLogButtonWidth = 1215, kLogButtonStep = 1335;

// The log shows at most the end of a long file.
constexpr qsizetype kLogShortenAbove = 25000;
// The cut falls at a character count, not at a line start, so the first line shown may be the tail
// of a longer one.
constexpr qsizetype kLogKeep = 20001;

const QString kCrLf = QStringLiteral("\r\n");

void Place(QWidget* w, const TwipBox& b) {
  w->setGeometry(TwipsToPixels(b.left), TwipsToPixels(b.top), TwipsToPixels(b.width), TwipsToPixels(b.height));
}

QPushButton* Button(QWidget* parent, const char* name, const QString& caption, const QString& tip) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setAutoDefault(false);
  if (!tip.isEmpty()) b->setToolTip(tip);
  return b;
}

QPlainTextEdit* TextBox(QWidget* parent, const char* name) {
  auto* t = new QPlainTextEdit(parent);
  t->setObjectName(QString::fromLatin1(name));
  t->setLineWrapMode(QPlainTextEdit::NoWrap);
  return t;
}

// Every CR LF and lone LF made CR LF (a lone CR stays).
QString UniformBreaks(const QString& text) {
  QString t = text;
  // CR LF is reduced to LF first; otherwise the second replacement would turn an existing CR LF
  // into CR CR LF.
  t.replace(kCrLf, QStringLiteral("\n"));
  t.replace(QLatin1Char('\n'), kCrLf);
  return t;
}

// The editor's text with the editor's line breaks as CR LF.
QString EditorText(const QPlainTextEdit* box) { return UniformBreaks(box->toPlainText()); }

QString BlockHeader() {
  return QStringLiteral("[ --- ") + FormatGeneralDate(OleDateFromDateTime(QDateTime::currentDateTime())) +
         QStringLiteral(" ---]") + kCrLf;
}

QString SuccessBlock(const QString& sql) { return BlockHeader() + sql + kCrLf + QStringLiteral("<OK>") + kCrLf; }

// The markers >>>> and <<<< enclose the error text, which may run over several lines, and set it
// apart from the statement above it.
QString FailureBlock(const QString& sql, const QString& error) {
  return BlockHeader() + sql + kCrLf + QStringLiteral(">>>>") + kCrLf + UniformBreaks(error) + kCrLf +
         QStringLiteral("<<<<") + kCrLf;
}

QString TranslationBlock(const QString& sql, const QString& translated) {
  return BlockHeader() + QStringLiteral("<Translate>") + kCrLf + sql + kCrLf + QStringLiteral("<To>") + kCrLf +
         translated + kCrLf + QStringLiteral("<OK>") + kCrLf;
}

// Chooses between a recordset and a plain command from the first seven characters, in any letter
// case. The caller must pass trimmed text, since a leading blank would make the test fail.
bool IsQuery(const QString& statement) {
  return statement.left(7).toUpper() == QLatin1String("SELECT ");
}

QString NoDatabase() { return GetMessageText(-1, QStringLiteral("No database is open.")); }

}  // namespace

// ---- The log file ----

QString SqlLogPath() { return JoinPath(UserDataFolder(), QStringLiteral("SQL.log")); }

// Puts CR LF after each line, the last included, so a result that is not empty ends with a break
// and a further block can follow it directly.
QString SqlLogLines(const QString& fileText) {
  QString out;
  const QStringList lines = SplitTextLines(fileText);
  for (const QString& line : lines) out += line + kCrLf;
  return out;
}

SqlLogSnapshot ReadSqlLogSnapshot(const QString& path) {
  SqlLogSnapshot snap;
  // An unreadable file, for instance one not yet created, counts as an empty log.
  if (!ReadTextFile(path, snap.fileText)) snap.fileText.clear();
  const QString all = SqlLogLines(snap.fileText);
  // A text of 30000 characters is split into a head of 9999 and a shown part of 20001; one of
  // exactly 25000 is shown whole. Head and shown part joined give the full text again, which the
  // save on closing relies on.
  if (all.size() > kLogShortenAbove) {
    snap.head = all.left(all.size() - kLogKeep);
    snap.shown = all.mid(all.size() - kLogKeep);
  } else {
    snap.shown = all;
  }
  return snap;
}

QString SqlLogOnClose(const QString& head, const QString& windowText, const QString& fileAtLoad,
                      const QString& fileNow) {
  // Finds what was added to the file since it was loaded. If the file held A at loading and now
  // holds AB, only B is appended. If it no longer starts with the loaded text, it was rewritten,
  // and its whole present content is appended rather than lost.
  const QString appended = fileNow.startsWith(fileAtLoad) ? fileNow.mid(fileAtLoad.size()) : fileNow;
  QString text = head + windowText;
  // The window's text may end without a line break (the user typed); the lines that follow
  // must not run into its last line.
  if (!appended.isEmpty() && !text.isEmpty() && !text.endsWith(QLatin1Char('\n')) && !text.endsWith(QLatin1Char('\r')))
    text += kCrLf;
  return text + SqlLogLines(appended);
}

// ---- The window ----

frmMsgBox::frmMsgBox(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmMsgBox"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setWindowTitle(QStringLiteral("Message"));
  setModal(false);
  setFixedSize(TwipsToPixels(kForm.width), TwipsToPixels(kForm.height));

  frameSQL = new QGroupBox(this);
  frameSQL->setObjectName(QStringLiteral("frameSQL"));
  Place(frameSQL, kFrameSQL);
  txtMessage = TextBox(frameSQL, "txtMessage");
  Place(txtMessage, kTxtMessage);
  txtSQL = TextBox(frameSQL, "txtSQL");
  txtSQL->setToolTip(QStringLiteral("SQL Command Textbox"));
  Place(txtSQL, kTxtSQL);
  G = new FlexGrid(frameSQL);
  G->setObjectName(QStringLiteral("G"));
  G->setToolTip(QStringLiteral("SQL Results Grid"));
  Place(G, kGrid);

  frameButtons = new QGroupBox(this);
  frameButtons->setObjectName(QStringLiteral("frameButtons"));
  Place(frameButtons, kFrameButtons);
  cmdClose = Button(frameButtons, "cmdClose", QStringLiteral("&Close"), QString());
  cmdRefreshTables =
      Button(frameButtons, "cmdRefreshTables", QStringLiteral("&Refresh Tables"), QStringLiteral("Refresh table list in form Main"));
  chkAutoRefresh = new QCheckBox(QStringLiteral("&Auto Refresh"), frameButtons);
  chkAutoRefresh->setObjectName(QStringLiteral("chkAutoRefresh"));
  chkAutoRefresh->setToolTip(QStringLiteral("Refresh table list after execute"));
  cmdExec = Button(frameButtons, "cmdExec", QStringLiteral("&Exec"), QStringLiteral("Execute SQL"));
  cmdTranslateSQL =
      Button(frameButtons, "cmdTranslateSQL", QStringLiteral("&Translate"), QStringLiteral("Translate to native SQL"));
  cmdClearSQL = Button(frameButtons, "cmdClearSQL", QStringLiteral("Clear"), QStringLiteral("Clear SQL"));
  const QList<QWidget*> column{cmdClose, cmdRefreshTables, chkAutoRefresh, cmdExec, cmdTranslateSQL, cmdClearSQL};
  // Each entry sits 480 twips below the one before, so the list order is the screen order:
  // chkAutoRefresh, at index 2, gets the top 240 + 2 * 480 = 1200.
  for (int i = 0; i < column.size(); ++i)
    Place(column[i], {kColumnButtonLeft, kColumnButtonTop + i * kColumnStep, kColumnButtonWidth, kButtonHeight});

  Frame1 = new QGroupBox(this);
  Frame1->setObjectName(QStringLiteral("Frame1"));
  Place(Frame1, kFrame1);
  txtLog = TextBox(Frame1, "txtLog");
  Place(txtLog, kTxtLog);
  cmdSort = Button(Frame1, "cmdSort", QStringLiteral("&Sort"), QStringLiteral("Sort SQL log by time"));
  cmdCopy2SQL = Button(Frame1, "cmdCopy2SQL", QStringLiteral("Copy"), QStringLiteral("Copy selected text to SQL text"));
  cmdClearLog = Button(Frame1, "cmdClearLog", QStringLiteral("C&lear"), QStringLiteral("Clear SQL log"));
  cmdEdit = Button(Frame1, "cmdEdit", QStringLiteral("E&dit"), QStringLiteral("Edit SQL log"));
  const QList<QWidget*> row{cmdSort, cmdCopy2SQL, cmdClearLog, cmdEdit};
  for (int i = 0; i < row.size(); ++i)
    Place(row[i], {120 + i * kLogButtonStep, kLogButtonsTop, kLogButtonWidth, kButtonHeight});

  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  StatusBar1->setSizeGripEnabled(false);
  panel1_ = new QLabel(StatusBar1);
  panel2_ = new QLabel(StatusBar1);
  StatusBar1->addWidget(panel1_, 1);
  StatusBar1->addWidget(panel2_, 1);
  // The bar takes what is left below Frame1: 10980 - 6060 - 4515 = 405 twips.
  StatusBar1->setGeometry(0, TwipsToPixels(kFrame1.top + kFrame1.height), TwipsToPixels(kForm.width),
                          TwipsToPixels(kForm.height - kFrame1.top - kFrame1.height));

  // Beyond the right edge of a window that cannot be resized: there, but out of sight.
  txtSQLRS = TextBox(this, "txtSQLRS");
  Place(txtSQLRS, kTxtSQLRS);
  txtSQLRSError = TextBox(this, "txtSQLRSError");
  Place(txtSQLRSError, kTxtSQLRSError);
  cmdExecRS = Button(this, "cmdExecRS", QStringLiteral("&Exec RS"), QStringLiteral("Execute (Recordset)"));
  Place(cmdExecRS, kCmdExecRS);

  connect(cmdClose, &QPushButton::clicked, this, &frmMsgBox::cmdClose_Click);
  connect(cmdRefreshTables, &QPushButton::clicked, this, &frmMsgBox::cmdRefreshTables_Click);
  connect(cmdExec, &QPushButton::clicked, this, &frmMsgBox::cmdExec_Click);
  connect(cmdTranslateSQL, &QPushButton::clicked, this, &frmMsgBox::cmdTranslateSQL_Click);
  connect(cmdClearSQL, &QPushButton::clicked, this, &frmMsgBox::cmdClearSQL_Click);
  connect(cmdSort, &QPushButton::clicked, this, &frmMsgBox::cmdSort_Click);
  connect(cmdCopy2SQL, &QPushButton::clicked, this, &frmMsgBox::cmdCopy2SQL_Click);
  connect(cmdClearLog, &QPushButton::clicked, this, &frmMsgBox::cmdClearLog_Click);
  connect(cmdEdit, &QPushButton::clicked, this, &frmMsgBox::cmdEdit_Click);
  connect(cmdExecRS, &QPushButton::clicked, this, &frmMsgBox::cmdExecRS_Click);
  // Typing in the log changes it like the commands do.
  connect(txtLog, &QPlainTextEdit::textChanged, this, [this] {
    // setPlainText emits textChanged at once, and this guard keeps SetLogText's own change from
    // replacing logText_ with the editor's copy of it.
    if (settingLog_) return;
    logText_ = EditorText(txtLog);
    bLogChanged = true;
  });
}

frmMsgBox::~frmMsgBox() {
  // Detaches the grid before the recordset is closed, because the model reads from the recordset
  // on demand. The model is a child of this window and is deleted with it. The log is not saved
  // here; Form_QueryUnload has to run first.
  G->SetDataSource(nullptr);
  if (rs_) svCloseRS(rs_);
}

std::optional<QString> frmMsgBox::Name() const { return QStringLiteral("frmMsgBox"); }

void frmMsgBox::UpdateStatus(const std::optional<QString>& m1, const std::optional<QString>& m2, std::optional<int>,
                             bool) {
  // An absent value leaves its panel as it is, while an empty string clears it; cmdExec_Click uses
  // both.
  if (m1) panel1_->setText(*m1);
  if (m2) panel2_->setText(*m2);
}

QString frmMsgBox::StatusPanel(int panel) const {
  if (panel == 1) return panel1_->text();
  if (panel == 2) return panel2_->text();
  return QString();
}

// ---- Life cycle ----

void frmMsgBox::EnsureLoaded() {
  // Loads once for each showing: Form_QueryUnload clears loaded_, so the next opening reads the
  // log file afresh.
  if (!loaded_) Form_Load();
}

void frmMsgBox::Form_Load() {
  loaded_ = true;
  LocalizeShellForm(this);
  const SqlLogSnapshot snap = ReadSqlLogSnapshot(SqlLogPath());
  logHead_ = snap.head;
  // Keeps the raw file text, before its line breaks are made uniform, because SqlLogOnClose
  // compares it with the raw file read at closing.
  fileAtLoad_ = snap.fileText;
  SetLogText(snap.shown);
  bLogChanged = false;  // setting the text has just set it
  RestoreFormPosition(this);
}

void frmMsgBox::Form_QueryUnload() {
  // Makes a second call harmless, such as ReleaseSqlDebugger after the user has already closed the
  // window.
  if (!loaded_) return;
  // An unchanged log is not written at all, so the file keeps whatever others have added to it.
  if (bLogChanged) {
    const QString path = SqlLogPath();
    QString fileNow;
    // The file is read again just before the write, so that lines added while the window was open
    // can be merged in.
    if (!ReadTextFile(path, fileNow)) fileNow.clear();
    if (!WriteTextFileSafely(path, SqlLogOnClose(logHead_, logText_, fileAtLoad_, fileNow))) {
      // Straight to the message box: in SQL debug mode ShowMessage would put it into this very
      // window, which is going.
      const QString prompt = QStringLiteral("Error writing ") + path;
      WriteTraceLog(QStringLiteral("Msgbox: ") + prompt);
      CurrentMessageSink().Show(prompt, vbOKOnly, AppTitle);
    }
    bLogChanged = false;
  }
  SaveFormPosition(this);
  CloseRecordset();
  loaded_ = false;
}

void frmMsgBox::closeEvent(QCloseEvent* event) {
  Form_QueryUnload();
  // The object stays for the next use; only the window goes.
  event->accept();
}

void frmMsgBox::cmdClose_Click() { close(); }

// ---- The log text ----

void frmMsgBox::SetLogText(const QString& text) {
  // The log is kept here with CR LF breaks, since the editor hands its text back with LF alone.
  // The flag around setPlainText silences the textChanged handler, and bLogChanged is then set by
  // hand; a caller that is only loading must reset it.
  logText_ = text;
  settingLog_ = true;
  txtLog->setPlainText(text);
  settingLog_ = false;
  bLogChanged = true;
}

void frmMsgBox::PrependBlock(const QString& block) { SetLogText(block + logText_); }

void frmMsgBox::AfterLogCommand() {
  // One pass: the blank line a block may bring with it goes, longer runs only shrink.
  QString text = logText_;
  // Pairs are replaced in one pass over the whole log: two breaks in a row become one, and four
  // become two.
  text.replace(kCrLf + kCrLf, kCrLf);
  SetLogText(text);
  QTextCursor cursor = txtLog->textCursor();
  // The newest block is at the top, so the cursor goes there to bring it into view.
  cursor.movePosition(QTextCursor::Start);
  txtLog->setTextCursor(cursor);
}

// ---- Running SQL ----

std::shared_ptr<ado::Connection> frmMsgBox::Connection() const {
  // Looked up for each command instead of being stored, so the window follows the main window's
  // current database. The result is null without a main window or an open connection, and callers
  // must test it.
  frmMain* root = RootMainForm();
  return root ? root->oConn : nullptr;
}

void frmMsgBox::CloseRecordset() {
  // The order matters: the grid lets go of the model, the model is deleted, and only then is the
  // recordset closed, so nothing can ask for rows from a closed recordset.
  G->SetDataSource(nullptr);
  if (model_) {
    delete model_;
    model_ = nullptr;
  }
  if (rs_) svCloseRS(rs_);
}

void frmMsgBox::BindGrid(std::shared_ptr<ado::Recordset> rs) {
  // CloseRecordset must have run before, because the old recordset and model pointers are
  // overwritten here. The first batch is fetched at once, so rows are there without waiting for
  // the view to ask.
  rs_ = std::move(rs);
  model_ = new SqlDebugGridModel(rs_, this);
  G->SetDataSource(model_);
  if (model_->canFetchMore(QModelIndex())) model_->fetchMore(QModelIndex());
}

void frmMsgBox::cmdExec_Click() {
  const QString statement = TrimText(txtSQL->toPlainText());
  if (statement.isEmpty()) return;
  // The log gets the text as typed, with uniform breaks, while the database gets the trimmed
  // statement.
  const QString shownSQL = EditorText(txtSQL);
  const std::shared_ptr<ado::Connection> conn = Connection();

  if (IsQuery(statement)) {
    // The old result goes before the new query runs, so after a failure the grid is empty. A
    // statement that is not a query leaves the previous rows in place.
    CloseRecordset();
    std::shared_ptr<ado::Recordset> rs = conn ? svOpenRs(conn, statement, QStringLiteral("ReadOnly")) : nullptr;
    if (!rs) {
      PrependBlock(FailureBlock(shownSQL, conn ? LastErrorText : NoDatabase()));
    } else {
      PrependBlock(SuccessBlock(shownSQL));
      BindGrid(std::move(rs));
    }
  } else {
    UpdateStatus(std::nullopt, QStringLiteral("Processing..."));
    // Without a connection the && skips the call, and the failure block below then reports that no
    // database is open instead of LastErrorText.
    const bool ok = conn && svExecCmd(conn, statement, this);
    // The work is over either way: a failure is told in the log block, not as work in progress.
    UpdateStatus(std::nullopt, ok ? GetMessageText(852, QStringLiteral("Complete.")) : QString());
    PrependBlock(ok ? SuccessBlock(shownSQL) : FailureBlock(shownSQL, conn ? LastErrorText : NoDatabase()));
  }
  AfterLogCommand();
  if (chkAutoRefresh->isChecked()) cmdRefreshTables_Click();
}

void frmMsgBox::cmdTranslateSQL_Click() {
  if (TrimText(txtSQL->toPlainText()).isEmpty()) return;
  const QString sql = EditorText(txtSQL);
  QStringList statements;
  if (const std::shared_ptr<ado::Connection> conn = Connection()) {
    if (const std::shared_ptr<clsDBInterface> backEnd = clsDBIConnections::o(conn)) {
      const CountFirstArray translated = backEnd->TranslateSQL(sql);
      // The array carries its count in element 0 and the statements from 1 on: for two statements
      // it is 2, first, second. The loop is also bounded by the real size, in case the count is
      // larger.
      const int n = translated.empty() ? 0 : translated[0].ToLong();
      for (int i = 1; i <= n && i < static_cast<int>(translated.size()); ++i)
        statements.append(translated[static_cast<size_t>(i)].ToString());
    }
  }
  PrependBlock(TranslationBlock(sql, statements.join(kCrLf)));
  AfterLogCommand();
}

void frmMsgBox::cmdExecRS_Click() {
  const QString statement = TrimText(txtSQLRS->toPlainText());
  if (statement.isEmpty()) return;
  CloseRecordset();
  const std::shared_ptr<ado::Connection> conn = Connection();
  std::shared_ptr<ado::Recordset> rs = conn ? svOpenRs(conn, statement, QStringLiteral("ReadOnly")) : nullptr;
  if (!rs) {
    // This command reports into its own text box and writes nothing to the log, unlike
    // cmdExec_Click.
    txtSQLRSError->setPlainText(UniformBreaks(conn ? LastErrorText : NoDatabase()));
    return;
  }
  // Taken before BindGrid, which moves the recordset pointer out of rs and starts reading its
  // rows.
  const long long count = rs->RecordCount();
  txtSQLRSError->setPlainText(FormatGeneralDate(OleDateFromDateTime(QDateTime::currentDateTime())) +
                              QStringLiteral(" Done") + kCrLf + FormatLocal(Variant(static_cast<double>(count)), QStringLiteral("#,##0")) +
                              RowsAfterCount(count, QStringLiteral(" rows returned")));
  BindGrid(std::move(rs));
}

// ---- Log commands ----

void frmMsgBox::cmdSort_Click() {
  const CountFirstArray lines = SplitLines(logText_);
  const int n = lines.empty() ? 0 : lines[0].ToLong();
  CountFirstArray reversed(static_cast<size_t>(n) + 1);
  reversed[0] = Variant(n);
  for (int i = 1; i <= n; ++i) reversed[static_cast<size_t>(i)] = lines[static_cast<size_t>(n + 1 - i)];
  SetLogText(n > 0 ? JoinLines(reversed) : QString());
}

void frmMsgBox::cmdCopy2SQL_Click() {
  QString selected = txtLog->textCursor().selectedText();
  // A selection of one character or none is ignored, so the SQL box is not overwritten by a stray
  // click.
  if (selected.size() <= 1) return;
  // The editor marks line ends in a selection with the paragraph separator.
  selected.replace(QChar(0x2029), QLatin1Char('\n'));
  txtSQL->setPlainText(selected);
}

void frmMsgBox::cmdClearLog_Click() {
  // The user empties the whole log, also the part the window did not show; what others write to
  // the file from now on is still kept.
  logHead_.clear();
  // The present file content becomes the new baseline, so SqlLogOnClose drops it and appends only
  // what comes later. The file itself is emptied when the window closes, not here.
  if (!ReadTextFile(SqlLogPath(), fileAtLoad_)) fileAtLoad_.clear();
  SetLogText(QString());
}

void frmMsgBox::cmdClearSQL_Click() { txtSQL->clear(); }

void frmMsgBox::cmdEdit_Click() { ShellOpen(SqlLogPath()); }

void frmMsgBox::cmdRefreshTables_Click() {
  frmMain* root = RootMainForm();
  if (!root) return;
  // The handler is looked up by name, so the handlers have to be registered before it is run.
  EnsureMenuHandlersRegistered();
  RunMenuHandler(*root, QStringLiteral("mnuTabRefresh"));
}

// ---- Openers ----

frmMsgBox* MsgBoxForm() {
  // Created without a parent, so no other widget deletes it; ReleaseSqlDebugger does that.
  if (!oMsgBoxForm) oMsgBoxForm = new frmMsgBox();
  return oMsgBoxForm.data();
}

void ShowSqlDebugger(const QString& text, const QString& caption, bool modal) {
  frmMsgBox* form = MsgBoxForm();
  // Loading comes before the texts are set and the window is shown, so the log and the saved
  // position are in place when it appears.
  form->EnsureLoaded();
  form->txtMessage->setPlainText(text);
  form->setWindowTitle(caption);
  if (modal && !form->isVisible()) {
    form->setWindowModality(Qt::ApplicationModal);
    form->exec();
    // exec() runs its own event loop, in which the window may be deleted, so the global pointer is
    // tested instead of using form. Modality is reset so that a later modeless opening does not
    // block the program.
    if (oMsgBoxForm) oMsgBoxForm->setWindowModality(Qt::NonModal);
    return;
  }
  // Already shown modeless: a window on the screen cannot become modal; it shows the new text.
  form->show();
  form->raise();
  form->activateWindow();
}

void ReleaseSqlDebugger() {
  if (!oMsgBoxForm) return;
  // Saves the log and the window position first, as the destructor does neither. The delete then
  // sets oMsgBoxForm to null, and a later MsgBoxForm call makes a new window.
  if (oMsgBoxForm->IsLoaded()) oMsgBoxForm->Form_QueryUnload();
  delete oMsgBoxForm.data();
}

}  // namespace tl
