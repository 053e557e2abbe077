#include "shared/ui/frmSelectDate.h"

#include "shared/ui/FormControls.h"
#include "shared/ui/Pickers.h"

#include <QCalendarWidget>
#include <QDateTime>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace tl {

frmSelectDate::frmSelectDate(QWidget* parent) : DialogForm(parent) {
  setWindowTitle(QStringLiteral("Select Date"));
  setWindowFlags(windowFlags() & ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
  auto* frame = new QGroupBox(this);
  frame->setObjectName(QStringLiteral("Frame1"));
  MonthView1 = new QCalendarWidget(frame);
  MonthView1->setObjectName(QStringLiteral("MonthView1"));
  auto* frameLayout = new QVBoxLayout(frame);
  frameLayout->addWidget(MonthView1);
  cmdDone = MakeFormButton(this, "cmdDone", QStringLiteral("&Select"));
  cmdDone->setDefault(true);
  cmdClose = MakeFormButton(this, "cmdClose", QStringLiteral("&Cancel"));
  LayOutBesideButtons(this, frame, {cmdDone, cmdClose});
  connect(cmdDone, &QPushButton::clicked, this, &frmSelectDate::cmdDone_Click);
  connect(cmdClose, &QPushButton::clicked, this, &QDialog::reject);
  // A double click on a day activates it.
  connect(MonthView1, &QCalendarWidget::activated, this, &frmSelectDate::cmdDone_Click);
}

bool frmSelectDate::Initialize(const std::vector<Variant>& args) {
  PickedDate = Variant(QString());
  const std::optional<double> ole = args.empty() ? std::nullopt : args[0].TryOleDate();
  const QDate date = ole ? DateTimeFromOleDate(*ole).date() : QDate::currentDate();
  MonthView1->setSelectedDate(date.isValid() ? date : QDate::currentDate());
  return true;
}

void frmSelectDate::cmdDone_Click() {
  const QDate d = MonthView1->selectedDate();
  PickedDate = Variant::Date(OleDateFromParts(d.year(), d.month(), d.day()));
  accept();
}

void RegisterSelectDateForm() {
  RegisterFormFactory(QString::fromLatin1(kFormSelectDate), [] { return std::make_unique<frmSelectDate>(); });
}

}  // namespace tl
