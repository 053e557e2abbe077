#include "importexport/ui/frmImportFileFolderListings.h"

#include "analysis/common/AnalysisOutput.h"
#include "importexport/FileListings.h"
#include "importexport/ui/ImportForms.h"
#include "importexport/ui/frmImportCSV.h"
#include "importexport/ui/frmImportODBC.h"
#include "importexport/ui/frmImportISAM.h"
#include "importexport/ui/frmExportTables.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/Paths.h"
#include "shared/PlatformServices.h"
#include "shared/Settings.h"
#include "shared/ui/FormControls.h"
#include "shared/ui/Pickers.h"
#include "shell/help/modHelp.h"
#include "shell/mainwindow/DispatchGlobals.h"
#include "workspace/database/WorkspaceServices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tl {

namespace {

const QString kListingSettings = QStringLiteral("Settings");

struct Special {
  int message;
  const char* text;
  int folderId;
};
const Special kSpecials[] = {
    {582, "Application Data (User's profile)", 26},
    {583, "Cookies", 33},
    {584, "Desktop", 0},
    {585, "Desktop folder ('All Users')", 25},
    {586, "Desktop folder (User's profile)", 16},
    {587, "Favorites folder (All Users)", 31},
    {588, "Favorites folder (User's profile)", 6},
    {589, "Fonts", 20},
    {590, "History", 34},
    {591, "Internet Cache", 32},
    {592, "My Documents", 5},
    {593, "Network Neighborhood", 19},
    {-1, "PrintHood", 27},
    {594, "Programs Folder (under Start Menu in 'All Users' Profile)", 23},
    {595, "Programs Folder (under Start Menu in User's Profile)", 2},
    {596, "Recent", 8},
    {597, "SendTo", 9},
    {598, "Start Menu ('All Users' profile)", 22},
    {599, "Start Menu (User's profile)", 11},
    {600, "Startup Folder ('All Users' profile)", 24},
    {601, "Startup Folder (User's profile)", 7},
    {602, "Templates Folder", 21},
};

// A value as a recorded line writes it between double quotes, quotes inside doubled.
QString Literal(const QString& text) {
  QString t = text;
  t.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + t + QLatin1Char('"');
}

}  // namespace

frmImportFileFolderListings::frmImportFileFolderListings(QWidget* parent) : DialogForm(parent) {
  setWindowTitle(QStringLiteral("Import File And Folder Listings"));
  setWindowFlags(windowFlags() & ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));

  auto* frame3 = new QGroupBox(QStringLiteral("Path"), this);
  frame3->setObjectName(QStringLiteral("Frame3"));
  txtPath = MakeFormLineEdit(frame3, "txtPath");
  txtPath->setToolTip(QStringLiteral("Enter the path to scan"));
  cmbSpecial = MakeFormCombo(frame3, "cmbSpecial", QStringLiteral("Select a special windows folder"));
  cmdBrowseForFolder = MakeFormButton(frame3, "cmdBrowseForFolder", QStringLiteral("&Browse..."));
  txtMask = MakeFormLineEdit(frame3, "txtMask");
  txtMask->setToolTip(QStringLiteral("Enter the wildcard mask to scan for"));
  auto* pathRow = new QHBoxLayout;
  pathRow->addWidget(txtPath, 1);
  pathRow->addWidget(cmdBrowseForFolder);
  auto* label1 = new QLabel(QStringLiteral("Wildcard (eg. *.xls or *.xls, *.wks, ...)"), frame3);
  label1->setObjectName(QStringLiteral("Label1"));
  label1->setBuddy(txtMask);
  auto* pathLayout = new QVBoxLayout(frame3);
  pathLayout->addLayout(pathRow);
  pathLayout->addWidget(cmbSpecial);
  pathLayout->addWidget(label1);
  pathLayout->addWidget(txtMask);

  auto* frame2 = new QGroupBox(QStringLiteral("Options"), this);
  frame2->setObjectName(QStringLiteral("Frame2"));
  chkFoldersOnly = MakeFormCheck(frame2, "chkFoldersOnly", QStringLiteral("Folder Names Only"));
  chkIncludeSubFolders = MakeFormCheck(frame2, "chkIncludeSubFolders", QStringLiteral("Include Sub Folders"));
  chk2XLS = MakeFormCheck(frame2, "chk2XLS", QStringLiteral("Write Results To Worksheet"));
  chk2TBL = MakeFormCheck(frame2, "chk2TBL", QStringLiteral("Write Results To Table"));
  auto* options = new QVBoxLayout(frame2);
  for (QCheckBox* c : {chkFoldersOnly, chkIncludeSubFolders, chk2XLS, chk2TBL}) options->addWidget(c);

  cmdImport = MakeFormButton(this, "cmdImport", QStringLiteral("&Import"), QStringLiteral("Perform import"));
  cmdClose = MakeFormButton(this, "cmdClose", QStringLiteral("&Cancel"));
  cmdHelp = MakeFormButton(this, "cmdHelp", QStringLiteral("&Help"));
  auto* buttons = ButtonColumn({cmdImport, cmdClose}, {cmdHelp});
  auto* left = new QVBoxLayout;
  left->addWidget(frame3);
  left->addWidget(frame2);
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(left, 1);
  layout->addLayout(buttons);
  setMinimumWidth(520);

  connect(cmdImport, &QPushButton::clicked, this, &frmImportFileFolderListings::cmdImport_Click);
  connect(cmdClose, &QPushButton::clicked, this, &QDialog::reject);
  connect(cmdHelp, &QPushButton::clicked, this, [] { ShowHelpTopic(Variant(QString())); });
  connect(cmdBrowseForFolder, &QPushButton::clicked, this, &frmImportFileFolderListings::cmdBrowseForFolder_Click);
  connect(cmbSpecial, &QComboBox::activated, this, &frmImportFileFolderListings::cmbSpecial_Click);
}

frmImportFileFolderListings::~frmImportFileFolderListings() = default;

bool frmImportFileFolderListings::Initialize(const std::vector<Variant>& args) {
  conn_ = args.empty() ? nullptr : VariantObject<ado::Connection>(args[0]);
  ResultTableName.clear();
  txtPath->setText(ReadSetting(kListingSettings, QStringLiteral("LastFolderListPath"), Variant(QString()), false).ToString());
  txtMask->setText(ReadSetting(kListingSettings, QStringLiteral("LastFolderListMask"), Variant(QString()), false).ToString());
  chkFoldersOnly->setChecked(ReadSetting(kListingSettings, QStringLiteral("LastFolderListFoldersOnly"), Variant(0), true).ToDouble() != 0);
  chkIncludeSubFolders->setChecked(
      ReadSetting(kListingSettings, QStringLiteral("LastFolderListIncludeSubFolders"), Variant(1), true).ToDouble() != 0);
  LoadOutputOptions(this);
  cmbSpecial->addItem(GetMessageText(581, QStringLiteral("Special Folders")));
  specialFolderIds_.assign(1, -1);
  for (const Special& s : kSpecials) {
    cmbSpecial->addItem(s.message < 0 ? QString::fromLatin1(s.text) : GetMessageText(s.message, QString::fromLatin1(s.text)));
    specialFolderIds_.push_back(s.folderId);
  }
  cmbSpecial->setCurrentIndex(0);
  return true;
}

void frmImportFileFolderListings::cmbSpecial_Click(int index) {
  if (index <= 0 || index >= static_cast<int>(specialFolderIds_.size())) return;
  // The desktop's folder for that place, ending in "/"; empty where this system has none.
  txtPath->setText(SpecialFolderPath(specialFolderIds_[static_cast<size_t>(index)]));
}

void frmImportFileFolderListings::cmdBrowseForFolder_Click() {
  const QString chosen = QFileDialog::getExistingDirectory(this, GetMessageText(603, QStringLiteral("Select Folder")), txtPath->text());
  if (!chosen.isEmpty()) txtPath->setText(chosen);
}

QStringList frmImportFileFolderListings::MacroLines(const QString& path, const QString& mask, bool foldersOnly, bool sub,
                                                    bool xls, bool table) {
  const QString tab = QStringLiteral("\t");
  return {QStringLiteral("If Not tlm.ImportFileAndFolderListsings(") + Literal(path) + QStringLiteral(", _"),
          tab + Literal(mask) + QStringLiteral(", _"),
          tab + ScriptFlag(foldersOnly) + QStringLiteral(", _"),
          tab + ScriptFlag(sub) + QStringLiteral(", _"),
          tab + ScriptFlag(xls) + QStringLiteral(", _"),
          tab + ScriptFlag(table) + QStringLiteral(") Then"),
          tab + QStringLiteral("EndScript"),
          QStringLiteral("End If")};
}

void frmImportFileFolderListings::cmdImport_Click() {
  if (!SaveOutputOptions(this)) return;
  WriteSetting(kListingSettings, QStringLiteral("LastFolderListPath"), Variant(txtPath->text()));
  WriteSetting(kListingSettings, QStringLiteral("LastFolderListMask"), Variant(txtMask->text()));
  WriteSetting(kListingSettings, QStringLiteral("LastFolderListFoldersOnly"), Variant(chkFoldersOnly->isChecked() ? 1 : 0));
  WriteSetting(kListingSettings, QStringLiteral("LastFolderListIncludeSubFolders"), Variant(chkIncludeSubFolders->isChecked() ? 1 : 0));
  if (!FolderExists(txtPath->text())) {
    ShowMessage(GetMessageText(604, QStringLiteral("Unable to find folder ")) + txtPath->text());
    return;
  }
  if (txtMask->text().isEmpty()) txtMask->setText(QStringLiteral("*.*"));
  QWidget::setVisible(false);
  const bool foldersOnly = chkFoldersOnly->isChecked(), sub = chkIncludeSubFolders->isChecked();
  const bool xls = chk2XLS->isChecked(), table = chk2TBL->isChecked();
  if (!ImportFileAndFolderListings(conn_, txtPath->text(), txtMask->text(), foldersOnly, sub, xls, table)) {
    QWidget::setVisible(true);
    return;
  }
  if (bMacroRecording) RecordScriptLines(MacroLines(txtPath->text(), txtMask->text(), foldersOnly, sub, xls, table));
  accept();
}

void frmImportFileFolderListings::done(int result) {
  conn_.reset();
  // Hidden for the run: shown again first, or QDialog would not end the modal loop it runs in.
  if (isHidden()) QWidget::setVisible(true);
  DialogForm::done(result);
}

void InstallImportForms() {
  RegisterFormFactory(QStringLiteral("frmImportCSV"), [] { return std::make_unique<frmImportCSV>(); });
  RegisterFormFactory(QStringLiteral("frmImportFileFolderListings"),
                      [] { return std::make_unique<frmImportFileFolderListings>(); });
  RegisterFormFactory(QStringLiteral("frmImportODBC"), [] { return std::make_unique<frmImportODBC>(); });
  for (const char* name : {"frmImportISAM", "frmImportExcel", "frmImportMDB", "frmImportdBASE"}) {
    const QString form = QString::fromLatin1(name);
    RegisterFormFactory(form, [form] {
      auto d = std::make_unique<frmImportISAM>();
      if (form == QLatin1String("frmImportdBASE")) d->defaultKind = QStringLiteral("dBASE");
      return d;
    });
  }
  InstallODBCLogInPrompt();
  InstallExportForms();
}

}  // namespace tl
