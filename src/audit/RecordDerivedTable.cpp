// Recording a derived table: the description template filled in from the parents and the
// command's values, then one row through AddTable.

#include "audit/clsAuditTrail.h"

#include "data/table/clsADOTable.h"

#include <optional>

namespace tl::audit {

namespace {

QString KeyName(const clsADOTable& t, int i) {
  return i < static_cast<int>(t.KeyNames.size()) ? t.KeyNames[static_cast<size_t>(i)].ToString() : QString();
}

}  // namespace

QString FillDescriptionTemplate(const QString& Template, const QString& newTable, const QString& parent1Name,
                                const clsADOTable* parent1, const clsADOTable* parent2, bool byObject,
                                const QString& p1, const QString& p2, const QString& p3) {
  // What each placeholder gives; nullopt keeps it as written (a parent that is missing, or given
  // by name, has no keys to give).
  const auto value = [&](QStringView name) -> std::optional<QString> {
    if (name == u"p1") return p1;
    if (name == u"p2") return p2;
    if (name == u"p3") return p3;
    if (name == u"cr") return QStringLiteral("\r\n");
    if (name == u"0") return newTable;
    if (name == u"1") {
      if (!byObject) return parent1Name;
      if (parent1) return parent1->TableName;
      return std::nullopt;
    }
    if (!byObject) return std::nullopt;
    if (name == u"2") return parent2 ? std::optional<QString>(parent2->TableName) : std::nullopt;
    if (name == u"k1") return parent1 ? std::optional<QString>(parent1->KeyFieldList(false, true, QString())) : std::nullopt;
    if (name == u"k2") return parent2 ? std::optional<QString>(parent2->KeyFieldList(false, true, QString())) : std::nullopt;
    if (name == u"kk") {
      if (!parent1 || !parent2) return std::nullopt;
      // Keys pair by position; a key without a partner in the other table is left out.
      const int n = std::min(parent1->nKeys, parent2->nKeys);
      QStringList pairs;
      for (int i = 1; i <= n; ++i) pairs << KeyName(*parent1, i) + QStringLiteral(" = ") + KeyName(*parent2, i);
      return pairs.join(QStringLiteral(", "));
    }
    return std::nullopt;
  };
  // One pass over the template: a value placed is never read again, so a path, a name or a
  // criterion holding "%1" or an apostrophe is kept exactly as given.
  static const QStringView kNames[] = {u"p1", u"p2", u"p3", u"cr", u"k1", u"k2", u"kk", u"0", u"1", u"2"};
  QString text;
  text.reserve(Template.size());
  for (qsizetype i = 0; i < Template.size(); ++i) {
    const QChar c = Template.at(i);
    if (c != QLatin1Char('%')) {
      text += c;
      continue;
    }
    const QStringView rest = QStringView(Template).mid(i + 1);
    bool placed = false;
    for (const QStringView name : kNames) {
      if (!rest.startsWith(name)) continue;
      if (const std::optional<QString> v = value(name)) {
        text += *v;
        i += name.size();
        placed = true;
      }
      break;
    }
    if (!placed) text += c;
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
