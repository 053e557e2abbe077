/*
 * Runs the window for one mail-merge document: it shows the engine's tables, ID columns and
 * placeholder mappings in lists and grids, and writes the user's choices back. Initialize attaches
 * the engine, LoadMM fills the controls from it, and StoreMappings carries edits the other way,
 * which Refresh, Preview, Merge and Save do before they use the engine. FillPreview builds the
 * joined recordset rs_, which RunMerge then walks, so a merge must be preceded by a successful
 * FillPreview. While bLoading is set, changes made by code do not count as edits; bDirty drives
 * the Save button and the question on closing.
 */
#include "mailmerge/ui/frmMergeMail.h"

#include "data/access/DataAccess.h"
#include "data/table/TableOps.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/Paths.h"
#include "shared/VbFormat.h"
#include "shared/ui/FormControls.h"
#include "shared/ui/FormsHelpers.h"
#include "shared/PersonText.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

namespace tl::mm {

namespace {

constexpr int kGridRows = 50;  // row 0 of the original grids is the heading: 49 fields
// Upper bound on the rows copied into the preview grid; the merge itself is not limited by it.
constexpr int kPreviewRows = 1000;
// Offered in each format list after the formats already used in the document's own mappings.
const QStringList kStandardFormats{QStringLiteral("$#,###.##"), QStringLiteral("#,###.##"),
                                   QStringLiteral("ddd, mmmm d, yyyy")};

QTableWidget* NewGrid(QWidget* parent, const QStringList& headings, int rows) {
  auto* g = new QTableWidget(rows, static_cast<int>(headings.size()), parent);
  g->setHorizontalHeaderLabels(headings);
  g->horizontalHeader()->setStretchLastSection(true);
  return g;
}

// Reads a cell whichever way it is filled: the mapping columns of rGrid and mGrid hold combo
// boxes, while placeholder names and the cells of oGrid are plain items. A cell never typed in has
// no item at all and reads as empty. Item text is trimmed, so a cell holding only blanks counts as
// empty too, which matters to StoreMappings, where an empty name ends the list.
QString CellText(const QTableWidget* g, int row, int col) {
  if (auto* combo = qobject_cast<QComboBox*>(g->cellWidget(row, col))) return combo->currentText();
  const QTableWidgetItem* item = g->item(row, col);
  return item ? item->text().trimmed() : QString();
}

// Returns the button the user chose as a vb constant, so callers compare it with vbYes or vbCancel
// and must not treat it as a truth value.
int Confirm(const QString& prompt, int buttons) {
  return CurrentMessageSink().Show(prompt, buttons | vbQuestion, QStringLiteral("Confirm"));
}

QString Count(long long n) { return FormatLocal(Variant(static_cast<double>(n)), QStringLiteral("#,###")); }

}  // namespace

// Builds the controls and wires them up, but loads nothing: wMM is still null here, and
// TableChosen returns at once until an Initialize has set it.
frmMergeMail::frmMergeMail(QWidget* parent) : DialogForm(parent) {
  setWindowTitle(QStringLiteral("Mail Merge"));
  setObjectName(QStringLiteral("frmMergeMail"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
  auto named = [](QWidget* w, const char* name) {
    w->setObjectName(QString::fromUtf8(name));
    return w;
  };
  cmbRecipientTable = static_cast<QComboBox*>(named(new QComboBox(this), "cmbRecipientTable"));
  cmbMergeTable = static_cast<QComboBox*>(named(new QComboBox(this), "cmbMergeTable"));
  cmbRecipientID = static_cast<QComboBox*>(named(new QComboBox(this), "cmbRecipientID"));
  cmbMergeID = static_cast<QComboBox*>(named(new QComboBox(this), "cmbMergeID"));
  const QStringList mapHeadings{QStringLiteral("Merge Field"), QStringLiteral("Mapped To"), QStringLiteral("Format")};
  rGrid = NewGrid(this, mapHeadings, kGridRows - 1);
  mGrid = NewGrid(this, mapHeadings, kGridRows - 1);
  oGrid = NewGrid(this, {QStringLiteral("Merge Field"), QStringLiteral("Value")}, kGridRows - 1);
  pGrid = NewGrid(this, {}, 0);
  // The preview is output only; StoreMappings never reads this grid, so typing in it would have no
  // effect.
  pGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Field, column and format each shown whole, with several rows in sight, without scrolling
  // sideways to find the format.
  for (QTableWidget* g : {rGrid, mGrid, oGrid}) g->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  // Short enough that the window and its frame fit a 1280x800 screen wherever it is placed.
  for (QTableWidget* g : {rGrid, mGrid}) {
    g->setMinimumSize(440, 160);
    g->setMaximumHeight(200);
  }
  oGrid->setMinimumHeight(90);
  oGrid->setMaximumHeight(130);
  pGrid->setMinimumHeight(100);
  auto button = [this](const char* name, const char* caption) {
    auto* b = new QPushButton(QString::fromUtf8(caption), this);
    b->setObjectName(QString::fromUtf8(name));
    return b;
  };
  cmdPreview = button("cmdPreview", "&Preview");
  cmdDone = button("cmdDone", "&Merge");
  cmdSave = button("cmdSave", "&Save");
  cmdTemplates = button("cmdTemplates", "&Templates");
  cmdTemplates->setToolTip(QStringLiteral("Manage global merge templates."));
  cmdCancel = button("cmdCancel", "&Close");
  cmdRefreshPreviewGrid = button("cmdRefreshPreviewGrid", "&Refresh");
  // The two resets sit with the grids they clear, where the user sees them.
  cmdReset = button("cmdReset", "&Reset");
  cmdResetOther = button("cmdResetOther", "&Reset");

  auto* recipient = new QGroupBox(QStringLiteral("Recipient Table"), this);
  auto* rl = new QVBoxLayout(recipient);
  rl->addWidget(cmbRecipientTable);
  rl->addWidget(rGrid);
  auto* merge = new QGroupBox(QStringLiteral("Merge Table"), this);
  auto* ml = new QVBoxLayout(merge);
  ml->addWidget(cmbMergeTable);
  ml->addWidget(mGrid);
  auto* ids = new QGroupBox(QStringLiteral("Recipient ID Fields"), this);
  auto* il = new QHBoxLayout(ids);
  il->addWidget(cmbRecipientID);
  il->addWidget(cmbMergeID);
  il->addWidget(cmdReset);
  framePreview = new QGroupBox(QStringLiteral("Data Preview"), this);
  auto* pl = new QVBoxLayout(framePreview);
  pl->addWidget(pGrid);
  auto* other = new QGroupBox(QStringLiteral("Other Merge Fields"), this);
  auto* ol = new QHBoxLayout(other);
  ol->addWidget(oGrid);
  ol->addWidget(cmdResetOther, 0, Qt::AlignTop);
  auto* grid = new QGridLayout;
  grid->addWidget(recipient, 0, 0);
  grid->addWidget(merge, 0, 1);
  grid->addWidget(ids, 1, 0, 1, 2);
  grid->addWidget(framePreview, 2, 0, 1, 2);
  grid->addWidget(other, 3, 0, 1, 2);
  LayOutBesideButtons(this, grid, {cmdPreview, cmdDone, cmdSave, cmdTemplates, cmdCancel}, {cmdRefreshPreviewGrid});

  connect(cmbRecipientTable, &QComboBox::currentIndexChanged, this, [this] { TableChosen(true); });
  connect(cmbMergeTable, &QComboBox::currentIndexChanged, this, [this] { TableChosen(false); });
  // The guard keeps the refilling of the ID list in TableChosen, which also moves its current
  // index, from marking the document as changed.
  connect(cmbRecipientID, &QComboBox::currentIndexChanged, this, [this] {
    if (!bLoading) SetDirty(true);
  });
  connect(cmbMergeID, &QComboBox::currentIndexChanged, this, [this] {
    if (!bLoading) SetDirty(true);
  });
  // itemChanged also fires when code puts an item in a cell, so loading has to run with bLoading
  // set. It does not report the combo boxes in the cells; TableChosen connects those one by one.
  for (QTableWidget* g : {rGrid, mGrid, oGrid})
    connect(g, &QTableWidget::itemChanged, this, [this] {
      if (!bLoading) SetDirty(true);
    });
  connect(cmdRefreshPreviewGrid, &QPushButton::clicked, this, [this] { cmdRefreshPreviewGrid_Click(); });
  connect(cmdPreview, &QPushButton::clicked, this, [this] { cmdPreview_Click(); });
  connect(cmdDone, &QPushButton::clicked, this, [this] { cmdDone_Click(); });
  connect(cmdSave, &QPushButton::clicked, this, [this] { cmdSave_Click(); });
  // The hook is looked up at the click, not captured here, so a replacement assigned after
  // construction is the one that runs.
  connect(cmdTemplates, &QPushButton::clicked, this, [this] {
    if (showTemplates) showTemplates();
  });
  connect(cmdCancel, &QPushButton::clicked, this, [this] { close(); });
  connect(cmdReset, &QPushButton::clicked, this, [this] { cmdReset_Click(); });
  connect(cmdResetOther, &QPushButton::clicked, this, [this] { cmdResetOther_Click(); });
  openFile = [](const QString& path) { ShellOpen(path); };
  // parentForm is read when the manager is opened, since it is still null while the constructor
  // runs. The form lives until exec returns and is then destroyed by its unique_ptr.
  showTemplates = [this] {
    std::unique_ptr<DialogForm> form = NewFormByName(QStringLiteral("frmMergeTemplates"));
    if (form && form->Initialize({Variant(), Variant(QString()), WidgetVariant(parentForm)})) form->exec();
  };
}

// Opens the document first, because the engine's Init needs an open one. Missing arguments fall
// back to no connection, an empty key and no owner. SetDirty comes last so that a freshly loaded
// window starts unchanged with Save disabled.
bool frmMergeMail::Initialize(const std::vector<Variant>& args) {
  std::shared_ptr<ado::Connection> conn = args.empty() ? nullptr : VariantObject<ado::Connection>(args[0]);
  const QString key = args.size() > 1 ? args[1].ToString() : QString();
  QWidget* owner = args.size() > 2 ? VariantWidget(args[2]) : nullptr;
  std::shared_ptr<DocumentHost> doc = NewDocumentHost(key);
  if (!doc->Open(key)) {
    ShowMessage(doc->ErrorText(), vbCritical);
    return false;
  }
  if (!Initialize(conn, key, doc, owner)) return false;
  LoadMM();
  SetDirty(false);
  return true;
}

// Looks through the application's top-level widgets, hidden ones included, and compares the key
// exactly, case included. A window can be found only once Initialize has stored its BrowserKey.
frmMergeMail* FindMergeMail(const QString& key) {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* form = qobject_cast<frmMergeMail*>(w);
    if (form && form->BrowserKey == key) return form;
  }
  return nullptr;
}

frmMergeMail::~frmMergeMail() = default;

// Stores the document's details and starts the engine, but fills no controls; the caller runs
// LoadMM afterwards.
bool frmMergeMail::Initialize(const std::shared_ptr<ado::Connection>& objConn, const QString& tblName,
                              const std::shared_ptr<DocumentHost>& ooWordDoc, QWidget* pForm) {
  bLoading = true;
  BrowserKey = tblName;
  // The workspace finds an open window by this property (it does not know this class).
  setProperty("BrowserKey", tblName);
  oConn = objConn;
  oWordDoc = ooWordDoc;
  wordDoc = oWordDoc ? oWordDoc->FullName() : QString();
  wordDocName = oWordDoc ? oWordDoc->Name() : QString();
  parentForm = pForm;
  wMM = std::make_unique<clsTLMailMerge>();
  if (!wMM->Init(oConn, oWordDoc)) {
    // The message is read from the engine, so it must be shown before the reset below. Leaving wMM
    // null on failure is what the null checks in LoadMM, TableChosen, ClosedCheck and closeEvent
    // rely on.
    ShowMessage(wMM->txtError);
    wMM.reset();
    bLoading = false;
    return false;
  }
  bLoading = false;
  return true;
}

// The one place that changes the flag and the Save button together; setting bDirty directly leaves
// the button as it was.
void frmMergeMail::SetDirty(bool bD) {
  bDirty = bD;
  cmdSave->setEnabled(bD);
}

// Fills the window from the engine's current values. bLoading stays set throughout, so none of the
// signals raised here mark the document as changed.
void frmMergeMail::LoadMM() {
  if (!wMM) return;
  bLoading = true;
  cmbRecipientTable->clear();
  cmbMergeTable->clear();
  cmbRecipientTable->addItem(QStringLiteral("Select Recipient Table"));
  cmbMergeTable->addItem(QStringLiteral("Select Merge Table"));
  // Row 0 is the prompt. If the stored table is no longer in the database, or the catalog cannot
  // be read, the index stays 0 and the prompt is shown.
  int recipientAt = 0, mergeAt = 0;
  std::vector<ado::CatalogTable> tables;
  if (oConn && oConn->Tables(tables).ok()) {
    for (const ado::CatalogTable& t : tables) {
      if (t.type != QLatin1String("TABLE") && t.type != QLatin1String("VIEW")) continue;
      if (svIsSystemTable(t.name)) continue;
      cmbRecipientTable->addItem(t.name);
      cmbMergeTable->addItem(t.name);
      // The name was just appended, so its row is count() - 1: the first table listed lands on row
      // 1, after the prompt.
      if (t.name == wMM->RecipientTable) recipientAt = cmbRecipientTable->count() - 1;
      if (t.name == wMM->DataTable) mergeAt = cmbMergeTable->count() - 1;
    }
  }
  cmbRecipientTable->setCurrentIndex(recipientAt);
  cmbMergeTable->setCurrentIndex(mergeAt);
  // Called directly because setCurrentIndex emits nothing when the row is already current, for
  // example when no table is stored and the list stays on row 0. The ID list and grid would then
  // not be filled from the engine.
  TableChosen(true);
  TableChosen(false);
  oGrid->clearContents();
  int row = 0;
  for (const auto& [key, line] : wMM->AuditorVariables.Items()) {
    if (row >= oGrid->rowCount()) break;
    oGrid->setItem(row, 0, new QTableWidgetItem(key));
    oGrid->setItem(row, 1, new QTableWidgetItem(ItemValue(line)));
    ++row;
  }
  bLoading = false;
}

// Rebuilds the ID list and the mapping grid of one side for the table now chosen. The mappings
// come from the engine's collections, not from the grid, so edits not yet stored by StoreMappings
// are replaced by the last stored ones.
void frmMergeMail::TableChosen(bool recipient) {
  if (!wMM) return;
  if (!bLoading) SetDirty(true);
  // Restored at the end rather than cleared, because LoadMM calls this with the flag already set
  // and needs it to stay set for the rest of its own work.
  const bool wasLoading = bLoading;
  bLoading = true;
  QComboBox* list = recipient ? cmbRecipientTable : cmbMergeTable;
  QComboBox* idList = recipient ? cmbRecipientID : cmbMergeID;
  QTableWidget* grid = recipient ? rGrid : mGrid;
  const QString& link = recipient ? wMM->RecipientTableLinkColumn : wMM->DataTableLinkColumn;
  const MMCollection& items = recipient ? wMM->RecipientColumns : wMM->DataColumns;
  std::vector<ado::FieldInfo> columns;
  // True for the prompt row, without a connection, or when the columns cannot be read. The grid is
  // still built then, with the placeholders listed but no columns to choose from.
  const bool missing = list->currentIndex() <= 0 || !oConn || !oConn->Columns(list->currentText(), columns).ok();
  idList->clear();
  idList->addItem(QStringLiteral("Select Recipient ID Field"));
  int idAt = 0;
  QStringList names;
  if (!missing)
    for (const ado::FieldInfo& f : columns) {
      idList->addItem(f.name);
      names << f.name;
      if (f.name == link) idAt = idList->count() - 1;
    }
  idList->setCurrentIndex(idAt);

  QStringList formats;
  std::vector<std::pair<QString, QString>> rows;  // column, format per item
  for (const auto& [key, line] : items.Items()) {
    QString column, format;
    SplitMapping(ItemValue(line), column, format);
    // A mapping survives only if its column exists in the chosen table. With "Amount" mapped to
    // "Total", switching to a table without "Total" leaves the "Amount" row with neither column
    // nor format.
    if (missing || !names.contains(column)) {
      column.clear();
      format.clear();
    }
    if (!format.isEmpty() && !formats.join(QLatin1Char('|')).contains(format, Qt::CaseInsensitive)) formats << format;
    rows.emplace_back(column, format);
  }
  grid->clearContents();
  const QStringList mapped = QStringList{QStringLiteral("n/a")} + names;
  const QStringList formatList = QStringList{QString()} + formats + kStandardFormats;
  // Rows beyond the stored placeholders get combo boxes as well, so the user can type a new
  // placeholder name in column 0 and map it.
  for (int r = 0; r < grid->rowCount(); ++r) {
    auto* to = new QComboBox(grid);
    to->addItems(mapped);
    to->setCurrentIndex(-1);
    auto* fmt = new QComboBox(grid);
    fmt->setEditable(true);
    fmt->addItems(formatList);
    fmt->setCurrentIndex(-1);
    fmt->setEditText(QString());
    if (r < static_cast<int>(rows.size())) {
      grid->setItem(r, 0, new QTableWidgetItem(items.Items()[static_cast<size_t>(r)].first));
      // "n/a" sits at index 0 and the table's columns follow from 1. A mapping without a column
      // gets -1, which shows a blank list instead of "n/a".
      to->setCurrentIndex(rows[static_cast<size_t>(r)].first.isEmpty() ? -1 : static_cast<int>(mapped.indexOf(rows[static_cast<size_t>(r)].first)));
      fmt->setEditText(rows[static_cast<size_t>(r)].second);
    }
    // Connected after the initial values are set. The guard is still needed, since these boxes
    // outlive this call.
    connect(to, &QComboBox::currentIndexChanged, this, [this] {
      if (!bLoading) SetDirty(true);
    });
    connect(fmt, &QComboBox::editTextChanged, this, [this] {
      if (!bLoading) SetDirty(true);
    });
    // The table takes ownership of the combo box and deletes the one it replaces, so repeated
    // rebuilds do not pile up widgets.
    grid->setCellWidget(r, 1, to);
    grid->setCellWidget(r, 2, fmt);
  }
  bLoading = wasLoading;
}

// Copies the window's choices into the engine. With bValidate the first list without a choice
// gives its message and stops the work; choices earlier in the array are already stored by then,
// while the grids are untouched. Without it, a list without a choice is stored as an empty name,
// so half-finished work can be saved.
bool frmMergeMail::StoreMappings(bool bValidate) {
  struct Choice {
    QComboBox* list;
    const char* message;
    QString* member;
    MMCollection* coll;
    const char* key;
  };
  const Choice choices[] = {
      {cmbRecipientTable, "You did not specify a recipient table", &wMM->RecipientTable, &wMM->RecipientVariables, "Table"},
      {cmbRecipientID, "You did not specify a recipient ID field", &wMM->RecipientTableLinkColumn, &wMM->RecipientVariables,
       "ID Column"},
      {cmbMergeTable, "You did not specify a merge table", &wMM->DataTable, &wMM->DataVariables, "Table"},
      // Named apart from the recipient's, so the user knows which list to fill.
      {cmbMergeID, "You did not specify a merge table ID field", &wMM->DataTableLinkColumn, &wMM->DataVariables, "ID Column"},
  };
  for (const Choice& c : choices) {
    if (bValidate && c.list->currentIndex() <= 0) {
      ShowMessage(QString::fromUtf8(c.message), vbCritical);
      return false;
    }
    *c.member = c.list->currentIndex() <= 0 ? QString() : c.list->currentText();
    // Each choice is kept twice, in the engine's own member and in the matching collection, and
    // both must be set together to agree.
    clsTLMailMerge::SetCollectionItemValue(*c.coll, QString::fromUtf8(c.key), *c.member);
  }
  wMM->AuditorVariables.Clear();
  for (int r = 0; r < oGrid->rowCount(); ++r) {
    const QString field = CellText(oGrid, r, 0);
    // The first row without a name ends the list, so names below a gap are not stored. The mapping
    // grids below follow the same rule.
    if (field.isEmpty()) break;
    wMM->AuditorVariables.Add(field, field + QLatin1Char('=') + CellText(oGrid, r, 1));
  }
  for (auto [grid, coll] : {std::pair{rGrid, &wMM->RecipientColumns}, std::pair{mGrid, &wMM->DataColumns}}) {
    coll->Clear();
    for (int r = 0; r < grid->rowCount(); ++r) {
      const QString field = CellText(grid, r, 0);
      if (field.isEmpty()) break;
      QString value = CellText(grid, r, 1);
      const QString format = CellText(grid, r, 2);
      // The format goes in brackets after the column: placeholder "Amount", column "Total" and
      // format "#,###.##" become "Amount=Total(#,###.##)". Without a format the line is just
      // "Amount=Total". TableChosen takes the value apart again with SplitMapping.
      if (!format.isEmpty()) value += QLatin1Char('(') + format + QLatin1Char(')');
      coll->Add(field, field + QLatin1Char('=') + value);
    }
  }
  return true;
}

// Runs the join with the mappings last stored in the engine, so StoreMappings has to come first.
// On success rs_ is left ready for RunMerge; on failure it is null and the grid keeps its previous
// contents.
bool frmMergeMail::FillPreview() {
  // Drops the previous recordset before the new query runs; assignment alone would release it only
  // afterwards.
  rs_.reset();
  rs_ = wMM->CreateMerge(false);
  if (!rs_) return false;
  pGrid->clear();
  pGrid->setColumnCount(rs_->FieldCount());
  QStringList headings;
  for (int c = 0; c < rs_->FieldCount(); ++c) headings << rs_->Field(c).name;
  pGrid->setHorizontalHeaderLabels(headings);
  // The preview shows the first rows only: a merge of many recipients is not held in the window.
  int row = 0;
  pGrid->setRowCount(static_cast<int>(std::min<long long>(wMM->nItems, kPreviewRows)));
  while (!rs_->IsEOF() && row < kPreviewRows) {
    for (int c = 0; c < rs_->FieldCount(); ++c) pGrid->setItem(row, c, new QTableWidgetItem(rs_->Value(c).ToString()));
    (void)rs_->MoveNext();
    ++row;
  }
  // The loop above has moved the recordset on, and RunMerge reads from wherever it stands. Without
  // this the first letters would be missing. An empty result has no first row to go back to.
  if (wMM->nItems > 0) (void)rs_->MoveFirst();
  framePreview->setTitle(QStringLiteral("Data Preview (") + Count(wMM->nItems) + QStringLiteral(" line items, ") +
                         Count(wMM->nGroups) + QStringLiteral(" different recipients)"));
  return true;
}

// Comes first in the handlers that use the engine, because they dereference wMM straight
// afterwards and it is null when Initialize failed.
bool frmMergeMail::ClosedCheck() {
  if (wMM && wMM->StillAlive()) return true;
  ShowMessage(QStringLiteral("The mail merge document appears to have been closed."), vbCritical);
  return false;
}

void frmMergeMail::cmdRefreshPreviewGrid_Click() {
  if (!ClosedCheck()) return;
  if (StoreMappings(true)) FillPreview();
}

// Writes the letters to output and opens the result. maxPages of 0 or less means no limit. rs_
// must be a recordset from FillPreview, placed on its first row.
bool frmMergeMail::RunMerge(const QString& output, long long maxPages, bool withStatus) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  if (!wMM->CreateNewDocument(output)) {
    QApplication::restoreOverrideCursor();
    ShowMessage(wMM->txtError, vbCritical);
    return false;
  }
  if (withStatus) ShowStatus(QStringLiteral("Merging data with documents"), QString(), Variant(), 0);
  long long n = 1;
  // Nothing in this loop moves rs_ itself: the end is reached only because CreateNewPage advances
  // the recordset it shares with this window. With maxPages 2 the body runs for n = 1 and 2 and
  // stops at 3.
  while (!rs_->IsEOF() && (maxPages <= 0 || n <= maxPages)) {
    if (withStatus) {
      // A count query that failed leaves no total: progress never divides by nothing.
      const long long total = std::max(1LL, wMM->nGroups);
      // The share of recipients, rounded: the second of three gives 66.7, shown as 67. Capping n
      // at total keeps the figure from passing 100 when there are more letters than the count
      // said.
      const int progress = static_cast<int>(std::lround(100.0 * static_cast<double>(std::min(n, total)) / static_cast<double>(total)));
      SetStatus(std::nullopt, QStringLiteral("Processing recipient ") + Count(n) + QStringLiteral(" of ") + Count(wMM->nGroups),
                Variant(), progress);
      // Cancel ends only the loop. The steps after it still run, so the letters made so far are
      // finished, saved and opened.
      if (StatusCancelled()) break;
    }
    wMM->CreateNewPage();
    ++n;
  }
  wMM->ChompLastPage();
  wMM->GoTop();
  const bool ok = wMM->FinishMerge();
  if (withStatus) HideStatus(QString(), false);
  QApplication::restoreOverrideCursor();
  if (!ok) {
    ShowMessage(wMM->txtError, vbCritical);
    return false;
  }
  lastOutput = output;
  if (openFile) openFile(output);
  return true;
}

// Reads the engine's collections rather than the grids, so it must follow StoreMappings to judge
// what the user sees now.
bool frmMergeMail::UnmappedFieldsAccepted() {
  QStringList fields = UnmappedMergeFields(wMM->RecipientColumns, wMM->DataColumns);
  if (fields.isEmpty()) return true;
  for (QString& f : fields) f = QLatin1Char('[') + f + QLatin1Char(']');
  return Confirm(QStringLiteral("These merge fields are not mapped to a column and will print \"n/a\" in every letter: ") +
                     fields.join(QStringLiteral(", ")) +
                     QStringLiteral(".\n\nMap them in the Mapped To column, or merge anyway. Merge anyway?"),
                 vbYesNo) == vbYes;
}

// The checks run in this order because each needs the one before: a live engine, stored mappings,
// then the test for unmapped fields. The join is run only after the user agrees.
void frmMergeMail::cmdPreview_Click() {
  if (!ClosedCheck() || !StoreMappings(true) || !UnmappedFieldsAccepted()) return;
  if (Confirm(QStringLiteral("This will merge the first two pages into a new word document. Would you like to continue?"), vbYesNo) !=
      vbYes)
    return;
  if (!FillPreview()) return;
  const QString folder = TempFolder.isEmpty() ? QDir::tempPath() : TempFolder;
  RunMerge(UniqueFileName(JoinPath(folder, QStringLiteral("Mail Merge Preview.odt"))), 2, false);
}

// Writes to the document's own folder, a document "Spring.odt" asking for the name "Spring
// Letters.odt". Page limit 0 merges every recipient, and the status display lets the user cancel.
void frmMergeMail::cmdDone_Click() {
  if (!ClosedCheck() || !StoreMappings(true) || !UnmappedFieldsAccepted() || !FillPreview()) return;
  const QString base = FileBaseName(wordDoc);
  RunMerge(UniqueFileName(JoinPath(FolderPart(wordDoc), base + QStringLiteral(" Letters.odt"))), 0, true);
}

void frmMergeMail::cmdSave_Click() {
  if (!ClosedCheck()) return;
  if (!bDirty) return;
  // No validation here, so an unfinished set of mappings can be saved. The window stays marked as
  // changed if Save fails.
  StoreMappings(false);
  if (wMM->Save()) SetDirty(false);
}

// Moving each list to its prompt row fires TableChosen, which finds no table and rebuilds the grid
// with its placeholders kept but their columns and formats blank. The engine is not changed until
// the mappings are next stored.
void frmMergeMail::cmdReset_Click() {
  if (Confirm(QStringLiteral("This will clear all table and field mappings. Continue?"), vbYesNo) != vbYes) return;
  SetDirty(true);
  cmbRecipientTable->setCurrentIndex(0);
  cmbMergeTable->setCurrentIndex(0);
  SetDirty(true);
}

void frmMergeMail::cmdResetOther_Click() {
  if (Confirm(QStringLiteral("This will clear all 'Other Merge Field' values. Continue?"), vbYesNo) != vbYes) return;
  SetDirty(true);
  // Set so that refilling the names does not raise edits of its own; the change was already
  // recorded by the SetDirty above.
  bLoading = true;
  oGrid->clearContents();
  int row = 0;
  for (const auto& [key, line] : wMM->AuditorVariables.Items()) {
    if (row >= oGrid->rowCount()) break;
    // Only the names are put back, from the engine's last stored list; the value cells stay empty.
    oGrid->setItem(row++, 0, new QTableWidgetItem(key));
  }
  bLoading = false;
}

// Asks about unsaved changes only when there is an engine to save them with. Cancel ignores the
// event, which keeps the window open with everything as it was.
void frmMergeMail::closeEvent(QCloseEvent* event) {
  if (bDirty && wMM) {
    const int answer = Confirm(QStringLiteral("Would you like to save the changes you made to your mail merge?"), vbYesNoCancel);
    if (answer == vbCancel) {
      event->ignore();
      return;
    }
    if (answer == vbYes) {
      // Stored without validation, so a list left on its prompt row cannot hold up the closing.
      StoreMappings(false);
      wMM->Save();
    }
  }
  // The joined data is released here rather than with the window object, which may outlive the
  // close. With bDirty cleared, a second close does not ask again.
  rs_.reset();
  bDirty = false;
  event->accept();
}

}  // namespace tl::mm
