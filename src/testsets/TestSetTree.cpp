#include "testsets/TestSetTree.h"

#include "shared/TextChecks.h"

namespace tl {

TreeKeyParts SplitTreeKey(const QString& key) {
  const qsizetype eq = key.indexOf(u'=');
  if (eq < 0) return {key, QString()};
  return {key.left(eq), key.mid(eq + 1)};
}

QString TestSetTreeImage(const Variant& enabled, const Variant& configured) {
  const auto flag = [](const Variant& v) { return v.IsNull() || v.ToBool(); };
  if (!flag(enabled)) return QStringLiteral("testsetdisabled");
  if (!flag(configured)) return QStringLiteral("testsetunconfigured");
  return QStringLiteral("testsetconfigured");
}

QString TreeRenameRefusal(const QString& type, const QString& newName) {
  const QString name = newName.trimmed();
  if (name.isEmpty()) return QStringLiteral("Name may not be blank");
  // Letters, digits, blanks, "_", "(", ")" and "-" only (a full stop is none of them): a name
  // travels in page links and keys.
  if (!IsLegalFileName(name)) return QStringLiteral("Name contains illegal characters");
  if (type == QLatin1String("TestSets") && name.compare(QLatin1String("control"), Qt::CaseInsensitive) == 0)
    return QStringLiteral("Name may not be Control");
  return QString();
}

}  // namespace tl
