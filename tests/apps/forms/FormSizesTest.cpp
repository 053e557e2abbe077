// Every dialog registered by name, as the wired program makes it, fits a 1280x800 screen with its
// window frame, shows each label, button and grid heading whole (not cut, not elided), and names
// each of its controls apart for a screen reader.
#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QCalendarWidget>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableView>
#include <QTextEdit>
#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QTabWidget>
#include <QTextDocument>

#include <gtest/gtest.h>

#include "brivex/ProgramWiring.h"
#include "shared/ui/FormRegistry.h"
#include "shell/mainwindow/MenuCommands.h"

namespace {

// The whole program's dialogs: the analyses' come with the program's wiring, some others with
// their menu commands, on first need.
QStringList AllFormNames() {
  tl::WireProgram();
  tl::EnsureMenuHandlersRegistered();
  return tl::RegisteredFormNames();
}

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 800;
// The frame a window manager draws around a dialog (a title bar and thin borders, as openbox's),
// for platforms that draw none.
constexpr int kTitleBar = 28;
constexpr int kBorder = 4;
// A window manager places a dialog below its owner's title and menu row (openbox at about 80 px
// from the screen's top), not at the top: a dialog leaves this much of the screen's height free.
constexpr int kPlacementRoom = 88;

QString ShownText(QString text) {
  // A single & marks the mnemonic and is not drawn; && draws one.
  text.replace(QRegularExpression(QStringLiteral("&(.)")), QStringLiteral("\\1"));
  return text;
}

QString Where(const QWidget* w) {
  QString path;
  for (const QWidget* p = w; p && !p->isWindow(); p = p->parentWidget())
    path = (p->objectName().isEmpty() ? QString::fromLatin1(p->metaObject()->className()) : p->objectName()) +
           (path.isEmpty() ? QString() : QStringLiteral("/") + path);
  return path;
}

// The controls of form, shown on its current pages, whose text is cut: "where: text".
QStringList CutTexts(QWidget* form) {
  QStringList cut;
  for (QLabel* label : form->findChildren<QLabel*>()) {
    if (!label->isVisibleTo(form) || label->wordWrap() || label->text().isEmpty()) continue;
    if (Qt::mightBeRichText(label->text()) || label->textFormat() == Qt::RichText) continue;
    const QString text = ShownText(label->text());
    const QFontMetrics fm(label->font());
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n'))) widest = std::max(widest, fm.horizontalAdvance(line));
    const int lines = static_cast<int>(text.count(QLatin1Char('\n'))) + 1;
    if (widest > label->contentsRect().width() + 1 || lines * fm.height() > label->contentsRect().height() + 2)
      cut << Where(label) + QStringLiteral(": ") + label->text();
  }
  for (QAbstractButton* button : form->findChildren<QAbstractButton*>()) {
    if (!button->isVisibleTo(form) || button->text().isEmpty()) continue;
    if (!qobject_cast<QPushButton*>(button) && !qobject_cast<QCheckBox*>(button) && !qobject_cast<QRadioButton*>(button))
      continue;
    const QFontMetrics fm(button->font());
    int need = fm.horizontalAdvance(ShownText(button->text()));
    if (qobject_cast<QPushButton*>(button)) {
      if (!button->icon().isNull()) need += button->iconSize().width() + 4;
      need += 4;
    } else {
      need = button->sizeHint().width() - 2;
    }
    if (need > button->width()) cut << Where(button) + QStringLiteral(": ") + button->text();
  }
  for (QHeaderView* header : form->findChildren<QHeaderView*>()) {
    if (!header->isVisibleTo(form) || header->orientation() != Qt::Horizontal || !header->model()) continue;
    const QFontMetrics fm(header->font());
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    for (int logical = 0; logical < header->count(); ++logical) {
      if (header->isSectionHidden(logical)) continue;
      const QString text = header->model()->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString();
      if (text.isEmpty()) continue;
      if (fm.horizontalAdvance(text) + 2 * margin > header->sectionSize(logical) + 1)
        cut << Where(header) + QStringLiteral(" heading: ") + text;
    }
  }
  return cut;
}

TEST(FormSizes, EveryRegisteredDialogFitsTheScreenWithItsTextsWhole) {
  const QStringList names = AllFormNames();
  ASSERT_GT(names.size(), 40);
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  const bool realScreen = screen.width() >= kScreenWidth && screen.height() >= kScreenHeight;
  for (const QString& name : names) {
    SCOPED_TRACE(name.toStdString());
    std::unique_ptr<tl::DialogForm> form = tl::NewFormByName(name);
    if (!form) continue;
    form->show();
    QApplication::processEvents();
    const QSize size = form->size();
    const QRect frame = form->frameGeometry();
    const bool decorated = frame.height() - form->height() >= kTitleBar / 2;
    const QSize outer = decorated ? frame.size() : size + QSize(2 * kBorder, kTitleBar + kBorder);
    EXPECT_LE(outer.width(), kScreenWidth) << "width " << size.width();
    EXPECT_LE(outer.height(), kScreenHeight - kPlacementRoom) << "height " << size.height();
    if (realScreen && decorated) {
      EXPECT_TRUE(QRect(screen.topLeft(), QSize(kScreenWidth, kScreenHeight)).contains(frame))
          << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
    }
    // Every page of a tabbed dialog in turn.
    QStringList cut = CutTexts(form.get());
    for (QTabWidget* tabs : form->findChildren<QTabWidget*>()) {
      if (!tabs->isVisibleTo(form.get())) continue;
      const int current = tabs->currentIndex();
      for (int i = 0; i < tabs->count(); ++i) {
        if (i == current || !tabs->isTabEnabled(i)) continue;
        tabs->setCurrentIndex(i);
        QApplication::processEvents();
        cut << CutTexts(tabs->widget(i));
      }
      tabs->setCurrentIndex(current);
    }
    cut.removeDuplicates();
    EXPECT_TRUE(cut.isEmpty()) << cut.join(QStringLiteral("\n")).toStdString();
    form->close();
    form.reset();
    QApplication::processEvents();
  }
}

// Whether w shows when its tab page is the current one.
bool ShownOnItsPage(const QWidget* w, const QWidget* form) {
  for (const QWidget* p = w; p && p != form; p = p->parentWidget()) {
    if (!p->isHidden()) continue;
    const QWidget* stack = p->parentWidget();
    if (qobject_cast<const QStackedWidget*>(stack) && qobject_cast<const QTabWidget*>(stack->parentWidget())) continue;
    return false;
  }
  return true;
}

// A control a person reaches with the keyboard, not a part of another one (the text field of a
// combo box or spin box, a grid's cell editor or header).
bool IsFocusableControl(const QWidget* w) {
  if (w->focusPolicy() == Qt::NoFocus) return false;
  const bool control = qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QComboBox*>(w) ||
                       qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
                       qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w) ||
                       (qobject_cast<const QAbstractItemView*>(w) && !qobject_cast<const QHeaderView*>(w));
  if (!control) return false;
  for (const QWidget* p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
    if (qobject_cast<const QComboBox*>(p) || qobject_cast<const QAbstractSpinBox*>(p) ||
        qobject_cast<const QAbstractItemView*>(p) || qobject_cast<const QTabBar*>(p) ||
        qobject_cast<const QCalendarWidget*>(p))
      return false;
  return true;
}

// Every dialog: each control a person reaches (on every tab page) has a name a screen reader
// reads, no two controls of one window share one, and a grid showing its headings names its
// columns by them rather than by numbers.
TEST(FormSizes, ControlsHaveNamesAPersonCanTellApart) {
  const QStringList names = AllFormNames();
  for (const QString& name : names) {
    SCOPED_TRACE(name.toStdString());
    std::unique_ptr<tl::DialogForm> form = tl::NewFormByName(name);
    if (!form) continue;
    form->show();
    QApplication::processEvents();
    QMap<QString, QStringList> byName;
    QStringList unnamed;
    QStringList numbered;
    for (QWidget* w : form->findChildren<QWidget*>()) {
      if (w->window() != form.get() || !IsFocusableControl(w) || !ShownOnItsPage(w, form.get())) continue;
      QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
      const QString text = a ? a->text(QAccessible::Name).trimmed() : QString();
      if (text.isEmpty())
        unnamed << Where(w);
      else
        byName[ShownText(text).toCaseFolded()] << Where(w);
      const auto* grid = qobject_cast<const QTableView*>(w);
      if (grid && grid->model() && !grid->horizontalHeader()->isHidden() && grid->model()->columnCount() > 1) {
        bool counting = true;
        for (int c = 0; c < grid->model()->columnCount() && counting; ++c)
          counting = grid->model()->headerData(c, Qt::Horizontal).toString() == QString::number(c + 1);
        if (counting) numbered << Where(w);
      }
    }
    EXPECT_TRUE(unnamed.isEmpty()) << "unnamed: " << unnamed.join(QStringLiteral(", ")).toStdString();
    for (auto it = byName.cbegin(); it != byName.cend(); ++it)
      EXPECT_EQ(it.value().size(), 1) << it.key().toStdString() << ": " << it.value().join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(numbered.isEmpty()) << "headings 1, 2, ...: " << numbered.join(QStringLiteral(", ")).toStdString();
    form->close();
    form.reset();
    QApplication::processEvents();
  }
}

}  // namespace
