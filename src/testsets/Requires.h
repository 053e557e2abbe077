#pragma once
// One required table of a test set, from a line of its <requires> block:
//   Table[:anything]{sep}Field:Type{sep}?OptionalField:Type ...
// where {sep} is the comma when the line holds one, else the blank. The actual table and field
// names come from the mapping rows of the test-set database ([TestSetMappings], ordered by
// [TableName], [FieldName]): the table matched ignoring case, the fields with case; "NotMapped"
// where there is no mapping.

#include "data/ado/AdoFwd.h"

#include <QString>

#include <memory>
#include <vector>

namespace tl {

inline const QString kNotMapped = QStringLiteral("NotMapped");
inline constexpr int kMaxRequiredItems = 32;

struct TestSetMapping {
  QString TableName;
  QString ActTableName;
  QString FieldName;
  QString ActFieldName;
  QString FieldType;
};
using TestSetMappings = std::vector<TestSetMapping>;

// The rows of [TestSetMappings] in the order the lookups walk them; empty when the table cannot
// be read.
TestSetMappings ReadTestSetMappings(const std::shared_ptr<ado::Connection>& tConn);

class clsRequires {
 public:
  QString TableName;
  QString actTableName = kNotMapped;
  int nFields = 0;
  // Entries 1..nFields (entry 0 unused).
  std::vector<QString> FieldNames;
  std::vector<QString> actFieldNames;
  std::vector<QString> FieldTypes;
  std::vector<bool> FieldOptional;

  bool Init(const QString& rqString, const TestSetMappings* rows);
  QString GetFieldName(int f) const { return Valid(f) ? FieldNames[static_cast<size_t>(f)] : QString(); }
  QString GetActualFieldName(int f) const { return Valid(f) ? actFieldNames[static_cast<size_t>(f)] : QString(); }
  void SetActualFieldName(int f, const QString& fldName) {
    if (Valid(f)) actFieldNames[static_cast<size_t>(f)] = fldName;
  }
  void ClearMappings();
  // Whether the mapped table and its required fields can be read in svConn (a first row is
  // needed); messages 1058 to 1060 unless bQuiet.
  bool CheckRequirements(const std::shared_ptr<ado::Connection>& svConn, const QString& tsName, bool bQuiet) const;
  // What keeps this requirement from being met in svConn, in words naming the table and the
  // field: "the table Invoices (for Invoices) has no rows", "the field Invoices.Amount is mapped to
  // Amount, which the table Invoices lacks"; empty when it is met.
  QString UnmetRequirement(const std::shared_ptr<ado::Connection>& svConn) const;
  // The link items of the requirements list; mainConn: the connection the table is looked for in.
  QString TableHtml(const std::shared_ptr<ado::Connection>& mainConn) const;
  QString fieldHtml(const std::shared_ptr<ado::Recordset>& oRs, int f) const;

  // The line as the saved text writes it.
  QString RequiresLine() const;

 private:
  bool Valid(int f) const { return f >= 1 && f <= nFields; }
};

// Whether field `name` of the recordset's current row can be read.
bool CanReadField(const std::shared_ptr<ado::Recordset>& rs, const QString& name);

}  // namespace tl
