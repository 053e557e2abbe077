/*
 * Runs the two export dialogs: one writes ticked tables to files, the other copies them into a
 * second open connection. Initialize fills the lists from the connection it is given; the export
 * button then hides the dialog, takes the tables one at a time with a status display, and shows
 * the dialog again with the count. Failure and Cancel are told through state shared with the rest
 * of the program, StatusCancelled, LastErrorNumber and LastErrorText, which the loops read between
 * tables. InstallExportForms registers both dialogs under the names they are opened by.
 */
#include "importexport/ui/frmExportTables.h"

#include "analysis/common/AnalysisOutput.h"
#include "data/access/DataAccess.h"
#include "data/backends/DBIConnections.h"
#include "data/backends/DBInterface.h"
#include "data/table/TableOps.h"
#include "datasources/odbc/modDB.h"
#include "importexport/ExportTables.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/Paths.h"
#include "shared/PlatformServices.h"
#include "shared/Settings.h"
#include "shared/ui/FormControls.h"
#include "shell/help/modHelp.h"
#include "shell/mainwindow/MenuCommands.h"
#include "shell/mainwindow/frmMain.h"
#include "shell/mainwindow/DispatchGlobals.h"
#include "workspace/database/WorkspaceServices.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QStyle>
#include <QPushButton>
#include <QVBoxLayout>

namespace tl {

namespace {

const QString kExportSettings = QStringLiteral("Settings");
constexpr int kExportInformation = 64;
constexpr int kExportCriticalBox = 16;

// Returns a reference to the one chooser that all calls share, so that SetFolderChooser can
// replace it in place. The default is set up at the first call.
frmExportTables::FolderChooser& ExportFolderChooser() {
  static frmExportTables::FolderChooser chooser = [](QWidget* owner, const QString& title, const QString& start) {
    return QFileDialog::getExistingDirectory(owner, title, start);
  };
  return chooser;
}

frmExportTables::FileChooser& ExportFileChooser() {
  // A file to write: it may not exist yet.
  static frmExportTables::FileChooser chooser = [](QWidget* owner, const QString& title, const QString& filter, const QString& start) {
    return QFileDialog::getSaveFileName(owner, title, start, filter, nullptr, QFileDialog::DontConfirmOverwrite);
  };
  return chooser;
}

// Passing the list as parent appends the item and makes the list its owner. The check state has to
// be set as well: without one Qt draws no check box, even for an item that may be checked.
QListWidgetItem* CheckItem(QListWidget* list, const QString& text) {
  auto* item = new QListWidgetItem(text, list);
  item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  item->setCheckState(Qt::Unchecked);
  return item;
}

// Goes by the ticks and not by the highlighted row; the lines come back in list order, which is
// then the order of export.
QStringList CheckedLines(const QListWidget* list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->checkState() == Qt::Checked) out << list->item(i)->text();
  return out;
}

// What an export tells at its end: how many tables went whole; after a Cancel, also which of the
// ticked tables were not exported.
void ShowExportOutcome(int exported, bool cancelled, const QStringList& notExported) {
  // A Cancel that leaves nothing over, such as one pressed while the last of 3 tables was still
  // finished whole, is told as an ordinary end with 3 tables exported.
  if (cancelled && !notExported.isEmpty()) {
    ShowMessage(GetMessageText(-1, QStringLiteral("Export cancelled: %1 tables exported whole; %2 not exported"))
                    .arg(exported)
                    .arg(notExported.join(QStringLiteral(", "))),
                kExportInformation);
    return;
  }
  ShowMessage(QString::number(exported) + GetMessageText(554, QStringLiteral(" tables exported")), kExportInformation);
}

void SetAllChecks(QListWidget* list, bool on) {
  for (int i = 0; i < list->count(); ++i) list->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

// The two dialogs share their table group and button column.
void BuildExportLayout(DialogForm* d, QListWidget*& tables, QPushButton*& all, QPushButton*& none, QWidget* middle,
                       QPushButton*& exportButton, QPushButton*& close, QPushButton*& help, const QString& closeText) {
  // The widget pointers are references to the dialog's members and are filled in here, so a
  // constructor may use cmdExport only after this call. Connecting the export button is left to
  // each dialog.
  d->setWindowTitle(QStringLiteral("Export Tables"));
  d->setWindowFlags(d->windowFlags() & ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
  auto* group = new QGroupBox(QStringLiteral("Select Tables To Export"), d);
  tables = new QListWidget(group);
  tables->setObjectName(QStringLiteral("lstDBTables"));
  tables->setToolTip(QStringLiteral("Select table(s) to export"));
  all = MakeFormButton(group, "cmdSelectAll", QStringLiteral("Select &All"));
  none = MakeFormButton(group, "cmdSelectNone", QStringLiteral("C&lear"));
  LayOutListAboveButtons(group, tables, {all, none});
  exportButton = MakeFormButton(d, "cmdExport", QStringLiteral("&Export"), QStringLiteral("Perform export"));
  close = MakeFormButton(d, "cmdClose", closeText);
  help = MakeFormButton(d, "cmdHelp", QStringLiteral("&Help"));
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(exportButton);
  buttons->addWidget(close);
  buttons->addStretch();
  buttons->addWidget(help);
  auto* top = new QHBoxLayout;
  top->addWidget(group, 1);
  top->addWidget(middle, 1);
  top->addLayout(buttons);
  auto* layout = new QVBoxLayout(d);
  layout->addLayout(top, 1);
  // The lambdas copy the pointer held in tables, which is why the list must exist before this
  // point.
  QObject::connect(all, &QPushButton::clicked, d, [tables] { SetAllChecks(tables, true); });
  QObject::connect(none, &QPushButton::clicked, d, [tables] { SetAllChecks(tables, false); });
  QObject::connect(close, &QPushButton::clicked, d, &QDialog::reject);
  QObject::connect(help, &QPushButton::clicked, d, [] { ShowHelpTopic(Variant(QString())); });
  d->resize(640, 360);
}

}  // namespace

// Answers an empty list for a null connection or a failed catalogue read, so the dialogs open
// without tables instead of reporting an error. Where a back end is known, its own filter decides
// which types count; otherwise only the exact type TABLE does. System tables are dropped in both
// cases.
QStringList ExportableTables(const std::shared_ptr<ado::Connection>& conn) {
  QStringList out;
  if (!conn) return out;
  std::vector<ado::CatalogTable> tables;
  if (conn->Tables(tables)) return out;
  std::shared_ptr<clsDBInterface> backEnd = clsDBIConnections::o(conn);
  for (const ado::CatalogTable& t : tables) {
    if (backEnd ? !backEnd->FilterTableType(&t) : t.type != QLatin1String("TABLE")) continue;
    if (svIsSystemTable(t.name)) continue;
    out << t.name;
  }
  return out;
}

// An empty answer is the sign of failure, and callers then read LastErrorNumber to tell a Cancel
// from an error. The target name is settled before the copy starts, and it is the name returned
// once the work table has been renamed.
QString svCopyTableToConnectionNamed(const std::shared_ptr<ado::Connection>& SrcConn, const QString& Table,
                                     const std::shared_ptr<ado::Connection>& DstConn, const QString& NewName) {
  std::shared_ptr<ado::Recordset> rs = svOpenRs(SrcConn, QStringLiteral("Select * From [") + Table + QLatin1Char(']'), QStringLiteral("ReadOnly"));
  if (!rs) return {};
  const QString name = svUniqueTableName(DstConn, QString(), NewName);
  // Copied under a work name and renamed once whole; a table cut short by Cancel, a failure or a
  // kill is no copy: nothing of it is left under its name.
  ResultTableBuild build(DstConn, name);
  const bool copied = svRsToTable(DstConn, rs, build.WorkName());
  // The error state is saved before the recordset is released and the build completed, so that
  // nothing those steps do can change the reason for a failed copy. It is put back just before the
  // empty return.
  QString why = LastErrorText;
  long number = LastErrorNumber;
  rs.reset();
  // A Cancel pressed while the table was copied keeps nothing, also when the copy was done
  // before its own polls first looked.
  if (copied && number != ado::err::kCancelled && StatusCancelled()) {
    // Setting the cancel number makes the next test skip Complete, so even a fully copied work
    // table never gets its final name.
    why = QStringLiteral("Operation cancelled; nothing of [") + name + QStringLiteral("] is kept.");
    number = ado::err::kCancelled;
  }
  if (copied && number != ado::err::kCancelled) {
    if (build.Complete()) return name;
    // The copy went through but completing it did not, so this newer error replaces the one saved
    // earlier.
    why = LastErrorText;
    number = LastErrorNumber;
  }
  LastErrorText = why;
  // A failure without a number is given -1, because 0 would read as no error.
  LastErrorNumber = number ? number : -1;
  return {};
}

// ---------------------------------------------------------------------------------------------

frmExportTables::FolderChooser frmExportTables::SetFolderChooser(FolderChooser chooser) {
  FolderChooser old = std::move(ExportFolderChooser());
  ExportFolderChooser() = std::move(chooser);
  return old;
}

frmExportTables::FileChooser frmExportTables::SetFileChooser(FileChooser chooser) {
  FileChooser old = std::move(ExportFileChooser());
  ExportFileChooser() = std::move(chooser);
  return old;
}

frmExportTables::frmExportTables(QWidget* parent) : DialogForm(parent) {
  auto* middle = new QWidget(this);
  auto* dsGroup = new QGroupBox(QStringLiteral("Export Tables To"), middle);
  lstDS = new QListWidget(dsGroup);
  lstDS->setObjectName(QStringLiteral("lstDS"));
  lstDS->setToolTip(QStringLiteral("Select export destination"));
  (new QVBoxLayout(dsGroup))->addWidget(lstDS);
  lblConnectionString = new QLabel(middle);
  lblConnectionString->setObjectName(QStringLiteral("lblConnectionString"));
  lblConnectionString->setWordWrap(true);
  auto* middleLayout = new QVBoxLayout(middle);
  middleLayout->setContentsMargins(0, 0, 0, 0);
  middleLayout->addWidget(dsGroup, 1);
  middleLayout->addWidget(lblConnectionString);
  BuildExportLayout(this, lstDBTables, cmdSelectAll, cmdSelectNone, middle, cmdExport, cmdClose, cmdHelp, QStringLiteral("&Cancel"));
  // currentRowChanged also fires for the arrow keys, so the description follows the keyboard as
  // well as the mouse.
  connect(lstDS, &QListWidget::currentRowChanged, this, [this] { lstDS_Click(); });
  connect(cmdExport, &QPushButton::clicked, this, &frmExportTables::cmdExport_Click);
}

frmExportTables::~frmExportTables() = default;

// A call without arguments leaves conn_ null and the table list empty. Table rows are appended
// without clearing, so a second call on the same dialog would list them twice.
bool frmExportTables::Initialize(const std::vector<Variant>& args) {
  conn_ = args.empty() ? nullptr : VariantObject<ado::Connection>(args[0]);
  LoadExportFormats();
  for (const QString& t : ExportableTables(conn_)) CheckItem(lstDBTables, t);
  return true;
}

void frmExportTables::LoadExportFormats() {
  lstDS->clear();
  // Rows follow the order of ExportFormats(), and lstDS_Click and cmdExport_Click use the row
  // number as an index into it. Sorting or filtering this list alone would make them pick the
  // wrong format.
  for (const ExportFormat& f : ExportFormats()) lstDS->addItem(f.filter);
  // Each destination shows whole ("Tallomir Database (*.db;*.sqlite;*.sqlite3)"): the list is as
  // wide as its longest entry, with room for its frame and a scroll bar.
  lstDS->setMinimumWidth(lstDS->sizeHintForColumn(0) + 2 * lstDS->frameWidth() +
                         lstDS->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 8);
}

void frmExportTables::lstDS_Click() {
  const int k = lstDS->currentRow();
  if (k < 0 || k >= static_cast<int>(ExportFormats().size())) return;
  const ExportFormat& f = ExportFormats()[static_cast<size_t>(k)];
  lblConnectionString->setText(f.description + QLatin1Char(' ') + f.filter);
}

// Turns a format's filter into a title and a Qt filter. Tallomir Database (*.db;*.sqlite) gives
// the title Select Tallomir Database File and the filter Tallomir Database (*.db *.sqlite);;All
// Files (*), since Qt parts patterns by spaces and filters by two semicolons. A filter without a
// closed pair of brackets goes through unchanged under the title Select File.
QString frmExportTables::ChooseExportFile(const QString& filter, const QString& initialFolder) {
  const qsizetype open = filter.indexOf(QLatin1Char('('));
  const qsizetype close = filter.indexOf(QLatin1Char(')'));
  QString title = QStringLiteral("Select File");
  QString filters = filter;
  if (open >= 0 && close > open) {
    const QString patterns = filter.mid(open + 1, close - open - 1);
    title = QStringLiteral("Select ") + filter.left(open).trimmed() + QStringLiteral(" File");
    filters = filter.left(open).trimmed() + QStringLiteral(" (") + QString(patterns).replace(QLatin1Char(';'), QLatin1Char(' ')) +
              QStringLiteral(");;All Files (*)");
  }
  return ExportFileChooser()(this, title, filters, initialFolder);
}

void frmExportTables::RecordExportMacro(const QString& table, const QString& newName, const QString& path, const QString& format) {
  RecordScriptLines(ExportTableMacroLines(table, newName, path, format));
}

// Works in three stages: checks that tables and a format are chosen, asks for a folder or a file,
// then exports table by table. Cancelling the question returns before anything is exported, with
// the dialog still open.
void frmExportTables::cmdExport_Click() {
  const QStringList tables = CheckedLines(lstDBTables);
  if (tables.isEmpty()) {
    ShowMessage(GetMessageText(550, QStringLiteral("Please select a table to export")));
    return;
  }
  const int k = lstDS->currentRow();
  if (k < 0 || k >= static_cast<int>(ExportFormats().size())) {
    ShowMessage(GetMessageText(551, QStringLiteral("Please select a destination for your exported tables")));
    return;
  }
  const ExportFormat& format = ExportFormats()[static_cast<size_t>(k)];
  QString path;
  // With one table per file, path is a folder and newName the file in it, extension included;
  // otherwise path is the one file that takes the tables.
  const bool folderMode = format.oneTablePerFile == 1;
  if (folderMode) {
    // The folder used last, or the user's documents the first time.
    QString last = ReadSetting(kExportSettings, QStringLiteral("LastExportFolder"), Variant(QString()), false).ToString();
    if (last.isEmpty()) last = SpecialFolderPath(5);
    const QString title = GetMessageText(-1, QStringLiteral("Select the folder for the exported ")) + format.name +
                          GetMessageText(-1, QStringLiteral(" files"));
    const QString folder = ExportFolderChooser()(this, title, last);
    if (folder.isEmpty()) return;
    path = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    WriteSetting(kExportSettings, QStringLiteral("LastExportFolder"), Variant(path));
  } else {
    QString last = ReadSetting(kExportSettings, QStringLiteral("LastExportFileFolder"), Variant(QString()), false).ToString();
    if (last.isEmpty()) last = SpecialFolderPath(5);
    path = ChooseExportFile(format.filter, last);
    if (path.isEmpty()) return;
    // A file named without its extension gets the format's.
    const QString ext = FilterExtension(format.filter);
    // With the format extension db, sales becomes sales.db, while sales.txt keeps the extension
    // the user gave.
    if (QFileInfo(path).suffix().isEmpty() && !ext.isEmpty()) path += QLatin1Char('.') + ext;
    WriteSetting(kExportSettings, QStringLiteral("LastExportFileFolder"), Variant(QFileInfo(path).absolutePath() + QLatin1Char('/')));
  }
  int counter = 0;
  bool cancelled = false;
  QStringList notExported;
  // The qualified call matters: QDialog::setVisible(false) would end a running exec(), and the
  // dialog has to come back after the loop.
  QWidget::setVisible(false);
  // This k counts tables and hides the outer k, the format's row, which is no longer needed once
  // format is bound.
  for (int k = 0; k < tables.size(); ++k) {
    const QString& line = tables.at(k);
    QString newName = CleanExportName(line);
    if (folderMode) newName += QLatin1Char('.') + FilterExtension(format.filter);
    ShowStatus(GetMessageText(553, QStringLiteral("Exporting Table ")) + line + QStringLiteral(" to ") + format.name, std::nullopt,
               Variant(), 0);
    // A table that fails for a reason other than Cancel is not counted, and the loop goes on to
    // the next.
    const bool exported = ExportTableToISAM(conn_, line, newName, path, format.name);
    if (exported) {
      if (bMacroRecording) RecordExportMacro(line, newName, path, format.name);
      ++counter;
    }
    // A Cancel pressed while this table was written stops the tables after it. It is read after
    // a table, never before the first: a flag left by an earlier command is not this export's.
    if (StatusCancelled() || (!exported && LastErrorNumber == ado::err::kCancelled)) {
      cancelled = true;
      // Of A, B and C with Cancel pressed during B, k is 1: if B was still written whole only C is
      // left over, otherwise B and C.
      notExported = tables.mid(exported ? k + 1 : k);
      break;
    }
  }
  HideStatus(QString(), false);
  QWidget::setVisible(true);
  ShowExportOutcome(counter, cancelled, notExported);
}

// ---------------------------------------------------------------------------------------------

frmExportTablesNew::frmExportTablesNew(QWidget* parent) : DialogForm(parent) {
  auto* dest = new QGroupBox(QStringLiteral("Destination Database"), this);
  lblDestDB = new QLabel(dest);
  lblDestDB->setObjectName(QStringLiteral("lblDestDB"));
  lblDestDB->setWordWrap(true);
  lstDestDBTables = new QListWidget(dest);
  lstDestDBTables->setObjectName(QStringLiteral("lstDestDBTables"));
  lstDestDBTables->setToolTip(QStringLiteral("Select table(s) to export"));
  auto* destLayout = new QVBoxLayout(dest);
  destLayout->addWidget(lblDestDB);
  destLayout->addWidget(lstDestDBTables, 1);
  BuildExportLayout(this, lstDBTables, cmdSelectAll, cmdSelectNone, dest, cmdExport, cmdClose, cmdHelp, QStringLiteral("&Close"));
  connect(cmdExport, &QPushButton::clicked, this, &frmExportTablesNew::cmdExport_Click);
}

frmExportTablesNew::~frmExportTablesNew() = default;

bool frmExportTablesNew::Initialize(const std::vector<Variant>& args) {
  conn_ = args.empty() ? nullptr : VariantObject<ado::Connection>(args[0]);
  // ExportConnection has to be set before this runs: without it the destination label and list
  // stay empty.
  LoadDestinationTables();
  // The destination as the user chose it, its password hidden.
  lblDestDB->setText(ExportConnection ? MaskODBCPassword(ExportConnection->ConnectionString()) : QString());
  for (const QString& t : ExportableTables(conn_)) CheckItem(lstDBTables, t);
  return true;
}

// Also called after an export, so that the list shows the new copies under the names they were
// given.
void frmExportTablesNew::LoadDestinationTables() {
  lstDestDBTables->clear();
  lstDestDBTables->addItems(ExportableTables(ExportConnection));
  if (lstDestDBTables->count() > 0) lstDestDBTables->setCurrentRow(0);
}

// Unlike the file export, the run ends at the first table that fails: the error is shown first,
// then the count of the tables copied before it.
void frmExportTablesNew::cmdExport_Click() {
  const QStringList tables = CheckedLines(lstDBTables);
  if (tables.isEmpty()) {
    ShowMessage(GetMessageText(550, QStringLiteral("Please select a table to export")));
    return;
  }
  if (!ExportConnection) return;
  int counter = 0;
  bool cancelled = false;
  QStringList notExported;
  QWidget::setVisible(false);
  for (int k = 0; k < tables.size(); ++k) {
    // A Cancel of the table before stops the rest; none is read before the first table shows
    // the window (one left from an earlier command would stop the export before it began).
    if (k > 0 && StatusCancelled()) {
      cancelled = true;
      notExported = tables.mid(k);
      break;
    }
    const QString& line = tables.at(k);
    QString newName = line;
    // Sales 2020-Q1 becomes Sales2020Q1. Two names may shrink to the same text, as a b and a-b
    // both give ab; the copy then takes a unique name for the second.
    for (QChar c : {QLatin1Char(' '), QLatin1Char('.'), QLatin1Char('/'), QLatin1Char('\\'), QLatin1Char('-')}) newName.remove(c);
    ShowStatus(GetMessageText(553, QStringLiteral("Exporting Table ")) + line, std::nullopt, Variant(),
               static_cast<int>(100 * k / tables.size()));
    if (svCopyTableToConnectionNamed(conn_, line, ExportConnection, newName).isEmpty()) {
      // Cancel stops the run: the table it interrupted was dropped and is not counted.
      if (LastErrorNumber == ado::err::kCancelled) {
        cancelled = true;
        notExported = tables.mid(k);
        break;
      }
      HideStatus(QString(), false);
      ShowLastErrorMessage(QString(), kExportCriticalBox, false);
      break;
    }
    ++counter;
  }
  LoadDestinationTables();
  HideStatus(QString(), false);
  QWidget::setVisible(true);
  ShowExportOutcome(counter, cancelled, notExported);
}

// Sets up what the program reaches by name: the menu command, the two forms and the question for a
// table name. A menu handler registered earlier is left in place. The form names must match those
// passed to DoForm.
void InstallExportForms() {
  // File > Export: a working database's tables go to files; any other database's to another
  // data source the user opens first.
  if (!HasMenuHandler(QStringLiteral("mnuFileExportODBC")))
    RegisterMenuHandler(QStringLiteral("mnuFileExportODBC"), [](frmMain& window, int) {
      std::shared_ptr<clsDBInterface> backEnd = clsDBIConnections::o(window.oConn);
      if (backEnd && backEnd->dbType == QLatin1String("JET"))
        window.DoForm(QStringLiteral("frmExportTables"), std::nullopt, true);
      else
        window.ExportToDataSource();
    });
  RegisterFormFactory(QStringLiteral("frmExportTables"), [] { return std::make_unique<frmExportTables>(); });
  RegisterFormFactory(QStringLiteral("frmExportTablesNew"), [] { return std::make_unique<frmExportTablesNew>(); });
  SetExportNamePrompt([](const QString& prompt, const QString& def) -> std::optional<QString> {
    bool ok = false;
    const QString answer = QInputDialog::getText(nullptr, QStringLiteral("Export Tables"), prompt, QLineEdit::Normal, def, &ok);
    // Cancel gives no value, which keeps it apart from an empty name confirmed with OK.
    if (!ok) return std::nullopt;
    return answer;
  });
}

}  // namespace tl
