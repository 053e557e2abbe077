/*
 * Lets the user tick tables and columns of an Excel workbook, an Access file or a dBASE folder and
 * imports them one table at a time. Initialize settles the kind and fills the path box; whenever
 * that box comes to hold an existing path, LoadTableList opens the source and fills tables_.
 * Column ticks live in tables_, because lstColumns shows one table at a time, while table ticks
 * live in the items of lstTables. cmdImport_Click reads both and gives the engine a connection
 * string, not source_. loading_ is raised while code fills the lists, so that the change handlers
 * don't take this for the user's doing.
 */
#include "importexport/ui/frmImportISAM.h"

#include "data/access/ColumnTypes.h"
#include "data/access/DataAccess.h"
#include "data/table/TableOps.h"
#include "importexport/DbaseProvider.h"
#include "importexport/ImportODBC.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/Paths.h"
#include "shared/Settings.h"
#include "shared/ui/FormControls.h"
#include "shell/help/modHelp.h"
#include "shell/mainwindow/DispatchGlobals.h"
#include "workspace/database/WorkspaceServices.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace tl {

namespace {

const QString kIsamSettings = QStringLiteral("Settings");
constexpr int kIsamCritical = 16;
constexpr int kIsamQuestion = 32;

// Holds the one chooser shared by all dialogs. It is built on the first call and returned by
// reference, which is what lets SetPathChooser replace it.
frmImportISAM::PathChooser& IsamPathChooser() {
  static frmImportISAM::PathChooser chooser = [](QWidget* owner, const QString& kind, const QString& start) -> QString {
    // A dBASE source is a folder, so the folder picker is used here; the path checks of the dialog
    // test this kind with FolderExists and the others with FileExists.
    if (kind == QLatin1String("dBASE"))
      return QFileDialog::getExistingDirectory(owner, GetMessageText(619, QStringLiteral("Select dBASE Folder")), start);
    if (kind == QLatin1String("Excel"))
      return QFileDialog::getOpenFileName(owner, GetMessageText(615, QStringLiteral("Select Excel File")), start,
                                          GetMessageText(616, QStringLiteral("Excel files")) + QStringLiteral(" (*.xls*);;All files (*)"));
    return QFileDialog::getOpenFileName(owner, GetMessageText(617, QStringLiteral("Select Access File")), start,
                                        GetMessageText(618, QStringLiteral("MS Access files")) +
                                            QStringLiteral(" (*.md? *.accd? *.db *.sqlite *.sqlite3);;All files (*)"));
  };
  return chooser;
}

// The setting that remembers the last path of a kind. An unknown kind gives an empty key, and both
// callers then leave the settings alone.
QString IsamSettingKey(const QString& kind) {
  if (kind == QLatin1String("Excel")) return QStringLiteral("LastExcelImportPath");
  if (kind == QLatin1String("MDB")) return QStringLiteral("LastMDBImportPath");
  if (kind == QLatin1String("dBASE")) return QStringLiteral("LastdBASEImportPath");
  return {};
}

// Quotes a text for a recorded script line by doubling its inner quotes: say "x" becomes "say
// ""x""". Connection strings for workbooks need this, as their Extended Properties part is itself
// quoted.
QString IsamScriptLiteral(const QString& text) {
  QString t = text;
  t.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + t + QLatin1Char('"');
}

}  // namespace

// Returns the previous chooser so that the caller can put it back. The static is left moved-from
// for a moment and must be assigned before anyone calls it, hence the two steps together.
frmImportISAM::PathChooser frmImportISAM::SetPathChooser(PathChooser chooser) {
  PathChooser old = std::move(IsamPathChooser());
  IsamPathChooser() = std::move(chooser);
  return old;
}

frmImportISAM::frmImportISAM(QWidget* parent) : DialogForm(parent) {
  setWindowTitle(QStringLiteral("Import"));
  setWindowFlags(windowFlags() & ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
  FramePath = new QGroupBox(QStringLiteral("File To Import"), this);
  txtPath = MakeFormLineEdit(FramePath, "txtPath");
  txtPath->setToolTip(QStringLiteral("Name of file to import"));
  cmdBrowse = MakeFormButton(FramePath, "cmdBrowse", QStringLiteral("&Browse..."));
  auto* pathRow = new QHBoxLayout(FramePath);
  pathRow->addWidget(txtPath, 1);
  pathRow->addWidget(cmdBrowse);

  auto* frame1 = new QGroupBox(QStringLiteral("Tables"), this);
  lstTables = new QListWidget(frame1);
  lstTables->setObjectName(QStringLiteral("lstTables"));
  lstTables->setToolTip(QStringLiteral("Select table(s) to import"));
  cmdSelectAllTables = MakeFormButton(frame1, "cmdSelectAllTables", QStringLiteral("Select &All"));
  cmdClearAllTables = MakeFormButton(frame1, "cmdClearAllTables", QStringLiteral("C&lear"));
  LayOutListAboveButtons(frame1, lstTables, {cmdSelectAllTables, cmdClearAllTables}, true);

  auto* frame2 = new QGroupBox(QStringLiteral("Columns"), this);
  lstColumns = new QListWidget(frame2);
  lstColumns->setObjectName(QStringLiteral("lstColumns"));
  lstColumns->setToolTip(QStringLiteral("Select columns to import"));
  cmdSelectAllColumns = MakeFormButton(frame2, "cmdSelectAllColumns", QStringLiteral("Select &All"));
  cmdClearAllColumns = MakeFormButton(frame2, "cmdClearAllColumns", QStringLiteral("C&lear"));
  LayOutListAboveButtons(frame2, lstColumns, {cmdSelectAllColumns, cmdClearAllColumns}, true);

  cmdImport = MakeFormButton(this, "cmdImport", QStringLiteral("&Import"), QStringLiteral("Perform import"));
  cmdClose = MakeFormButton(this, "cmdClose", QStringLiteral("&Cancel"));
  cmdHelp = MakeFormButton(this, "cmdHelp", QStringLiteral("&Help"));
  auto* buttons = ButtonColumn({cmdImport, cmdClose, cmdHelp});
  auto* left = new QVBoxLayout;
  left->addWidget(FramePath);
  left->addWidget(frame1, 1);
  left->addWidget(frame2, 1);
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(left, 1);
  layout->addLayout(buttons);
  resize(7680 / 15, 7395 / 15);

  // Fires for setText as well as for typing, so the remembered path and a browsed one load their
  // tables through here too. A half-typed path that doesn't exist leaves the lists as they were.
  connect(txtPath, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (loading_) return;
    if (kind_ == QLatin1String("dBASE") ? FolderExists(text) : FileExists(text)) LoadTableList();
  });
  // Clearing the list can report a null current item, so the item is tested before its text is
  // read.
  connect(lstTables, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
    if (!loading_ && item) LoadColumnList(item->text());
  });
  // Writes a column tick through to tables_ at once, so it survives a switch to another table. The
  // row serves as index into state because LoadColumnList adds the rows in the order of the
  // columns.
  connect(lstColumns, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    if (loading_ || !lstTables->currentItem()) return;
    TableColumns* t = Find(lstTables->currentItem()->text());
    const int row = lstColumns->row(item);
    if (t && row >= 0 && row < static_cast<int>(t->state.size())) t->state[static_cast<size_t>(row)] = item->checkState() == Qt::Checked;
  });
  // Each setCheckState raises itemChanged, so for the columns the handler above carries every tick
  // into tables_. The table list has no such handler: its ticks are read when the import starts.
  auto setAll = [](QListWidget* list, bool on) {
    for (int i = 0; i < list->count(); ++i) list->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
  };
  connect(cmdSelectAllColumns, &QPushButton::clicked, this, [this, setAll] { setAll(lstColumns, true); });
  connect(cmdClearAllColumns, &QPushButton::clicked, this, [this, setAll] { setAll(lstColumns, false); });
  connect(cmdSelectAllTables, &QPushButton::clicked, this, [this, setAll] { setAll(lstTables, true); });
  connect(cmdClearAllTables, &QPushButton::clicked, this, [this, setAll] { setAll(lstTables, false); });
  connect(cmdBrowse, &QPushButton::clicked, this, &frmImportISAM::cmdBrowse_Click);
  connect(cmdImport, &QPushButton::clicked, this, &frmImportISAM::cmdImport_Click);
  connect(cmdClose, &QPushButton::clicked, this, &QDialog::reject);
  connect(cmdHelp, &QPushButton::clicked, this, [] { ShowHelpTopic(Variant(QString())); });
}

frmImportISAM::~frmImportISAM() { CloseSource(); }

// Takes the kind from the arguments only when all four are there and the third is a string; with
// three or fewer defaultKind applies. The provider is registered and kind_ set before the path,
// because setting the path can open the source straight away.
bool frmImportISAM::Initialize(const std::vector<Variant>& args) {
  RegisterDbaseProvider();
  conn_ = args.empty() ? nullptr : VariantObject<ado::Connection>(args[0]);
  ResultTableName.clear();
  // With a kind the arguments are (connection, table, kind, window); without, the form's own.
  kind_ = args.size() > 3 && args[2].IsString() ? args[2].ToString() : defaultKind;
  if (kind_ == QLatin1String("Excel")) FramePath->setTitle(GetMessageText(605, QStringLiteral("Excel Workbook")));
  if (kind_ == QLatin1String("MDB")) FramePath->setTitle(GetMessageText(606, QStringLiteral("MS Access Database")));
  if (kind_ == QLatin1String("dBASE")) FramePath->setTitle(GetMessageText(607, QStringLiteral("Location of dBASE file(s)")));
  const QString key = IsamSettingKey(kind_);
  // This raises textChanged: a remembered path that still exists fills the table list before the
  // dialog is shown.
  if (!key.isEmpty()) txtPath->setText(ReadSetting(kIsamSettings, key, Variant(QString()), false).ToString());
  return true;
}

// Picks the provider by the length of the extension: xlsx and accdb have more than three letters
// and get ACE, xls and mdb have three and get Jet. The path is read from the box at each call, so
// the result follows the box and not the source that is open.
QString frmImportISAM::BuildConnectionString() const {
  const QString path = txtPath->text();
  const QString ext = QFileInfo(path).suffix();
  const bool newer = ext.size() > 3;
  if (kind_ == QLatin1String("Excel")) {
    // The Extended Properties value has semicolons of its own, so it is wrapped in quotes to stay
    // one value of the outer string.
    return newer ? QStringLiteral("Provider=Microsoft.ACE.OLEDB.12.0;Data Source=") + path +
                       QStringLiteral(";Extended Properties=\"Excel 12.0 Xml;IMEX=1;HDR=YES;\"")
                 : QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + path +
                       QStringLiteral(";Extended Properties=\"Excel 8.0;HDR=Yes\"");
  }
  if (kind_ == QLatin1String("MDB")) {
    return newer ? QStringLiteral("Provider=Microsoft.ACE.OLEDB.12.0;Data Source=") + path + QStringLiteral(";Persist Security Info=False;")
                 : QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + path + QStringLiteral(";User Id=admin;Password=");
  }
  // Dbq names the folder; its files are the tables.
  if (kind_ == QLatin1String("dBASE")) return QStringLiteral("Driver={Microsoft dBASE Driver (*.dbf)};DriverID=277;Dbq=") + path;
  return {};
}

// Does nothing when source_ is null, so LoadTableList, done and the destructor can each call it
// without asking first. A failing Close is ignored and the pointer is dropped all the same.
void frmImportISAM::CloseSource() {
  if (source_) (void)source_->Close();
  source_.reset();
}

// Compares the exact name, case included. The pointer leads into tables_ and is good only until
// LoadTableList next changes that vector, so it must not be kept.
frmImportISAM::TableColumns* frmImportISAM::Find(const QString& tableName) {
  for (TableColumns& t : tables_)
    if (t.name == tableName) return &t;
  return nullptr;
}

const frmImportISAM::TableColumns* frmImportISAM::Find(const QString& tableName) const {
  for (const TableColumns& t : tables_)
    if (t.name == tableName) return &t;
  return nullptr;
}

// Starts from nothing on every call: lists, tables_ and the old connection go first, then the new
// source is opened and its tables are added with everything ticked. Ticks made before the call are
// lost.
void frmImportISAM::LoadTableList() {
  loading_ = true;
  lstTables->clear();
  lstColumns->clear();
  tables_.clear();
  CloseSource();
  source_ = ado::Connection::Create();
  // A true value is an error here. loading_ has to be lowered on this way out too, or later path
  // edits and table clicks would be ignored.
  if (const ado::AdoError e = source_->Open(BuildConnectionString())) {
    source_.reset();
    loading_ = false;
    ShowMessage(e.description, kIsamCritical);
    return;
  }
  std::vector<ado::CatalogTable> catalog;
  (void)source_->Tables(catalog);
  for (const ado::CatalogTable& t : catalog) {
    if (svIsSystemTable(t.name)) continue;
    // Keeps worksheets, whose names end in a dollar sign, or in a dollar sign and a quote when the
    // name is quoted: Sheet1$ and 'My Sheet$' stay, a named range such as Sales is left out.
    if (kind_ == QLatin1String("Excel") && !t.name.endsWith(QLatin1Char('$')) && !t.name.endsWith(QLatin1String("$'"))) continue;
    if (t.type == QLatin1String("VIEW")) continue;
    std::vector<ado::FieldInfo> fields;
    // Columns returns an error, so true means it failed. Such a table, or one without columns, is
    // left out without a message, and tables_ thus holds only tables with at least one column.
    if (source_->Columns(t.name, fields) || fields.empty()) continue;
    TableColumns entry;
    entry.name = t.name;
    // ColumnList takes the name back out of this text by cutting at the last " (", so the two must
    // change together.
    for (const ado::FieldInfo& f : fields) entry.columns << f.name + QStringLiteral(" (") + svADOTypeName(f.type).ToString() + QLatin1Char(')');
    entry.state.assign(fields.size(), 1);
    tables_.push_back(entry);
    auto* item = new QListWidgetItem(t.name, lstTables);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Checked);
  }
  loading_ = false;
  // loading_ is down by now, so setCurrentRow can load the columns through currentItemChanged. The
  // direct call makes sure of it where the row doesn't change; loading twice just refills the same
  // rows.
  if (lstTables->count() > 0) {
    lstTables->setCurrentRow(0);
    LoadColumnList(lstTables->item(0)->text());
  }
}

// Fills the list from tables_ without asking the source again, which is how earlier ticks come
// back. A name not found leaves the list empty.
void frmImportISAM::LoadColumnList(const QString& tableName) {
  loading_ = true;
  lstColumns->clear();
  if (const TableColumns* t = Find(tableName)) {
    for (qsizetype i = 0; i < t->columns.size(); ++i) {
      auto* item = new QListWidgetItem(t->columns.at(i), lstColumns);
      // setFlags already raises itemChanged, while the item has no tick yet. Without loading_ the
      // handler would store 0 in the very state that the next line reads.
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setCheckState(t->state[static_cast<size_t>(i)] ? Qt::Checked : Qt::Unchecked);
    }
  }
  loading_ = false;
  if (lstColumns->count() > 0) lstColumns->setCurrentRow(0);
}

QString frmImportISAM::ColumnList(const QString& tableName) const {
  const TableColumns* t = Find(tableName);
  if (!t) return QStringLiteral("*");
  QStringList chosen;
  for (qsizetype i = 0; i < t->columns.size(); ++i) {
    if (!t->state[static_cast<size_t>(i)]) continue;
    // The item reads "name (type)": the name is everything before the last " (".
    const QString& item = t->columns.at(i);
    // With the last " (" as the cut, "Cost (EUR) (Double)" gives [Cost (EUR)]; cutting at the
    // first would lose part of the name.
    chosen << QLatin1Char('[') + item.left(item.lastIndexOf(QLatin1String(" ("))) + QLatin1Char(']');
  }
  // Comparing the counts is enough, as chosen is drawn from the same columns: three of three gives
  // "*", two of three gives "[a],[b]". None of three gives an empty text, which cmdImport_Click
  // refuses.
  if (chosen.size() == t->columns.size()) return QStringLiteral("*");
  return chosen.join(QLatin1Char(','));
}

void frmImportISAM::cmdBrowse_Click() {
  // Choosing the path already in the box changes no text, so textChanged stays silent and the
  // tables are not loaded again.
  const QString chosen = IsamPathChooser()(this, kind_, txtPath->text());
  if (!chosen.isEmpty()) txtPath->setText(chosen);
}

// Checks everything first, then hides the dialog and imports table by table. It ends in accept, or
// in showing the dialog again with its ticks unchanged when failed is set.
void frmImportISAM::cmdImport_Click() {
  const QString path = txtPath->text();
  if (!(kind_ == QLatin1String("dBASE") ? FolderExists(path) : FileExists(path))) {
    ShowMessage(GetMessageText(608, QStringLiteral("Unable to locate ")) + path, kIsamCritical);
    return;
  }
  const QString key = IsamSettingKey(kind_);
  // Saved before the ticks are checked, so the path is remembered even if nothing gets imported.
  if (!key.isEmpty()) WriteSetting(kIsamSettings, key, Variant(path));
  QStringList ticked;
  for (int i = 0; i < lstTables->count(); ++i)
    if (lstTables->item(i)->checkState() == Qt::Checked) ticked << lstTables->item(i)->text();
  if (ticked.isEmpty()) {
    ShowMessage(GetMessageText(609, QStringLiteral("You have not selected any tables to import")));
    return;
  }
  // A table without a single chosen column has nothing to import: said before anything runs.
  for (const QString& table : ticked) {
    if (ColumnList(table).isEmpty()) {
      ShowMessage(QStringLiteral("No columns are selected for ") + table, kIsamCritical);
      return;
    }
  }
  // The engine opens the source itself; the dialog's own connection is not needed meanwhile.
  const QString connection = BuildConnectionString();
  // The qualified call goes past QDialog::setVisible, which would end the modal loop on hiding and
  // return to the opener in the middle of the run.
  QWidget::setVisible(false);
  ShowStatus(GetMessageText(610, QStringLiteral("Importing Tables...")));
  bool failed = false;
  int done = 0;
  for (int k = 0; k < ticked.size(); ++k) {
    const QString& table = ticked.at(k);
    ++done;
    // Counts the table now starting as done: with four ticked the steps are 25, 50, 75 and 100. If
    // the list holds a single table, 50 is shown instead of a full bar before any work.
    const int progress = lstTables->count() == 1 ? 50 : 100 * done / static_cast<int>(ticked.size());
    SetStatus(std::nullopt, GetMessageText(611, QStringLiteral("Processing ")) + table, Variant(), progress);
    const QString columns = ColumnList(table);
    const long long result = ImportODBCTableEngine(conn_, connection, table, columns, QString());
    // Cancelling ends the loop in both cases. If the current table still came through, failed is
    // false and the dialog closes as accepted; if it returned -1, the cancellation is reported and
    // the dialog comes back.
    if (StatusCancelled() || (result == -1 && LastErrorCancelled())) {
      failed = result == -1;
      if (failed) {
        HideStatus(QString(), false);
        // StatusCancelled alone can lead here with some other error recorded, so the number is set
        // before the message is shown.
        LastErrorNumber = ado::err::kCancelled;
        ShowLastErrorMessage();
      }
      break;
    }
    if (result == -1) {
      failed = true;
      const QString message = GetMessageText(612, QStringLiteral("An error occurred while importing ")) + table +
                              QStringLiteral("\r\n\r\n") + GetMessageText(613, QStringLiteral("Error: ")) + LastErrorText;
      // The question is put only while tables remain. With three ticked, a failure of the first or
      // second asks, a failure of the third just reports.
      if (k + 1 < ticked.size()) {
        if (CurrentMessageSink().Show(message + QStringLiteral("\r\n\r\n") +
                                          GetMessageText(614, QStringLiteral("Would you like to continue importing other items?")),
                                      vbYesNo | kIsamQuestion, QStringLiteral("Error")) != vbYes)
          break;
      } else {
        ShowMessage(message, kIsamCritical);
      }
      continue;
    }
    // Reached only after a success, so a failed table leaves no lines in the macro. The recorded
    // call stops the script when it returns -1.
    if (bMacroRecording) {
      const QString tab = QStringLiteral("\t");
      RecordScriptLines({QStringLiteral("If tlm.ImportODBCTable(") + IsamScriptLiteral(connection) + QStringLiteral(", _"),
                         tab + IsamScriptLiteral(table) + QStringLiteral(", _"),
                         tab + IsamScriptLiteral(columns) + QStringLiteral(") = -1 Then"),
                         tab + QStringLiteral("svMsgBox ") + IsamScriptLiteral(QStringLiteral("Unable to import ") + table),
                         tab + QStringLiteral("EndScript"), QStringLiteral("End If")});
    }
    // Lets waiting repaints and clicks through before the next table starts.
    QApplication::processEvents();
  }
  HideStatus(QString(), false);
  if (failed) {
    QWidget::setVisible(true);
    return;
  }
  accept();
}

// Accept and reject both end here, so the connections are released either way. A failed import
// doesn't come this far and keeps them for another try.
void frmImportISAM::done(int result) {
  CloseSource();
  conn_.reset();
  // After an import the dialog is still hidden, and QDialog does not end its modal loop by hiding
  // a dialog that is hidden already. It is therefore shown again first.
  if (!isVisible()) QWidget::setVisible(true);
  DialogForm::done(result);
}

}  // namespace tl
