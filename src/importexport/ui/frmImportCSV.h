#pragma once
// The delimited text import dialog "Import Comma/Tab Delimited Data": one file or a list of
// several ("folder;name;name;"), the delimiter and header the detector proposes for it, a
// preview of its first rows, and the import into one table per file, into one table from the
// joined files, or only the joining. Hidden while it works; shown again after a failure, closed
// after a run that succeeded (after a five-second countdown when tables were made).
//
// A file whose numbers show no form (every number of a column reads two ways, "1.250") is asked
// about in a session whose decimal separator is a comma, before its preview or its import, once
// for the file as it is set (delimiter and header); the answer reads the preview and the import,
// and goes into the recorded line as the import's form word.
//
// The line under the boxes says how the file's text is read (UTF-8, or Windows-1252 for 8-bit text
// that is not UTF-8: from the first bytes when the file is chosen, from the whole file once it was
// previewed), and after a preview what the import will say of its columns (kept as text though
// mostly numbers, read with a point); the preview window shows the same above its rows.
//
// Settings (section "Settings"): LastCSVImportPath, LastCSVDelimiter, LastCSVColumnNameRow.

#include "data/ado/DelimitedText.h"
#include "shared/NumberForms.h"
#include "shared/ui/FormRegistry.h"

#include <QPointer>
#include <QStringList>

#include <memory>

class QCheckBox;
class QCloseEvent;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tl {

namespace ado {
class Connection;
}
class frmMain;

class frmImportCSV : public DialogForm {
  Q_OBJECT

 public:
  explicit frmImportCSV(QWidget* parent = nullptr);
  ~frmImportCSV() override;

  // (connection, current tab key, main window).
  bool Initialize(const std::vector<Variant>& args) override;
  void SetCmbDelimiter(const QString& delimiter);
  void SetChkHeader(const QString& chk);

  QLineEdit* txtCSVFile = nullptr;
  QCheckBox* chkHeaders = nullptr;
  QComboBox* cmbDelimiters = nullptr;
  QCheckBox* chkCombine = nullptr;
  QCheckBox* chkOneTable = nullptr;
  QPushButton* cmdBrowse = nullptr;
  QPushButton* cmdPreviewCSV = nullptr;
  QLineEdit* txtCSVPreviewRows = nullptr;
  QPushButton* cmdImport = nullptr;
  QPushButton* cmdClose = nullptr;
  QPushButton* cmdHelp = nullptr;
  QLabel* lblReadAs = nullptr;

  // Seconds of the countdown after an import (tests shorten it).
  int countdownSeconds = 5;
  // The database the tables go into (the main window's dbFullName; tests may set it).
  QString databasePath;

 public slots:
  void cmdImport_Click();
  void cmdBrowse_Click();
  void cmdPreviewCSV_Click();
  void txtCSVFile_Change();
  // What the open dialog chose: one path, or several in one folder.
  void FilesChosen(const QStringList& paths);

 protected:
  void done(int result) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void ParseList();
  void Detect(const QString& path);
  // Imports one file; word receives the form its undecided numbers were read in (empty: none).
  bool ImportOne(const QString& file, QString* word);
  // The question about a file's undecided numbers: the form pressed, or nullopt for Cancel.
  std::optional<FileNumberForm> AskNumberForm(const std::vector<ado::UndecidedNumberColumn>& columns);
  // The file as it is set: its path, delimiter and header flag.
  QString AnswerKey(const QString& file) const;
  // The answer given for the file as it is set, as its word (empty: none yet).
  QString AnsweredWord(const QString& file) const;
  void Closing();
  // "Text read as <encoding>." (empty for none).
  static QString ReadAsText(const QString& encoding);

  std::shared_ptr<ado::Connection> conn_;
  QPointer<frmMain> window_;
  QStringList files_;  // the listed files when the box lists several
  // The form answered for a file's undecided numbers, and the file as it was set then.
  std::optional<FileNumberForm> answered_;
  QString answeredFor_;
  bool closed_ = false;
};

}  // namespace tl
