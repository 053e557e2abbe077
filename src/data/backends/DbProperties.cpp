#include "data/backends/DbProperties.h"

#include <QFile>

#include "shared/ConnectionReference.h"
#include "shared/Paths.h"
#include "shared/Settings.h"
#include "shared/TaggedFile.h"
#include "shared/TextChecks.h"
#include "shared/TextParse.h"

namespace tl {

namespace {

// The program's language database never gets a properties file. It ships as "brivex-language.db";
// the ".mdb" name of older installations is still recognised.
bool IsLanguageDatabaseFile(const QString& path) {
  return path.contains(QStringLiteral("brivex-language.mdb"), Qt::CaseInsensitive) ||
         path.contains(QStringLiteral("brivex-language.db"), Qt::CaseInsensitive);
}

}  // namespace

clsDBProperties::clsDBProperties() : lines_(kMaxLines + 1) {}

void clsDBProperties::Init(const QString& db) {
  db_ = db;
  if (svIsConnectionString(db, true)) {
    // A server database has no folder of its own: its files live under the user data folder, in
    // one named without the password; a folder an older release named with it is taken in.
    AdoptOldDataFolders(db);
    folder_ = JoinPath(UserDataFolder(), DataFolderName(db));
    filePath_ = JoinPath(folder_, QStringLiteral("Properties.txt"));
  } else {
    filePath_ = db + QStringLiteral(".Properties.txt");
    folder_ = FolderPart(db);
  }

  lines_.assign(kMaxLines + 1, QString());
  lineCount_ = ReadFileLines(filePath_, lines_, kMaxLines);
}

void clsDBProperties::Finit() {
  if (lineCount_ <= 0) return;
  if (IsLanguageDatabaseFile(filePath_)) return;
  CreateFolder(folder_);  // false for an existing folder, which is fine

  CountFirstArray lines;
  lines.reserve(static_cast<size_t>(lineCount_) + 1);
  lines.emplace_back(lineCount_);
  for (int i = 1; i <= lineCount_; ++i) lines.emplace_back(lines_[static_cast<size_t>(i)]);
  if (bOwnerOnly) {
    // The safe write keeps the permissions of the file it replaces, so the file is narrowed (made
    // empty when new) before the secret goes in.
    MakeOwnerOnlyFile(filePath_);
  }
  WriteTextFile(filePath_, JoinLines(lines), false, QString(), true);
}

int clsDBProperties::FindProperty(const QString& propName) const {
  for (int i = 1; i <= lineCount_; ++i) {
    const QString& line = lines_[static_cast<size_t>(i)];
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0) continue;  // a line without "=" names nothing
    if (QStringView(line).left(eq) == propName) return i;
  }
  return 0;
}

void clsDBProperties::SetPropertyValue(const QString& propName, const Variant& propValue) {
  QString value = propValue.ToString();
  value.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
  value.replace(QLatin1Char('\r'), QLatin1Char(' '));
  value.replace(QLatin1Char('\n'), QLatin1Char(' '));
  const QString line = propName + QLatin1Char('=') + value;

  int index = FindProperty(propName);
  if (index == 0) {
    if (lineCount_ >= kMaxLines) return;
    index = ++lineCount_;
  }
  lines_[static_cast<size_t>(index)] = line;
}

Variant clsDBProperties::GetPropertyValue(const QString& propName, const Variant& Default, bool bIsNumeric) const {
  const int index = FindProperty(propName);
  if (index == 0) return Default;
  const QString& line = lines_[static_cast<size_t>(index)];
  const QString value = line.mid(line.indexOf(QLatin1Char('=')) + 1);
  if (bIsNumeric) return Variant(LeadingNumber(value));
  return Variant(value);
}

}  // namespace tl
