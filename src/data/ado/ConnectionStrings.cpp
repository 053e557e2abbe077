#include "data/ado/ConnectionStrings.h"

#include "data/ado/Ado.h"
#include "shared/Paths.h"
#include "shared/Registry.h"
#include "shared/Settings.h"
#include "shared/TaggedFile.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <optional>

namespace tl {

namespace {

// major + minor / 100 of a registry version text; nullopt when the value is missing or has no
// second dot-separated part.
std::optional<double> ReadDataAccessVersion(const QString& valueName) {
  const Variant v = RegistryGetValue(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Microsoft\\DataAccess"), valueName);
  if (v.IsEmpty() || v.IsNull()) return std::nullopt;
  const QStringList parts = v.ToString().split(QLatin1Char('.'));
  if (parts.size() < 2) return std::nullopt;
  // Each part counts by its leading number: "81" is 81, so minor versions are hundredths.
  return LeadingNumber(parts.at(0)) + LeadingNumber(parts.at(1)) / 100.0;
}

}  // namespace

QString svAccessConnectionString(const Variant& Path, const Variant& UserID, const Variant& Password) {
  const QString path = Path.ToString();
  const QString password = Password.ToString();
  QString cs = FileExtension(path).size() > 4 ? QStringLiteral("Provider=Microsoft.ACE.OLEDB.12.0;")
                                              : QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;");
  cs += QStringLiteral("Data Source=") + ado::QuoteConnectionValue(path) + QLatin1Char(';');
  if (!password.isEmpty())
    cs += QStringLiteral("Jet OLEDB:Database Password=") + ado::QuoteConnectionValue(password) + QLatin1Char(';');
  cs += QStringLiteral("Mode=ReadWrite|Share Deny None;");
  cs += QStringLiteral("Persist Security Info=False;");
  cs += QStringLiteral("Jet OLEDB:Engine Type=5;");
  cs += QStringLiteral("Jet OLEDB:Database Locking Mode=0;");
  return cs;
}

QString svDataLinkString(const Variant& Source) {
  const QString source = Source.ToString();
  if (source.right(4).toLower() == QStringLiteral(".udl")) return ReadConnectionFile(source);
  return source;
}

void svWriteSchemaIni(const Variant& FilePath, const Variant& Delimiter, const Variant& bHeader) {
  const QString filePath = FilePath.ToString();
  const QString delimiter = Delimiter.ToString();

  QString format;
  if (delimiter == QStringLiteral("Tab")) {
    format = QStringLiteral("Format=TabDelimited");
  } else if (delimiter == QStringLiteral("Space")) {
    format = QStringLiteral("Format=Delimited( )");
  } else if (delimiter == QStringLiteral("Comma")) {
    format = QStringLiteral("Format=CSVDelimited");
  } else {
    format = QStringLiteral("Format=Delimited(") + delimiter + QLatin1Char(')');
  }

  const QString section = QLatin1Char('[') + FileNamePart(filePath) + QStringLiteral("]\r\n") + format +
                       QStringLiteral("\r\n") +
                       (bHeader.ToBool() ? QStringLiteral("ColNameHeader=True\r\n")
                                         : QStringLiteral("ColNameHeader=False\r\n")) +
                       QStringLiteral("CharacterSet=ANSI\r\n");

  // A bare file name has no folder part, and joining would then put schema.ini at the root of
  // the file system; it belongs beside the data file, in the current folder.
  const QString folder = FolderPart(filePath);
  const QString iniPath = folder.isEmpty() ? QStringLiteral("schema.ini") : JoinPath(folder, QStringLiteral("schema.ini"));
  // Only this file's section is replaced: the sections of the folder's other files stay, in their
  // place, so that importing one file never changes how another is read.
  QString text;
  bool placed = false;
  QFile existing(iniPath);
  if (existing.open(QIODevice::ReadOnly)) {
    const QByteArray bytes = existing.readAll();
    existing.close();
    const QString old = QString::fromUtf8(bytes);
    const QString ownName = FileNamePart(filePath);
    bool skipping = false;
    for (const QString& raw : old.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")))) {
      const QString line = raw.trimmed();
      if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
        skipping = line.mid(1, line.size() - 2).compare(ownName, Qt::CaseInsensitive) == 0;
        if (skipping && !placed) {
          text += section;
          placed = true;
        }
      }
      if (skipping || line.isEmpty()) continue;
      text += raw + QStringLiteral("\r\n");
    }
  }
  if (!placed) text += section;
  WriteTextFile(iniPath, text, false, QString(), true);
}

QString svTextConnectionString(const Variant& FilePath, const Variant& Delimiter, const Variant& bHeader) {
  svWriteSchemaIni(FilePath, Delimiter, bHeader);
  return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + ado::QuoteConnectionValue(FolderPart(FilePath.ToString())) +
         QStringLiteral(";Extended Properties=\"text;HDR=") +
         (bHeader.ToBool() ? QStringLiteral("YES") : QStringLiteral("NO")) + QStringLiteral(";FMT=Delimited\"");
}

QString svTextConnectionString(const Variant& FilePath, const Variant& Delimiter, const Variant& bHeader,
                               const QString& numberForm) {
  QString cs = svTextConnectionString(FilePath, Delimiter, bHeader);
  if (numberForm.isEmpty()) return cs;
  cs.chop(1);  // the closing quote of the extended properties
  return cs + QStringLiteral(";NumberForm=") + numberForm + QLatin1Char('"');
}

double svDataAccessVersion() {
  std::optional<double> version = ReadDataAccessVersion(QStringLiteral("Version"));
  if (version && *version < 2.8) version = ReadDataAccessVersion(QStringLiteral("FullInstallVer"));
  return version.value_or(kBuiltInDataAccessVersion);
}

}  // namespace tl
