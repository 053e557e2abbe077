/*
 * Edits the settings a test-set database keeps about its data source: the database to use, and a
 * macro and a system command to run beforehand. Initialize must come first, because it sets the
 * connection and the folder that Done works with and fills the boxes from the stored values. The
 * Browse buttons change only the boxes. Done checks the boxes, stores them through the same
 * connection and closes the dialog, while Cancel closes it with nothing stored.
 */
#include "testsets/ui/frmTestSetDataSource.h"

#include "data/ado/Ado.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/Paths.h"
#include "shared/TaggedFile.h"
#include "shared/ui/FormControls.h"
#include "testsets/modTestSets.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tl {

namespace {

// Shows the message and hands it back, so that Done can refuse in one statement; its caller tells
// a refusal from success by the text, which is empty only after storing.
QString Refuse(const QString& message) {
  ShowMessage(message, vbCritical);
  return message;
}

}  // namespace

frmTestSetDataSource::frmTestSetDataSource(QWidget* parent) : DialogForm(parent) {
  setWindowTitle(QStringLiteral("Set Test Set Data Source"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  auto* outer = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  auto* Frame1 = new QGroupBox(QStringLiteral("Data Source"), this);
  auto* g1 = new QGridLayout(Frame1);
  g1->addWidget(new QLabel(QStringLiteral("Database Path:"), Frame1), 0, 0, 1, 2);
  txtMDBPath = MakeFormLineEdit(Frame1, "txtMDBPath");
  cmdBrowsePath = new QPushButton(QStringLiteral("&Browse..."), Frame1);
  g1->addWidget(txtMDBPath, 1, 0);
  g1->addWidget(cmdBrowsePath, 1, 1);
  auto* Frame2 = new QGroupBox(QStringLiteral("Before Running Tests Sets"), this);
  auto* g2 = new QGridLayout(Frame2);
  chkMacro = new QCheckBox(QStringLiteral("Run a Tallomir Macro"), Frame2);
  chkMacro->setObjectName(QStringLiteral("chkMacro"));
  txtMacro = MakeFormLineEdit(Frame2, "txtMacro");
  cmdBrowseMacros = new QPushButton(QStringLiteral("&Browse..."), Frame2);
  chkCommand = new QCheckBox(QStringLiteral("Run a System Command"), Frame2);
  chkCommand->setObjectName(QStringLiteral("chkCommand"));
  txtCommand = MakeFormLineEdit(Frame2, "txtCommand");
  g2->addWidget(chkMacro, 0, 0, 1, 2);
  g2->addWidget(new QLabel(QStringLiteral("Macro Name:"), Frame2), 1, 0, 1, 2);
  g2->addWidget(txtMacro, 2, 0);
  g2->addWidget(cmdBrowseMacros, 2, 1);
  g2->addWidget(chkCommand, 3, 0, 1, 2);
  g2->addWidget(new QLabel(QStringLiteral("Command:"), Frame2), 4, 0, 1, 2);
  g2->addWidget(txtCommand, 5, 0, 1, 2);
  left->addWidget(Frame1);
  left->addWidget(Frame2);
  outer->addLayout(left, 1);
  auto* FrameBtn = new QGroupBox(this);
  auto* vb = new QVBoxLayout(FrameBtn);
  cmdDone = new QPushButton(QStringLiteral("&Finished"), FrameBtn);
  cmdDone->setObjectName(QStringLiteral("cmdDone"));
  cmdCancel = new QPushButton(QStringLiteral("&Cancel"), FrameBtn);
  cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
  vb->addWidget(cmdDone);
  vb->addWidget(cmdCancel);
  vb->addStretch(1);
  outer->addWidget(FrameBtn);
  resize(720, 300);

  connect(cmdBrowsePath, &QPushButton::clicked, this, [this] {
    const QString path = QFileDialog::getOpenFileName(this, GetMessageText(806, QStringLiteral("Select Database")),
                                                      txtMDBPath->text(), QStringLiteral("Database (*.db *.sqlite *.mdb *.accdb);;All Files (*)"));
    // A cancelled file dialog returns an empty path, which must not wipe what the box already
    // holds.
    if (!path.isEmpty()) txtMDBPath->setText(path);
  });
  connect(cmdBrowseMacros, &QPushButton::clicked, this, [this] {
    // Browsing starts at the macro already named, or in the macro folder while the box is empty.
    const QString start = txtMacro->text().isEmpty() ? MacroFolder() : txtMacro->text();
    const QString path = QFileDialog::getOpenFileName(this, GetMessageText(805, QStringLiteral("Select Tallomir Macro")), start,
                                                      QStringLiteral("Macros (*.tl)"));
    if (!path.isEmpty()) txtMacro->setText(path);
  });
  // The returned text is dropped here because Refuse has already shown it; after a refusal the
  // dialog stays open for correction.
  connect(cmdDone, &QPushButton::clicked, this, [this] { Done(); });
  connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

frmTestSetDataSource::~frmTestSetDataSource() = default;

bool frmTestSetDataSource::Initialize(const std::vector<Variant>& args) {
  oConn_ = args.size() > 0 ? VariantObject<ado::Connection>(args[0]) : nullptr;
  tConn_ = args.size() > 1 ? VariantObject<ado::Connection>(args[1]) : nullptr;
  // The folder is the fourth argument; args[2] is not read. A missing or empty one falls back to
  // the user's test-set folder.
  folder_ = args.size() > 3 && !args[3].ToString().isEmpty() ? args[3].ToString() : UserTestSetsFolder();
  // Every setting is read through tConn_, so without it the form gives up before touching a box.
  if (!tConn_) return false;
  const QString db = GetTestSetControl(tConn_, QStringLiteral("Database")).ToString();
  // A value without a slash of either kind counts as a name inside folder_ and is shown with its
  // folder: "tests.db" with the folder "/data/sets" appears as "/data/sets/tests.db".
  bareName_ = !db.contains(u'/') && !db.contains(u'\\');
  txtMDBPath->setText(bareName_ ? JoinPath(folder_, db) : db);
  const QString macro = GetTestSetControl(tConn_, QStringLiteral("ImportMacro")).ToString();
  txtMacro->setText(macro);
  // No on/off flag is stored for the macro or the command: a stored text ticks its box and an
  // empty one leaves it clear. Done keeps to this by storing an empty text for an unticked box.
  chkMacro->setChecked(!macro.isEmpty());
  const QString command = GetTestSetControl(tConn_, QStringLiteral("ImportCommand")).ToString();
  txtCommand->setText(command);
  chkCommand->setChecked(!command.isEmpty());
  return true;
}

QString frmTestSetDataSource::Done() {
  // Every check comes before the first value is stored: a refusal leaves the database as it was.
  const QString path = txtMDBPath->text().trimmed();
  const QString inFolder = JoinPath(folder_, path);
  // isFile alone would also accept a relative path found in the program's current directory.
  // Requiring an absolute one sends relative names to the test-set folder instead.
  const bool direct = !path.isEmpty() && QFileInfo(path).isFile() && QFileInfo(path).isAbsolute();
  if (!direct && (path.isEmpty() || !QFileInfo(inFolder).isFile()))
    return Refuse(GetMessageText(807, QStringLiteral("Can't find database")) + QStringLiteral(" '") + path + QStringLiteral("'"));
  QString macroCode;
  const QString macro = txtMacro->text().trimmed();
  if (chkMacro->isChecked()) {
    if (macro.isEmpty()) return Refuse(GetMessageText(808, QStringLiteral("You didn't specify a macro")));
    if (!QFileInfo(macro).isFile())
      return Refuse(GetMessageText(809, QStringLiteral("Can't find macro")) + QStringLiteral(" '") + macro + QStringLiteral("'"));
    // The macro's text is read now and stored beside its path, so ImportMacroCode holds the file
    // as it was when Finished was pressed; later edits to the file do not change it.
    macroCode = ReadTextFile(macro, QString(), false);
  }
  // Trimming serves only this test, which refuses a command made of blanks; the command itself is
  // stored as typed.
  if (chkCommand->isChecked() && txtCommand->text().trimmed().isEmpty())
    return Refuse(GetMessageText(810, QStringLiteral("You didn't specify a command")));

  // A database in the test-set folder is stored by its bare name, so the folder can move with it;
  // any other keeps its full path.
  const QString folder = QFileInfo(folder_).absoluteFilePath();
  const QFileInfo chosen(direct ? path : inFolder);
  // With the folder "/data/sets", "/data/sets/tests.db" is stored as "tests.db", but
  // "/data/sets/old/tests.db" keeps its full path, since only files directly in the folder match.
  // The comparison is case-sensitive.
  const QString stored = chosen.absolutePath() == folder ? chosen.fileName() : chosen.absoluteFilePath();
  SetTestSetControl(tConn_, QStringLiteral("Database"), Variant(stored));
  if (!chkMacro->isChecked()) txtMacro->clear();
  SetTestSetControl(tConn_, QStringLiteral("ImportMacro"), Variant(chkMacro->isChecked() ? macro : QString()));
  // macroCode is still empty when the macro is unticked, so code stored earlier is cleared
  // together with its path.
  SetTestSetControl(tConn_, QStringLiteral("ImportMacroCode"), Variant(macroCode));
  // This must come before the next line, which stores whatever the box holds; otherwise an
  // unticked command would be stored and come back ticked.
  if (!chkCommand->isChecked()) txtCommand->clear();
  SetTestSetControl(tConn_, QStringLiteral("ImportCommand"), Variant(txtCommand->text()));
  accept();
  return QString();
}

}  // namespace tl
