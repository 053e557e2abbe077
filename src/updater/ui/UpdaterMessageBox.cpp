/*
 * Shows the prompt in a box that blocks until it is closed; the buttons argument is ignored and
 * the answer is vbOK.
 */
#include "updater/ui/UpdaterMessageBox.h"

#include <QApplication>
#include <QMessageBox>

namespace tl::updater {

int UpdaterMessageBox::Show(const QString& prompt, int, const QString& title) {
  QMessageBox box(QMessageBox::NoIcon, title, prompt, QMessageBox::Ok, QApplication::activeWindow());
  box.exec();
  return vbOK;
}

void UpdaterMessageBox::ShowInDebugger(const QString& text, const QString& caption) { Show(text, vbOKOnly, caption); }

}  // namespace tl::updater
