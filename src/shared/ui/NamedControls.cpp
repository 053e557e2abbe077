/*
 * Creates single controls on the heap and hands each to its parent, which deletes it; with a null
 * parent the caller owns it.
 */
#include "shared/ui/NamedControls.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

namespace tl {

QPushButton* NamedButton(QWidget* parent, const char* name, const QString& caption, const QString& tip) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setToolTip(tip);
  // In a dialog Qt turns auto-default on for push buttons, so it has to be switched off
  // explicitly.
  b->setAutoDefault(false);
  return b;
}

QCheckBox* NamedCheckBox(QWidget* parent, const char* name, const QString& caption) {
  auto* c = new QCheckBox(caption, parent);
  c->setObjectName(QString::fromLatin1(name));
  return c;
}

QLineEdit* NamedLineEdit(QWidget* parent, const char* name, const QString& text) {
  auto* e = new QLineEdit(text, parent);
  e->setObjectName(QString::fromLatin1(name));
  return e;
}

}  // namespace tl
