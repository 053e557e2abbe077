#pragma once
// The state of one digital analysis run, handed from the run to its tests and sheet sections (no
// module-wide values: two runs never share one). A test is chosen only when its selection element
// is the number 1, the value a ticked box gives; True (-1), 2, a text or nothing leave it out.

#include "analysis/digital/BenfordDigits.h"
#include "excel/XLModel.h"
#include "shared/Variant.h"

#include <QString>

#include <array>
#include <memory>
#include <vector>

namespace tl {

// Positions of the digit test selections.
enum DigitalTestIndex { kFirstDigit = 0, kSecondDigit, kFirstTwoDigits, kFirstThreeDigits, kLastTwoDigits, kDuplication };
// Positions of the subset test selections (4 and 5 are carried along, never run).
enum SubsetTestIndex { kNff = 0, kSubsetDuplication, kRoundNumbers, kRelativeSize };

// True only for a number equal to 1.
bool TestSelected(const Variant& v);
// Elements 0 to 5 of a script array or list (missing ones Empty).
std::array<Variant, 6> TestSelections(const std::vector<Variant>& list);

struct DigitalRunState {
  bool bTestSetRun = false;
  std::array<Variant, 6> DigitalTests;
  std::array<Variant, 6> SubsetTests;
  QString TableName;
  QString AmountColumn;
  int GroupKeyCount = 0;
  std::array<QString, 4> GroupKeyNames;  // 1 to GroupKeyCount
  long SubsetCount = 0;
  QString SetLabel;
  long long SetRowCount = 0;
  std::shared_ptr<XLWorksheet> ReportSheet;
  std::vector<double> RoundMultiples{5, 10};
  ExpectedDigitTable Expected{};

  bool Digital(int i) const { return TestSelected(DigitalTests[static_cast<size_t>(i)]); }
  bool Subset(int i) const { return TestSelected(SubsetTests[static_cast<size_t>(i)]); }
};

}  // namespace tl
