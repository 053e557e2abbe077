#include "shared/clsMRUTL.h"

#include "shared/Settings.h"
#include "shared/Variant.h"

namespace tl {

void clsMRUTL::Add(const QString& mruItem) {
  if (Count() >= max_ && !items_.isEmpty()) items_.removeLast();
  const qsizetype at = items_.indexOf(mruItem);  // exact, case-sensitive
  if (at >= 0) items_.removeAt(at);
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
