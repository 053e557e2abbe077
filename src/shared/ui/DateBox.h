#pragma once
// The date box every dialog uses: a date edit (calendar popup, arrows) that shows its date in the
// user's short-date order with the year in four digits, and whose text a person may type whole as
// in any text box: select it, type "30/11/2025" (in the user's order, or yyyy-mm-dd) and leave
// the box with Tab, Enter or a click elsewhere, or press a button's Alt key, and the box holds
// that date. Text that is no date there (or one outside the box's range) gives the box its
// date back when it is left. The arrows and the calendar work as in any date edit.

#include <QDate>
#include <QDateEdit>
#include <QString>
#include <QStringView>

namespace tl {

class DateBox : public QDateEdit {
  Q_OBJECT

 public:
  explicit DateBox(QWidget* parent = nullptr);

  QValidator::State validate(QString& input, int& pos) const override;

 protected:
  bool event(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  bool focusNextPrevChild(bool next) override;

 private:
  // Takes the typed text as the date, or puts the date's text back; nothing when nothing is typed.
  void TakeTypedText();

  bool typed_ = false;    // the text was typed since the date was last taken or shown
  bool editing_ = false;  // a key is editing the text
};

// The date edit format (Qt's letters) of the user's short date, the year in four digits.
QString UserDateEditFormat();

// A date as a person types it: day, month and four-digit year in the user's order, or
// yyyy-mm-dd (see DateOrder.h). False for anything else.
bool ReadTypedDate(QStringView text, QDate& date);

}  // namespace tl
