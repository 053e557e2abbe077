// The main window's test-set menu: the test-set databases shipped with the program, each opening
// the test-set wizard on it, and the test-set manager under "&Advanced...".
#include <QAction>
#include <QDir>
#include <QMenu>

#include <algorithm>
#include <utility>

#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shell/commandbars/clsTLCmdBars.h"
#include "shell/mainwindow/TestSetMenu.h"
#include "shell/mainwindow/frmMain.h"

namespace tl {

namespace {

const QString kItems = QStringLiteral("mnuAnalysisTS");

// The ribbon's "Test Sets" list (Tools, Automation): the same items as the menu, each entry's id
// the item's index, so that choosing one clicks that item.
constexpr int kTestSetGalleryId = 1040;

// Endings of a test-set database's name, as compared in lower case.
const QLatin1String kEndings[] = {QLatin1String("testsets.db"), QLatin1String("testsets.mdb")};

void SetItem(QAction* item, const QString& caption, const QString& tag) {
  item->setText(caption);
  item->setSeparator(caption == QLatin1String("-"));
  item->setData(tag);
  item->setVisible(true);
}

}  // namespace

namespace {
TestSetFolderSource g_testSetFolder;
}  // namespace

TestSetFolderSource SetTestSetFolderSource(TestSetFolderSource source) {
  return std::exchange(g_testSetFolder, std::move(source));
}

QString TestSetMenuFolder() {
  return g_testSetFolder ? g_testSetFolder() : QDir(ProgramFolder).filePath(QStringLiteral("TestSets"));
}

QVector<TestSetMenuEntry> TestSetMenuEntries(const QString& programFolder) {
  return TestSetMenuEntriesIn(QDir(programFolder).filePath(QStringLiteral("TestSets")));
}

QVector<TestSetMenuEntry> TestSetMenuEntriesIn(const QString& folderPath) {
  QVector<TestSetMenuEntry> entries;
  QDir folder(folderPath);
  if (!folder.exists()) return entries;
  const QStringList names =
      folder.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name | QDir::IgnoreCase);
  for (const QString& name : names) {
    const QString lower = name.toLower();
    for (const QLatin1String ending : kEndings) {
      // The ending must close the name (a "Stock TestSets.db.bak" is no database), and something
      // must stand before it to give the item its name.
      if (!lower.endsWith(ending) || lower.size() == ending.size()) continue;
      const QString display = name.left(name.size() - ending.size());
      qsizetype end = display.size();
      while (end > 0 && display.at(end - 1) == QLatin1Char(' ')) --end;
      entries.append({display.left(end) + GetMessageText(1211, QStringLiteral(" Test Sets")), name});
      break;
    }
  }
  return entries;
}

QMenu* frmMain::mnuAnalysisTestSets() {
  if (!testSetsMenu_) {
    testSetsMenu_ = new QMenu(QStringLiteral("&Test Sets"), this);
    testSetsMenu_->setObjectName(QStringLiteral("mnuAnalysisTestSets"));
    // Designed hidden, with item 0 standing for the stock test sets.
    testSetsMenu_->menuAction()->setVisible(false);
    QAction* first = MenuItem(kItems, 0);
    first->setText(QStringLiteral("Stock Test Sets"));
    testSetsMenu_->addAction(first);
  }
  if (!testSetMenuBuilt_) UpdateTestSetMenu();
  return testSetsMenu_;
}

void frmMain::UpdateTestSetMenu() {
  testSetMenuBuilt_ = true;
  QMenu* menu = mnuAnalysisTestSets();
  const QVector<TestSetMenuEntry> entries = TestSetMenuEntriesIn(TestSetMenuFolder());

  const auto item = [this, menu](int index) {
    QAction* action = MenuItem(kItems, index);
    if (!menu->actions().contains(action)) menu->addAction(action);
    return action;
  };
  CommandBarControl* gallery = oCmdBars ? oCmdBars->FindControl(kTestSetGalleryId) : nullptr;
  if (gallery) gallery->ClearItems();
  int k = 0;
  for (const TestSetMenuEntry& entry : entries) {
    if (gallery) gallery->AddItem(k, entry.caption, entry.tag);
    SetItem(item(k++), entry.caption, entry.tag);
  }
  if (k == 0) {
    if (gallery) gallery->AddLabel(GetMessageText(-1, QStringLiteral("No test-set databases in ")) + TestSetMenuFolder());
    menu->menuAction()->setVisible(false);
    return;
  }
  SetItem(item(k), QStringLiteral("-"), QString());
  SetItem(item(k + 1), GetMessageText(1212, QStringLiteral("&Advanced...")), QStringLiteral("Advanced"));
  if (gallery) gallery->AddItem(k + 1, item(k + 1)->text(), QStringLiteral("Advanced"));
  // Items of an earlier, longer list would name databases that are gone.
  for (int i = k + 2; i < MenuItemCount(kItems); ++i) {
    if (QAction* stale = FindMenuItem(kItems, i)) stale->setVisible(false);
  }
  menu->menuAction()->setVisible(true);
}

void frmMain::mnuAnalysisTS_Click(int Index) {
  const QAction* item = FindMenuItem(kItems, Index);
  if (!item) return;
  const QString tag = item->data().toString();
  if (tag == QLatin1String("Advanced"))
    DoForm(QStringLiteral("frmTestSets"), Variant(tag), false);
  else if (!tag.isEmpty())
    DoForm(QStringLiteral("frmTestSetWizard1"), Variant(tag), false);
}

}  // namespace tl
