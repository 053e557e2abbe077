/*
 * Maps a document to a type code, and a type code to its icon and description, by rules read from
 * a text section. Load splits the lines into four parallel vectors; DocumentType tries the
 * patterns in that order and the first match wins, so a catch-all "*" belongs last. DocumentTypes
 * builds the shared object when there is none yet and otherwise hands out the existing one.
 */
#include "workspace/documents/clsDocumentTypes.h"

#include <QRegularExpression>

#include <algorithm>

#include "shared/TaggedFile.h"
#include "shell/startup/ShellGlobals.h"

namespace tl {

void clsDocumentTypes::Load(const QString& sectionText) {
  patterns_.clear();
  types_.clear();
  descriptions_.clear();
  icons_.clear();
  const QStringList lines = sectionText.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
  for (QString line : lines) {
    line.replace(QLatin1Char('\t'), QLatin1Char(' '));
    line = line.trimmed();
    if (line.isEmpty()) continue;
    QStringList fields = line.split(QLatin1Char(','));
    // A comma at the very end adds no field.
    if (fields.size() > 1 && fields.last().isEmpty() && line.endsWith(QLatin1Char(','))) fields.removeLast();
    // Lines with another field count are dropped whole, so the four vectors keep equal lengths:
    // "a,b,c,d," counts as four fields, "a,b,c" as three.
    if (fields.size() != 4) continue;
    patterns_.push_back(fields[0]);
    types_.push_back(fields[1]);
    descriptions_.push_back(fields[2]);
    icons_.push_back(fields[3]);
  }
  Count = static_cast<int>(patterns_.size());
}

bool clsDocumentTypes::Matches(const QString& p, const QString& doc) {
  if (p.isEmpty()) return false;
  // The ending and beginning tests respect letter case: ".doc$" matches "a.doc" but not "A.DOC".
  if (p.endsWith(QLatin1Char('$'))) return doc.endsWith(p.left(p.size() - 1), Qt::CaseSensitive);
  if (p.startsWith(QLatin1Char('^'))) return doc.startsWith(p.mid(1), Qt::CaseSensitive);
  if (p.contains(QLatin1Char('|'))) {
    const QStringList alternatives = p.split(QLatin1Char('|'));
    // Only the first eight alternatives are tried; an empty one is skipped, as contains would find
    // it in every document.
    for (int i = 0; i < alternatives.size() && i < 8; ++i)
      if (!alternatives[i].isEmpty() && doc.contains(alternatives[i], Qt::CaseInsensitive)) return true;
    return false;
  }
  return p == QLatin1String("*");
}

QString clsDocumentTypes::DocumentType(const QString& Doc) const {
  if (Doc == QLatin1String("My Computer")) return QStringLiteral("exp");
  if (Doc == QLatin1String("@home")) return QStringLiteral("htm");
  const int n = std::min<int>(Count, static_cast<int>(patterns_.size()));
  for (int i = 0; i < n; ++i)
    if (Matches(patterns_[static_cast<size_t>(i)], Doc)) return types_[static_cast<size_t>(i)];
  return QString();
}

QString clsDocumentTypes::DocumentIcon(const QString& dType) const {
  for (size_t i = 0; i < types_.size(); ++i)
    if (types_[i] == dType) return icons_[i];
  return QStringLiteral("a");
}

QString clsDocumentTypes::DocumentDesc(const QString& dType) const {
  for (size_t i = 0; i < types_.size(); ++i)
    if (types_[i] == dType) return descriptions_[i];
  return QString();
}

clsDocumentTypes& DocumentTypes() {
  // With AppDataFile empty the object is kept without rules, and later calls do not load it.
  if (!oDocumentTypes) {
    oDocumentTypes = std::make_shared<clsDocumentTypes>();
    if (!AppDataFile.isEmpty()) oDocumentTypes->Load(ReadTextFile(AppDataFile, QStringLiteral("documents"), false));
  }
  return *oDocumentTypes;
}

}  // namespace tl
