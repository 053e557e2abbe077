/*
 * Gives the Options dialog free functions for the themes object and the main window, so that it
 * need not test either for existence itself. The theme queries read the global oUIThemes and turn
 * its count-first arrays into plain string lists, while the window functions pass a request on to
 * the frmMain they are given. A missing object yields an empty answer or no action.
 */
#include "shell/options/OptionsWindowLinks.h"

#include <QApplication>
#include <QMetaObject>
#include <QPointer>
#include <QTreeWidget>
#include <QWidget>

#include <algorithm>
#include <vector>

#include "shared/Paths.h"
#include "shared/ui/FormsHelpers.h"
#include "shell/commandbars/clsTLCmdBars.h"
#include "shell/commandbars/clsUIThemes.h"
#include "shell/mainwindow/DispatchGlobals.h"
#include "shell/mainwindow/frmMain.h"
#include "shell/startup/ShellGlobals.h"

namespace tl {

namespace {

// Elements 1..n of a count-first array as texts; element 0 (the count) is not trusted beyond
// the array's real size.
QStringList CountFirstNames(const CountFirstArray& array) {
  QStringList names;
  if (array.empty()) return names;
  const qsizetype declared = static_cast<qsizetype>(array[0].ToDouble());
  // The smaller of the two counts wins: a declared 10 in an array of 4 elements reads elements 1
  // to 3. A count of zero or below leaves the loop without a pass.
  const qsizetype n = std::min<qsizetype>(declared, static_cast<qsizetype>(array.size()) - 1);
  for (qsizetype i = 1; i <= n; ++i) names << array[static_cast<size_t>(i)].ToString();
  return names;
}

}  // namespace

bool ThemeSkinsOffered() { return !ThemeSkinNames().isEmpty(); }

QStringList ThemeSkinNames() { return oUIThemes ? CountFirstNames(oUIThemes->SkinArray) : QStringList(); }

QString ThemeCurrentSkin() { return oUIThemes ? oUIThemes->Skin : QString(); }

QString ThemeCurrentSkinINI() { return oUIThemes ? oUIThemes->SkinINI : QString(); }

QStringList ThemeStartupVariations() {
  if (!oUIThemes || !oUIThemes->SkinINIArray) return {};
  return CountFirstNames(*oUIThemes->SkinINIArray);
}

QStringList ThemeVariationsOf(const QString& skin) {
  if (!oUIThemes) return {};
  const std::optional<CountFirstArray> variations = oUIThemes->GetSkinIniArray(skin);
  return variations ? CountFirstNames(*variations) : QStringList();
}

void ApplyWindowThemes(frmMain* window, const QString& skin, const QString& skinINI) {
  if (window && window->oCmdBars) window->oCmdBars->ApplyThemes(skin, skinINI);
}

void ShowWindowGridLines(frmMain* window) {
  if (window) window->ShowGridLines(false);
}

QString WindowMenuDump(frmMain* window) { return window ? window->DumpMenu() : QString(); }

void EnableMenuItemsOnAllMainWindows() {
  // A window's refresh may close others; walk a guarded copy of the list.
  std::vector<QPointer<QWidget>> windows;
  // Each window goes in as a QPointer, which turns null by itself when the window is destroyed.
  for (QWidget* w : QApplication::topLevelWidgets()) windows.emplace_back(w);
  for (const QPointer<QWidget>& w : windows) {
    // The null test must come first, as an earlier pass may have destroyed this window; the form
    // name then leaves out dialogs and other top-level widgets.
    if (!w || FormName(w) != QLatin1String("frmMain")) continue;
    // Called by name, so EnableMenuItems has to stay known to Qt's meta-object system. On the
    // window's own thread the call runs at once, before the next window is looked at.
    QMetaObject::invokeMethod(w, "EnableMenuItems");
  }
}

void ReloadWindowTableList(frmMain* window) {
  if (window && window->bDBOpen) window->LoadListView(CurrentFolderName);
}

void RefreshWindowAttachments(frmMain* window) {
  if (window) window->RefreshAttachments();
}

}  // namespace tl
