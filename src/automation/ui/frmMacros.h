#pragma once
// src/automation/ui (tl_automation_ui): the macro manager (here; Tools > Macros, command 20755, and
// Tools > SQL Scripts) and the macro editor frmMacroEdit, registered by name with their menu
// commands by InstallMacroForms (MacroForms.h, called from apps/brivex/ProgramWiring.cpp).
//
// The macro manager: one modeless window in two modes, 0 for the ".tl" macros of the macro folder
// and 1 for the ".tlSQL" SQL scripts of the user data folder (the same folder). It runs the
// current item, opens it in the mode's editor (frmMacroEdit, or frmSQLScript by name), creates,
// deletes and renames files, and starts and stops macro recording through the main window's
// Record command.
//
// Every command acts on exactly folder + name + the mode's extension: a list item is a file's
// name without its extension, and only files that end in the extension exactly are listed. An
// item the program folder holds and the macro folder does not (a built-in one) is never edited,
// renamed or deleted.

#include "shared/ui/FormRegistry.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QCheckBox;
class QListWidget;
class QPushButton;

namespace tl {

namespace ado {
class Connection;
}

class frmMacros : public DialogForm {
  Q_OBJECT

 public:
  explicit frmMacros(QWidget* parent = nullptr);
  ~frmMacros() override;

  int MacroTypes = 0;            // 0 macros, 1 SQL scripts
  QPointer<QWidget> parentForm;  // the window that opened the manager

  // (connection, table key, [mode], window): the mode 0 when left out.
  bool Initialize(const std::vector<Variant>& args) override;

  // The one-line question (prompt, title, default in; the answer out, empty for Cancel); by
  // default the main window's input box. Replaceable by tests.
  std::function<QString(const QString& prompt, const QString& title, const QString& preset)> askText;

  QString Folder() const;
  QString Extension() const;
  // name + the mode's extension in the mode's folder.
  QString ItemPath(const QString& name) const;
  // True when the macro folder lacks name + ext and the program folder holds it.
  static bool IsBuiltInMacro(const QString& name, const QString& ext);

  QListWidget* lstMacros = nullptr;
  QPushButton* cmdCheckAll = nullptr;
  QPushButton* cmdClear = nullptr;
  QCheckBox* chkCloseOnRun = nullptr;
  QPushButton* cmdRun = nullptr;
  QPushButton* cmdEdit = nullptr;
  QPushButton* cmdNew = nullptr;
  QPushButton* cmdDelete = nullptr;
  QPushButton* cmdRename = nullptr;
  QPushButton* cmdRecord = nullptr;
  QPushButton* cmdStopRecording = nullptr;
  QPushButton* cmdCancel = nullptr;
  QPushButton* cmdHelp = nullptr;

 public slots:
  void cmdRun_Click();
  void cmdEdit_Click();
  void cmdNew_Click();
  void cmdDelete_Click();
  void cmdRename_Click();
  void cmdRecord_Click();
  void cmdStopRecording_Click();
  void cmdCheckAll_Click();
  void cmdClear_Click();
  void LoadMacroList();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void SetRecordingState(bool recording);
  // The current item's text; empty, after "You have not selected an item.", when there is none.
  QString CurrentName(bool quiet = false) const;
  void SelectMacroListItem(const QString& name);
  std::shared_ptr<ado::Connection> conn_;
};

}  // namespace tl
