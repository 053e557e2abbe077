#pragma once
// The date picker: one date chosen on a month calendar. PickDate (Pickers.h) opens it by its
// name "frmSelectDate"; Select (or a double click on a day) leaves the date in PickedDate, Cancel
// or closing leaves the empty text there.

#include "shared/ui/FormRegistry.h"

class QCalendarWidget;
class QPushButton;

namespace tl {

class frmSelectDate : public DialogForm {
  Q_OBJECT

 public:
  explicit frmSelectDate(QWidget* parent = nullptr);

  // (date). Shows the date (today when it is no date) and clears PickedDate; always true.
  bool Initialize(const std::vector<Variant>& args) override;

  QCalendarWidget* MonthView1 = nullptr;
  QPushButton* cmdDone = nullptr;
  QPushButton* cmdClose = nullptr;

 private:
  void cmdDone_Click();
};

// Files the picker under its name for PickDate.
void RegisterSelectDateForm();

}  // namespace tl
