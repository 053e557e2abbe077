/*
 * Recognises templates by file name alone, without opening them. TemplateNameOf strips what
 * NewTemplatePath puts on, so the two must change together.
 */
#include "mailmerge/ui/MergeTemplates.h"

#include "shared/AppGlobals.h"
#include "shared/Paths.h"

#include <QDir>

namespace tl::mm {

QString TemplateNameOf(const QString& fileName) {
  // The size test demands a name between the 3-character prefix and the 4-character ending:
  // mdtLetter.odt has 13 characters and yields the 6 of Letter, while mdt.odt has 7 and is
  // refused.
  if (!fileName.startsWith(QLatin1String("mdt"), Qt::CaseInsensitive) ||
      !fileName.endsWith(QLatin1String(".odt"), Qt::CaseInsensitive) || fileName.size() <= 7)
    return QString();
  return fileName.mid(3, fileName.size() - 7);
}

QString UserTemplateFolder() {
  const QString folder = JoinPath(UserDataFolder(), QStringLiteral("Mail Merge Templates"));
  QDir().mkpath(folder);
  return folder;
}

std::vector<MergeTemplate> ListMergeTemplates() {
  std::vector<MergeTemplate> out;
  auto scan = [&out](const QString& folder, bool user) {
    if (folder.isEmpty()) return;
    QDir dir(folder);
    const QStringList files = dir.entryList(QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase);
    for (const QString& f : files) {
      const QString name = TemplateNameOf(f);
      if (!name.isEmpty()) out.push_back({name, dir.absoluteFilePath(f), user});
    }
  };
  scan(ProgramFolder, false);
  // A name found in both folders is listed twice, told apart by the user flag.
  scan(UserTemplateFolder(), true);
  return out;
}

QString NewTemplatePath(const QString& name) {
  return JoinPath(UserTemplateFolder(), QStringLiteral("mdt") + name + QStringLiteral(".odt"));
}

}  // namespace tl::mm
