#include "analysis/common/AnalysisOutput.h"
#include "analysis/reshape/ReshapeCommands.h"
#include "analysis/reshape/ReshapeSupport.h"
#include "data/table/TableOps.h"
#include "shared/Log.h"

namespace tl {

bool SortCommand(const QString& TableName, const std::vector<Variant>& KeyFieldList, const std::vector<Variant>& FieldList,
                 bool bXLS, bool bTable, const std::shared_ptr<ado::Connection>& conn) {
  clsADOTable tbl;
  if (!tbl.Init(conn, nullptr, TableName)) return reshape::TableNotBound();
  (void)tbl.SetTagsFromArray(FieldList);
  (void)tbl.SetKeysFromArray(KeyFieldList);
  if (tbl.nKeys <= 0) {
    ShowMessage(GetMessageText(717, QStringLiteral("You must select at least one column to sort by")), vbCritical);
    return false;
  }
  const QString output = svUniqueTableName(tbl.oConn, QString(), tbl.TableName + QStringLiteral("Sorted"));
  reshape::StatusScope status(GetMessageText(718, QStringLiteral("Sorting ")) + tbl.TableName);
  // The sort shows its own failure; nothing is copied, kept or recorded then.
  ResultTableBuild build(tbl.oConn, output);
  if (!tbl.Sort(build.WorkName())) return false;
  // Kept and recorded in one step, before the workbook copy begins.
  if (!PutResultInPlace(build, bTable, tbl.TableName, QString(),
                        reshape::WithKeys(GetMessageText(719, QStringLiteral("Sort of %1%crSorted By %k1")), tbl))) {
    reshape::ShowLastError();
    return false;
  }
  // A Cancel read now (its statement over, the result in place) stops the command before the
  // workbook copy and says what it kept.
  return status.FinishOutputs(build, GetMessageText(-1, QStringLiteral("sorted table")), bXLS, bTable);
}

}  // namespace tl
