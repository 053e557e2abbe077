// Every dialog registered by name has a help page named after it ("frmStratify.html"), and the
// page explains each field, option, check box and button of the dialog under the caption the dialog
// shows, in words of its own rather than a sentence made from the caption.
//
// The same walk over the dialogs writes what each one shows (its title, tabs, frames, fields,
// check boxes, options and buttons, in the order they stand) as JSON, from which
// scripts/make-help-pages.py writes the pages:
//   TL_WRITE_FORM_CONTROLS=$PWD/scripts/help-form-controls.json build-ci/tests/test_program --gtest_filter='FormHelpPages.*'
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFile>
#include <QGroupBox>
#include <QJsonArray>
#include <QKeyEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSet>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "brivex/ProgramWiring.h"
#include "data/ado/DelimitedText.h"
#include "shared/AppGlobals.h"
#include "shared/HtmlTemplate.h"
#include "shared/Paths.h"
#include "shared/TextFile.h"
#include "shared/ui/FormRegistry.h"
#include "shell/help/F1Help.h"
#include "shell/help/HTMLHelp.h"
#include "shell/help/modHelp.h"
#include "shell/mainwindow/MenuCommands.h"
#include "shell/options/frmOptions.h"
#include "support/TestEnv.h"

namespace {

QString CaptionText(QString text) {
  text.replace(QRegularExpression(QStringLiteral("&(.)")), QStringLiteral("\\1"));
  return text.simplified();
}

// Whether w is shown on one of form's pages: hidden only, if at all, as a page of a tab or stack
// that is not the current one.
bool OnSomePage(const QWidget* w, const QWidget* form) {
  for (const QWidget* p = w; p && p != form; p = p->parentWidget()) {
    if (p->isHidden() && !qobject_cast<const QStackedWidget*>(p->parentWidget())) return false;
  }
  // A tab the dialog does not offer (a development page) is no page the user sees.
  for (const QWidget* p = w; p && p != form; p = p->parentWidget()) {
    const auto* stack = qobject_cast<const QStackedWidget*>(p->parentWidget());
    const auto* tabs = stack ? qobject_cast<const QTabWidget*>(stack->parentWidget()) : nullptr;
    if (tabs && tabs->indexOf(const_cast<QWidget*>(p)) >= 0 && !tabs->isTabVisible(tabs->indexOf(const_cast<QWidget*>(p))))
      return false;
  }
  return true;
}

// The tab page w stands on: its tab widget and index, none when w stands on no tab page.
std::pair<const QTabWidget*, int> TabPageOf(const QWidget* w, const QWidget* form) {
  for (const QWidget* p = w; p && p != form; p = p->parentWidget()) {
    const auto* stack = qobject_cast<const QStackedWidget*>(p->parentWidget());
    if (!stack) continue;
    if (const auto* tabs = qobject_cast<const QTabWidget*>(stack->parentWidget())) {
      const int index = tabs->indexOf(const_cast<QWidget*>(p));
      if (index >= 0) return {tabs, index};
    }
  }
  return {nullptr, -1};
}

// The caption of the tab page w stands on, empty when none.
QString TabOf(const QWidget* w, const QWidget* form) {
  const auto [tabs, index] = TabPageOf(w, form);
  return tabs ? CaptionText(tabs->tabText(index)) : QString();
}

// The frame (group box) w stands in, empty when none.
QString FrameOf(const QWidget* w, const QWidget* form) {
  for (const QWidget* p = w->parentWidget(); p && p != form; p = p->parentWidget())
    if (const auto* box = qobject_cast<const QGroupBox*>(p)) return CaptionText(box->title());
  return QString();
}

// The label that names a field: its buddy label, else its accessible name.
QString FieldName(const QWidget* field, const QWidget* form) {
  for (const QLabel* label : form->findChildren<QLabel*>())
    if (label->buddy() == field && !label->text().isEmpty()) return CaptionText(label->text());
  return CaptionText(field->accessibleName());
}

QString KindOf(const QWidget* w) {
  if (qobject_cast<const QCheckBox*>(w)) return QStringLiteral("check");
  if (qobject_cast<const QRadioButton*>(w)) return QStringLiteral("option");
  if (qobject_cast<const QAbstractButton*>(w)) return QStringLiteral("button");
  if (qobject_cast<const QGroupBox*>(w)) return QStringLiteral("frame");
  if (qobject_cast<const QLabel*>(w)) return QStringLiteral("label");
  if (qobject_cast<const QComboBox*>(w)) return QStringLiteral("choice");
  if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
      qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QTextEdit*>(w))
    return QStringLiteral("field");
  if (qobject_cast<const QAbstractItemView*>(w)) return QStringLiteral("list");
  return QString();
}

struct Control {
  QString kind;
  QString text;
  QString tab;
  QString frame;
  QString tip;
};

// What form shows, page by page, each page top to bottom and left to right.
QList<Control> ShownControls(QWidget* form) {
  struct Placed {
    int tabIndex;
    QPoint at;
    Control control;
  };
  QList<Placed> placed;
  for (QWidget* w : form->findChildren<QWidget*>()) {
    if (!OnSomePage(w, form)) continue;
    // A calendar's own buttons name the month and year shown, not a control of the dialog.
    bool inCalendar = false;
    for (QWidget* p = w->parentWidget(); p && p != form && !inCalendar; p = p->parentWidget())
      inCalendar = qobject_cast<QCalendarWidget*>(p) != nullptr;
    if (inCalendar) continue;
    // Parts of a composite control (a spin box's editor, a combo box's list) are not controls.
    if (qobject_cast<QLineEdit*>(w) && (qobject_cast<QAbstractSpinBox*>(w->parentWidget()) || qobject_cast<QComboBox*>(w->parentWidget())))
      continue;
    if (qobject_cast<QAbstractItemView*>(w) && qobject_cast<QComboBox*>(w->parentWidget()->parentWidget())) continue;
    const QString kind = KindOf(w);
    if (kind.isEmpty()) continue;
    Control c;
    c.kind = kind;
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
      c.text = CaptionText(b->text());
      if (c.text.isEmpty()) c.text = CaptionText(b->accessibleName());
      if (c.text.isEmpty()) c.text = CaptionText(b->toolTip());
    } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
      c.text = CaptionText(g->title());
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
      if (l->buddy() || Qt::mightBeRichText(l->text()) || l->textFormat() == Qt::RichText) continue;
      c.text = CaptionText(l->text());
      if (c.text.size() > 80) continue;  // a note of the dialog, not a caption
    } else {
      // Alike fields that nothing else tells apart are numbered in their names ("Then by (2)"); the
      // page explains them once.
      static const QRegularExpression number(QStringLiteral(" \\(\\d+\\)$"));
      c.text = FieldName(w, form).remove(number);
    }
    if (c.text.isEmpty()) continue;
    c.tab = TabOf(w, form);
    c.frame = kind == QLatin1String("frame") ? QString() : FrameOf(w, form);
    c.tip = CaptionText(w->toolTip());
    // Tab pages in the order their tabs stand.
    placed.append({TabPageOf(w, form).second, w->mapTo(form, QPoint(0, 0)), c});
  }
  std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
    if (a.tabIndex != b.tabIndex) return a.tabIndex < b.tabIndex;
    if (a.at.y() / 8 != b.at.y() / 8) return a.at.y() < b.at.y();
    return a.at.x() < b.at.x();
  });
  QList<Control> out;
  for (const Placed& p : placed) out << p.control;
  return out;
}

QStringList WiredFormNames() {
  tl::WireProgram();
  tl::EnsureMenuHandlersRegistered();
  return tl::RegisteredFormNames();
}

// The entries a page explains (its <dt> terms), as they read: the kind note after a term left out.
QSet<QString> PageEntries(const QString& html) {
  static const QRegularExpression term(QStringLiteral("<dt>(.*?)</dt>"), QRegularExpression::DotMatchesEverythingOption);
  static const QRegularExpression note(QStringLiteral("<span class=\"kind\">.*?</span>"));
  QSet<QString> entries;
  for (auto it = term.globalMatch(html); it.hasNext();) {
    QTextDocument doc;
    doc.setHtml(it.next().captured(1).remove(note));
    entries.insert(doc.toPlainText().simplified());
  }
  return entries;
}

// The sentences a page would make up from a caption alone ("When ticked: include sub folders.").
QStringList GuessedMeanings() {
  return {QStringLiteral("When ticked: "), QStringLiteral("Choose it to "), QStringLiteral("Choose it for "),
          QStringLiteral("Does what its caption says"), QStringLiteral("choose the entries the command works on"),
          QStringLiteral("Opens a dialog to "), QStringLiteral("<dd>Type the "), QStringLiteral("<dd>Choose the ")};
}

// The dialogs the program makes by name, and the one the shell makes itself (Options).
std::vector<std::pair<QString, std::function<std::unique_ptr<QDialog>()>>> AllDialogs() {
  std::vector<std::pair<QString, std::function<std::unique_ptr<QDialog>()>>> dialogs;
  for (const QString& name : WiredFormNames())
    dialogs.emplace_back(name, [name]() -> std::unique_ptr<QDialog> { return tl::NewFormByName(name); });
  dialogs.emplace_back(QStringLiteral("frmOptions"), []() -> std::unique_ptr<QDialog> {
    auto options = std::make_unique<tl::frmOptions>();
    options->Form_Load();  // names its tab pages
    return options;
  });
  return dialogs;
}

TEST(FormHelpPages, EveryRegisteredFormHasAPageNamingEachOfItsButtons) {
  const auto dialogs = AllDialogs();
  ASSERT_GT(dialogs.size(), 40u);
  const QByteArray out = qgetenv("TL_WRITE_FORM_CONTROLS");
  QJsonArray forms;
  const QString helpFile = tl::HelpFilePathForTopics();
  for (const auto& [name, make] : dialogs) {
    SCOPED_TRACE(name.toStdString());
    std::unique_ptr<QDialog> form = make();
    if (!form) continue;
    form->show();
    QApplication::processEvents();
    const QList<Control> controls = ShownControls(form.get());
    QJsonArray list;
    for (const Control& c : controls) {
      QJsonObject o{{QStringLiteral("kind"), c.kind}, {QStringLiteral("text"), c.text}};
      if (!c.tab.isEmpty()) o.insert(QStringLiteral("tab"), c.tab);
      if (!c.frame.isEmpty()) o.insert(QStringLiteral("frame"), c.frame);
      if (!c.tip.isEmpty() && c.tip != c.text) o.insert(QStringLiteral("tip"), c.tip);
      list.append(o);
    }
    forms.append(QJsonObject{{QStringLiteral("name"), name},
                             {QStringLiteral("title"), CaptionText(form->windowTitle())},
                             {QStringLiteral("controls"), list}});
    if (out.isEmpty()) {
      const QString file = tl::LocateHelpPage(helpFile, name + QStringLiteral(".html"));
      QString html;
      ASSERT_TRUE(!file.isEmpty() && tl::ReadTextFile(file, html)) << "no help page";
      const QSet<QString> entries = PageEntries(html);
      for (const Control& c : controls) {
        if (c.kind == QLatin1String("label") || c.kind == QLatin1String("frame")) continue;
        EXPECT_TRUE(entries.contains(c.text)) << "the page does not explain the " << c.kind.toStdString() << " \""
                                              << c.text.toStdString() << "\"";
      }
      // Each entry says what its control means in this dialog, not a sentence made from the caption.
      for (const QString& phrase : GuessedMeanings()) {
        EXPECT_FALSE(html.contains(phrase)) << "the page guesses a meaning: \"" << phrase.toStdString() << "\"";
      }
    }
    form->close();
    form.reset();
    QApplication::processEvents();
  }
  if (!out.isEmpty()) {
    QFile file(QString::fromLocal8Bit(out));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(forms).toJson(QJsonDocument::Indented));
  }
}

// Replace With takes no empty text; the Adjust Columns page tells how a pattern removes text.
TEST(FormHelpPages, AdjustColumnsPageTellsHowToRemoveText) {
  const QString file = tl::LocateHelpPage(tl::HelpFilePathForTopics(), QStringLiteral("frmAdjustColumns.html"));
  QString html;
  ASSERT_TRUE(!file.isEmpty() && tl::ReadTextFile(file, html));
  const qsizetype entry = html.indexOf(QStringLiteral("<dt>Replace With:"));
  ASSERT_GE(entry, 0);
  const QString text = html.mid(entry, html.indexOf(QStringLiteral("</dd>"), entry) - entry);
  EXPECT_TRUE(text.contains(QStringLiteral("To remove text"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QString::fromUtf8("Find ^\u00a3(.*)$ with Replace With $1"))) << text.toStdString();
}

// A delimited file read without its header row gets the column names the import gives it, and the
// pages of the import's dialog and of its command name them so.
TEST(FormHelpPages, DelimitedImportPagesNameHeaderlessColumnsAsTheImportDoes) {
  const QString path = tltest::WriteFile(tltest::FreshDir(QStringLiteral("noheader")) + QStringLiteral("/plain.csv"),
                                         "7,Alpha,12.5\n8,Beta,3.25\n");
  tl::ado::TextFormat format;
  format.header = false;
  std::vector<tl::ado::TextColumn> columns;
  QString error;
  ASSERT_TRUE(tl::ado::SurveyDelimitedFile(path, format, columns, error)) << error.toStdString();
  ASSERT_EQ(columns.size(), 3u);
  const QString named = columns[0].name + QStringLiteral(", ") + columns[1].name + QStringLiteral(" ...");
  for (const char* page : {"frmImportCSV.html", "20250.html"}) {
    SCOPED_TRACE(page);
    const QString file = tl::LocateHelpPage(tl::HelpFilePathForTopics(), QString::fromLatin1(page));
    QString html;
    ASSERT_TRUE(!file.isEmpty() && tl::ReadTextFile(file, html));
    const qsizetype entry = html.indexOf(QStringLiteral("<dt>First row contains column names"));
    ASSERT_GE(entry, 0);
    const QString text = html.mid(entry, html.indexOf(QStringLiteral("</dd>"), entry) - entry);
    EXPECT_TRUE(text.contains(QStringLiteral("when clear")) && text.contains(named)) << text.toStdString();
  }
}

// The test-set start page and the wizard's steps are web pages written from templates of the
// program data ("TestSetWizard1.html" for frmTestSetWizard1): each page of help explains every link,
// button and check box its template shows, under the caption the page shows.
TEST(FormHelpPages, TestSetWebPagesExplainTheirLinksAndButtons) {
  WiredFormNames();
  static const QRegularExpression control(
      QStringLiteral("<a href=\"(?:tl|sv)\\.[^\"]*\">([^<%]+)</a>|<input type=submit[^>]*value=\"([^\"]*)\"|"
                     "<input type=checkbox[^>]*>\\s*(?:%\\w+%)?\\s*([^<]*)"));
  const QString helpFile = tl::HelpFilePathForTopics();
  for (const char* name : {"frmTestSetMain", "frmTestSetWizard1", "frmTestSetWizard2", "frmTestSetWizard3"}) {
    SCOPED_TRACE(name);
    const QString page = tl::ReadTemplateFile(QString::fromLatin1(name).mid(3));
    ASSERT_FALSE(page.isEmpty()) << "no page template";
    QString html;
    const QString file = tl::LocateHelpPage(helpFile, QString::fromLatin1(name) + QStringLiteral(".html"));
    ASSERT_TRUE(!file.isEmpty() && tl::ReadTextFile(file, html)) << "no help page";
    const QSet<QString> entries = PageEntries(html);
    int shown = 0;
    for (auto it = control.globalMatch(page); it.hasNext();) {
      const QRegularExpressionMatch m = it.next();
      const QString caption = (m.captured(1) + m.captured(2) + m.captured(3)).simplified();
      if (caption.isEmpty()) continue;
      ++shown;
      EXPECT_TRUE(entries.contains(caption)) << "the page does not explain \"" << caption.toStdString() << "\"";
    }
    EXPECT_GT(shown, 0);
  }
}

// F1 in a dialog, pressed on one of its controls, asks for the dialog's own page.
TEST(FormHelpPages, F1InADialogAsksForItsPage) {
  WiredFormNames();
  tl::InstallF1Help();
  std::vector<QString> asked;
  tl::HelpViewerFunction previous = tl::SetHelpViewer([&asked](const tl::HelpRequest& r) {
    asked.push_back(r.topic);
    return 1;
  });
  for (const char* name : {"frmStratify", "frmBenford", "frmSummarize"}) {
    SCOPED_TRACE(name);
    std::unique_ptr<tl::DialogForm> form = tl::NewFormByName(QString::fromLatin1(name));
    ASSERT_TRUE(form);
    form->show();
    QApplication::processEvents();
    QWidget* control = form->findChild<QPushButton*>();
    ASSERT_TRUE(control);
    asked.clear();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QApplication::sendEvent(control, &press);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], QString::fromLatin1(name) + QStringLiteral(".html"));
    form->close();
  }
  tl::SetHelpViewer(std::move(previous));
}

}  // namespace
