/*
 * Grabs a window's picture, saves it as PNG and can show it in a preview window. Capture clears
 * captured_ first and sets it only after the file is written, so an empty value afterwards means
 * nothing was saved. ProcessSnagIt hands out one shared instance, so its last result is shared as
 * well.
 */
#include "mailmerge/ui/clsSnagIt.h"

#include "shared/Paths.h"
#include "shared/ui/WindowPlacement.h"

#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

namespace tl::mm {

void clsSnagIt::Capture(qulonglong hWnd, const QString& captureFile, bool bPreview) {
  captured_.clear();
  if (captureFile.isEmpty()) return;
  WId id = static_cast<WId>(hWnd);
  QWidget* widget = nullptr;
  if (id == 0) {
    widget = oMainForm.data();
    if (!widget) return;
    id = widget->winId();
  } else {
    // Null for a window this program did not create; the primary screen is then used, and there is
    // no widget to render if the grab fails.
    widget = QWidget::find(id);
  }
  QScreen* screen = widget && widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
  QPixmap picture = screen ? screen->grabWindow(id) : QPixmap();
  // A platform that cannot read the screen back (no compositor access) still has the window's
  // own rendering for windows of this program.
  if (picture.isNull() && widget) picture = widget->grab();
  if (picture.isNull()) return;
  QString folder = FolderPart(captureFile);
  if (folder.isEmpty()) folder = QDir::currentPath() + QLatin1Char('/');
  const QString target = JoinPath(folder, FileBaseName(captureFile) + QStringLiteral(".png"));
  if (!picture.save(target, "PNG")) return;
  captured_ = target;
  if (!bPreview) return;
  // Closing deletes the earlier preview through WA_DeleteOnClose, so previews do not pile up.
  if (preview_) preview_->close();
  auto* window = new QWidget(nullptr, Qt::Window);
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->setWindowTitle(target);
  auto* layout = new QVBoxLayout(window);
  auto* label = new QLabel(window);
  label->setPixmap(picture);
  layout->addWidget(label);
  window->show();
  preview_ = window;
}

clsSnagIt& ProcessSnagIt() {
  static clsSnagIt snag;
  return snag;
}

}  // namespace tl::mm
