#pragma once
// A clean settings store, recorded message boxes, and on request a loaded root main window with a
// small working database in the sandbox. The Options dialog is never shown: a test fills it with
// Form_Load, sets its controls and presses its buttons by calling their handlers.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <memory>

#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/Settings.h"
#include "shared/ui/WindowPlacement.h"
#include "shell/language/clsLanguage.h"
#include "shell/mainwindow/MenuCommands.h"
#include "shell/mainwindow/frmMain.h"
#include "shell/options/clsMRU.h"
#include "shell/options/frmOptions.h"
#include "shell/startup/ShellGlobals.h"
#include "support/MainWindowFixture.h"
#include "support/TestEnv.h"

namespace optionstest {

inline QString Q(const char* s) { return QString::fromUtf8(s); }

using tltest::DeliverDeletions;

inline QString Stored(const char* key) {
  return tl::ReadSetting(Q("Settings"), Q(key), QString(), false).ToString();
}

inline QByteArray SettingsBytes() { return tltest::ReadFile(tl::SettingsFile()); }

class OptionsFixture : public tltest::MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    tl::EnsureMenuHandlersRegistered();
    dir = tltest::FreshDir(Q("options"));
    saved = Globals{tl::bLogging, tl::bAuditTrail, tl::bDocuments, tl::bSaveRibbonState, tl::bSQLDebugMode,
                    tl::BrowseRowLimit, tl::HelpFileName, tl::SampleDBName};
  }

  void TearDown() override {
    tltest::UnloadAllWindows();
    tl::oLanguage.reset();
    tl::bLogging = saved.logging;
    tl::bAuditTrail = saved.auditTrail;
    tl::bDocuments = saved.documents;
    tl::bSaveRibbonState = saved.saveRibbonState;
    tl::bSQLDebugMode = saved.sqlDebugMode;
    tl::BrowseRowLimit = saved.browseRowLimit;
    tl::HelpFileName = saved.helpFileName;
    tl::SampleDBName = saved.sampleDBName;
    MainWindowFixture::TearDown();
  }

  QString SalesDatabase() {
    return MakeDatabase(dir + Q("/Audit.db"), "CREATE TABLE Sales (Region TEXT, Amount DOUBLE);"
                                              "INSERT INTO Sales VALUES ('North', 10), ('South', 20);");
  }

  // The root window with the sales database open.
  tl::frmMain* RootWithDatabase() {
    tl::frmMain* w = NewRoot();
    db = SalesDatabase();
    EXPECT_TRUE(w->OpenDB(db));
    return w;
  }

  // A loaded dialog (never shown). The caller owns it.
  static std::unique_ptr<tl::frmOptions> LoadedDialog(QWidget* owner = nullptr) {
    auto dialog = std::make_unique<tl::frmOptions>(owner);
    dialog->Form_Load();
    return dialog;
  }

  // Sets the control named name: a check box from "0"/"1", an edit box to the text.
  static void SetControl(tl::frmOptions& dialog, const char* name, const QString& value) {
    if (auto* box = dialog.findChild<QCheckBox*>(Q(name))) {
      box->setChecked(value == QLatin1String("1"));
    } else if (auto* edit = dialog.findChild<QLineEdit*>(Q(name))) {
      edit->setText(value);
    } else {
      ADD_FAILURE() << "no control " << name;
    }
  }

  // What the control named name shows: "0"/"1" for a check box, the text of an edit box.
  static QString ControlValue(const tl::frmOptions& dialog, const char* name) {
    if (auto* box = dialog.findChild<QCheckBox*>(Q(name))) return box->isChecked() ? Q("1") : Q("0");
    if (auto* edit = dialog.findChild<QLineEdit*>(Q(name))) return edit->text();
    ADD_FAILURE() << "no control " << name;
    return {};
  }

  // A language database with English and German and the texts the language switch shows.
  static QString MakeLanguageDatabase() {
    const QString path = tltest::FreshDir(Q("lang")) + Q("/brivex-language.db");
    MakeDatabase(path, R"sql(
      CREATE TABLE Languages (Language VARCHAR(10), Description VARCHAR(50));
      INSERT INTO Languages VALUES ('DE', 'Deutsch');
      CREATE TABLE Messages (ID INTEGER, Message LONGTEXT, deMessage LONGTEXT);
      INSERT INTO Messages VALUES (427, 'Help Index', 'Hilfe-Index');
      INSERT INTO Messages VALUES (1230, 'General', 'Allgemein');
      CREATE TABLE Dialogs (FormName VARCHAR(64), ControlName VARCHAR(64), ControlIndex INTEGER,
                            Caption VARCHAR(255), deCaption VARCHAR(255), MessageID INTEGER);
      CREATE TABLE Menus (Menu VARCHAR(64), Name VARCHAR(64), Caption VARCHAR(255), deCaption VARCHAR(255));
    )sql");
    return path;
  }

  struct Globals {
    bool logging;
    bool auditTrail;
    bool documents;
    bool saveRibbonState;
    bool sqlDebugMode;
    int32_t browseRowLimit;
    QString helpFileName;
    QString sampleDBName;
  };

  QString dir;
  QString db;
  Globals saved{};
};

}  // namespace optionstest
