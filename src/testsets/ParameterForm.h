#pragma once
// Test-set parameters as an HTML form and back. The page's form sends its fields with
// method="get" to an address holding "tl.", so they arrive as the link's query (name/value pairs
// in page order); a check box that is not ticked sends nothing.
//
// Field names of the form (no: the parameter's 1-based position, param: its name):
//   Field{no} / Field{no}_Type  hidden: the parameter's name and kind
//   {param}                     the value, first date of a Period, low value of a Range, the YesNo
//                               select, item 1 of a List or CheckList
//   {param}_1                   end date of a Period, high value of a Range
//   {param}_{k}                 item k (2 and up) of a List or CheckList
//   n{param}                    hidden: the item count of a List or CheckList
//   nFields                     hidden: the number of parameters
//   TestSetEnabled              check box of the page: whether the set is enabled
//   x                           where a date button writes "tl.GetDate.{input}" before submitting
// Every value and name written into the page is HTML-escaped, so a quote in a text reads back whole.

#include <QList>
#include <QPair>
#include <QString>

namespace tl {

class clsTestSetParameter;
namespace ts {
class clsTestSet;
}

using FormValues = QList<QPair<QString, QString>>;

// The value of the first field called name; empty when there is none.
QString ReadFormField(const FormValues& form, const QString& name);
// Whether a check box called name was sent (browsers send only ticked boxes).
bool ReadFormChecked(const FormValues& form, const QString& name);

// The HTML of one parameter: two hidden fields, then the inputs of its kind. style goes into the
// style attribute of text inputs and selects.
QString FormInputHtml(const clsTestSetParameter& p, int elementNo, const QString& style = QString());

// The parameter section of a page: header, per parameter the name template ("%ParamName%" becomes
// the configured or not-configured mark, a blank and the name) and the input template
// ("%ParamHtml%"), "%ParamDescription%" filled in both, the hidden nFields, footer. Empty when the
// set has no parameters. Sets each parameter's formName.
QString ParameterFormHtml(ts::clsTestSet& testSet, const QString& formName, const QString& configuredMark,
                          const QString& notConfiguredMark, const QString& nameTemplate, const QString& inputTemplate,
                          const QString& header, const QString& footer);

// Reads the submitted form into the set's parameters and SetEnabled. Stops at the first value that
// fails its check with that value's message (critical icon) and returns false: parameters read
// before it keep their new values and SetEnabled is left alone. A field naming no parameter of
// the set is skipped. Numbers are read as the saved texts and the user's locale write them
// (comma decimals and exponents included); dates as the locale writes them, never 30 Dec 1899.
bool ReadParameterForm(const FormValues& form, ts::clsTestSet& testSet);

}  // namespace tl
