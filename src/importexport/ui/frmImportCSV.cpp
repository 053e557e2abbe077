#include "importexport/ui/frmImportCSV.h"

#include "data/access/DataAccess.h"
#include "data/ado/ConnectionStrings.h"
#include "importexport/ImportCSV.h"
#include "importexport/ui/ImportForms.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/Paths.h"
#include "shared/Settings.h"
#include "shared/ui/FormControls.h"
#include "shared/ui/NumberBoxes.h"
#include "shell/help/modHelp.h"
#include "shell/mainwindow/DispatchGlobals.h"
#include "shell/mainwindow/frmMain.h"
#include "workspace/database/WorkspaceServices.h"
#include "workspace/results/frmBrowseTable.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace tl {

namespace {

const QString kCsvSettings = QStringLiteral("Settings");
// At most 127 files fit the list (entry 0 and the joined file take two of its 129 places).
constexpr int kMostFiles = 127;

// One second that keeps the program responsive; false as soon as the status window's Cancel is
// pressed.
bool WaitSecond() {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 1000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (StatusCancelled()) return false;
  }
  return true;
}

PreviewShower& Shower() {
  static PreviewShower shower = [](QWidget* window, QWidget* owner) {
    window->setParent(owner, Qt::Window);
    window->setWindowModality(Qt::ApplicationModal);
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->show();
    QEventLoop loop;
    QObject::connect(window, &QObject::destroyed, &loop, &QEventLoop::quit);
    // The loop ends when the window is hidden (closed).
    while (window->isVisible()) loop.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 100);
  };
  return shower;
}

}  // namespace

PreviewShower SetPreviewShower(PreviewShower shower) {
  PreviewShower previous = Shower();
  Shower() = std::move(shower);
  return previous;
}

frmImportCSV::frmImportCSV(QWidget* parent) : DialogForm(parent) {
  setWindowTitle(QStringLiteral("Import Comma/Tab Delimited Data"));
  setWindowFlags(windowFlags() & ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));

  auto* frame = new QGroupBox(this);
  frame->setObjectName(QStringLiteral("FrameCSV"));
  txtCSVFile = MakeFormLineEdit(frame, "txtCSVFile");
  chkHeaders = MakeFormCheck(frame, "chkHeaders", QStringLiteral("First row contains column names"));
  cmbDelimiters = MakeFormCombo(frame, "cmbDelimiters");
  cmbDelimiters->setEditable(true);
  cmbDelimiters->setToolTip(QStringLiteral("Select column delimiters"));
  chkCombine = MakeFormCheck(frame, "chkCombine", QStringLiteral("Combine but do not import selected CSV files"));
  chkOneTable = MakeFormCheck(frame, "chkOneTable", QStringLiteral("Import selected CSV files into one table"));
  cmdBrowse = MakeFormButton(frame, "cmdBrowse", QStringLiteral("&Browse"));
  cmdPreviewCSV = MakeFormButton(frame, "cmdPreviewCSV", QStringLiteral("&Preview"), QStringLiteral("Preview data import"));
  txtCSVPreviewRows = MakeFormLineEdit(frame, "txtCSVPreviewRows", QStringLiteral("All"));
  txtCSVPreviewRows->setToolTip(QStringLiteral("Specify the number of rows to preview"));
  txtCSVPreviewRows->setMaximumWidth(60);
  lblReadAs = new QLabel(frame);
  lblReadAs->setObjectName(QStringLiteral("lblReadAs"));
  lblReadAs->setWordWrap(true);

  auto* fileRow = new QHBoxLayout;
  auto* fileLabel = new QLabel(QStringLiteral("File:"), frame);
  fileLabel->setBuddy(txtCSVFile);
  fileRow->addWidget(fileLabel);
  fileRow->addWidget(txtCSVFile, 1);
  auto* delimiterRow = new QHBoxLayout;
  auto* delimiterLabel = new QLabel(QStringLiteral("Delimiter"), frame);
  delimiterLabel->setBuddy(cmbDelimiters);
  delimiterRow->addWidget(delimiterLabel);
  delimiterRow->addWidget(cmbDelimiters);
  delimiterRow->addStretch();
  auto* left = new QVBoxLayout;
  left->addLayout(fileRow);
  left->addWidget(chkHeaders);
  left->addLayout(delimiterRow);
  left->addWidget(chkCombine);
  left->addWidget(chkOneTable);
  left->addWidget(lblReadAs);
  auto* rowsRow = new QHBoxLayout;
  rowsRow->addWidget(txtCSVPreviewRows);
  rowsRow->addWidget(new QLabel(QStringLiteral("Rows"), frame));
  auto* pic = new QVBoxLayout;
  pic->addWidget(cmdBrowse);
  pic->addWidget(cmdPreviewCSV);
  pic->addLayout(rowsRow);
  pic->addStretch();
  auto* frameLayout = new QHBoxLayout(frame);
  frameLayout->addLayout(left, 1);
  frameLayout->addLayout(pic);

  auto* buttonsFrame = new QGroupBox(this);
  buttonsFrame->setObjectName(QStringLiteral("FrameBtn"));
  cmdImport = MakeFormButton(buttonsFrame, "cmdImport", QStringLiteral("&Import"), QStringLiteral("Perform import"));
  cmdClose = MakeFormButton(buttonsFrame, "cmdClose", QStringLiteral("&Cancel"));
  cmdHelp = MakeFormButton(buttonsFrame, "cmdHelp", QStringLiteral("&Help"));
  auto* buttons = new QVBoxLayout(buttonsFrame);
  buttons->addWidget(cmdImport);
  buttons->addWidget(cmdClose);
  buttons->addStretch();
  buttons->addWidget(cmdHelp);

  auto* layout = new QHBoxLayout(this);
  layout->addWidget(frame, 1);
  layout->addWidget(buttonsFrame);
  // 9195 x 2430 twips.
  resize(613, 162);

  connect(cmdImport, &QPushButton::clicked, this, &frmImportCSV::cmdImport_Click);
  connect(cmdBrowse, &QPushButton::clicked, this, &frmImportCSV::cmdBrowse_Click);
  connect(cmdPreviewCSV, &QPushButton::clicked, this, &frmImportCSV::cmdPreviewCSV_Click);
  connect(cmdClose, &QPushButton::clicked, this, &QDialog::reject);
  connect(cmdHelp, &QPushButton::clicked, this, [] { ShowHelpTopic(Variant(QString())); });
  connect(txtCSVFile, &QLineEdit::textChanged, this, &frmImportCSV::txtCSVFile_Change);
}

frmImportCSV::~frmImportCSV() { Closing(); }

bool frmImportCSV::Initialize(const std::vector<Variant>& args) {
  conn_ = args.empty() ? nullptr : VariantObject<ado::Connection>(args[0]);
  window_ = args.empty() ? nullptr : qobject_cast<frmMain*>(VariantWidget(args.back()));
  if (window_) databasePath = window_->dbFullName;
  ResultTableName.clear();
  const char* const kDelimiters[] = {"Comma", "Tab", "|", "/", "#", "^", ";", ":", "`", "'", "Space"};
  for (const char* d : kDelimiters) cmbDelimiters->addItem(QString::fromLatin1(d));
  cmbDelimiters->setCurrentIndex(0);
  cmdPreviewCSV->setEnabled(false);
  txtCSVFile->setText(ReadSetting(kCsvSettings, QStringLiteral("LastCSVImportPath"), Variant(QString()), false).ToString());
  SetCmbDelimiter(ReadSetting(kCsvSettings, QStringLiteral("LastCSVDelimiter"), Variant(QStringLiteral("Comma")), false).ToString());
  chkHeaders->setChecked(ReadSetting(kCsvSettings, QStringLiteral("LastCSVColumnNameRow"), Variant(1), true).ToDouble() != 0);
  ParseList();
  return true;
}

void frmImportCSV::SetCmbDelimiter(const QString& delimiter) {
  for (int i = 0; i < cmbDelimiters->count(); ++i)
    if (cmbDelimiters->itemText(i) == delimiter) {
      cmbDelimiters->setCurrentIndex(i);
      return;
    }
}

void frmImportCSV::SetChkHeader(const QString& chk) { chkHeaders->setChecked(chk != QStringLiteral("0")); }

void frmImportCSV::ParseList() {
  files_ = ParseFileList(txtCSVFile->text());
  chkCombine->setEnabled(!files_.isEmpty());
  chkOneTable->setEnabled(!files_.isEmpty());
}

void frmImportCSV::Detect(const QString& path) {
  int header = 0;
  QString delimiter;
  if (DetectDelimiterAndHeader(path, header, delimiter)) {
    chkHeaders->setChecked(header == 1);
    SetCmbDelimiter(delimiter);
  }
  lblReadAs->setText(ReadAsText(DelimitedFileEncodingOf(path)));
}

QString frmImportCSV::ReadAsText(const QString& encoding) {
  if (encoding.isEmpty()) return QString();
  return GetMessageText(-1, QStringLiteral("Text read as %1.")).arg(encoding);
}

void frmImportCSV::txtCSVFile_Change() {
  const QString text = txtCSVFile->text();
  cmdPreviewCSV->setEnabled(!text.isEmpty());
  if (text.isEmpty()) return;
  // A list of several files is no file: the detector leaves the boxes alone.
  Detect(text);
}

void frmImportCSV::cmdBrowse_Click() {
  ParseList();
  const QString preset = files_.isEmpty() ? txtCSVFile->text() : files_.first();
  QFileDialog dialog(this, GetMessageText(573, QStringLiteral("Select Comma/Tab Delimited File")), FolderPart(preset));
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setNameFilter(GetMessageText(574, QStringLiteral("Delimited text files")) + QStringLiteral(" (*.csv *.del *.txt)"));
  if (dialog.exec() != QDialog::Accepted) return;
  FilesChosen(dialog.selectedFiles());
}

void frmImportCSV::FilesChosen(const QStringList& paths) {
  if (paths.isEmpty()) return;
  if (paths.size() == 1) {
    txtCSVFile->setText(paths.first());
  } else {
    if (paths.size() > kMostFiles) {
      ShowMessage(QStringLiteral("At most %1 files can be imported at once.").arg(kMostFiles));
      return;
    }
    QString list = FolderPart(paths.first());
    if (list.endsWith(QLatin1Char('/')) && list.size() > 1) list.chop(1);
    list += QLatin1Char(';');
    for (const QString& p : paths) list += FileNamePart(p) + QLatin1Char(';');
    txtCSVFile->setText(list);
  }
  Detect(paths.first());
  ParseList();
}

QString frmImportCSV::AnswerKey(const QString& file) const {
  return file + QLatin1Char('\n') + cmbDelimiters->currentText() + QLatin1Char('\n') +
         (chkHeaders->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
}

QString frmImportCSV::AnsweredWord(const QString& file) const {
  return answered_ && answeredFor_ == AnswerKey(file) ? FileNumberFormWord(*answered_) : QString();
}

std::optional<FileNumberForm> frmImportCSV::AskNumberForm(const std::vector<ado::UndecidedNumberColumn>& columns) {
  switch (AskNumberFormBox(this, windowTitle(), UndecidedImportQuestion(columns), QStringLiteral("1,234.5"))) {
    case AskedNumberForm::Comma: return FileNumberForm::Comma;
    case AskedNumberForm::Point: return FileNumberForm::Point;
    case AskedNumberForm::Cancelled: break;
  }
  return std::nullopt;
}

bool frmImportCSV::ImportOne(const QString& file, QString* word) {
  word->clear();
  ado::DelimitedNumberForms forms;
  forms.ask = [this](const std::vector<ado::UndecidedNumberColumn>& columns) { return AskNumberForm(columns); };
  if (ImportCSVTableEngine(conn_, databasePath, file, cmbDelimiters->currentText(), chkHeaders->isChecked(), false,
                           AnsweredWord(file), &forms)) {
    if (!forms.columns.empty() && forms.readAs) *word = FileNumberFormWord(*forms.readAs);
    return true;
  }
  HideStatus(QString(), false);
  // A cancel was told as the import ended.
  if (LastErrorNumber != ado::err::kCancelled) ShowLastErrorMessage();
  QWidget::setVisible(true);
  return false;
}

void frmImportCSV::cmdImport_Click() {
  ParseList();
  const bool several = !files_.isEmpty();
  if (several && files_.size() > kMostFiles) {
    ShowMessage(QStringLiteral("At most %1 files can be imported at once.").arg(kMostFiles));
    return;
  }
  const bool header = chkHeaders->isChecked();
  QString joined;
  if (several && (chkCombine->isChecked() || chkOneTable->isChecked())) {
    QWidget::setVisible(false);
    joined = JoinedFileName(files_);
    std::vector<QString> list{QString()};
    for (const QString& f : files_) list.push_back(f);
    if (!AppendCSVFilesEngine(joined, list, static_cast<int>(files_.size()), header)) {
      DeleteFile(joined);
      QWidget::setVisible(true);
      return;
    }
    if (bMacroRecording) RecordScriptLines(AppendCSVFilesMacroLines(joined, files_, header));
    if (chkCombine->isChecked()) {
      if (window_) window_->ShowTable(FolderPart(joined), GetMessageText(568, QStringLiteral("Import Folder")), false,
                                      QStringLiteral("mdbfolder"));
      ShowMessage(QString::number(files_.size()) + GetMessageText(569, QStringLiteral(" files combined into ")) + joined,
                  vbInformation);
      accept();
      return;
    }
  } else if (!several && !FileExists(txtCSVFile->text())) {
    ShowMessage(GetMessageText(570, QStringLiteral("Can't open ")) + txtCSVFile->text());
    return;
  }
  WriteSetting(kCsvSettings, QStringLiteral("LastCSVImportPath"), Variant(txtCSVFile->text()));
  WriteSetting(kCsvSettings, QStringLiteral("LastCSVDelimiter"), Variant(cmbDelimiters->currentText()));
  WriteSetting(kCsvSettings, QStringLiteral("LastCSVColumnNameRow"), Variant(chkHeaders->isChecked() ? 1 : 0));
  QWidget::setVisible(false);
  const QString delimiter = cmbDelimiters->currentText();
  QString word;
  if (!joined.isEmpty()) {
    if (!ImportOne(joined, &word)) return;
    DeleteFile(joined);
    if (bMacroRecording) {
      RecordScriptLines(ImportCSVTableMacroLines(RecordedImportDatabase(conn_, databasePath), joined, delimiter, header, word));
      RecordScriptLines(EraseFileMacroLines(joined));
    }
  } else {
    const QStringList todo = several ? files_ : QStringList{txtCSVFile->text()};
    for (const QString& f : todo) {
      if (!ImportOne(f, &word)) return;
      if (bMacroRecording)
        RecordScriptLines(ImportCSVTableMacroLines(RecordedImportDatabase(conn_, databasePath), f, delimiter, header, word));
    }
  }
  if (countdownSeconds > 0) {
    ShowStatus(GetMessageText(571, QStringLiteral("Waiting for command to complete")));
    bool waited = true;
    for (int i = 1; i <= countdownSeconds && waited; ++i) {
      SetStatus(std::nullopt, QString::number(countdownSeconds + 1 - i) + GetMessageText(572, QStringLiteral(" seconds remaining")),
                Variant(), 100 * i / countdownSeconds);
      waited = WaitSecond();
    }
    HideStatus(QString(), false);
    // Cancel ends the wait at once. The tables were whole before it began, and stay: the user is
    // told so rather than left to think the import was undone.
    if (!waited)
      ShowMessage(GetMessageText(-1, QStringLiteral("The import was complete when Cancel was pressed; the imported table was kept.")),
                  vbInformation);
  }
  accept();
}

void frmImportCSV::cmdPreviewCSV_Click() {
  ParseList();
  if (!files_.isEmpty()) {
    ShowMessage(GetMessageText(575, QStringLiteral("Can't preview multiple selections")));
    return;
  }
  const QString file = txtCSVFile->text();
  if (!FileExists(file)) {
    ShowMessage(GetMessageText(570, QStringLiteral("Can't open ")) + file);
    return;
  }
  const QString rowsText = txtCSVPreviewRows->text().trimmed();
  QString top;
  if (rowsText.toLower() != QStringLiteral("all")) {
    bool ok = false;
    const long rows = rowsText.toLong(&ok);
    if (!ok || rows < 1) {
      ShowMessage(GetMessageText(576, QStringLiteral("Please specify the number of rows to preview")));
      txtCSVPreviewRows->setFocus();
      return;
    }
    top = QStringLiteral("TOP ") + QString::number(rows) + QLatin1Char(' ');
  }
  const bool header = chkHeaders->isChecked();
  // The preview reads the numbers as the import will: a form answered for the file reads them, and
  // a file whose numbers nothing decides asks (its answer kept for the import).
  const QString cs =
      svTextConnectionString(Variant(file), Variant(cmbDelimiters->currentText()), Variant(header), AnsweredWord(file));
  const QString key = AnswerKey(file);
  const ado::ScopedNumberFormAsker asker([this, key](const std::vector<ado::UndecidedNumberColumn>& columns) {
    const std::optional<FileNumberForm> form = AskNumberForm(columns);
    if (form) {
      answered_ = form;
      answeredFor_ = key;
    }
    return form;
  });
  // What the survey of the whole file found: said under the boxes and above the preview's rows.
  QString found;
  const ado::ScopedSurveyListener listener([&found](const QString&, const ado::DelimitedNumberForms& forms) {
    QStringList lines{ReadAsText(forms.windows1252 ? QStringLiteral("Windows-1252") : QStringLiteral("UTF-8"))};
    for (const QString& note : {ImportSurveyNote(forms), ImportReadNote(forms)})
      if (!note.isEmpty()) lines << note;
    found = lines.join(QLatin1Char('\n'));
  });
  std::shared_ptr<ado::Connection> text = svOpenDB(QString(), cs);
  if (!found.isEmpty()) lblReadAs->setText(found);
  if (!text) {
    ShowMessage(GetMessageText(577, QStringLiteral("Error opening ")) + file + QStringLiteral("\n\n") + LastErrorText);
    return;
  }
  const QString name = FileNamePart(file);
  QWidget::setVisible(false);
  ShowStatus(GetMessageText(578, QStringLiteral("Loading ")) + rowsText.toLower() +
             GetMessageText(579, QStringLiteral(" rows from ")) + name);
  QString bracketed = name;
  bracketed.replace(QLatin1Char(']'), QStringLiteral("]]"));
  const QString sql = QStringLiteral("Select ") + top + QStringLiteral("* from [") + bracketed + QLatin1Char(']');
  {
    auto window = std::make_unique<frmBrowseTable>();
    if (window->Initialize(text, window_, QString(), 0) &&
        window->OpenTableEX(QString(), sql, file, cmbDelimiters->currentText(), header)) {
      if (window->cmdSaveTable) window->cmdSaveTable->setVisible(false);
      if (window->cmdSaveSheet) window->cmdSaveSheet->setVisible(false);
      if (auto* box = qobject_cast<QVBoxLayout*>(window->layout()); box && !found.isEmpty()) {
        auto* notes = new QLabel(found, window.get());
        notes->setObjectName(QStringLiteral("lblImportNotes"));
        notes->setWordWrap(true);
        notes->setTextFormat(Qt::PlainText);
        box->insertWidget(0, notes);
      }
      HideStatus(QString(), false);
      Shower()(window.get(), this);
    }
  }
  HideStatus(QString(), false);
  QWidget::setVisible(true);
  svCloseDB(text);
}

void frmImportCSV::Closing() {
  if (closed_) return;
  closed_ = true;
  WriteSetting(kCsvSettings, QStringLiteral("LastCSVDelimiter"), Variant(cmbDelimiters->currentText()));
  WriteSetting(kCsvSettings, QStringLiteral("LastCSVColumnNameRow"), Variant(chkHeaders->isChecked() ? 1 : 0));
  conn_.reset();
}

void frmImportCSV::done(int result) {
  Closing();
  // A dialog hidden for its run must be shown before it closes: QDialog ends the modal loop it
  // runs in only when it goes from shown to hidden. Nothing is painted in between.
  if (isHidden()) QWidget::setVisible(true);
  DialogForm::done(result);
}

void frmImportCSV::closeEvent(QCloseEvent* event) {
  Closing();
  DialogForm::closeEvent(event);
}

}  // namespace tl
