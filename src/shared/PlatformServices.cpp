#include "PlatformServices.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include "Log.h"
#include "TextFile.h"

#include <pwd.h>
#include <vector>
#include <unistd.h>

namespace tl {

QString WindowsVersion;
int32_t WindowsBuild = 0;
int32_t WindowsMajorVersion = 0;
int32_t WindowsMinorVersion = 0;
bool bWindowsNT = false;
QString ShortDateFormat = QStringLiteral("yyyy/mm/dd");

namespace {

const QString kNoFileTime = QStringLiteral("1900/01/01 12:00 AM");

QString Writable(QStandardPaths::StandardLocation where) { return QStandardPaths::writableLocation(where); }

// The first machine-wide folder of a kind (the XDG_DATA_DIRS / XDG_CONFIG_DIRS entries), skipping
// the user's own, which Qt lists first.
QString MachineLocation(QStandardPaths::StandardLocation where) {
  const QString own = Writable(where);
  for (const QString& dir : QStandardPaths::standardLocations(where))
    if (dir != own) return dir;
  return QString();
}

QString SubFolder(const QString& folder, const char* sub) {
  return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + QLatin1String(sub);
}

// The folder numbers are the shell's; each maps to the nearest desktop-standard place. Numbers
// without one (drives, network places, cookies, history, recent, send-to, favourites,
// templates, resources) have no path.
QString FolderForId(int folderId) {
  using SP = QStandardPaths;
  switch (folderId) {
    case 0:   // desktop
    case 16:  // desktop folder
      return Writable(SP::DesktopLocation);
    case 2:   // start-menu programs
    case 11:  // start menu
      return SubFolder(Writable(SP::GenericDataLocation), "applications");
    case 5:  // documents
      return Writable(SP::DocumentsLocation);
    case 7:  // start-up programs
      return SubFolder(Writable(SP::GenericConfigLocation), "autostart");
    case 13:
      return Writable(SP::MusicLocation);
    case 14:
      return Writable(SP::MoviesLocation);
    case 20:
      return Writable(SP::FontsLocation);
    case 22:  // all users' start menu
    case 23:  // all users' programs
      return SubFolder(MachineLocation(SP::GenericDataLocation), "applications");
    case 24:  // all users' start-up programs
      return SubFolder(MachineLocation(SP::GenericConfigLocation), "autostart");
    case 26:  // per-user application data, roaming
    case 28:  // per-user application data, local
      return Writable(SP::GenericDataLocation);
    case 32:  // internet cache
      return Writable(SP::GenericCacheLocation);
    case 35:  // application data of all users
      return MachineLocation(SP::GenericDataLocation);
    case 36:  // the operating system's folder
      return QStringLiteral("/usr");
    case 37:  // the system programs
      return QStringLiteral("/usr/bin");
    case 38:  // where add-on programs are installed
      return QStringLiteral("/opt");
    case 39:
      return Writable(SP::PicturesLocation);
    case 40:  // the user's profile
      return Writable(SP::HomeLocation);
    default:
      return QString();
  }
}

// Qt's date-format letters to the d/m/y letters that Format and the workbook writer read: months
// are "m" there ("M" means nothing), quoted literal text is written out with letters escaped by
// "\" so that they are not read as pattern letters.
QString VbDatePattern(const QString& qtFormat) {
  QString out;
  const int n = static_cast<int>(qtFormat.size());
  for (int i = 0; i < n; ++i) {
    const QChar c = qtFormat.at(i);
    if (c == QLatin1Char('\'')) {
      if (i + 1 < n && qtFormat.at(i + 1) == QLatin1Char('\'')) {
        out += c;
        ++i;
        continue;
      }
      for (++i; i < n && qtFormat.at(i) != QLatin1Char('\''); ++i) {
        const QChar lit = qtFormat.at(i);
        if (lit.isLetter()) out += QLatin1Char('\\');
        out += lit;
      }
      continue;
    }
    if (c == QLatin1Char('M'))
      out += QLatin1Char('m');
    else if (c == QLatin1Char('d') || c == QLatin1Char('y'))
      out += c;
    else if (c.isLetter())
      out += QLatin1Char('\\') + QString(c);
    else
      out += c;
  }
  return out;
}

QString TwoDigits(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

// The time stamp of an open file; the creation time falls back to the last status change on
// file systems that keep no birth time.
QDateTime FileTime(const QFile& f, int kind) {
  if (kind == 1) return f.fileTime(QFileDevice::FileModificationTime);
  const QDateTime birth = f.fileTime(QFileDevice::FileBirthTime);
  return birth.isValid() ? birth : f.fileTime(QFileDevice::FileMetadataChangeTime);
}

QString StripQuotes(QString v) {
  if (v.size() >= 2 && (v.front() == QLatin1Char('"') || v.front() == QLatin1Char('\'')) && v.back() == v.front())
    v = v.mid(1, v.size() - 2);
  return v;
}

}  // namespace

QString SpecialFolderPath(int folderId, const QString& separator) {
  QString path = FolderForId(folderId);
  if (path.isEmpty()) return QString();
  if (separator != QLatin1String("/")) path.replace(QLatin1Char('/'), separator);
  if (!path.endsWith(separator)) path += separator;
  return path;
}

// The version reported is fixed: 6.1 build 7601 of the NT family. Code written for the desktop
// platform branches on it (skins are applied only below 6, the archive tools take the NT command
// interpreter), and the newer, NT branches are the ones that hold here.
void DetectWindowsVersion() {
  constexpr int32_t kMajor = 6;
  constexpr int32_t kMinor = 1;
  constexpr int32_t kBuild = 7601;
  WindowsVersion = QString::number(kMajor) + QLatin1Char('.') + QString::number(kMinor);
  WindowsBuild = kBuild & 65535;
  WindowsMajorVersion = kMajor;
  WindowsMinorVersion = kMinor;
  WriteTraceLog(QStringLiteral("Windows Version: ") + WindowsVersion + QStringLiteral(" Build: ") +
                QString::number(WindowsBuild));
  bWindowsNT = true;
}

void LoadShortDateFormat() {
  ShortDateFormat = QStringLiteral("yyyy/mm/dd");
  const QString pattern = VbDatePattern(QLocale().dateFormat(QLocale::ShortFormat));
  if (!pattern.isEmpty()) ShortDateFormat = pattern;
}

void RunAndWait(const QString& commandLine, bool /*bHidden*/) {
  QStringList args = QProcess::splitCommand(commandLine);
  if (args.isEmpty()) return;
  const QString program = args.takeFirst();
  QProcess process;
  // The child writes where we write, as an inherited console would.
  process.setProcessChannelMode(QProcess::ForwardedChannels);
  process.start(program, args);
  if (!process.waitForStarted(-1)) return;
  // A tool that reads its input must see its end rather than wait for us for ever.
  process.closeWriteChannel();
  process.waitForFinished(-1);
}

QString FileModifiedText(const QString& path, int kind, std::optional<int> format) {
  if (path.isEmpty() || !QFileInfo(path).isFile()) return kNoFileTime;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return kNoFileTime;
  const QDateTime t = FileTime(f, kind).toUTC();
  f.close();
  if (!t.isValid()) return kNoFileTime;

  const QDate d = t.date();
  const QTime tm = t.time();
  if (!format) {
    const int h = tm.hour();
    const int h12 = h % 12 == 0 ? 12 : h % 12;
    return QStringLiteral("%1/%2/%3 %4:%5 %6")
        .arg(d.year(), 4, 10, QLatin1Char('0'))
        .arg(TwoDigits(d.month()), TwoDigits(d.day()), TwoDigits(h12), TwoDigits(tm.minute()),
             h < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
  }
  if (*format == 1) {
    const int yy = d.year() - 2000;
    const QString year = yy < 0 ? QStringLiteral("-") + TwoDigits(-yy) : TwoDigits(yy);
    return year + TwoDigits(d.month()) + TwoDigits(d.day()) + QLatin1Char('-') + TwoDigits(tm.hour()) +
           TwoDigits(tm.minute()) + QLatin1Char('-') + TwoDigits(tm.second());
  }
  return kNoFileTime;
}

QString ShortPathName(const QString& path) {
  if (path.isEmpty()) return QString();
  const QFileInfo fi(path);
  return fi.exists() ? fi.absoluteFilePath() : QString();
}

QString ReadIniString(const QString& section, const QString& key, const QString& defaultValue, const QString& iniFile) {
  // The value came through a 2048-character buffer, which keeps 2047 characters and the NUL.
  constexpr int kMaxChars = 2047;
  QString text;
  if (iniFile.isEmpty() || !ReadTextFile(iniFile, text)) return defaultValue.left(kMaxChars);

  const QString wantSection = section.trimmed();
  const QString wantKey = key.trimmed();
  bool inSection = false;
  for (const QString& raw : SplitTextLines(text)) {
    const QString line = raw.trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char(';'))) continue;
    if (line.startsWith(QLatin1Char('['))) {
      const int close = static_cast<int>(line.indexOf(QLatin1Char(']')));
      const QString name = (close < 0 ? line.mid(1) : line.mid(1, close - 1)).trimmed();
      inSection = name.compare(wantSection, Qt::CaseInsensitive) == 0;
      continue;
    }
    if (!inSection) continue;
    const int eq = static_cast<int>(line.indexOf(QLatin1Char('=')));
    if (eq < 0) continue;
    if (line.left(eq).trimmed().compare(wantKey, Qt::CaseInsensitive) != 0) continue;
    return StripQuotes(line.mid(eq + 1).trimmed()).left(kMaxChars);
  }
  return defaultValue.left(kMaxChars);
}

void DeleteToRecycleBin(const QString& path) {
  if (path.isEmpty()) return;
  const QFileInfo fi(path);
  if (!fi.exists() && !fi.isSymLink()) return;
  const QString dataHome = Writable(QStandardPaths::GenericDataLocation);
  if (dataHome.isEmpty()) return;

  const QString trash = dataHome + QStringLiteral("/Trash");
  const QString filesDir = trash + QStringLiteral("/files");
  const QString infoDir = trash + QStringLiteral("/info");
  if (!QFileInfo::exists(trash))
    QDir().mkdir(trash, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  QDir().mkpath(filesDir);
  QDir().mkpath(infoDir);

  const QString source = fi.absoluteFilePath();
  const QString name = fi.fileName();
  const QString stem = fi.isDir() ? name : fi.completeBaseName();
  const QString suffix = fi.isDir() || fi.suffix().isEmpty() ? QString() : QLatin1Char('.') + fi.suffix();

  // The info file is created exclusively first: it reserves the name against another program
  // trashing a file of the same name at the same moment.
  for (int n = 1; n < 10000; ++n) {
    const QString candidate = n == 1 ? name : stem + QStringLiteral(" (%1)").arg(n) + suffix;
    const QString target = filesDir + QLatin1Char('/') + candidate;
    const QString infoPath = infoDir + QLatin1Char('/') + candidate + QStringLiteral(".trashinfo");
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) continue;
    QFile info(infoPath);
    if (!info.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
      if (info.exists()) continue;
      return;
    }
    const QByteArray content = "[Trash Info]\nPath=" + QUrl::toPercentEncoding(source, "/") + "\nDeletionDate=" +
                               QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toUtf8() +
                               "\n";
    const bool written = info.write(content) == content.size();
    info.close();
    // A file on another file system is copied and then removed by QFile::rename; a folder must
    // move in one piece or stay where it is.
    const bool moved = written && (fi.isDir() && !fi.isSymLink() ? QDir().rename(source, target)
                                                                 : QFile::rename(source, target));
    if (!moved) QFile::remove(infoPath);
    return;
  }
}

bool ShowFileProperties(const QString& /*path*/, QObject* /*ownerWindow*/) { return false; }

QString GetWindowsUserName() {
  QString name;
  // getpwuid_r: the reentrant form, so a call from any thread cannot overwrite another's answer.
  passwd entry{};
  passwd* found = nullptr;
  const long bufferSize = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(static_cast<size_t>(bufferSize > 0 ? bufferSize : 16384));
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
    name = QString::fromLocal8Bit(found->pw_name);
  if (name.isEmpty()) name = qEnvironmentVariable("USER");
  return name.left(64);
}

}  // namespace tl
