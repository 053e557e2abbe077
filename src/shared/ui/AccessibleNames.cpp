#include "shared/ui/AccessibleNames.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAction>
#include <QBoxLayout>
#include <QCalendarWidget>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHash>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>
#include <vector>

namespace tl {

namespace {

// The accessible name this code gave a control, kept on the control so that a later run tells
// its own names (worked out afresh) from the window's (kept).
constexpr char kGivenNameProperty[] = "tlGivenAccessibleName";
// Set on a window that names its controls itself each time it is shown.
constexpr char kNamedWhenShownProperty[] = "tlNamedWhenShown";

// A label longer than this is an explanation rather than a control's name.
constexpr int kLongestLabelName = 120;

// Text as a person reads it: rich text as plain, one line, without a trailing colon.
QString PlainName(QString text, bool hasMnemonic) {
  if (Qt::mightBeRichText(text)) text = QTextDocumentFragment::fromHtml(text).toPlainText();
  if (hasMnemonic) {
    // "&&" draws one ampersand; a single one marks the mnemonic letter.
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
      if (text.at(i) == QLatin1Char('&') && i + 1 < text.size()) ++i;
      out += text.at(i);
    }
    text = out;
  }
  text = text.simplified();
  while (text.endsWith(QLatin1Char(':')) || text.endsWith(QLatin1Char(' '))) text.chop(1);
  return text;
}

bool HasLetterOrDigit(const QString& text) {
  return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isLetterOrNumber(); });
}

// "lstColumns" -> "Columns", "txtSubsetRows" -> "Subset Rows", "cmdStats1" -> "Stats 1".
QString ObjectNameInWords(QString name) {
  if (name.startsWith(QLatin1String("qt_"))) return QString();
  static const QRegularExpression prefix(QStringLiteral("^[a-z]{1,4}(?=[A-Z])"));
  static const QRegularExpression wordEdge(QStringLiteral("(?<=[a-z])(?=[A-Z0-9])|(?<=[0-9])(?=[A-Za-z])|_+"));
  name.remove(prefix);
  QStringList words = name.split(wordEdge, Qt::SkipEmptyParts);
  return words.join(QLatin1Char(' ')).trimmed();
}

QString LabelName(const QLabel* label) {
  if (!label || label->text().isEmpty()) return QString();
  return PlainName(label->text(), label->buddy() != nullptr);
}

QString GroupTitle(const QWidget* w, const QWidget* window) {
  for (const QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
    if (const auto* box = qobject_cast<const QGroupBox*>(p))
      if (!box->title().isEmpty()) return PlainName(box->title(), true);
  return QString();
}

QString TabPageTitle(const QWidget* w, const QWidget* window) {
  for (const QWidget* p = w; p && p != window; p = p->parentWidget()) {
    const QWidget* stack = p->parentWidget();
    if (!qobject_cast<const QStackedWidget*>(stack)) continue;
    if (const auto* tabs = qobject_cast<const QTabWidget*>(stack->parentWidget())) {
      const int i = tabs->indexOf(const_cast<QWidget*>(p));
      if (i >= 0) return PlainName(tabs->tabText(i), true);
    }
  }
  return QString();
}

// Where each widget and each inner layout of a window sits in the layout that holds it.
struct LayoutPlace {
  QLayout* layout = nullptr;
  int index = -1;
};

class LayoutPlaces {
 public:
  explicit LayoutPlaces(QWidget* window) {
    for (QLayout* layout : window->findChildren<QLayout*>()) {
      for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (!item) continue;
        if (QWidget* w = item->widget())
          widgets_.insert(w, {layout, i});
        else if (QLayout* inner = item->layout())
          layouts_.insert(inner, {layout, i});
      }
    }
  }

  // The label standing beside w in its layout: to its left in a form row or grid row, in the
  // grid cell above, or just before it in a row or column of a box layout (the first item of an
  // inner layout looks beside that layout).
  QLabel* LabelBeside(QWidget* w) const {
    LayoutPlace place = widgets_.value(w);
    for (int depth = 0; place.layout && depth < 4; ++depth) {
      QLayout* layout = place.layout;
      if (auto* form = qobject_cast<QFormLayout*>(layout)) {
        int row = -1;
        QFormLayout::ItemRole role = QFormLayout::SpanningRole;
        form->getItemPosition(place.index, &row, &role);
        if (role != QFormLayout::FieldRole) return nullptr;
        QLayoutItem* item = form->itemAt(row, QFormLayout::LabelRole);
        return item ? qobject_cast<QLabel*>(item->widget()) : nullptr;
      }
      if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
        int row = 0, col = 0, rowSpan = 0, colSpan = 0;
        grid->getItemPosition(place.index, &row, &col, &rowSpan, &colSpan);
        QLayoutItem* self = grid->itemAt(place.index);
        if (col > 0) {
          QLayoutItem* left = grid->itemAtPosition(row, col - 1);
          if (left && left != self) return qobject_cast<QLabel*>(left->widget());
        }
        if (row > 0) {
          QLayoutItem* above = grid->itemAtPosition(row - 1, col);
          if (above && above != self) return qobject_cast<QLabel*>(above->widget());
        }
        return nullptr;
      }
      if (auto* box = qobject_cast<QBoxLayout*>(layout)) {
        if (box->direction() != QBoxLayout::LeftToRight && box->direction() != QBoxLayout::TopToBottom) return nullptr;
        int before = place.index - 1;
        while (before >= 0 && box->itemAt(before) && box->itemAt(before)->spacerItem()) --before;
        if (before >= 0) {
          QLayoutItem* item = box->itemAt(before);
          return item ? qobject_cast<QLabel*>(item->widget()) : nullptr;
        }
        place = layouts_.value(layout);
        continue;
      }
      return nullptr;
    }
    return nullptr;
  }

 private:
  QHash<QWidget*, LayoutPlace> widgets_;
  QHash<QLayout*, LayoutPlace> layouts_;
};

bool IsButton(const QWidget* w) { return qobject_cast<const QAbstractButton*>(w) != nullptr; }

// The name Qt reads for a button of its own accord: its text (a tool button's action text).
QString ButtonOwnName(const QAbstractButton* b) {
  QString text = b->text();
  if (text.isEmpty())
    if (const auto* tool = qobject_cast<const QToolButton*>(b))
      if (tool->defaultAction()) text = tool->defaultAction()->text();
  return PlainName(text, true);
}

QString TipOf(const QWidget* w) {
  QString tip = w->toolTip();
  if (tip.isEmpty()) return tip;
  tip = PlainName(tip, false);
  return tip;
}

QString PlaceholderOf(const QWidget* w) {
  if (const auto* e = qobject_cast<const QLineEdit*>(w)) return e->placeholderText().simplified();
  if (const auto* e = qobject_cast<const QTextEdit*>(w)) return e->placeholderText().simplified();
  if (const auto* e = qobject_cast<const QPlainTextEdit*>(w)) return e->placeholderText().simplified();
  if (const auto* c = qobject_cast<const QComboBox*>(w)) return c->placeholderText().simplified();
  return QString();
}

// What kind of control w is, in words, to tell apart a list from the box that chooses its table.
QString KindOf(const QWidget* w) {
  if (qobject_cast<const QTableView*>(w)) return QStringLiteral("grid");
  if (qobject_cast<const QTreeView*>(w)) return QStringLiteral("tree");
  if (qobject_cast<const QAbstractItemView*>(w)) return QStringLiteral("list");
  if (qobject_cast<const QComboBox*>(w)) return QStringLiteral("combo box");
  if (qobject_cast<const QAbstractSpinBox*>(w)) return QStringLiteral("spin box");
  if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w))
    return QStringLiteral("text box");
  if (qobject_cast<const QCheckBox*>(w)) return QStringLiteral("check box");
  if (qobject_cast<const QRadioButton*>(w)) return QStringLiteral("option button");
  if (qobject_cast<const QAbstractButton*>(w)) return QStringLiteral("button");
  return QString();
}

struct Control {
  QWidget* widget = nullptr;
  QString name;
  bool fixed = false;      // the window named it
  bool shown = false;      // shown with its page (tab pages count as shown)
  QString ownName;         // what Qt reads without an accessible name (buttons)
  // The nearest control of another kind before it in its group box (the sort column before
  // its Ascending and Descending buttons, the check box before the fields it enables).
  const Control* before = nullptr;
};

// Whether w shows once its tab page is the current one.
bool ShownWithItsPage(const QWidget* w, const QWidget* window) {
  for (const QWidget* p = w; p && p != window; p = p->parentWidget()) {
    if (!p->isHidden()) continue;
    const QWidget* stack = p->parentWidget();
    if (qobject_cast<const QStackedWidget*>(stack) && qobject_cast<const QTabWidget*>(stack->parentWidget())) continue;
    return false;
  }
  return true;
}

QString Key(const QString& name) { return name.trimmed().toCaseFolded(); }

// Gives each control of a set that shares one name the context that tells it apart, one way
// after another; a context already used by another control of the set does not tell apart.
void TellApart(std::vector<Control*>& same, const LayoutPlaces& places, const QWidget* window,
               QHash<QString, int>& taken) {
  using Context = QString (*)(const Control&, const LayoutPlaces&, const QWidget*);
  const Context contexts[] = {
      [](const Control& c, const LayoutPlaces&, const QWidget* win) { return GroupTitle(c.widget, win); },
      [](const Control& c, const LayoutPlaces&, const QWidget* win) { return TabPageTitle(c.widget, win); },
      [](const Control& c, const LayoutPlaces& pl, const QWidget*) { return LabelName(pl.LabelBeside(c.widget)); },
      [](const Control& c, const LayoutPlaces&, const QWidget*) { return c.before ? c.before->name : QString(); },
      [](const Control& c, const LayoutPlaces&, const QWidget*) { return KindOf(c.widget); },
  };
  const Context byKind = contexts[std::size(contexts) - 1];
  for (const Context context : contexts) {
    QHash<QString, int> counts;
    std::vector<QString> found(same.size());
    // By kind, the first keeps the plain name (the box before the grid it fills).
    const Control* keeps = nullptr;
    if (context == byKind)
      for (const Control* c : same)
        if (!c->fixed && !keeps) keeps = c;
    for (size_t i = 0; i < same.size(); ++i) {
      if (same[i]->fixed || same[i] == keeps) continue;
      found[i] = context(*same[i], places, window);
      // A kind tells apart only from the one that keeps the name.
      if (keeps && found[i] == KindOf(keeps->widget)) found[i].clear();
      if (!found[i].isEmpty() && Key(found[i]) != Key(same[i]->name)) ++counts[Key(found[i])];
    }
    std::vector<Control*> left;
    for (size_t i = 0; i < same.size(); ++i) {
      Control* c = same[i];
      const QString named = found[i].isEmpty() ? QString() : c->name + QStringLiteral(" (") + found[i] + QLatin1Char(')');
      if (c->fixed || named.isEmpty() || counts.value(Key(found[i])) != 1 || taken.contains(Key(named))) {
        left.push_back(c);
        continue;
      }
      --taken[Key(c->name)];
      c->name = named;
      ++taken[Key(named)];
    }
    same.swap(left);
    int unfixed = 0;
    for (const Control* c : same) unfixed += c->fixed ? 0 : 1;
    if (same.size() <= 1 || unfixed == 0) return;
  }
  // Still alike: the first keeps the name (unless the window gave it to one of its own), the
  // others are numbered in the order they stand in the window.
  const bool fixedHasIt = std::any_of(same.begin(), same.end(), [](const Control* c) { return c->fixed; });
  int number = fixedHasIt ? 1 : 0;
  for (Control* c : same) {
    if (c->fixed) continue;
    if (number++ == 0) continue;
    QString named;
    for (int n = number; named.isEmpty() || taken.contains(Key(named)); ++n)
      named = c->name + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')');
    --taken[Key(c->name)];
    c->name = named;
    ++taken[Key(named)];
  }
}

// A combo box as the accessibility interface shows it: Qt on Linux reads a combo box's current
// text as its name (its label reaching a screen reader by a relation only), so two boxes showing
// one column share a name. This one reads the name the window or NameControlsForScreenReaders
// gave it, and the current text as its value; without a name it reads as Qt's does. A box that
// is not editable also shows its current text through the text interface, where a screen reader
// reads the item chosen once the name is the label's (an editable one has its text field).
class AccessibleComboBox : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit AccessibleComboBox(QComboBox* combo) : QAccessibleWidget(combo, QAccessible::ComboBox) {}

  void* interface_cast(QAccessible::InterfaceType t) override {
    const QComboBox* combo = Combo();
    if (t == QAccessible::TextInterface && combo && !combo->isEditable())
      return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
  }

  // The text interface: the current item's text, read only, no selection and no caret.
  void selection(int, int* startOffset, int* endOffset) const override { *startOffset = *endOffset = 0; }
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  int cursorPosition() const override { return 0; }
  void setCursorPosition(int) override {}
  QString text(int startOffset, int endOffset) const override {
    const QString t = CurrentText();
    if (startOffset < 0 || endOffset < startOffset || startOffset > t.size()) return QString();
    return t.mid(startOffset, endOffset - startOffset);
  }
  int characterCount() const override { return static_cast<int>(CurrentText().size()); }
  QRect characterRect(int) const override { return QRect(); }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  QString attributes(int offset, int* startOffset, int* endOffset) const override {
    *startOffset = *endOffset = offset;
    return QString();
  }

  QString text(QAccessible::Text t) const override {
    const QComboBox* combo = Combo();
    if (!combo) return QString();
    QString str;
    if (t == QAccessible::Name) str = combo->accessibleName();
    if ((t == QAccessible::Name && str.isEmpty()) || t == QAccessible::Value)
      str = CurrentText();
    if (t == QAccessible::Accelerator) str = QKeySequence(Qt::Key_Down).toString(QKeySequence::NativeText);
    if (str.isEmpty()) str = QAccessibleWidget::text(t);
    return str;
  }

  int childCount() const override {
    const QComboBox* combo = Combo();
    if (!combo) return 0;
    return combo->isEditable() ? 2 : 1;
  }

  QAccessibleInterface* child(int index) const override {
    const QComboBox* combo = Combo();
    if (!combo) return nullptr;
    if (index == 0) return QAccessible::queryAccessibleInterface(combo->view());
    if (index == 1 && combo->isEditable()) return QAccessible::queryAccessibleInterface(combo->lineEdit());
    return nullptr;
  }

  int indexOfChild(const QAccessibleInterface* child) const override {
    const QComboBox* combo = Combo();
    if (!combo || !child) return -1;
    if (child->object() == combo->view()) return 0;
    if (combo->isEditable() && child->object() == combo->lineEdit()) return 1;
    return -1;
  }

  QAccessibleInterface* childAt(int x, int y) const override {
    const QComboBox* combo = Combo();
    if (combo && combo->isEditable() && combo->lineEdit() &&
        QRect(combo->lineEdit()->mapToGlobal(QPoint(0, 0)), combo->lineEdit()->size()).contains(x, y))
      return child(1);
    return nullptr;
  }

  QAccessibleInterface* focusChild() const override {
    // An editable combo box takes the focus for its text field, which is the focus as read.
    const QComboBox* combo = Combo();
    return combo && combo->isEditable() ? child(1) : nullptr;
  }

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    if (const QComboBox* combo = Combo()) {
      s.expandable = true;
      s.expanded = combo->view() && combo->view()->isVisible();
      s.editable = combo->isEditable();
    }
    return s;
  }

  QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }

  void doAction(const QString& actionName) override {
    QComboBox* combo = Combo();
    if (!combo || (actionName != showMenuAction() && actionName != pressAction())) return;
    if (combo->view() && combo->view()->isVisible())
      combo->hidePopup();
    else
      combo->showPopup();
  }

  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  QComboBox* Combo() const { return qobject_cast<QComboBox*>(object()); }
  QString CurrentText() const {
    const QComboBox* combo = Combo();
    if (!combo) return QString();
    return combo->isEditable() && combo->lineEdit() ? combo->lineEdit()->text() : combo->currentText();
  }
};

QAccessibleInterface* ComboBoxInterfaces(const QString& className, QObject* object) {
  if (className != QLatin1String("QComboBox")) return nullptr;
  auto* combo = qobject_cast<QComboBox*>(object);
  return combo ? new AccessibleComboBox(combo) : nullptr;
}

// Once, before the first window is named: interfaces are made when first asked for and kept.
void InstallComboBoxInterfaces() {
  static const bool installed = [] {
    QAccessible::installFactory(&ComboBoxInterfaces);
    return true;
  }();
  Q_UNUSED(installed);
}

class NameOnShow : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Sent after the window's own show handling, so controls it adds or fills when shown count.
    if (event->type() == QEvent::ShowToParent && watched == parent())
      NameControlsForScreenReaders(static_cast<QWidget*>(watched));
    return false;
  }
};

// Names the controls of the program's other dialogs (those not made by name) when shown.
class NameDialogsOnShow : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::ShowToParent || !watched->isWidgetType()) return false;
    auto* window = static_cast<QWidget*>(watched);
    if (!window->isWindow() || !qobject_cast<QDialog*>(window) || window->property(kNamedWhenShownProperty).toBool())
      return false;
    // The program's own dialogs, its classes and plain QDialogs it fills (Qt's file, message and
    // input boxes name their controls themselves).
    const QLatin1String className(window->metaObject()->className());
    if (className.startsWith(QLatin1String("tl::")) || className == QLatin1String("QDialog"))
      NameControlsForScreenReaders(window);
    return false;
  }
};

}  // namespace

bool IsNamedControl(const QWidget* w) {
  if (!w) return false;
  const bool control =
      (qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QComboBox*>(w) ||
       qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
       qobject_cast<const QAbstractItemView*>(w) || qobject_cast<const QTextEdit*>(w) ||
       qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QAbstractSlider*>(w)) &&
      !qobject_cast<const QHeaderView*>(w) && !qobject_cast<const QScrollBar*>(w);
  if (!control) return false;
  for (const QWidget* p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
    if (qobject_cast<const QComboBox*>(p) || qobject_cast<const QAbstractSpinBox*>(p) ||
        qobject_cast<const QAbstractItemView*>(p) || qobject_cast<const QCalendarWidget*>(p) ||
        qobject_cast<const QTabBar*>(p))
      return false;
  return true;
}

void NameControlsForScreenReaders(QWidget* window) {
  if (!window) return;
  InstallComboBoxInterfaces();
  const LayoutPlaces places(window);
  const QList<QWidget*> all = window->findChildren<QWidget*>();

  QHash<const QWidget*, QLabel*> buddyLabels;
  for (QWidget* w : all)
    if (auto* label = qobject_cast<QLabel*>(w))
      if (label->buddy() && label->window() == window) buddyLabels.insert(label->buddy(), label);

  std::vector<Control> controls;
  for (QWidget* w : all) {
    if (w->window() != window || !IsNamedControl(w)) continue;
    Control c;
    c.widget = w;
    c.shown = ShownWithItsPage(w, window);
    const QString given = w->property(kGivenNameProperty).toString();
    if (!w->accessibleName().isEmpty() && w->accessibleName() != given) {
      c.fixed = true;
      c.name = w->accessibleName();
      if (!given.isEmpty()) w->setProperty(kGivenNameProperty, QVariant());
      controls.push_back(c);
      continue;
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
      c.ownName = ButtonOwnName(button);
      c.name = HasLetterOrDigit(c.ownName) ? c.ownName : QString();
    } else {
      QLabel* label = buddyLabels.value(w);
      if (!label) {
        label = places.LabelBeside(w);
        if (label && label->buddy() && label->buddy() != w) label = nullptr;
        if (label && label->buddy() == nullptr && !label->text().contains(QLatin1Char('&')) &&
            label->pixmap().isNull() && !label->text().isEmpty()) {
          label->setBuddy(w);
          buddyLabels.insert(w, label);
        }
      }
      const QString fromLabel = LabelName(label);
      if (!fromLabel.isEmpty() && fromLabel.size() <= kLongestLabelName) c.name = fromLabel;
      if (c.name.isEmpty()) c.name = GroupTitle(w, window);
    }
    if (c.name.isEmpty()) c.name = TipOf(w);
    if (c.name.isEmpty()) c.name = PlaceholderOf(w);
    if (c.name.isEmpty()) c.name = c.ownName;
    controls.push_back(c);
  }

  // What nothing around names: the one such list, grid or text box of a window is its
  // main one, named as the window is ("Select Table"); others by their object names in words.
  const auto mainField = [](const QWidget* w) {
    return qobject_cast<const QAbstractItemView*>(w) || qobject_cast<const QTextEdit*>(w) ||
           qobject_cast<const QPlainTextEdit*>(w);
  };
  const auto unnamedField = [&](const Control& c) { return c.name.isEmpty() && mainField(c.widget); };
  const bool oneUnnamedField = std::count_if(controls.begin(), controls.end(), unnamedField) == 1;
  const QString title = PlainName(window->windowTitle(), false);
  for (Control& c : controls) {
    if (!c.name.isEmpty()) continue;
    if (oneUnnamedField && mainField(c.widget)) c.name = title;
    if (c.name.isEmpty()) c.name = ObjectNameInWords(c.widget->objectName());
    if (c.name.isEmpty())
      c.name = ObjectNameInWords(QString::fromLatin1(c.widget->metaObject()->className()).section(QLatin1String("::"), -1));
  }

  for (size_t i = 0; i < controls.size(); ++i) {
    const QWidget* w = controls[i].widget;
    const QString group = GroupTitle(w, window);
    for (size_t j = i; j-- > 0;) {
      const QWidget* other = controls[j].widget;
      if (GroupTitle(other, window) != group || TabPageTitle(other, window) != TabPageTitle(w, window)) break;
      // Option and push buttons do not head what follows them; a check box or field does.
      if (other->metaObject() == w->metaObject() || qobject_cast<const QRadioButton*>(other) ||
          qobject_cast<const QPushButton*>(other) || qobject_cast<const QToolButton*>(other))
        continue;
      controls[i].before = &controls[j];
      break;
    }
  }

  // Controls that show together are told apart, in the order they stand; one hidden now keeps
  // its plain name.
  QHash<QString, int> taken;
  QHash<QString, std::vector<Control*>> byName;
  QStringList order;
  for (Control& c : controls) {
    if (!c.shown) continue;
    ++taken[Key(c.name)];
    std::vector<Control*>& same = byName[Key(c.name)];
    if (same.empty()) order << Key(c.name);
    same.push_back(&c);
  }
  // Fields first: buttons are told apart by the fields before them.
  for (const bool buttons : {false, true})
    for (const QString& key : order)
      if (byName[key].size() > 1 && IsButton(byName[key].front()->widget) == buttons)
        TellApart(byName[key], places, window, taken);

  for (const Control& c : controls) {
    if (c.fixed) continue;
    QWidget* w = c.widget;
    const bool ownSuffices = IsButton(w) && c.name == c.ownName;
    const QString name = ownSuffices ? QString() : c.name;
    if (w->accessibleName() != name) w->setAccessibleName(name);
    w->setProperty(kGivenNameProperty, name.isEmpty() ? QVariant() : QVariant(name));
  }
}

void NameControlsWhenShown(QWidget* window) {
  if (!window) return;
  InstallComboBoxInterfaces();
  window->setProperty(kNamedWhenShownProperty, true);
  window->installEventFilter(new NameOnShow(window));
}

void NameEveryDialogsControlsWhenShown() {
  static bool installed = false;
  if (installed || !qApp) return;
  installed = true;
  InstallComboBoxInterfaces();
  qApp->installEventFilter(new NameDialogsOnShow(qApp));
}

}  // namespace tl
