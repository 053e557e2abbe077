/*
 * Edits the text of one test set in a window with a list of names and a read-only status box, and
 * stores, runs or previews it. The caller sets MacroFile first and then calls Initialize, which
 * loads that file into the text box. From then on bDirty tells whether the box differs from what
 * is stored: Run, Preview and Step save without asking when it is set, while closeEvent asks. Work
 * on the set goes through the shared testSet object, and the manager is held as a QPointer because
 * it may go away before the editor does.
 */
#include "testsets/ui/frmTestSetEdit.h"

#include "data/access/DataAccess.h"
#include "data/ado/Ado.h"
#include "automation/ScriptHost.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/ui/FormsHelpers.h"
#include "shared/ui/WindowPlacement.h"
#include "testsets/MappingsFile.h"
#include "testsets/Requires.h"
#include "testsets/TestSetObject.h"
#include "testsets/TestSetParameter.h"
#include "testsets/TestSetStatus.h"
#include "testsets/ui/EditingAids.h"
#include "testsets/ui/HtmlPreview.h"
#include "testsets/ui/frmTestSets.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

namespace tl {

// Builds the widgets and wires them up; no test set is attached yet, so the handlers that need one
// check testSet or parentForm_ themselves.
frmTestSetEdit::frmTestSetEdit(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmTestSetEdit"));
  setWindowTitle(QStringLiteral("Edit TestSet"));
  setWindowFlags(Qt::Window);
  auto* outer = new QVBoxLayout(this);
  auto* split = new QSplitter(Qt::Vertical, this);
  auto* top = new QWidget(split);
  auto* row = new QHBoxLayout(top);
  row->setContentsMargins(0, 0, 0, 0);
  txt = new QPlainTextEdit(top);
  txt->setObjectName(QStringLiteral("txt"));
  txt->setLineWrapMode(QPlainTextEdit::NoWrap);
  QFont mono(QStringLiteral("Monospace"));
  mono.setStyleHint(QFont::TypeWriter);
  txt->setFont(mono);
  // Must follow setFont: the tab width is four spaces measured in the font the box has at this
  // moment.
  txt->setTabStopDistance(4 * txt->fontMetrics().horizontalAdvance(QLatin1Char(' ')));
  row->addWidget(txt, 1);
  auto* side = new QVBoxLayout;
  auto* grid = new QGridLayout;
  const auto button = [&](const char* name, const QString& caption, int r, int c) {
    auto* b = new QPushButton(caption, top);
    b->setObjectName(QString::fromLatin1(name));
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter could then press
    // one of them.
    b->setAutoDefault(false);
    grid->addWidget(b, r, c);
    return b;
  };
  cmdRun = button("cmdRun", QStringLiteral("&Run"), 0, 0);
  cmdDebug = button("cmdDebug", QStringLiteral("&Debug"), 0, 1);
  cmdSave = button("cmdSave", QStringLiteral("&Save"), 1, 0);
  cmdSaveAs = button("cmdSaveAs", QStringLiteral("Save &As ..."), 1, 1);
  cmdPreview = button("cmdPreview", QStringLiteral("&Preview"), 2, 0);
  cmdLog = button("cmdLog", QStringLiteral("&View Log"), 2, 1);
  cmdViewScript = button("cmdViewScript", QStringLiteral("V&iew Script"), 3, 0);
  cmdCancel = button("cmdCancel", QStringLiteral("&Close"), 3, 1);
  cmdNext = button("cmdNext", QStringLiteral("&Next"), 4, 0);
  cmdPrev = button("cmdPrev", QStringLiteral("&Previous"), 4, 1);
  side->addLayout(grid);
  lstSchema = new QListWidget(top);
  lstSchema->setObjectName(QStringLiteral("lstSchema"));
  lstSchema->setToolTip(QStringLiteral("Double-click a name to put it into the text"));
  side->addWidget(lstSchema, 1);
  row->addLayout(side);
  txtStatus = new QPlainTextEdit(split);
  txtStatus->setObjectName(QStringLiteral("txtStatus"));
  txtStatus->setReadOnly(true);
  // Older lines drop off the top once the status text passes 200 lines.
  txtStatus->setMaximumBlockCount(200);
  split->addWidget(top);
  split->addWidget(txtStatus);
  split->setStretchFactor(0, 5);
  split->setStretchFactor(1, 1);
  outer->addWidget(split);
  resize(900, 600);

  // Set before any button can call it; ViewLog and ViewScript go through this member and never
  // call ShellOpen directly.
  shellOpen = [](const QString& file) { ShellOpen(file); };
  aids = new EditingAids(txt, EditorKind::TestSet);
  aids->run = [this] { Run(false); };
  aids->requiredNames = [this] { return RequiredNames(); };

  // Text put in by Initialize also fires textChanged, so changes made while bLoading_ is set do
  // not count as edits.
  connect(txt, &QPlainTextEdit::textChanged, this, [this] {
    if (!bLoading_) bDirty = true;
  });
  // Turns a list entry into a reference in the text. Entries that can be inserted begin with
  // spaces and headings do not, so the indentation made by FillSchemaList is part of the contract.
  // Anything from a comma on is cut: "  Cutoff, Date" becomes "$Cutoff$". Selected text is
  // replaced, as insertText does.
  connect(lstSchema, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    if (bLoading_ || !item || lstSchema->row(item) == 0 || !item->text().startsWith(QLatin1Char(' '))) return;  // a heading
    QString name = item->text().trimmed();
    const qsizetype comma = name.indexOf(QLatin1Char(','));
    if (comma > 0) name.truncate(comma);
    txt->textCursor().insertText(QLatin1Char('$') + name + QLatin1Char('$'));
    txt->setFocus();
  });
  connect(cmdSave, &QPushButton::clicked, this, [this] { Save(); });
  connect(cmdSaveAs, &QPushButton::clicked, this, [this] { AskSaveAs(); });
  connect(cmdPreview, &QPushButton::clicked, this, [this] { Preview(); });
  connect(cmdLog, &QPushButton::clicked, this, [this] { ViewLog(); });
  connect(cmdViewScript, &QPushButton::clicked, this, [this] { ViewScript(); });
  connect(cmdRun, &QPushButton::clicked, this, [this] { Run(false); });
  connect(cmdDebug, &QPushButton::clicked, this, [this] { Run(true); });
  connect(cmdNext, &QPushButton::clicked, this, [this] { Step(QStringLiteral("@next")); });
  connect(cmdPrev, &QPushButton::clicked, this, [this] { Step(QStringLiteral("@prev")); });
  connect(cmdCancel, &QPushButton::clicked, this, [this] { close(); });
}

// Attaches the set and the manager and loads the working file. Returns false only when there is no
// set; a file that cannot be opened gives an empty text box. pForm may be null, and Run, ViewLog
// and ViewScript then have nothing to work with.
bool frmTestSetEdit::Initialize(const std::shared_ptr<ts::clsTestSet>& tstSet, frmTestSets* pForm) {
  if (!tstSet) return false;
  bLoading_ = true;
  testSet = tstSet;
  parentForm_ = pForm;
  bMoved = false;
  RestoreFormSize(this);
  RestoreFormPosition(this);
  FillSchemaList();
  QString text;
  QFile f(MacroFile);
  if (f.open(QIODevice::ReadOnly)) text = QString::fromUtf8(f.readAll());
  txt->setPlainText(text);
  // Cleared after setPlainText, so the freshly loaded text counts as unchanged.
  bDirty = false;
  UpdateCaption();
  bLoading_ = false;
  return true;
}

void frmTestSetEdit::UpdateCaption() { setWindowTitle(testSet->setCategory + QLatin1Char(':') + testSet->setName); }

// Refills the list from three sources: the set's required tables, its parameters, and the
// TestSetMappings table. Headings have no indent, tables and parameters two spaces, fields four;
// the double-click handler relies on this.
void frmTestSetEdit::FillSchemaList() {
  lstSchema->clear();
  lstSchema->addItem(QStringLiteral("TestSet Tables & Fields"));
  for (const auto& r : testSet->Requires) {
    lstSchema->addItem(QStringLiteral("  ") + r->TableName);
    // Fields are numbered from 1 to nFields, both included.
    for (int f = 1; f <= r->nFields; ++f) lstSchema->addItem(QStringLiteral("    ") + r->GetFieldName(f));
  }
  if (!testSet->Parameters.empty()) {
    lstSchema->addItem(QStringLiteral("TestSet Parameters"));
    for (const auto& p : testSet->Parameters) lstSchema->addItem(QStringLiteral("  ") + p->ParamName);
  }
  std::shared_ptr<ado::Recordset> rs =
      svOpenRs(testSet->tsConn, QStringLiteral("Select [TableName], [FieldName] From [TestSetMappings] Order By [TableName], [FieldName]"),
               QStringLiteral("ReadOnly"));
  // The entries from the set itself stay in the list when the mappings cannot be read.
  if (!rs) {
    ShowLastErrorMessage();
    return;
  }
  if (!rs->IsEOF()) lstSchema->addItem(QStringLiteral("Other Tables & Fields"));
  QString table;
  // Needed because table starts out empty: without it a first row with an empty table name would
  // get no table line.
  bool first = true;
  for (; !rs->IsEOF(); rs->MoveNext()) {
    const QString t = rs->Value(0).ToString();
    // The query sorts by table, so a change of name starts a new group. Rows (Orders, Date),
    // (Orders, ID), (Parts, ID) give one line for Orders with two fields under it, then one for
    // Parts with one.
    if (first || t != table) lstSchema->addItem(QStringLiteral("  ") + t);
    first = false;
    table = t;
    lstSchema->addItem(QStringLiteral("    ") + rs->Value(1).ToString());
  }
  svCloseRS(rs);
  lstSchema->setCurrentRow(0);
}

// Stores the text, then records the required tables and fields in the mappings, then refreshes the
// list, which reads those mappings back. On failure it returns false and leaves bDirty set, so
// that Run, Preview, Step and closeEvent stop and the text stays open.
bool frmTestSetEdit::Save() {
  if (!testSet) return false;
  // Stored with the line ends the database keeps its texts in.
  QString text = txt->toPlainText();
  // Reducing to "\n" first keeps an existing "\r\n" from becoming "\r\r\n" in the second step.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  if (!testSet->SaveTestSet(text)) {
    ShowMessage(QStringLiteral("Unable to save the test set ") + testSet->setName +
                    (text.isEmpty() ? QStringLiteral(": its text is empty") : QString()),
                vbCritical);
    return false;
  }
  // Field numbers start at 1 here too, and FieldTypes is indexed with the same number as the
  // names.
  for (const auto& r : testSet->Requires)
    for (int f = 1; f <= r->nFields; ++f)
      AddToTableFieldMappings(testSet->tsConn, r->TableName, r->actTableName, r->GetFieldName(f), r->GetActualFieldName(f),
                              r->FieldTypes[static_cast<size_t>(f)]);
  bLoading_ = true;
  FillSchemaList();
  bLoading_ = false;
  bDirty = false;
  return true;
}

// Stores the text under another name. An empty or unchanged name returns true without storing
// anything, so true does not prove that a save took place, and bDirty then keeps its value.
bool frmTestSetEdit::SaveAs(const QString& newName) {
  if (!testSet || newName.isEmpty() || newName == testSet->setName) return true;
  QString text = txt->toPlainText();
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  const QString oldName = testSet->setName;
  if (!testSet->SaveTestSetAs(newName, text)) {
    // The failed call may have left the new name in the object that the manager shares, so the old
    // one is put back.
    testSet->setName = oldName;
    ShowMessage(QStringLiteral("Unable to save the test set as ") + newName, vbCritical);
    return false;
  }
  // The tree is loaded again so that it can show the new set; the caption then takes its name from
  // the set object.
  if (parentForm_) parentForm_->LoadTestSetsTree();
  UpdateCaption();
  bDirty = false;
  return true;
}

void frmTestSetEdit::AskSaveAs() {
  if (!testSet) return;
  // The box is offered the current name; accepting it unchanged does nothing, and neither does an
  // answer without a value.
  const std::optional<QString> name =
      aids->Ask(QStringLiteral("Please enter a new name for this test set."), QStringLiteral("Save As"), testSet->setName);
  if (name) SaveAs(*name);
}

QStringList frmTestSetEdit::RequiredNames() const {
  QStringList names;
  if (!testSet) return names;
  for (const auto& r : testSet->Requires) {
    names << r->TableName;
    for (int f = 1; f <= r->nFields; ++f) names << r->GetFieldName(f);
  }
  return names;
}

// Runs the stored set, not the text box, so unsaved edits are saved first and a failed save ends
// the attempt. The editor hides during the run and comes back with the outcome in its status box.
void frmTestSetEdit::Run(bool debug) {
  if (!testSet || !parentForm_) return;
  if (txt->toPlainText().trimmed().isEmpty()) {
    Tell(QStringLiteral("The test set is empty: there is nothing to run."));
    return;
  }
  if (bDirty && !Save()) return;
  txtStatus->setPlainText(QStringLiteral("Running"));
  hide();
  // Reset after Save, so that an error number found below comes from the run.
  LastErrorNumber = 0;
  // A set that is refused runs no script: an error of an earlier run must not show as this one's.
  ClearScriptError();
  // The flag sits on the shared set object, so it is cleared again right after the run and does
  // not carry over to a later one.
  testSet->bDebug = debug;
  const TestSetRunEnd end = RunSingleTestSet(parentForm_->oConn, parentForm_->tConn, testSet->id, *parentForm_);
  testSet->bDebug = false;
  // Checked again because the manager can be destroyed while the run is going on.
  if (parentForm_) parentForm_->CloseTestSetStatus();
  show();
  QString status;
  if (ScriptErrorNumber != 0) {
    status = ScriptErrorDescription + QStringLiteral(" near ") + ScriptErrorText + QStringLiteral(" line ") +
             QString::number(ScriptErrorLine);
  } else if (end == TestSetRunEnd::Failed) {
    status = QStringLiteral("The test set did not run to its end");
  }
  if (LastErrorNumber != 0) status += (status.isEmpty() ? QString() : QStringLiteral("\n")) + LastErrorText;
  txtStatus->setPlainText(status.isEmpty() ? QStringLiteral("OK") : status);
  txt->setFocus();
}

void frmTestSetEdit::Preview() {
  if (!testSet) return;
  if (txt->toPlainText().trimmed().isEmpty()) {
    Tell(QStringLiteral("The test set is empty: there is nothing to preview."));
    return;
  }
  // The status page is written from the set object, so pending edits have to reach it first.
  if (bDirty && !Save()) return;
  ShowHtmlPreview(this, WriteTestSetStatusPage(*testSet), testSet->setName);
}

namespace {

// The data database's file, empty when the manager has none open or it is a server database.
QString OpenDataFile(const frmTestSets* manager) {
  if (!manager || !manager->oConn) return QString();
  const QString db = ts::DataDatabaseFile(manager->oConn);
  // A name that is not an existing file, such as that of a server database, counts as no file.
  if (db.isEmpty() || !QFileInfo(db).isFile()) return QString();
  return db;
}

}  // namespace

void frmTestSetEdit::ViewLog() {
  const QString db = OpenDataFile(parentForm_);
  if (db.isEmpty()) {
    Tell(QStringLiteral("No log to show: the open database is no database file."));
    return;
  }
  // The log beside the database: Audit.db has AuditLog.txt.
  const QFileInfo info(db);
  // completeBaseName drops only the last suffix: "Audit.2.db" gives "Audit.2Log.txt".
  const QString log = info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral("Log.txt");
  if (!QFileInfo(log).isFile()) {
    Tell(QStringLiteral("There is no log yet: ") + QDir::toNativeSeparators(log));
    return;
  }
  shellOpen(log);
}

// Opens the script file that belongs to the data connection; without a manager or an open
// connection it returns silently.
void frmTestSetEdit::ViewScript() {
  if (!parentForm_ || !parentForm_->oConn) return;
  const QString script = ts::RunScriptFile(parentForm_->oConn);
  if (!QFileInfo(script).isFile()) {
    Tell(QStringLiteral("There is no script yet: Run (F5) writes it."));
    return;
  }
  shellOpen(script);
}

void frmTestSetEdit::Tell(const QString& why) {
  // A beep alone is lost where the desktop makes no sound: the status box says why nothing came.
  aids->Beep();
  txtStatus->setPlainText(why);
}

// Saves without asking, closes the editor and has the manager select the node that key stands for.
// If the save fails, the editor stays open and the selection does not move.
void frmTestSetEdit::Step(const QString& key) {
  if (bDirty && !Save()) return;
  // Tells closeEvent not to select this set in the tree again, as the selection is about to move
  // on.
  bMoved = true;
  bDirty = false;
  // Copied to a local before close(), so that nothing of this object is read afterwards, when it
  // may already be gone.
  QPointer<frmTestSets> manager = parentForm_;
  close();
  if (manager) manager->TreeSelect(key, true, true);
}

// QDialog's own reject would only hide the window and skip closeEvent. This does not loop, because
// closeEvent below does not call the base class version, which would call reject again.
void frmTestSetEdit::reject() { close(); }

void frmTestSetEdit::closeEvent(QCloseEvent* event) {
  if (bDirty) {
    const int answer = CurrentMessageSink().Show(QStringLiteral("Save changes?"), vbYesNoCancel + vbQuestion, AppTitle);
    // Cancel, or Yes with a save that fails, keeps the window open with its edits; No goes on and
    // drops them.
    if (answer == vbCancel || (answer == vbYes && !Save())) {
      event->ignore();
      return;
    }
    bDirty = false;
  }
  // The size and position of a minimized window are not worth restoring, so the last stored ones
  // stay.
  if (!isMinimized()) {
    SaveFormSize(this);
    SaveFormPosition(this);
  }
  if (!bMoved && parentForm_ && testSet) parentForm_->TreeSelect(QStringLiteral("TestSet=") + QString::number(testSet->id));
  event->accept();
}

}  // namespace tl
