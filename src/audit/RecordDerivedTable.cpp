// Recording a derived table: the description template filled in from the parents and the
// command's values, then one row through AddTable.

#include "audit/clsAuditTrail.h"

#include "data/table/clsADOTable.h"

namespace tl::audit {

namespace {

QString KeyName(const clsADOTable& t, int i) {
  return i < static_cast<int>(t.KeyNames.size()) ? t.KeyNames[static_cast<size_t>(i)].ToString() : QString();
}

}  // namespace

QString FillDescriptionTemplate(const QString& Template, const QString& newTable, const QString& parent1Name,
                                const clsADOTable* parent1, const clsADOTable* parent2, bool byObject,
                                const QString& p1, const QString& p2, const QString& p3) {
  QString text = Template;
  text.remove(QLatin1Char('\''));
  text.replace(QStringLiteral("%p1"), p1);
  text.replace(QStringLiteral("%p2"), p2);
  text.replace(QStringLiteral("%p3"), p3);
  text.replace(QStringLiteral("%cr"), QStringLiteral("\r\n"));
  text.replace(QStringLiteral("%0"), newTable);
  if (!byObject) {
    text.replace(QStringLiteral("%1"), parent1Name);
    return text;
  }
  if (parent1) text.replace(QStringLiteral("%1"), parent1->TableName);
  if (parent2) text.replace(QStringLiteral("%2"), parent2->TableName);
  // A key placeholder of a missing parent has nothing to give and stays as written.
  if (parent1 && text.contains(QStringLiteral("%k1")))
    text.replace(QStringLiteral("%k1"), parent1->KeyFieldList(false, true, QString()));
  if (parent2 && text.contains(QStringLiteral("%k2")))
    text.replace(QStringLiteral("%k2"), parent2->KeyFieldList(false, true, QString()));
  if (parent1 && parent2 && text.contains(QStringLiteral("%kk"))) {
    // Keys pair by position; a key without a partner in the other table is left out.
    const int n = std::min(parent1->nKeys, parent2->nKeys);
    QStringList pairs;
    for (int i = 1; i <= n; ++i) pairs << KeyName(*parent1, i) + QStringLiteral(" = ") + KeyName(*parent2, i);
    text.replace(QStringLiteral("%kk"), pairs.join(QStringLiteral(", ")));
  }
  return text;
}

void clsAuditTrail::RecordDerivedTable(const QString& newTable, const QString& parent1, const QString& parent2,
                                       const QString& Template, const Variant& p1, const Variant& p2, const Variant& p3) {
  const QString text = FillDescriptionTemplate(Template, newTable, parent1, nullptr, nullptr, false, p1.ToString(),
                                               p2.ToString(), p3.ToString());
  AddTable(newTable, parent1, parent2, text);
}

void clsAuditTrail::RecordDerivedTable(const QString& newTable, const clsADOTable* parent1, const clsADOTable* parent2,
                                       const QString& Template, const Variant& p1, const Variant& p2, const Variant& p3) {
  const QString text = FillDescriptionTemplate(Template, newTable, QString(), parent1, parent2, true, p1.ToString(),
                                               p2.ToString(), p3.ToString());
  AddTable(newTable, parent1 ? parent1->TableName : QString(), parent2 ? parent2->TableName : QString(), text);
}

}  // namespace tl::audit
