#include "shared/clsMRUTL.h"

#include "shared/Settings.h"
#include "shared/Variant.h"

namespace tl {

void clsMRUTL::Add(const QString& mruItem) {
  // The older copy goes before the cap is applied: capping first would drop the last item as
  // well, and re-adding a held item to a full list would shrink it by one.
  const qsizetype at = items_.indexOf(mruItem);  // exact, case-sensitive
  if (at >= 0) items_.removeAt(at);
  while (!items_.isEmpty() && Count() >= max_) items_.removeLast();
  items_.prepend(mruItem);
}

QString clsMRUTL::Item(int Index) const {
  if (Index < 1 || Index > Count()) return QString();
  return items_.at(Index - 1);
}

void clsMRUTL::Save(const QString& Section) const {
  WriteSetting(Section, QStringLiteral("Count"), Variant(Count()));
  for (int i = 1; i <= Count(); ++i) WriteSetting(Section, QStringLiteral("Item") + QString::number(i), Variant(items_.at(i - 1)));
}

void clsMRUTL::Restore(const QString& Section) {
  Reset();
  const int n = static_cast<int>(ReadSetting(Section, QStringLiteral("Count"), Variant(0), true).ToDouble());
  for (int i = n; i >= 1; --i)
    Add(ReadSetting(Section, QStringLiteral("Item") + QString::number(i), Variant(QString()), false).ToString());
}

}  // namespace tl
