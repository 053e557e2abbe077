/*
 * Builds dialog controls and arranges them in box layouts. The makers create each control under
 * the given parent and set its object name, by which other code can find it. The layout functions
 * take finished controls and install a new layout on the given widget, which therefore must not
 * have one yet.
 */
#include "shared/ui/FormControls.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

namespace tl {

QPushButton* MakeFormButton(QWidget* parent, const char* name, const QString& caption, const QString& tip) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setToolTip(tip);
  // Under a QDialog a push button starts as auto-default, so Enter could press it while the focus
  // is in another field.
  b->setAutoDefault(false);
  return b;
}

QCheckBox* MakeFormCheck(QWidget* parent, const char* name, const QString& caption) {
  auto* c = new QCheckBox(caption, parent);
  c->setObjectName(QString::fromLatin1(name));
  return c;
}

QVBoxLayout* ButtonColumn(std::initializer_list<QPushButton*> top, std::initializer_list<QPushButton*> bottom) {
  // Has no parent yet: the caller must add the column to a layout, which then owns it.
  auto* column = new QVBoxLayout;
  for (QPushButton* b : top) column->addWidget(b);
  // Added even when bottom is empty, so that the top buttons stay together at the top.
  column->addStretch();
  for (QPushButton* b : bottom) column->addWidget(b);
  return column;
}

namespace {

// The two overloads let MainBesideButtons serve widgets and layouts with one body. Stretch 1
// against the button column's 0 gives main the spare width.
void AddStretchingMain(QHBoxLayout* layout, QWidget* main) { layout->addWidget(main, 1); }
void AddStretchingMain(QHBoxLayout* layout, QLayout* main) { layout->addLayout(main, 1); }

template <class Main>
QHBoxLayout* MainBesideButtons(QWidget* dialog, Main* main, std::initializer_list<QPushButton*> top,
                               std::initializer_list<QPushButton*> bottom) {
  auto* layout = new QHBoxLayout(dialog);
  AddStretchingMain(layout, main);
  layout->addLayout(ButtonColumn(top, bottom));
  return layout;
}

}  // namespace

QHBoxLayout* LayOutBesideButtons(QWidget* dialog, QWidget* main, std::initializer_list<QPushButton*> top,
                                 std::initializer_list<QPushButton*> bottom) {
  return MainBesideButtons(dialog, main, top, bottom);
}

QHBoxLayout* LayOutBesideButtons(QWidget* dialog, QLayout* main, std::initializer_list<QPushButton*> top,
                                 std::initializer_list<QPushButton*> bottom) {
  return MainBesideButtons(dialog, main, top, bottom);
}

QVBoxLayout* LayOutListAboveButtons(QWidget* box, QWidget* list, std::initializer_list<QPushButton*> buttons,
                                    bool stretchAfter) {
  auto* layout = new QVBoxLayout(box);
  layout->addWidget(list, 1);
  auto* row = new QHBoxLayout;
  for (QPushButton* b : buttons) row->addWidget(b);
  // Without this stretch the buttons widen to share the whole row.
  if (stretchAfter) row->addStretch();
  layout->addLayout(row);
  return layout;
}

QLineEdit* MakeFormLineEdit(QWidget* parent, const char* name, const QString& text) {
  auto* e = new QLineEdit(text, parent);
  e->setObjectName(QString::fromLatin1(name));
  return e;
}

QComboBox* MakeFormCombo(QWidget* parent, const char* name, const QString& tip) {
  auto* c = new QComboBox(parent);
  c->setObjectName(QString::fromLatin1(name));
  if (!tip.isEmpty()) c->setToolTip(tip);
  return c;
}

}  // namespace tl
