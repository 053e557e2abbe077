// A server database open in the program's main window, on an X server with a window manager: its
// password shows in no window's texts, tooltips or titles and not in the status line, while a
// table, an analysis dialog and Tools > Options are open and when a person hovers the table's tab;
// what is kept to reopen the database is its owner's alone.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTabBar>
#include <QTest>
#include <QTextEdit>
#include <QToolTip>

#include <sys/stat.h>

#include <functional>

#include <gtest/gtest.h>

#include "brivex/AnalysisWiring.h"
#include "data/access/StatementExec.h"
#include "shared/ConnectionReference.h"
#include "shell/options/frmOptions.h"
#include "support/OdbcTestEnv.h"
#include "support/ServerUser.h"
#include "workspace/tabs/TabsTestSupport.h"

namespace tabstest {
namespace {

// Runs events until done() holds or ms milliseconds have passed; done() at the end.
bool WaitForShown(const std::function<bool()>& done, int ms) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QTest::qSleep(10);
  }
  return done();
}

// The texts of a model's cells (display and tooltip) and headings, at most `rows` rows a level.
void AddModelTexts(const QAbstractItemModel* model, const QModelIndex& parent, int rows, QStringList& out) {
  if (!model) return;
  const int columns = model->columnCount(parent);
  for (int r = 0; r < std::min(model->rowCount(parent), rows); ++r) {
    for (int c = 0; c < columns; ++c) {
      const QModelIndex i = model->index(r, c, parent);
      out << i.data(Qt::DisplayRole).toString() << i.data(Qt::ToolTipRole).toString();
      if (c == 0 && model->hasChildren(i)) AddModelTexts(model, i, rows, out);
    }
  }
  if (parent.isValid()) return;
  for (int c = 0; c < columns; ++c) out << model->headerData(c, Qt::Horizontal).toString();
}

// Every text the program's widgets hold for a person, shown or not: titles, tooltips, status and
// what's-this texts, accessible names and descriptions; the texts of labels (the status line's
// panes and the tooltip itself among them), buttons, edit boxes, lists, tab bars and item views;
// each action's text, tooltip and status tip.
QStringList ShownTexts() {
  QStringList out;
  for (QWidget* w : QApplication::allWidgets()) {
    out << w->windowTitle() << w->toolTip() << w->statusTip() << w->whatsThis() << w->accessibleName()
        << w->accessibleDescription();
    if (auto* l = qobject_cast<QLabel*>(w)) out << l->text();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) out << b->text();
    if (auto* e = qobject_cast<QLineEdit*>(w)) out << e->text() << e->placeholderText();
    if (auto* e = qobject_cast<QPlainTextEdit*>(w)) out << e->toPlainText();
    if (auto* e = qobject_cast<QTextEdit*>(w)) out << e->toPlainText();
    if (auto* c = qobject_cast<QComboBox*>(w))
      for (int i = 0; i < c->count(); ++i) out << c->itemText(i) << c->itemData(i, Qt::ToolTipRole).toString();
    if (auto* t = qobject_cast<QTabBar*>(w))
      for (int i = 0; i < t->count(); ++i) out << t->tabText(i) << t->tabToolTip(i);
    if (auto* v = qobject_cast<QAbstractItemView*>(w)) AddModelTexts(v->model(), QModelIndex(), 200, out);
    for (const QAction* a : w->actions()) out << a->text() << a->toolTip() << a->statusTip() << a->iconText();
  }
  return out;
}

class ServerPasswordTest : public TabsTest {
 protected:
  void SetUp() override {
    TabsTest::SetUp();
    tl::WireAnalyses();
    tltest::OdbcTestEnv::Get();
  }
  // The texts that hold the password, each with where the walk was.
  QStringList Leaks(const char* where) const {
    QStringList leaks;
    for (const QString& t : ShownTexts())
      if (t.contains(password)) leaks << QLatin1String(where) + Q(": ") + t;
    return leaks;
  }
  const QString password = QStringLiteral("Zq9Secret%1").arg(QCoreApplication::applicationPid());
};

TEST_F(ServerPasswordTest, NoWindowShowsTheServersPassword) {
  const QString base = tltest::OdbcTestEnv::MariaDbConnStr();
  if (base.isEmpty()) {
    if (qEnvironmentVariable("CI") == QLatin1String("true")) FAIL() << "TL_MARIADB_CONNSTR is not set in CI";
    GTEST_SKIP() << "TL_MARIADB_CONNSTR is not set: no MariaDB test server";
  }
  tltest::ServerUser user(base, QString(), password);
  ASSERT_TRUE(user.Made()) << user.Problem().toStdString();
  const QString connStr = user.ConnStr();
  ASSERT_TRUE(connStr.contains(password));
  const QString table = QStringLiteral("tl_pw_payables_%1").arg(QCoreApplication::applicationPid());

  tl::WorkspaceWindow* w = tltest::LoadMainWindow(true, 1200, 700);
  ASSERT_TRUE(w->OpenDB(connStr)) << (messages.calls.empty() ? "" : messages.calls.back().prompt.toStdString());
  ASSERT_TRUE(tl::svExecSQL(w->oConn, QStringLiteral("CREATE TABLE %1 (vendor VARCHAR(20), amount DECIMAL(10,2))").arg(table)));
  struct DropTable {
    QPointer<tl::WorkspaceWindow> w;
    QString table;
    QStringList others;
    ~DropTable() {
      for (const QString& t : QStringList{table} + others)
        if (w && w->oConn) (void)tl::svExecSQL(w->oConn, QStringLiteral("DROP TABLE IF EXISTS ") + t);
    }
  } drop{w, table, {}};
  ASSERT_TRUE(tl::svExecSQL(w->oConn, QStringLiteral("INSERT INTO %1 VALUES ('Acme', 120.50), ('Borl', 88.10)").arg(table)));
  // A second table, whose tab the person leaves for the first one's.
  const QString other = table + QStringLiteral("_notes");
  ASSERT_TRUE(tl::svExecSQL(w->oConn, QStringLiteral("CREATE TABLE %1 (note VARCHAR(20))").arg(other)));
  drop.others = {other};
  w->LoadListView(QString());
  w->ShowTable(table, QString(), false, QString());
  w->ShowTable(other, QString(), false, QString());
  QTabBar* tabs = w->TabStrip1;
  ASSERT_TRUE(WaitForShown([&] { return tabs->count() > 1 && w->TabKey(tabs->currentIndex()) == other; }, 10000));
  int index = -1;
  for (int i = 0; i < tabs->count(); ++i)
    if (w->TabKey(i) == table) index = i;
  ASSERT_GE(index, 0);

  // The tab's tooltip and the status line name the table by the string's shown text.
  const QString shown = tl::ShownReference(connStr) + QLatin1Char('.') + table;
  ASSERT_TRUE(shown.contains(QStringLiteral("PWD=***"))) << shown.toStdString();
  EXPECT_EQ(tabs->tabToolTip(index), shown);
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center());
  EXPECT_TRUE(WaitForShown([&] { return w->StatusBarPane(1) == shown; }, 10000)) << w->StatusBarPane(1).toStdString();

  // A person's mouse rests on the tab: the tooltip that shows is the shown text too.
  QWindow* window = w->windowHandle();
  ASSERT_NE(window, nullptr);
  QTest::mouseMove(window, tabs->mapTo(w, tabs->tabRect(index).center()) + QPoint(1, 0));
  QTest::mouseMove(window, tabs->mapTo(w, tabs->tabRect(index).center()));
  ASSERT_TRUE(WaitForShown([] { return QToolTip::isVisible(); }, 15000)) << "no tooltip came over the tab";
  EXPECT_EQ(QToolTip::text(), shown);
  EXPECT_TRUE(Leaks("a table open, its tab hovered").isEmpty()) << Leaks("a table open, its tab hovered").join(Q("\n")).toStdString();
  QToolTip::hideText();

  // An analysis dialog on the table (Stratified Analysis stays beside the main window).
  w->DoForm(Q("frmStratify"), std::nullopt, false);
  QWidget* analysis = nullptr;
  ASSERT_TRUE(WaitForShown([&] {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->objectName() == QLatin1String("frmStratify") && top->isVisible()) analysis = top;
    return analysis != nullptr;
  }, 20000)) << "Stratified Analysis did not open";
  EXPECT_TRUE(Leaks("an analysis dialog open").isEmpty()) << Leaks("an analysis dialog open").join(Q("\n")).toStdString();

  // Tools > Options on the same window: the connection page and the current database's boxes.
  {
    tl::frmOptions options(w);
    options.Form_Load();
    options.show();
    ASSERT_TRUE(WaitForShown([&] { return options.isVisible(); }, 10000));
    auto* box = options.findChild<QLineEdit*>(Q("txtConnectionString"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), tl::ShownReference(connStr));
    auto* current = options.findChild<QLineEdit*>(Q("txtCurrentDatabase"));
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->toolTip(), tl::ShownReference(connStr));
    EXPECT_TRUE(Leaks("Tools > Options open").isEmpty()) << Leaks("Tools > Options open").join(Q("\n")).toStdString();
    options.close();
  }
  analysis->close();
  for (const auto& c : messages.calls) EXPECT_FALSE((c.title + c.prompt).contains(password)) << c.prompt.toStdString();

  // What reopens the database is kept in the settings file, its owner's alone; the recent list
  // shows the string masked.
  ASSERT_TRUE(tl::svExecSQL(w->oConn, QStringLiteral("DROP TABLE ") + table));
  ASSERT_TRUE(tl::svExecSQL(w->oConn, QStringLiteral("DROP TABLE ") + other));
  tltest::UnloadAllWindows();
  const QByteArray settings = tltest::ReadFile(tl::SettingsFile());
  EXPECT_TRUE(settings.contains(password.toUtf8()));
  EXPECT_TRUE(QString::fromUtf8(settings).contains(tl::ShownReference(connStr))) << settings.constData();
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(tl::SettingsFile()).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace tabstest
