#pragma once
// The updater's message boxes: OK only, no icon, the updater's title.

#include "shared/Log.h"

namespace tl::updater {

class UpdaterMessageBox : public MessageSink {
 public:
  int Show(const QString& prompt, int buttons, const QString& title) override;
  void ShowInDebugger(const QString& text, const QString& caption) override;
};

}  // namespace tl::updater
