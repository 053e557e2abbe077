#pragma once
// The regular expression tester: a pattern tried on a search text (samples of a column in its
// list), every match listed with its position and its first four groups, and the replacement
// shown. Close hands the pattern and replacement back to the opener's Find and Replace With boxes;
// Cancel hands back nothing. Letter case is ignored, as in the Replace adjustment.

#include "columns/tlRegExp.h"

#include <QDialog>
#include <QPointer>

#include <array>
#include <optional>
#include <vector>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;

namespace tl {

class frmRegExpTest : public QDialog {
  Q_OBJECT

 public:
  explicit frmRegExpTest(QWidget* parent = nullptr);

  // The opener's boxes that Close writes to; either may be null.
  QPointer<QLineEdit> findBox;
  QPointer<QLineEdit> replaceBox;

  void Match();
  void Replace();
  void ChooseMatch(int index);
  void Close();
  bool matched() const { return bMatched_; }

  QComboBox* cmbSearch = nullptr;
  QLineEdit* txtPattern = nullptr;
  QGroupBox* fraResults = nullptr;
  QComboBox* cmbMatchValues = nullptr;
  std::array<QLineEdit*, 4> txtSubMatch{};
  QLineEdit* txtReplace = nullptr;
  QLineEdit* txtResult = nullptr;
  QPushButton* cmdMatch = nullptr;
  QPushButton* cmdClose = nullptr;
  QPushButton* cmdCancel = nullptr;
  QPushButton* cmdReplace = nullptr;

 private:
  std::optional<tlRegExp> re_;  // the pattern of the last Match run
  std::vector<tlRegExp::Match> matches_;
  bool bMatched_ = false;
};

}  // namespace tl
