#pragma once
// The data-link prompts behind the open-database manager's New and Properties commands. There is
// no system data-link dialog here: a link's connection text is typed and tried in the Options
// dialog's connection-string editor (frmConnectionString, whose Test button opens a separate
// connection and closes it again), and the caller decides what to keep.
//
// User-interface thread only; both prompts are modal over the owner.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

namespace tl {

class DataLinks {
 public:
  explicit DataLinks(QWidget* owner = nullptr) : owner_(owner) {}

  // An empty editor for a new link: the confirmed connection text, or nullopt when the user
  // cancelled or confirmed an empty text (there is nothing to save then).
  std::optional<QString> PromptNew();

  // The editor over an existing link's text: true when the user confirmed a text that is not
  // empty, which then replaces connectionString; false leaves it as it was.
  bool PromptEdit(QString& connectionString);

 private:
  QPointer<QWidget> owner_;
};

}  // namespace tl
