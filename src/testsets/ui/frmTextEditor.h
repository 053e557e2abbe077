#pragma once
// The text editor: one free text in a multi-line box, modal. It hands the edited text back through
// the program-wide EditorText (empty: nothing to store), so a caller that opens several editors one
// inside another (Next / Previous) gets each one's own result.
//
// Buttons: "C&lose" keeps the text, "&Cancel" keeps nothing, "&Next" / "&Previous" (hidden unless
// the caller shows them) keep a changed text and ask the caller to move on. Browse mode only shows
// the text, read-only: nothing is handed back and nothing is asked. The editing aids of the text box
// are EditingAids'. Registered by name ("frmTextEditor") for the windows that open it that way,
// whose arguments are the text, the calling window and the browse flag.

#include "shared/Variant.h"
#include "shared/ui/FormRegistry.h"

#include <functional>

class QPlainTextEdit;
class QPushButton;

namespace tl {

// The result of the last editor (empty: nothing to store).
extern Variant EditorText;

class EditingAids;

class frmTextEditor : public DialogForm {
  Q_OBJECT

 public:
  explicit frmTextEditor(QWidget* parent = nullptr);

  // text: the text to edit (Null counts as empty). Empties EditorText outside browse mode.
  // pForm: the calling window; a test-set manager there is asked for the next item by Next and
  // Previous unless stepTo says otherwise.
  bool Initialize(const Variant& text, QWidget* pForm, bool bBrowse);
  // By name: text, the calling window (WidgetVariant) and the browse flag, the last two optional.
  bool Initialize(const std::vector<Variant>& args) override;

  // Called by Next ("@next") and Previous ("@prev") after the text was handed back.
  std::function<void(const QString& key)> stepTo;

  QPlainTextEdit* txt;
  QPushButton* cmdDone;
  QPushButton* cmdClose;
  QPushButton* cmdNext;
  QPushButton* cmdPrev;
  EditingAids* aids;
  bool bDirty = false;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;
  void done(int r) override;

 private:
  void Step(const QString& key);
  bool bBrowse_ = false;
  bool bLoading_ = false;
  bool bClosing_ = false;
};

// Registers the text editor by name.
void RegisterTextEditor();

}  // namespace tl
