/*
 * Imports objects of an ODBC source picked in a dialog, and supplies a preview window for an
 * object's rows and the log-in prompt for ODBC connections. LoadSourceList fills lstDS together
 * with keys_; a click there opens the source into slot_, and LoadTableList shows what that slot
 * offers, filtered by the four check boxes. cmdImport_Click passes each ticked object to
 * ImportODBCTableEngine with the slot's connect string and the custom SQL, if there is one. A
 * slot_ of 0 means that no source is open; it is closed when another source is clicked, in done
 * and in the destructor. Initialize readies the slots before anything is listed.
 */
#include "importexport/ui/frmImportODBC.h"

#include "data/access/DataAccess.h"
#include "data/table/TableOps.h"
#include "datasources/odbc/modDB.h"
#include "datasources/odbc/modDB_ODBC.h"
#include "importexport/ImportODBC.h"
#include "shared/ui/Pickers.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/Paths.h"
#include "shared/Settings.h"
#include "shared/ui/FormControls.h"
#include "shared/ui/FormsHelpers.h"
#include "shell/help/modHelp.h"
#include "shell/mainwindow/DispatchGlobals.h"
#include "workspace/database/WorkspaceServices.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tl {

namespace {

const QString kOdbcSettings = QStringLiteral("Settings");
constexpr int kOdbcQuestion = 32;  // vbQuestion
constexpr int kOdbcCritical = 16;  // vbCritical
constexpr int kOdbcInformation = 64;

// One opener shared by all dialogs, built on the first call; the reference lets SetIniOpener
// replace it.
frmImportODBC::IniOpener& OdbcIniOpener() {
  static frmImportODBC::IniOpener opener = [](const QString& path) { ShellOpen(path); };
  return opener;
}

// Asks for the custom statement. No value means Cancel, while an empty string means OK on an empty
// box.
frmImportODBC::SqlAsker& OdbcSqlAsker() {
  static frmImportODBC::SqlAsker asker = [](QWidget* owner, const QString& current) -> std::optional<QString> {
    bool ok = false;
    const QString text = QInputDialog::getText(
        owner, QStringLiteral("Enter Custom SQL"),
        QStringLiteral("Please enter the custom SQL statement that you would like to use for the import query"), QLineEdit::Normal,
        current, &ok);
    if (!ok) return std::nullopt;
    return text;
  };
  return asker;
}

// Reads a stored number as a switch: anything but 0 is on. done stores 1 or 0 under the same
// names, so the keys in both places must stay the same.
bool OdbcSetting(const char* key, int def) {
  return ReadSetting(kOdbcSettings, QString::fromLatin1(key), Variant(def), true).ToDouble() != 0;
}

}  // namespace

// Hands back the old opener so that the caller can restore it; SetSqlAsker below works the same
// way.
frmImportODBC::IniOpener frmImportODBC::SetIniOpener(IniOpener opener) {
  IniOpener old = std::move(OdbcIniOpener());
  OdbcIniOpener() = std::move(opener);
  return old;
}

frmImportODBC::SqlAsker frmImportODBC::SetSqlAsker(SqlAsker asker) {
  SqlAsker old = std::move(OdbcSqlAsker());
  OdbcSqlAsker() = std::move(asker);
  return old;
}

frmImportODBC::frmImportODBC(QWidget* parent) : DialogForm(parent) {
  setWindowTitle(QStringLiteral("Import Table(s)"));
  setWindowFlags(windowFlags() & ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));

  auto* fraDS = new QGroupBox(QStringLiteral("Select Data Source"), this);
  lstDS = new QListWidget(fraDS);
  lstDS->setObjectName(QStringLiteral("lstDS"));
  (new QVBoxLayout(fraDS))->addWidget(lstDS);

  fraTables = new QGroupBox(QStringLiteral("Select Available Tables"), this);
  lstTables = new QListWidget(fraTables);
  lstTables->setObjectName(QStringLiteral("lstTables"));
  cmdSelectAll = MakeFormButton(fraTables, "cmdSelectAll", QStringLiteral("Select &All"));
  cmdTableProperties = MakeFormButton(fraTables, "cmdTableProperties", QStringLiteral("&Browse"), QStringLiteral("Show table contents"));
  cmdSelectNone = MakeFormButton(fraTables, "cmdSelectNone", QStringLiteral("C&lear"));
  LayOutListAboveButtons(fraTables, lstTables, {cmdSelectAll, cmdTableProperties, cmdSelectNone});

  auto* fraOptions = new QGroupBox(QStringLiteral("Options"), this);
  chkShowTables = MakeFormCheck(fraOptions, "chkShowTables", QStringLiteral("Show Tables"));
  chkShowViews = MakeFormCheck(fraOptions, "chkShowViews", QStringLiteral("Show Queries/Views"));
  chkShowSystemTables = MakeFormCheck(fraOptions, "chkShowSystemTables", QStringLiteral("Show System Tables"));
  chkShowProcs = MakeFormCheck(fraOptions, "chkShowProcs", QStringLiteral("Show Procedures"));
  auto* optionsLayout = new QVBoxLayout(fraOptions);
  for (QCheckBox* c : {chkShowTables, chkShowViews, chkShowSystemTables, chkShowProcs}) optionsLayout->addWidget(c);

  cmdImport = MakeFormButton(this, "cmdImport", QStringLiteral("&Import"), QStringLiteral("Perform import"));
  cmdDataSources = MakeFormButton(this, "cmdDataSources", QStringLiteral("&Data Sources..."), QStringLiteral("Edit the ODBC data sources"));
  cmdSQL = MakeFormButton(this, "cmdSQL", QStringLiteral("&Advanced..."), QStringLiteral("Specify custom SQL for the import"));
  cmdClose = MakeFormButton(this, "cmdClose", QStringLiteral("&Cancel"));
  cmdHelp = MakeFormButton(this, "cmdHelp", QStringLiteral("&Help"));
  auto* buttons = ButtonColumn({cmdImport, cmdDataSources, cmdSQL, cmdClose}, {cmdHelp});

  auto* middle = new QVBoxLayout;
  middle->addWidget(fraTables, 1);
  middle->addWidget(fraOptions);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(fraDS, 1);
  layout->addLayout(middle, 1);
  layout->addLayout(buttons);
  resize(11340 / 15, 5700 / 15);

  // Connects on a click and not on a change of the current row, so moving through the list with
  // the arrow keys opens nothing, and a second click on the same source connects anew.
  connect(lstDS, &QListWidget::itemClicked, this, [this] { lstDS_Click(); });
  for (QCheckBox* c : {chkShowTables, chkShowViews, chkShowSystemTables, chkShowProcs})
    connect(c, &QCheckBox::toggled, this, [this] {
      // Initialize sets the boxes from the settings, and each change raises toggled. loading_
      // keeps those from rebuilding the table list.
      if (!loading_) LoadTableList();
    });
  connect(cmdSelectAll, &QPushButton::clicked, this, [this] {
    for (int i = 0; i < lstTables->count(); ++i) lstTables->item(i)->setCheckState(Qt::Checked);
  });
  connect(cmdSelectNone, &QPushButton::clicked, this, [this] {
    for (int i = 0; i < lstTables->count(); ++i) lstTables->item(i)->setCheckState(Qt::Unchecked);
  });
  connect(cmdTableProperties, &QPushButton::clicked, this, &frmImportODBC::cmdTableProperties_Click);
  connect(cmdSQL, &QPushButton::clicked, this, &frmImportODBC::cmdSQL_Click);
  connect(cmdImport, &QPushButton::clicked, this, &frmImportODBC::cmdImport_Click);
  connect(cmdDataSources, &QPushButton::clicked, this, &frmImportODBC::cmdDataSources_Click);
  connect(cmdClose, &QPushButton::clicked, this, &QDialog::reject);
  connect(cmdHelp, &QPushButton::clicked, this, [] { ShowHelpTopic(Variant(QString())); });
}

// After done slot_ is 0 already; this closes a connection still open when the dialog is destroyed
// without it.
frmImportODBC::~frmImportODBC() { CloseODBCConnection(slot_); }

// Resets what an earlier opening may have left, restores the four boxes and fills the source list.
// No connection is made here: the table list stays empty until a source is clicked.
bool frmImportODBC::Initialize(const std::vector<Variant>& args) {
  customSQL.clear();
  loading_ = true;
  conn_ = args.empty() ? nullptr : VariantObject<ado::Connection>(args[0]);
  chkShowTables->setChecked(OdbcSetting("ImportODBCShowTables", 1));
  chkShowViews->setChecked(OdbcSetting("ImportODBCShowViews", 0));
  chkShowSystemTables->setChecked(OdbcSetting("ImportODBCShowSystemTables", 0));
  chkShowProcs->setChecked(OdbcSetting("ImportODBCShowProcs", 0));
  ResultTableName.clear();
  InitODBCSlots();
  LoadSourceList();
  loading_ = false;
  return true;
}

// Keeps keys_ in step with lstDS: one entry per row, in the same order, empty for a heading.
// lstDS_Click looks a row up by its index, so whatever adds or skips a row must do the same to
// keys_.
void frmImportODBC::LoadSourceList() {
  ListDataSources(true, true);
  ListDrivers();
  lstDS->clear();
  keys_.clear();
  auto heading = [this](const QString& text) {
    auto* item = new QListWidgetItem(text, lstDS);
    QFont f = item->font();
    f.setBold(true);
    item->setFont(f);
    keys_ << QString();
  };
  heading(GetMessageText(622, QStringLiteral("Data Sources")));
  // The sources and drivers are numbered from 1. The key holds this number and not the row: if
  // source 2 has no name, row 2 shows source 3 and its key is DSN=3.
  for (int i = 1; i <= DataSourceCount(); ++i) {
    const QString name = ListEntryName(DataSourceName(i));
    if (name.isEmpty()) continue;
    // The indent sets the entries off from the bold headings. It does no harm to the connection,
    // which takes the name from DataSourceName by number and not from the row.
    lstDS->addItem(QStringLiteral("  ") + name);
    keys_ << QStringLiteral("DSN=") + QString::number(i);
  }
  heading(GetMessageText(623, QStringLiteral("Data Drivers")));
  for (int i = 1; i <= DriverCount(); ++i) {
    const QString name = ListEntryName(DriverName(i));
    if (name.isEmpty()) continue;
    lstDS->addItem(QStringLiteral("  ") + name);
    keys_ << QStringLiteral("DRV=") + QString::number(i);
  }
}

// Drops the old source completely before it opens the new one, then lists the tables or reports
// the error.
void frmImportODBC::lstDS_Click() {
  const int row = lstDS->currentRow();
  if (row < 0 || row >= keys_.size()) return;
  const QString key = keys_.at(row);
  // A heading connects to nothing: there is no source to ask about.
  if (key.isEmpty()) return;
  // Both prefixes are four characters long, so "DSN=12" and "DRV=12" each give 12. A new kind of
  // key needs a prefix of the same length.
  const int number = key.mid(4).toInt();
  lstTables->clear();
  CloseODBCConnection(slot_);
  // Set to 0 at once, because the events handled below could otherwise reach code that uses the
  // closed slot.
  slot_ = 0;
  // A custom statement belongs to the source it was written for.
  customSQL.clear();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Lets the emptied table list and the wait cursor be painted before the connection attempt holds
  // up the window.
  QApplication::processEvents();
  QString driver;
  if (key.startsWith(QLatin1String("DSN="))) {
    // A data source is named in the connect string and the driver stays empty. In the other branch
    // it is the reverse: the driver is given and the connect string is empty.
    slot_ = OpenODBCConnection(driver, QStringLiteral("DSN=") + DataSourceName(number), true, this);
  } else {
    driver = DriverName(number);
    slot_ = OpenODBCConnection(driver, QString(), true, this);
  }
  // Restored before the list or a message appears, so that neither is used under the wait cursor.
  // Each override needs exactly one restore, as Qt keeps them on a stack.
  QApplication::restoreOverrideCursor();
  if (slot_ > 0) {
    LoadTableList();
  } else {
    // A failed open yields no slot of its own, so its error text is read from slot 0.
    ShowMessage(GetMessageText(577, QStringLiteral("Error opening ")) + lstDS->item(row)->text() + QStringLiteral("\r\n\r\n") +
                ODBCConnectionSlots[0].ErrorMessage);
  }
}

// Rebuilds the list from the open slot, also after each change of a check box. All rows come back
// unticked, so ticks made before are lost. Without an open source the list is just emptied.
void frmImportODBC::LoadTableList() {
  lstTables->clear();
  if (slot_ <= 0) return;
  for (int i = 1; i <= ODBCTableCount(slot_); ++i) {
    const QString name = ODBCTableName(slot_, i);
    // Judged by name and before the type, so what this test recognises stays out whatever the
    // boxes say. Show System Tables governs the objects that the driver itself types as system
    // ones.
    if (svIsSystemTable(name)) continue;
    const QString type = ODBCTableType(slot_, i);
    QString text;
    // A synonym is listed like a table and gets no suffix.
    if (type == QLatin1String("TABLE") || type == QLatin1String("SYNONYM")) {
      if (!chkShowTables->isChecked()) continue;
      text = name;
    } else if (type == QLatin1String("SYSTEM TABLE") || type == QLatin1String("SYSTEM VIEW")) {
      if (!chkShowSystemTables->isChecked()) continue;
      // StripListSuffix finds the end of the name by the opening bracket, so a translated text
      // must keep it. The same goes for the view and procedure suffixes.
      text = name + GetMessageText(624, QStringLiteral("  (System Table)"));
    } else if (type == QLatin1String("VIEW")) {
      if (!chkShowViews->isChecked()) continue;
      text = name + GetMessageText(625, QStringLiteral("  (View)"));
    } else {
      // Every type not named above ends up here and is shown as a procedure, whatever the driver
      // calls it.
      if (!chkShowProcs->isChecked()) continue;
      text = name + QStringLiteral("  (Proc)");
    }
    auto* item = new QListWidgetItem(text, lstTables);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
  fraTables->setTitle(QString::number(lstTables->count()) + GetMessageText(626, QStringLiteral(" Items")));
  // Also appears when the boxes filter everything out, for instance when a source has nothing but
  // views and Show Queries/Views is off.
  if (lstTables->count() == 0)
    ShowMessage(GetMessageText(627, QStringLiteral("There are no tables available in the currently selected data source. Please make sure "
                                                   "that the data source is configured properly and that it points to a valid data "
                                                   "location. Click on the Data Sources... button to configure data sources.")),
                kOdbcInformation);
}

// Turns a row's text back into the object name. In "Orders  (View)" the bracket is at index 8; the
// eight characters before it are "Orders" and two blanks, which trimmed goes away. Without a
// bracket, or with one at the very start, the text is kept whole.
QString frmImportODBC::StripListSuffix(const QString& rowText) {
  const qsizetype at = rowText.indexOf(QLatin1Char('('));
  return (at > 0 ? rowText.left(at) : rowText).trimmed();
}

int frmImportODBC::CheckedCount() const {
  int n = 0;
  // The comparison adds 1 for a ticked row and 0 for the others.
  for (int i = 0; i < lstTables->count(); ++i) n += lstTables->item(i)->checkState() == Qt::Checked;
  return n;
}

// Refuses two or more ticked rows, since one statement would serve them all. cmdImport_Click
// checks this again, because rows can be ticked after the statement was entered.
void frmImportODBC::cmdSQL_Click() {
  if (CheckedCount() >= 2) {
    ShowMessage(QStringLiteral("This feature only works when one table is selected for import"), kOdbcCritical);
    return;
  }
  // Suggests a statement for the highlighted row, but only if none is there yet, so an earlier one
  // comes back for editing.
  if (customSQL.isEmpty() && lstTables->currentItem())
    customSQL = QStringLiteral("Select * From ") + StripListSuffix(lstTables->currentItem()->text());
  const std::optional<QString> answer = OdbcSqlAsker()(this, customSQL);
  // Cancel and a blank answer both leave customSQL empty, and the import then works without a
  // custom statement.
  customSQL = answer ? answer->trimmed() : QString();
}

// Settles the ticked rows, hides the dialog and imports them in list order. It closes with accept,
// or shows the dialog again when failed is set, with source, ticks and statement still in place.
void frmImportODBC::cmdImport_Click() {
  const int checked = CheckedCount();
  if (checked == 0) {
    ShowMessage(GetMessageText(609, QStringLiteral("You have not selected any tables to import")));
    return;
  }
  // One statement cannot stand for several objects: each would get the same rows.
  if (checked >= 2 && !customSQL.isEmpty()) {
    ShowMessage(QStringLiteral("This feature only works when one table is selected for import"), kOdbcCritical);
    return;
  }
  // Uses the connect string kept in the slot after the connection was made, not the text that
  // lstDS_Click passed in. The macro lines carry the same string.
  const QString source = slot_ > 0 ? ODBCConnectionSlots[static_cast<size_t>(slot_)].ConnectStringOut : QString();
  // Calls QWidget's version on purpose: QDialog::setVisible would end the modal loop as soon as
  // the dialog is hidden.
  QWidget::setVisible(false);
  bool failed = false;
  int done = 0;
  ShowStatus(GetMessageText(610, QStringLiteral("Importing Tables...")));
  // The ticked rows are collected first so that the loop knows whether more are to come, which
  // decides between asking and just reporting after an error.
  std::vector<int> rows;
  for (int i = 0; i < lstTables->count(); ++i)
    if (lstTables->item(i)->checkState() == Qt::Checked) rows.push_back(i);
  for (size_t k = 0; k < rows.size(); ++k) {
    const QString text = lstTables->item(rows[k])->text();
    ++done;
    // Whole-number division: three ticked rows give 33, 66 and 100, each set before its object is
    // imported. A list of one row shows 50.
    const int progress = lstTables->count() == 1 ? 50 : 100 * done / checked;
    const QString object = StripListSuffix(text);
    SetStatus(std::nullopt, GetMessageText(611, QStringLiteral("Processing ")) + object, Variant(), progress);
    // Asks for every column, as this dialog offers no choice of them. customSQL can be filled only
    // when a single row is ticked, by the check at the top.
    const long long result = ImportODBCTableEngine(conn_, source, object, QStringLiteral("*"), customSQL);
    // A cancel stops the run whether or not the current object came through. With a result other
    // than -1 failed is false and the dialog closes as accepted; with -1 the cancellation is
    // reported and the dialog returns.
    if (StatusCancelled() || (result == -1 && LastErrorCancelled())) {
      failed = result == -1;
      if (failed) {
        HideStatus(QString(), false);
        // Set before the message, because StatusCancelled can be true while the last error on
        // record is a different one.
        LastErrorNumber = ado::err::kCancelled;
        ShowLastErrorMessage();
      }
      break;
    }
    if (result != -1) {
      if (bMacroRecording) RecordScriptLines(ImportODBCTableMacroLines(source, object));
      continue;
    }
    // A later success does not lower this again, so a run that goes on past an error still brings
    // the dialog back at its end.
    failed = true;
    const QString message = GetMessageText(612, QStringLiteral("An error occurred while importing ")) + text + QStringLiteral("\r\n\r\n") +
                            GetMessageText(613, QStringLiteral("Error: ")) + LastErrorText;
    if (k + 1 < rows.size()) {
      const QString ask = message + QStringLiteral("\r\n\r\n") +
                          GetMessageText(614, QStringLiteral("Would you like to continue importing other items?"));
      // Any answer but Yes stops the run. What was imported before stays imported, since nothing
      // here takes it back.
      if (CurrentMessageSink().Show(ask, vbYesNo | kOdbcQuestion, QStringLiteral("Error")) != vbYes) break;
    } else {
      ShowMessage(message, kOdbcCritical);
    }
  }
  HideStatus(QString(), false);
  if (failed) {
    QWidget::setVisible(true);
    return;
  }
  accept();
}

void frmImportODBC::cmdDataSources_Click() {
  // The user's own data sources: created empty when missing, so the editor has a file to open.
  const QString ini = UserOdbcIniFile();
  MakeUserOdbcIni(ini);
  // The user is sent to the file: one that others can read while it holds a password is said.
  if (const QString open = OpenPasswordFileText(ini); !open.isEmpty()) ShowMessage(open, vbExclamation);
  OdbcIniOpener()(ini);
  // Reads the sources again once the opener has returned. Only the source list is rebuilt: the
  // open slot and its tables stay as they are.
  LoadSourceList();
}

// Needs an open source and a highlighted row; the ticks play no part. The preview opens with
// open(), which returns at once, so the dialog isn't held up in a nested loop.
void frmImportODBC::cmdTableProperties_Click() {
  if (slot_ <= 0 || !lstTables->currentItem()) return;
  QWidget* preview = frmImportODBCShowTable(this, slot_, StripListSuffix(lstTables->currentItem()->text()));
  if (auto* d = qobject_cast<QDialog*>(preview)) d->open();
}

// Accept and reject both pass through here, so the four boxes are remembered even after Cancel.
void frmImportODBC::done(int result) {
  WriteSetting(kOdbcSettings, QStringLiteral("ImportODBCShowTables"), Variant(chkShowTables->isChecked() ? 1 : 0));
  WriteSetting(kOdbcSettings, QStringLiteral("ImportODBCShowViews"), Variant(chkShowViews->isChecked() ? 1 : 0));
  WriteSetting(kOdbcSettings, QStringLiteral("ImportODBCShowSystemTables"), Variant(chkShowSystemTables->isChecked() ? 1 : 0));
  WriteSetting(kOdbcSettings, QStringLiteral("ImportODBCShowProcs"), Variant(chkShowProcs->isChecked() ? 1 : 0));
  CloseODBCConnection(slot_);
  slot_ = 0;
  conn_.reset();
  // Hidden for the run: shown again first, or QDialog would not end the modal loop it runs in.
  if (!isVisible()) QWidget::setVisible(true);
  DialogForm::done(result);
}

// ---------------------------------------------------------------------------------------------

QWidget* frmImportODBCShowTable(QWidget* owner, int slot, const QString& objectName, int maxRows) {
  // Builds the preview and returns it without showing it; that is left to the caller. The window
  // belongs to owner and deletes itself on closing, so a pointer to it must not be used after
  // that.
  auto* d = new QDialog(owner);
  d->setObjectName(QStringLiteral("frmImportODBCShowTable"));
  d->setAttribute(Qt::WA_DeleteOnClose);
  d->setWindowTitle(objectName);
  auto* columns = MakeFormCombo(d, "cboColumns");
  auto* grid = new QTableWidget(d);
  grid->setObjectName(QStringLiteral("grdTable"));
  auto* layout = new QVBoxLayout(d);
  layout->addWidget(columns);
  layout->addWidget(grid, 1);
  // The name as it stands first; where the source needs it quoted, its quotes in turn.
  SQLHSTMT st = nullptr;
  const QString forms[] = {objectName, QLatin1Char('"') + objectName + QLatin1Char('"'), QLatin1Char('`') + objectName + QLatin1Char('`'),
                           QLatin1Char('[') + objectName + QLatin1Char(']')};
  // A text that starts with "select " is run as it stands and just once: the loop below stops
  // after the first try, as quoting a whole statement makes no sense.
  const bool statement = objectName.startsWith(QLatin1String("select "), Qt::CaseInsensitive);
  for (const QString& f : forms) {
    // For Order Details this tries the bare name, then "Order Details", `Order Details` and [Order
    // Details], and stops at the first form that the source accepts.
    st = ExecODBCStatement(slot, statement ? objectName : QStringLiteral("SELECT * FROM ") + f);
    if (st || statement) break;
  }
  if (!st) {
    // The clamp keeps the index inside the slot array even when slot itself is out of range, which
    // may be why the statement failed.
    ShowMessage(QStringLiteral("Unable to open ") + objectName + QStringLiteral("\r\n\r\n") +
                ODBCConnectionSlots[static_cast<size_t>(std::clamp(slot, 0, kODBCSlotCount))].ErrorMessage);
    // The empty window is still returned, so the caller gets a valid pointer after a failure too.
    return d;
  }
  auto list = std::make_unique<ODBCColumnList>();
  const int n = DescribeODBCResult(slot, st, *list);
  grid->setColumnCount(n);
  QStringList headers;
  // The described columns are numbered from 1 and the grid's from 0, hence the i - 1 where cells
  // are set.
  for (int i = 1; i <= n; ++i) {
    const ODBCColumnInfo& c = list->Columns[static_cast<size_t>(i)];
    headers << c.ColumnName;
    columns->addItem(c.ColumnName + QStringLiteral(" (type ") + c.TypeName + QStringLiteral(", size ") + QString::number(c.ColumnSize) +
                     QLatin1Char(')'));
  }
  grid->setHorizontalHeaderLabels(headers);
  // The row limit is tested before the fetch, so no row is read beyond maxRows. Each fetch uses
  // the same list again, so the values are turned into cell texts before the next one.
  for (int r = 0; r < maxRows && FetchODBCRow(slot, st, *list) > 0; ++r) {
    grid->insertRow(r);
    for (int i = 1; i <= n; ++i)
      grid->setItem(r, i - 1, new QTableWidgetItem(list->Columns[static_cast<size_t>(i)].Value.ToString()));
  }
  // Reached only with a statement that was opened; the early return above has none to free.
  FreeODBCStatement(slot, st);
  d->resize(640, 400);
  return d;
}

// Installs the function that ODBC connections call for missing log-in details. It returns true
// with the fields filled in after OK; false means that nobody answered, and the fields are then
// unchanged.
void InstallODBCLogInPrompt() {
  SetODBCPromptHook([](ODBCPromptFields& f) {
    // Nobody is there to log in: the connection fails with the driver's complaint.
    if (UnattendedRun()) {
      CurrentMessageSink().Show(QStringLiteral("The log-in to ") + (f.dsn.isEmpty() ? f.driver : f.dsn) +
                                    QStringLiteral(" cannot be asked for in an unattended run") +
                                    (f.lastError.isEmpty() ? QString() : QStringLiteral(": ") + f.lastError),
                                vbCritical, AppTitle);
      return false;
    }
    // Lives on the stack, and the widgets are its children, so everything goes when the function
    // returns. The texts must be copied into f before that.
    QDialog d(QApplication::activeWindow());
    d.setWindowTitle(f.dsn.isEmpty() ? f.driver : f.dsn);
    auto* server = new QLineEdit(f.server, &d);
    auto* database = new QLineEdit(f.database, &d);
    auto* user = new QLineEdit(f.user, &d);
    auto* password = new QLineEdit(f.password, &d);
    password->setEchoMode(QLineEdit::Password);
    auto* form = new QFormLayout(&d);
    // Shows why the last attempt failed above the fields, so the user knows what to correct. The
    // row is left out when there is no such text.
    if (!f.lastError.isEmpty()) {
      auto* why = new QLabel(f.lastError, &d);
      why->setWordWrap(true);
      form->addRow(why);
    }
    form->addRow(QStringLiteral("Server"), server);
    form->addRow(QStringLiteral("Database"), database);
    form->addRow(QStringLiteral("User"), user);
    form->addRow(QStringLiteral("Password"), password);
    // Said while the password typed has blanks at its ends.
    auto* blanks = new QLabel(&d);
    blanks->setWordWrap(true);
    blanks->setVisible(false);
    form->addRow(blanks);
    // Sets the text and visibility of the note together, so an empty note takes the label away
    // again.
    const auto sayBlanks = [blanks](const QString& typed) {
      const QString note = PasswordBlanksNote(typed);
      blanks->setText(note);
      blanks->setVisible(!note.isEmpty());
    };
    QObject::connect(password, &QLineEdit::textChanged, blanks, sayBlanks);
    // textChanged reports later edits only, so a password already filled in is checked once here.
    sayBlanks(password->text());
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
    box->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancel"));
    QObject::connect(box, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    form->addRow(box);
    (user->text().isEmpty() ? user : password)->setFocus();
    // Leaves before f is touched, so a cancelled prompt changes none of the caller's values.
    if (d.exec() != QDialog::Accepted) return false;
    f.server = server->text();
    f.database = database->text();
    f.user = user->text();
    // Taken exactly as typed: blanks at the ends may belong to the password, so they are pointed
    // out in the dialog but not removed.
    f.password = password->text();
    return true;
  });
}

}  // namespace tl
