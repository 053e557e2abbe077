/*
 * Builds the link window's controls, then fills them from one opened table. The constructor only
 * lays out empty lists; Initialize must run next, because it opens the table through clsADOTable
 * and loads the source column list from it. A false result means that nothing was loaded. The
 * window owns the table object, while Qt's parent links own the controls.
 */
#include "designer/ui/frmColLinks.h"

#include "data/table/clsADOTable.h"
#include "shared/AppGlobals.h"
#include "shared/ui/FormControls.h"
#include "shared/ui/WindowPlacement.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace tl {

frmColLinks::frmColLinks(QWidget* parent) : DialogForm(parent) {
  setWindowTitle(QStringLiteral("Column Links"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
  // The integer divisions give 440 by 265.
  setFixedSize(6600 / 15, 3975 / 15);
  auto* outer = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  auto* frame = new QGroupBox(this);
  auto* fl = new QGridLayout(frame);
  cmbLinkFromColumn = MakeFormCombo(frame, "cmbLinkFromColumn");
  cmbLinkToTable = MakeFormCombo(frame, "cmbLinkToTable");
  cmbLinkToColumn = MakeFormCombo(frame, "cmbLinkToColumn");
  fl->addWidget(new QLabel(QStringLiteral("Link Column"), frame), 0, 0);
  fl->addWidget(cmbLinkFromColumn, 0, 1);
  fl->addWidget(new QLabel(QStringLiteral("To Table"), frame), 1, 0);
  fl->addWidget(cmbLinkToTable, 1, 1);
  fl->addWidget(new QLabel(QStringLiteral("To Column"), frame), 2, 0);
  fl->addWidget(cmbLinkToColumn, 2, 1);
  left->addWidget(frame);
  auto* links = new QGroupBox(QStringLiteral("Current Links"), this);
  auto* ll = new QVBoxLayout(links);
  lstLinks = new QListWidget(links);
  lstLinks->setObjectName(QStringLiteral("lstLinks"));
  ll->addWidget(lstLinks);
  left->addWidget(links, 1);
  outer->addLayout(left, 1);
  auto* buttons = new QGroupBox(this);
  auto* bl = new QVBoxLayout(buttons);
  cmdAdd = new QPushButton(QStringLiteral("&Add"), buttons);
  cmdAdd->setObjectName(QStringLiteral("cmdAdd"));
  cmdClose = new QPushButton(QStringLiteral("&Close"), buttons);
  cmdClose->setObjectName(QStringLiteral("cmdClose"));
  cmdRemove = new QPushButton(QStringLiteral("&Remove"), buttons);
  cmdRemove->setObjectName(QStringLiteral("cmdRemove"));
  bl->addWidget(cmdAdd);
  bl->addWidget(cmdClose);
  bl->addStretch(1);
  bl->addWidget(cmdRemove);
  outer->addWidget(buttons);
  connect(cmdClose, &QPushButton::clicked, this, [this] {
    // The position is stored before close(), while the window still stands where the user left it.
    SaveFormPosition(this);
    close();
  });
}

frmColLinks::~frmColLinks() = default;

bool frmColLinks::Initialize(const std::vector<Variant>& args) {
  // Missing arguments are not refused here: they become a null connection and an empty table name,
  // and Init's result decides.
  std::shared_ptr<ado::Connection> conn = args.empty() ? nullptr : VariantObject<ado::Connection>(args[0]);
  const QString table = args.size() > 1 ? args[1].ToString() : QString();
  table_ = std::make_unique<clsADOTable>();
  if (!table_->Init(conn, nullptr, table)) {
    // The failed object is dropped, so table_ stays set only after a successful Init.
    table_.reset();
    return false;
  }
  // The prompts go in first and take index 0, so the table's column n stands at combo index n.
  cmbLinkFromColumn->addItem(GetMessageText(-1, QStringLiteral("Select Column")));
  cmbLinkToTable->addItem(GetMessageText(-1, QStringLiteral("Select Table")));
  cmbLinkToColumn->addItem(GetMessageText(-1, QStringLiteral("Select Column")));
  // i counts from 1 while Columns is asked from 0: three columns are read as 0, 1 and 2, and the
  // combo ends with four entries.
  for (int i = 1; i <= table_->ColumnsCount(); ++i) cmbLinkFromColumn->addItem(table_->Columns(Variant(i - 1))->name);
  cmbLinkFromColumn->setCurrentIndex(0);
  cmbLinkToTable->setCurrentIndex(0);
  cmbLinkToColumn->setCurrentIndex(0);
  RestoreFormPosition(this);
  return true;
}

void RegisterColLinksForm() {
  RegisterFormFactory(QStringLiteral("frmColLinks"), [] { return std::make_unique<frmColLinks>(); });
}

}  // namespace tl
