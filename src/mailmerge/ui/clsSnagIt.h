#pragma once
// Window capture: a picture of a window written as a PNG file, optionally shown in a preview
// window that does not wait for the user.

#include <QPointer>
#include <QString>
#include <QWidget>

namespace tl::mm {

class clsSnagIt {
 public:
  // Captures the window hWnd (0: the program's main window) into the folder of captureFile under
  // its base name with the extension ".png" (the picture's format decides the extension). Never
  // raises; the written file is CapturedFile(), empty when nothing was written.
  void Capture(qulonglong hWnd, const QString& captureFile, bool bPreview);
  QString CapturedFile() const { return captured_; }
  QWidget* PreviewWindow() const { return preview_; }

 private:
  QString captured_;
  QPointer<QWidget> preview_;
};

// The process-wide capture object of the automation object's Snag, made on first use.
clsSnagIt& ProcessSnagIt();

}  // namespace tl::mm
