// The password prompt of a database that refused to open without a user ID and password.

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "data/backends/DbProperties.h"
#include "shared/AppGlobals.h"
#include "shared/ConnectionPairs.h"
#include "shared/ConnectionReference.h"
#include "shared/TextParse.h"
#include "shared/ui/FormControls.h"
#include "shared/ui/Pickers.h"
#include "shell/startup/ShellGlobals.h"
#include "workspace/pickers/PickerForms.h"

namespace tl {

namespace {
// Names of the values in the database's properties file. Init reads and cmdDone_Click writes under
// the same names, so renaming one loses what existing files hold.
const QString kUserID = QStringLiteral("UserID");
const QString kSavePassword = QStringLiteral("SavePassword");
const QString kUserPW = QStringLiteral("UserPW");
}  // namespace

frmPassword::frmPassword(QWidget* parent) : DialogForm(parent) {
  setWindowTitle(QStringLiteral("Password Required"));
  // CustomizeWindowHint drops the default title bar buttons, so the prompt has no close box.
  // closeEvent still has to refuse closes that come from the window system.
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::CustomizeWindowHint);

  lblDesc = new QLabel(this);
  lblDesc->setObjectName(QStringLiteral("lblDesc"));
  lblDesc->setFrameShape(QFrame::Box);
  lblDesc->setWordWrap(true);
  lblDesc->setMinimumSize(397, 41);
  txtUserID = MakeFormLineEdit(this, "txtUserID");
  txtPassword = MakeFormLineEdit(this, "txtPassword");
  txtPassword->setEchoMode(QLineEdit::Password);
  // Said while the password typed has blanks at its ends.
  lblBlanks = new QLabel(this);
  lblBlanks->setObjectName(QStringLiteral("lblBlanks"));
  lblBlanks->setWordWrap(true);
  lblBlanks->setVisible(false);
  chkSavePassword = new QCheckBox(QStringLiteral("Sa&ve Password"), this);
  chkSavePassword->setObjectName(QStringLiteral("chkSavePassword"));
  cmdDone = MakePickerButton(this, "cmdDone", QStringLiteral("&Ok"));
  // Enter in either text box answers as Ok does.
  cmdDone->setDefault(true);
  cmdCancel = MakePickerButton(this, "cmdCancel", QStringLiteral("&Cancel"));

  auto* fields = new QGridLayout;
  fields->addWidget(lblDesc, 0, 0, 1, 2);
  fields->addWidget(new QLabel(QStringLiteral("User ID:"), this), 1, 0);
  fields->addWidget(txtUserID, 1, 1);
  fields->addWidget(new QLabel(QStringLiteral("Password:"), this), 2, 0);
  fields->addWidget(txtPassword, 2, 1);
  fields->addWidget(lblBlanks, 3, 1);
  fields->addWidget(chkSavePassword, 4, 1);
  LayOutBesideButtons(this, fields, {cmdDone, cmdCancel});

  // textChanged also fires for setText, so the note is right for a saved password that Init puts
  // in the box. That needs this connection to exist before Init runs.
  connect(txtPassword, &QLineEdit::textChanged, this, [this](const QString& typed) {
    const QString note = PasswordBlanksNote(typed);
    lblBlanks->setText(note);
    lblBlanks->setVisible(!note.isEmpty());
  });
  connect(cmdDone, &QPushButton::clicked, this, [this] { cmdDone_Click(); });
  connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
}

frmPassword::~frmPassword() = default;

bool frmPassword::Initialize(const std::vector<Variant>& args) {
  LocalizeShellForm(this);
  Init(args.empty() ? QString() : args[0].ToString());
  return true;
}

// Fills the boxes for db and remembers it, because cmdDone_Click writes to the properties of that
// same database.
void frmPassword::Init(const QString& db) {
  mdb_ = db;
  clsDBProperties props;
  props.Init(db);
  // The user a connection string names is the one the server refused with its password: the
  // box starts with it, and the person types the password.
  const QString named = svIsConnectionString(db, true) ? ConnectionUser(db) : QString();
  // The user named by the connection string wins; the saved one is used when the string names none
  // or db is not a connection string.
  txtUserID->setText(named.isEmpty() ? props.GetPropertyValue(kUserID, QString()).ToString() : named);
  txtPassword->setText(props.GetPropertyValue(kUserPW, QString()).ToString());
  // A file without this value gives the default 0, so the box starts unticked.
  chkSavePassword->setChecked(props.GetPropertyValue(kSavePassword, 0, true).ToDouble() == 1);
  // With the user known, only the password is left to type.
  if (!txtUserID->text().isEmpty()) txtPassword->setFocus();
}

void frmPassword::cmdDone_Click() {
  // Blanks at the ends do not count: "  abc " is taken as "abc", and a password of nothing but
  // blanks is treated as empty. The prompt then beeps and stays open, with nothing stored.
  const QString password = TrimText(txtPassword->text());
  if (password.isEmpty()) {
    QApplication::beep();
    return;
  }
  // The globals carry the answer to the caller whether or not it is saved; the tick decides only
  // what goes into the file.
  PasswordUserID = TrimText(txtUserID->text());
  PasswordText = password;
  const bool save = chkSavePassword->isChecked();
  PasswordSaved = save;

  clsDBProperties props;
  props.Init(mdb_);
  props.SetPropertyValue(kUserID, PasswordUserID);
  props.SetPropertyValue(kSavePassword, save ? 1 : 0);
  // Without the tick an empty text is written rather than nothing, so a password saved earlier is
  // overwritten.
  props.SetPropertyValue(kUserPW, save ? PasswordText : QString());
  // The file may hold a password: only its owner may read it.
  props.bOwnerOnly = true;
  // Comes last, after the values and bOwnerOnly are set, so that both take part in what it
  // finishes.
  props.Finit();

  // Must be raised before the dialog closes, because closeEvent and reject turn away a close while
  // it is false.
  closing_ = true;
  accept();
}

void frmPassword::cmdCancel_Click() {
  // A marker in place of a password, by which the caller tells a cancel from an answer.
  // PasswordUserID and PasswordSaved keep whatever they held.
  PasswordText = QStringLiteral("@cancel");
  closing_ = true;
  DialogForm::reject();
}

void frmPassword::closeEvent(QCloseEvent* event) {
  if (closing_) {
    DialogForm::closeEvent(event);
    return;
  }
  // An ignored close event leaves the window open.
  event->ignore();
}

// QDialog sends Escape here, and a close event let through by closeEvent can arrive here as well;
// closing_ decides for both.
void frmPassword::reject() {
  // Escape would close the prompt without an answer; only the buttons close it.
  if (closing_) DialogForm::reject();
}

}  // namespace tl
