#include "columns/ui/frmRegExpTest.h"

#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/ui/FormControls.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tl {

frmRegExpTest::frmRegExpTest(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmRegExpTest"));
  setWindowTitle(QStringLiteral("Regular Expression Match & Replace"));
  setWindowFlags(windowFlags() & ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));

  auto* searchGroup = new QGroupBox(QStringLiteral("Text To Search"), this);
  cmbSearch = MakeFormCombo(searchGroup, "cmbSearch");
  cmbSearch->setEditable(true);
  (new QVBoxLayout(searchGroup))->addWidget(cmbSearch);

  auto* patternGroup = new QGroupBox(QStringLiteral("Pattern"), this);
  txtPattern = MakeFormLineEdit(patternGroup, "txtPattern");
  (new QVBoxLayout(patternGroup))->addWidget(txtPattern);

  fraResults = new QGroupBox(QStringLiteral("Match Results"), this);
  cmbMatchValues = MakeFormCombo(fraResults, "cmbMatchValues");
  auto* results = new QFormLayout(fraResults);
  results->addRow(QStringLiteral("Match Values"), cmbMatchValues);
  for (int i = 0; i < 4; ++i) {
    txtSubMatch[static_cast<size_t>(i)] = new QLineEdit(fraResults);
    txtSubMatch[static_cast<size_t>(i)]->setObjectName(QStringLiteral("txtSubMatch%1").arg(i + 1));
    txtSubMatch[static_cast<size_t>(i)]->setReadOnly(true);
    results->addRow(QStringLiteral("SubMatch $%1").arg(i + 1), txtSubMatch[static_cast<size_t>(i)]);
  }

  auto* replaceGroup = new QGroupBox(QStringLiteral("Replace"), this);
  txtReplace = MakeFormLineEdit(replaceGroup, "txtReplace");
  txtResult = MakeFormLineEdit(replaceGroup, "txtResult");
  txtResult->setReadOnly(true);
  auto* replaceForm = new QFormLayout(replaceGroup);
  replaceForm->addRow(QStringLiteral("Replace With"), txtReplace);
  replaceForm->addRow(QStringLiteral("Result"), txtResult);

  cmdMatch = MakeFormButton(this, "cmdMatch", QStringLiteral("&Match"), QStringLiteral("Perform the adjustment"));
  cmdClose = MakeFormButton(this, "cmdClose", QStringLiteral("&Close"), QStringLiteral("Finished adjusting columns"));
  cmdCancel = MakeFormButton(this, "cmdCancel", QStringLiteral("Ca&ncel"), QStringLiteral("Finished adjusting columns"));
  cmdReplace = MakeFormButton(this, "cmdReplace", QStringLiteral("&Replace"), QStringLiteral("Perform the adjustment"));
  cmdReplace->setEnabled(false);

  auto* left = new QVBoxLayout;
  for (QWidget* w : {static_cast<QWidget*>(searchGroup), static_cast<QWidget*>(patternGroup), static_cast<QWidget*>(fraResults),
                     static_cast<QWidget*>(replaceGroup)})
    left->addWidget(w);
  LayOutBesideButtons(this, left, {cmdMatch, cmdClose, cmdCancel}, {cmdReplace});
  setMinimumWidth(480);

  connect(cmdMatch, &QPushButton::clicked, this, &frmRegExpTest::Match);
  connect(cmdReplace, &QPushButton::clicked, this, &frmRegExpTest::Replace);
  connect(cmdClose, &QPushButton::clicked, this, &frmRegExpTest::Close);
  connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(cmbMatchValues, &QComboBox::currentIndexChanged, this, &frmRegExpTest::ChooseMatch);
}

void frmRegExpTest::Match() {
  cmdReplace->setEnabled(false);
  cmbMatchValues->clear();
  for (QLineEdit* box : txtSubMatch) box->clear();
  txtResult->clear();
  re_.emplace(txtPattern->text(), true, true, false);
  matches_.clear();
  bMatched_ = false;
  // A pattern the engine rejects ends the run with an empty list and Replace disabled.
  if (!re_->IsValid()) {
    fraResults->setTitle(QStringLiteral("Match Results"));
    re_.reset();
    return;
  }
  matches_ = re_->Execute(cmbSearch->currentText());
  fraResults->setTitle(QString::number(matches_.size()) + GetMessageText(-1, QStringLiteral(" matches found")));
  cmdReplace->setEnabled(true);
  bMatched_ = !matches_.empty();
  if (!bMatched_) return;
  const QSignalBlocker quiet(cmbMatchValues);
  for (const tlRegExp::Match& m : matches_)
    cmbMatchValues->addItem(m.Value + QStringLiteral(" (Pos=") + QString::number(m.FirstIndex) + QLatin1Char(')'));
  cmbMatchValues->setCurrentIndex(0);
  ChooseMatch(0);
}

void frmRegExpTest::ChooseMatch(int index) {
  for (QLineEdit* box : txtSubMatch) box->clear();
  if (index < 0 || index >= static_cast<int>(matches_.size())) index = 0;
  if (matches_.empty()) return;
  const tlRegExp::Match& m = matches_[static_cast<size_t>(index)];
  for (size_t i = 0; i < m.SubMatches.size() && i < txtSubMatch.size(); ++i)
    txtSubMatch[i]->setText(m.SubMatches[i].value_or(QString()));
}

void frmRegExpTest::Replace() {
  if (txtReplace->text().isEmpty()) {
    CurrentMessageSink().Show(GetMessageText(-1, QStringLiteral("No replacement text sepcified")), vbCritical, QString());
    return;
  }
  if (!bMatched_ || !re_) {
    CurrentMessageSink().Show(GetMessageText(-1, QStringLiteral("Nothing matched")), vbCritical, QString());
    return;
  }
  txtResult->setText(re_->Replace(cmbSearch->currentText(), txtReplace->text()));
}

void frmRegExpTest::Close() {
  if (findBox) findBox->setText(txtPattern->text());
  if (replaceBox) replaceBox->setText(txtReplace->text());
  accept();
}

}  // namespace tl
