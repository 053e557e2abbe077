#pragma once
// The open tabs of one main window (its BrowserTables): every tab is a clsBrowseTable filed
// under its key (a table or view name, a document's path or web address, "@home", "My Computer"
// or a help page "its:..."); key lookups ignore letter case and a key names at most one tab.
//
// For each tab the collection loads one element of each of the window's eight control arrays
// under the tab's control index (TabControls.h), hands them to the tab, lays the tabs out in the
// window's tab area, shows one tab and hides the others. Removing a table tab saves its grid
// layout (clsTableView) before the tab ends; the tab's end unloads its controls, which frees the
// index for the next tab.
//
// Sizes in twips. User-interface thread only.

#include <QPointer>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

#include "data/ado/Ado.h"

namespace tl {

class clsBrowseTable;
class WorkspaceWindow;

class clsBrowseTables {
 public:
  clsBrowseTables() = default;
  // Removes every tab (their controls unloaded), without saving layouts.
  ~clsBrowseTables();
  clsBrowseTables(const clsBrowseTables&) = delete;
  clsBrowseTables& operator=(const clsBrowseTables&) = delete;

  QPointer<WorkspaceWindow> parentForm;
  std::shared_ptr<ado::Connection> oConn;
  QString CurrentDocument;      // key of the tab last shown by Show
  QString CurrentDocumentType;  // that tab's type code
  // The open tabs under their keys, in filing order.
  std::vector<std::pair<QString, std::shared_ptr<clsBrowseTable>>> Browsers;

  bool Initialize(const std::shared_ptr<ado::Connection>& objConn, WorkspaceWindow* pForm);
  int Count() const { return static_cast<int>(Browsers.size()); }
  // The first tab in filing order whose controls have index Index.
  clsBrowseTable* GetBrowserByGridIndex(int Index) const;
  // The first tab whose table object's TableName equals TableName exactly.
  clsBrowseTable* GetBrowserByTableName(const QString& TableName) const;
  clsBrowseTable* GetBrowserByKey(const QString& key) const;
  bool KeyExists(const QString& key) const;
  // Opens Table in a new tab filed under key (Table when empty) with the controls of index newI:
  // false for a key in use (nothing changes), for a table that cannot be bound (no controls are
  // made), and when the tab's content cannot be opened (the tab stays filed; the caller removes
  // it).
  bool Add(int newI, const QString& Table, const QString& key, bool bReadOnly);
  // Closes the tab of key, saving a table tab's layout under its key first; an unknown key: nothing.
  void Remove(const QString& key);
  void SetFocus(const QString& key);
  // True only for a Word document tab holding the mail-merge marker; documents are not hosted
  // in place here, so no tab holds one.
  bool IsMailMergeDocument(const QString& key) const;
  // Shows the tab of key and hides every other one.
  void Show(const QString& key);
  // Gives the help tab `key` its web view and page once the start-up is over (see Add).
  void LoadBrowserAfterStartup(const QString& key);
  // "" hides every tab, else the one tab.
  void Hide(const QString& key);
  // Lays out every tab, or only the tab of Index (a key), in the window's tab area.
  void Resize(const QString& Index = QString());
  // While the splitter is dragged: the lineage grid of the tab Table grows by Delta, or becomes
  // absHeight when that is not -1, held between 0 and the tab's room (LineageGridRoom); the
  // height is remembered (WindowPos/aGridHeight).
  void ResizeAGrid(const QString& Table, int Delta, int absHeight);
  // Files the tab of oldKey under newKey (last in filing order).
  void RenameKey(const QString& oldKey, const QString& newKey);

 private:
  int IndexOfKey(const QString& key) const;
  void RenumberGridIndexes();
};

}  // namespace tl
