/*
 * Runs the list of mail-merge templates either as a picker or as a manager, depending on the
 * second argument given to Initialize. ListTemplates fills the list widget and templates_ in step,
 * and Selected turns the current row back into an entry of that vector. The select, edit, new,
 * rename and remove handlers start from Selected and beep when it gives nothing. New and rename
 * get a free name from AskName, and the handlers that change files end by listing again, which
 * ends the life of pointers taken from Selected.
 */
#include "mailmerge/ui/frmMergeTemplates.h"

#include "mailmerge/clsWord.h"
#include "mailmerge/ui/frmMergeMail.h"
#include "mailmerge/ui/frmMergeNew.h"

#include "shared/Log.h"
#include "shared/TextChecks.h"
#include "shared/ui/FormControls.h"
#include "shared/ui/FormsHelpers.h"
#include "shared/ui/Pickers.h"

#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace tl::mm {

frmMergeTemplates::frmMergeTemplates(QWidget* parent) : DialogForm(parent) {
  setWindowTitle(QStringLiteral("Merge Document Templates"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
  lstTemplates = new QListWidget(this);
  lstTemplates->setObjectName(QStringLiteral("lstTemplates"));
  // The dialog is the parent of each button and deletes it with itself, so the members can stay
  // plain pointers.
  auto button = [this](const char* name, const char* caption) {
    auto* b = new QPushButton(QString::fromUtf8(caption), this);
    b->setObjectName(QString::fromUtf8(name));
    return b;
  };
  cmdSelect = button("cmdSelect", "&Select");
  cmdNew = button("cmdNew", "&New...");
  cmdRename = button("cmdRename", "&Rename...");
  cmdRemove = button("cmdRemove", "&Remove");
  cmdEdit = button("cmdEdit", "&Edit");
  cmdCancel = button("cmdCancel", "&Close");
  LayOutBesideButtons(this, lstTemplates, {cmdSelect, cmdEdit, cmdNew, cmdRename, cmdRemove}, {cmdCancel});
  connect(cmdSelect, &QPushButton::clicked, this, [this] { cmdSelect_Click(); });
  connect(cmdNew, &QPushButton::clicked, this, [this] { cmdNew_Click(); });
  connect(cmdRename, &QPushButton::clicked, this, [this] { cmdRename_Click(); });
  connect(cmdRemove, &QPushButton::clicked, this, [this] { cmdRemove_Click(); });
  connect(cmdEdit, &QPushButton::clicked, this, [this] { cmdEdit_Click(); });
  connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
  // A double click picks only while the Select button is showing; in management mode it does
  // nothing.
  connect(lstTemplates, &QListWidget::itemDoubleClicked, this, [this] {
    if (cmdSelect->isVisible()) cmdSelect_Click();
  });
  // getText gives a null string on Cancel, so AskName can treat Cancel and an empty answer alike.
  askText = [this](const QString& prompt, const QString& title, const QString& preset) {
    return QInputDialog::getText(this, title, prompt, QLineEdit::Normal, preset);
  };
  openFile = [](const QString& path) { ShellOpen(path); };
}

bool frmMergeTemplates::Initialize(const std::vector<Variant>& args) {
  // Anything but the exact text "Select", a table's name or a missing argument included, gives
  // management mode.
  const bool select = args.size() > 1 && args[1].ToString() == QLatin1String("Select");
  // Selection mode picks; management mode changes. Each shows only its own buttons.
  cmdSelect->setVisible(select);
  for (QPushButton* b : {cmdNew, cmdRename, cmdRemove, cmdEdit}) b->setVisible(!select);
  ListTemplates();
  bDialogCancelled = false;
  MergeTemplateResult.clear();
  return true;
}

// Row n of the list must stay templates_[n], since Selected looks entries up by row number;
// sorting or filtering the widget alone would make the handlers act on the wrong file.
void frmMergeTemplates::ListTemplates() {
  templates_ = ListMergeTemplates();
  lstTemplates->clear();
  for (const MergeTemplate& t : templates_) {
    auto* item = new QListWidgetItem(t.name, lstTemplates);
    item->setToolTip(t.path);
  }
  if (lstTemplates->count() > 0) lstTemplates->setCurrentRow(0);
}

// The pointer leads into templates_ and holds only until ListTemplates refills it. A row can be
// current without being selected, so both are checked before an entry is returned.
const MergeTemplate* frmMergeTemplates::Selected() const {
  const int row = lstTemplates->currentRow();
  if (row < 0 || row >= static_cast<int>(templates_.size()) || !lstTemplates->currentItem()->isSelected()) return nullptr;
  return &templates_[static_cast<size_t>(row)];
}

// Asks until the name is usable or the user gives up, which returns an empty string. A name is
// refused when its file exists or when a listed template has it in any letter case: with "Letter"
// in the list, "letter" is turned down.
QString frmMergeTemplates::AskName(const QString& prompt, const QString& title, QString preset) {
  for (;;) {
    const QString name = askText(prompt, title, preset).trimmed();
    // Kept before the checks, so a refused name is remembered too and a cancelled prompt clears
    // it; cmdNew_Click offers it as its next default.
    lastAnswer_ = name;
    if (name.isEmpty()) return QString();
    if (!IsLegalFileName(name)) {
      ShowMessage(QStringLiteral("Invalid document name specified"), vbCritical);
    } else if (QFile::exists(NewTemplatePath(name)) ||
               std::any_of(templates_.begin(), templates_.end(),
                           [&](const MergeTemplate& t) { return t.name.compare(name, Qt::CaseInsensitive) == 0; })) {
      ShowMessage(QStringLiteral("Document template already exists"), vbCritical);
    } else {
      return name;
    }
    // The refused name comes back in the next prompt, to be corrected rather than typed again.
    preset = name;
  }
}

void frmMergeTemplates::cmdNew_Click() {
  const MergeTemplate* t = Selected();
  if (!t) return QApplication::beep();
  const QString from = t->path;
  const QString name = AskName(QStringLiteral("Enter a name for the new mail merge document template."),
                               QStringLiteral("New Mail Merge Document Template"), lastAnswer_);
  if (name.isEmpty()) return;
  // QFile::copy does not overwrite, so a file that has appeared under this name since AskName
  // looked ends in the message, not in a lost template.
  if (!QFile::copy(from, NewTemplatePath(name)))
    ShowMessage(QStringLiteral("Error creating new document template. Make sure all merge documents templates are closed."),
                vbCritical);
  ListTemplates();
}

void frmMergeTemplates::cmdRename_Click() {
  const MergeTemplate* t = Selected();
  if (!t) return QApplication::beep();
  // A copy, because the entry is still needed after the prompt and must not depend on templates_
  // staying unchanged.
  const MergeTemplate old = *t;
  const QString name = AskName(QStringLiteral("Enter a new name for the mail merge document template."),
                               QStringLiteral("Rename Mail Merge Document Template"), old.name);
  if (name.isEmpty()) return;
  // The program's own templates stay as installed: only the user's are renamed.
  if (!old.user || !QFile::rename(old.path, NewTemplatePath(name)))
    ShowMessage(QStringLiteral("Error renaming document template. Make sure the merge document template is closed."), vbCritical);
  ListTemplates();
}

void frmMergeTemplates::cmdRemove_Click() {
  const MergeTemplate* t = Selected();
  if (!t) return QApplication::beep();
  const MergeTemplate old = *t;
  if (CurrentMessageSink().Show(QStringLiteral("Are you sure that you would like to remove the ") + old.name +
                                    QStringLiteral(" template?"),
                                vbYesNo | vbQuestion, QStringLiteral("Confirm")) != vbYes)
    return;
  // For a template that is not the user's the test stops at old.user, so the file is left alone
  // and the same message appears.
  if (!old.user || !QFile::remove(old.path))
    ShowMessage(QStringLiteral("Error removing document template. Make sure the merge document template is closed."), vbCritical);
  // Listed again after a failure as well, so the list shows what is really on disk; the selection
  // returns to the first row.
  ListTemplates();
}

void frmMergeTemplates::cmdEdit_Click() {
  const MergeTemplate* t = Selected();
  if (!t) return QApplication::beep();
  openFile(t->path);
}

void frmMergeTemplates::cmdSelect_Click() {
  const MergeTemplate* t = Selected();
  if (!t) return QApplication::beep();
  // Stored before accept() ends the dialog, so the path is there when the caller goes on;
  // bDialogCancelled is still false from Initialize.
  MergeTemplateResult = t->path;
  accept();
}

void frmMergeTemplates::cmdCancel_Click() {
  bDialogCancelled = true;
  reject();
}

void InstallMergeTemplateForms() {
  // Documents the program shows go to the desktop's word processor the way every file is opened.
  SetDocumentOpener([](const QString& path) {
    // The opener reports true whatever becomes of the ShellOpen call.
    ShellOpen(path);
    return true;
  });
  RegisterFormFactory(QStringLiteral("frmMergeTemplates"), [] { return std::make_unique<frmMergeTemplates>(); });
  RegisterFormFactory(QStringLiteral("frmMergeMail"), [] { return std::make_unique<frmMergeMail>(); });
  RegisterFormFactory(QStringLiteral("frmMergeNew"), [] { return std::make_unique<frmMergeNew>(); });
}

}  // namespace tl::mm
