/*
 * Takes a group summary from request to finished result: the source table is bound and given its
 * totals, extras and keys, the ordering column is settled, the rows are built under a work name,
 * and the result is put in place before the workbook copy. Both SummarizeCommand overloads only
 * fill a GroupSummaryRequest, so their checks and messages are those of GroupSummary. The
 * selections must be on the table object before the order is worked out, because that step reads
 * its key count and tag names.
 */
#include "analysis/common/AnalysisOutput.h"
#include "analysis/reshape/ReshapeCommands.h"
#include "analysis/reshape/ReshapeSupport.h"
#include "data/table/TableOps.h"
#include "shared/Log.h"

namespace tl {

QString SummaryDescription(const QString& Where) {
  // The text stays a template: GroupSummary passes it through WithKeys for %k1 and leaves %1 and
  // %cr in place.
  if (Where.isEmpty()) return GetMessageText(803, QStringLiteral("Group Summary Of %1%crSummarized By %k1"));
  return GetMessageText(802, QStringLiteral("Group Summary Of %1%crSummarized By %k1%crWhere ")) + Where;
}

bool GroupSummary(const GroupSummaryRequest& request, const std::shared_ptr<ado::Connection>& conn) {
  clsADOTable tbl;
  if (!tbl.Init(conn, nullptr, request.table)) return reshape::TableNotBound();
  (void)tbl.SetTagsFromArray(request.totals);
  (void)tbl.SetTagsFromListBox(reshape::NameList(request.extras), true);
  (void)tbl.SetKeysFromArray(request.keys);
  // Counted on the table object after it has read the list, so a list of empty elements ends here
  // too.
  if (tbl.nKeys <= 0) {
    ShowMessage(GetMessageText(721, QStringLiteral("You must select at least one column to group by")), vbCritical);
    return false;
  }

  // The order travels as the output column's name, so that it holds whatever order the totals
  // were given in and however many statistic columns the server adds after each total.
  QString order;
  const QString none = GetMessageText(464, QStringLiteral("None"));
  if (request.orderBy == QLatin1String("RecordCount")) {
    // Given by position, since the count column follows the keys: with two keys the order is "3".
    order = QString::number(tbl.nKeys + 1);
  } else if (!request.orderBy.isEmpty() && request.orderBy != none) {
    // Tags count from 1 and the comparison is case-sensitive; "Amount" is ordered by the output
    // column TotalAmount. The loop ends at the first match.
    for (int i = 1; i <= tbl.nTags && order.isEmpty(); ++i)
      if (tbl.SelectedFieldNames[static_cast<size_t>(i)].ToString() == request.orderBy)
        order = SqlName(QStringLiteral("Total") + request.orderBy);
    // Still empty means that no tag matched. Stopping here comes before the status window is shown
    // or a result table is begun.
    if (order.isEmpty()) {
      ShowMessage(GetMessageText(800, QStringLiteral("The Order Output By column must be one of the total columns")),
                  vbCritical);
      return false;
    }
  }

  const QString output = svUniqueTableName(tbl.oConn, QString(), tbl.TableName + QStringLiteral("Summary"));
  // Declared before build, so on an early return build is destroyed first and the window is hidden
  // last.
  reshape::StatusScope status(GetMessageText(801, QStringLiteral("Summarizing ")) + tbl.TableName);
  ResultTableBuild build(tbl.oConn, output);
  // An empty order is passed on as it is and leaves the rows ordered by the keys.
  if (!tbl.Summarize(build.WorkName(), order, request.ascending, 0, request.where, request.stats)) return false;
  if (!PutResultInPlace(build, request.bTable, tbl.TableName, QString(),
                        reshape::WithKeys(SummaryDescription(request.where), tbl))) {
    reshape::ShowLastError();
    return false;
  }
  // A Cancel read now (the statement over, the result in place) stops the command before the
  // workbook copy and says what it kept, from the dialog as from a macro.
  return status.FinishOutputs(build, GetMessageText(-1, QStringLiteral("summary table")), request.bXLS, request.bTable,
                              GetMessageText(804, QStringLiteral("Summary Cancelled")));
}

bool SummarizeCommand(const QString& TableName, const std::vector<Variant>& KeyFieldList,
                      const std::vector<Variant>& TotalFieldList, bool bXLS, bool bTable, const QString& OrderByField,
                      const QString& Where, const std::shared_ptr<ado::Connection>& conn) {
  // The two flags and the empty list select the longer overload: no statistics, not descending, no
  // extras.
  return SummarizeCommand(TableName, KeyFieldList, TotalFieldList, bXLS, bTable, OrderByField, Where, false, false, {},
                          conn);
}

bool SummarizeCommand(const QString& TableName, const std::vector<Variant>& KeyFieldList,
                      const std::vector<Variant>& TotalFieldList, bool bXLS, bool bTable, const QString& OrderByField,
                      const QString& Where, bool bStatistics, bool bDescending, const std::vector<Variant>& ExtraFieldList,
                      const std::shared_ptr<ado::Connection>& conn) {
  GroupSummaryRequest request;
  request.stats = bStatistics;
  // The macro argument says descending and the request says ascending, so the value is inverted
  // here.
  request.ascending = !bDescending;
  request.extras = ExtraFieldList;
  request.table = TableName;
  request.keys = KeyFieldList;
  request.totals = TotalFieldList;
  request.orderBy = OrderByField;
  request.where = Where;
  request.bXLS = bXLS;
  request.bTable = bTable;
  return GroupSummary(request, conn);
}

}  // namespace tl
