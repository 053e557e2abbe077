#include "testsets/TestSetStatus.h"

#include "data/ado/StatementPoll.h"
#include "shared/AppGlobals.h"
#include "shared/Paths.h"
#include "shared/TaggedFile.h"
#include "testsets/TestSetObject.h"

#include <QObject>

#include <cmath>

namespace tl {

namespace {

TestSetStatusDisplay* g_window = nullptr;
TestSetStatusDisplay* g_manager = nullptr;
bool g_installed = false;

void RelayStatus(const std::optional<QString>& m1, const std::optional<QString>& m2, int pc) {
  // The window first, then the manager: both receive it when both are open. Each call may yield
  // to the event loop, in which a display can close; read the pointers again after each.
  if (g_window) g_window->UpdateStatus(m1, m2, pc);
  if (g_manager) g_manager->UpdateStatus(m1, m2, pc);
}

void RelayProgress(int pc) {
  if (g_window) g_window->UpdateTestSetProgress(pc);
  if (g_manager) g_manager->UpdateTestSetProgress(pc);
}

void InstallRelays() {
  if (g_installed) return;
  g_installed = true;
  TestSetRelayHooks hooks;
  hooks.status = RelayStatus;
  hooks.progress = RelayProgress;
  hooks.managerCancelled = []() -> std::optional<bool> {
    // The displays' flags stay set after a cancelled batch until its next run; outside a run they
    // must not cancel the program's own long operations. The manager decides when both are open;
    // else the stand-alone status window's Cancel (the wizard's runs) stops the running set.
    if ((!g_manager && !g_window) || !bTestSetRunning) return std::nullopt;
    return TestSetCancelRequested();
  };
  SetTestSetRelayHooks(std::move(hooks));
}

QString DataFile(const QString& name) { return JoinPath(ProgramFolder, DataSubFolder + name); }

}  // namespace

namespace {

// A display's Cancel is let through while a statement of the run polls (data/ado/StatementPoll.h).
// The object of the display before is the one recorded then: that display may be gone by now.
void LetDisplayInputThrough(QObject*& recorded, TestSetStatusDisplay* now) {
  ado::SetRunWindowObject(recorded, false);
  recorded = dynamic_cast<QObject*>(now);
  ado::SetRunWindowObject(recorded, true);
}

QObject* g_windowObject = nullptr;
QObject* g_managerObject = nullptr;

}  // namespace

void SetTestSetStatusWindow(TestSetStatusDisplay* window) {
  InstallRelays();
  LetDisplayInputThrough(g_windowObject, window);
  g_window = window;
}

void SetTestSetsManagerDisplay(TestSetStatusDisplay* manager) {
  InstallRelays();
  LetDisplayInputThrough(g_managerObject, manager);
  g_manager = manager;
}

TestSetStatusDisplay* TestSetStatusWindow() { return g_window; }
TestSetStatusDisplay* TestSetsManagerDisplay() { return g_manager; }

bool TestSetCancelRequested() {
  if (g_manager) return g_manager->bCancel;
  return g_window ? g_window->bCancel : false;
}

int NextProgressValue(int current, int pc) {
  if (pc == -1) {
    const int next = current + 20;
    return next > 100 ? 0 : next;
  }
  if (pc < 0 || pc > 100) return current;
  return pc;
}

int OverallPercent(int i, int n) {
  if (n == 0) return 0;
  // nearbyint rounds half to even in the default rounding mode.
  const double pc = std::nearbyint(static_cast<double>(i) / n * 100.0);
  if (pc < 0 || pc > 100) return 0;
  return static_cast<int>(pc);
}

QString OverallProgressLine(const QString& name, int i, int n) {
  const QString of = GetMessageText(992, QStringLiteral(" of "));
  if (i > n)
    return GetMessageText(1009, QStringLiteral("Completed test set #")) + QString::number(n) + of + QString::number(n);
  return GetMessageText(1010, QStringLiteral("Running ")) + name + QStringLiteral(" (#") + QString::number(i) + of +
         QString::number(n) + QStringLiteral(")");
}

QString PointImagesAtDataFolder(const QString& html) {
  QString out = html;
  const QString folder = ProgramFolder + QStringLiteral("/") + DataSubFolder;
  out.replace(QStringLiteral("=\"images/"), QStringLiteral("=\"") + folder + QStringLiteral("images/"));
  return out;
}

QString FillRequirementMarks(const QString& html) {
  QString out = html;
  out.replace(QStringLiteral("%fchecked%"), QStringLiteral("<span style=\"color:green\" title=\"Mapped\">&#10004;</span> "));
  out.replace(QStringLiteral("%funchecked%"), QStringLiteral(" <span style=\"color:red\" title=\"Not mapped, or not in the database\">&#10008;</span> "));
  return out;
}

QString TestSetStatusPageHtml(const ts::clsTestSet& set) {
  const QString requiresBlock = set.RequiresHtml(ReadTextFile(DataFile(QStringLiteral("TestSetRequires.html")), QString(), false));
  QString html = ReadTextFile(DataFile(QStringLiteral("TestSetStatus.html")), QString(), false);
  html.replace(QStringLiteral("%TestSetName%"), set.setName.toHtmlEscaped());
  html.replace(QStringLiteral("%TestSetDescription%"), set.SetDescription);
  html.replace(QStringLiteral("%TestSetRequires%"), requiresBlock);
  return PointImagesAtDataFolder(FillRequirementMarks(html));
}

QString WriteTestSetStatusPage(const ts::clsTestSet& set) {
  const QString path = JoinPath(TempFolder, QStringLiteral("svTempTestSetStatus.html"));
  WriteTextFile(path, TestSetStatusPageHtml(set), false);
  return path;
}

QString TestSetStatusCompletePath() { return DataFile(QStringLiteral("TestSetStatusComplete.html")); }

}  // namespace tl
