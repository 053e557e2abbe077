#include "shared/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <memory>

#include "shared/AppGlobals.h"
#include "shared/ConnectionReference.h"
#include "shared/PlatformServices.h"
#include "shared/TextFile.h"
#include "shared/TextParse.h"

namespace tl {

namespace {

const QString kUserDataFolderName = QStringLiteral("Tallomir For Ruvari");

// The lines of a file; false when it cannot be read.
bool ReadLinesOf(const QString& path, QStringList& lines) {
  QString text;
  if (!ReadTextFile(path, text)) return false;
  lines = SplitTextLines(text);
  return true;
}

// A file-name pattern as a regular expression: "*" any run, "?" one character, everything else
// literal. A trailing ".*" also matches a name without a dot, so "svTempT*.*" takes "svTempTx"
// as well as "svTempTx.dat", the way the old shell patterns did.
QRegularExpression PatternToRegex(const QString& pattern) {
  QString core = pattern;
  bool optionalExtension = false;
  if (core.endsWith(QStringLiteral(".*"))) {
    core.chop(2);
    optionalExtension = true;
  }
  QString rx;
  for (const QChar c : core) {
    if (c == QLatin1Char('*'))
      rx += QStringLiteral(".*");
    else if (c == QLatin1Char('?'))
      rx += QLatin1Char('.');
    else
      rx += QRegularExpression::escape(QString(c));
  }
  if (optionalExtension) rx += QStringLiteral("(\\..*)?");
  return QRegularExpression(QRegularExpression::anchoredPattern(rx),
                            QRegularExpression::DotMatchesEverythingOption);
}

}  // namespace

// ---- Path building and splitting ----

QString JoinPath(const QString& part1, const QString& part2, const QString& separator) {
  if (!part1.endsWith(separator)) {
    if (part2.startsWith(separator)) return part1 + part2;
    return part1 + separator + part2;
  }
  if (part2.startsWith(separator)) return part1 + part2.mid(separator.size());
  return part1 + part2;
}

QString DropLastChar(const QString& text) {
  if (text.isEmpty()) return text;
  // A character outside the BMP is two UTF-16 units; cutting one would leave half a character.
  const qsizetype n = text.size();
  if (n >= 2 && text.at(n - 1).isLowSurrogate() && text.at(n - 2).isHighSurrogate()) return text.left(n - 2);
  return text.left(n - 1);
}

QString TrimTrailingBlankLines(const QString& text) {
  static const QString kTwo = QStringLiteral("\r\n\r\n");
  QString out = text;
  while (out.endsWith(kTwo)) out.chop(2);
  return out;
}

QString FileNamePart(const QString& path, const QString& separator) {
  if (path.isEmpty() || path.endsWith(separator) || path.endsWith(QLatin1Char(':'))) return path;
  const qsizetype i = path.lastIndexOf(separator);
  if (i < 0) return path;
  return path.mid(i + separator.size());
}

QString FileBaseName(const QString& path, const QString& separator) {
  const QString name = FileNamePart(path, separator);
  const qsizetype dot = name.indexOf(QLatin1Char('.'));
  if (dot > 0) return name.left(dot);
  return name;
}

QString FileExtension(const QString& path) {
  const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
  if (dot < 0) return QString();
  return path.mid(dot);
}

QString FolderPart(const QString& path, const QString& separator) {
  // A data-link file is a file on disk and keeps the ordinary rule. A connection string's folder
  // is named without its password.
  if (svIsConnectionString(path, true)) return JoinPath(UserDataFolder(), DataFolderName(path), separator);
  const qsizetype i = path.lastIndexOf(separator);
  if (i < 0) return QString();
  return path.left(i + separator.size());
}

int PathDepth(const QString& path, const QString& separator) {
  if (separator.isEmpty()) return 0;
  int count = separator.size() == 1 ? CountChar(path, separator.at(0), false)
                                     : static_cast<int>(path.count(separator));
  if (path.startsWith(separator + separator)) --count;
  return count > 1 ? count - 1 : 0;
}

QString UserDataFolder() {
  QString docs = SpecialFolderPath(5);
  if (docs.isEmpty()) return kUserDataFolderName;
  if (!docs.endsWith(QLatin1Char('/'))) docs += QLatin1Char('/');
  return docs + kUserDataFolderName;
}

QString MacroFolder() { return UserDataFolder(); }

// ---- Tests and simple file operations ----

bool FileExists(const QString& path) {
  if (path.isEmpty()) return false;
  const QFileInfo fi(path);
  return fi.exists() && !fi.isDir();
}

bool FolderExists(const QString& path) {
  if (path.isEmpty()) return false;
  return QFileInfo(path).isDir();
}

int32_t FileLength(const QString& path) {
  if (!FileExists(path)) return 0;
  const qint64 n = QFileInfo(path).size();
  if (n < 0) return 0;
  // Callers hold the length in 32 bits; wrapping would turn a large file negative.
  if (n > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(n);
}

void DeleteFile(const QString& pathOrPattern) {
  if (pathOrPattern.isEmpty()) return;
  const qsizetype cut = pathOrPattern.lastIndexOf(QLatin1Char('/'));
  const QString name = pathOrPattern.mid(cut + 1);
  const bool wild = name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?'));
  if (!wild) {
    if (FileExists(pathOrPattern)) QFile::remove(pathOrPattern);
    return;
  }
  // The wildcards apply to the file name only; the folder part is taken literally.
  const QString folder = cut < 0 ? QStringLiteral(".") : (cut == 0 ? QStringLiteral("/") : pathOrPattern.left(cut));
  const QDir dir(folder);
  if (!dir.exists()) return;
  const QRegularExpression rx = PatternToRegex(name);
  const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
  for (const QString& entry : entries) {
    if (!rx.match(entry).hasMatch()) continue;
    const QString full = dir.filePath(entry);
    // Only files go; a pattern never removes a folder (QDir::System also lists dangling links).
    if (!QFileInfo(full).isDir()) QFile::remove(full);
  }
}

bool CreateFolder(const QString& path) {
  if (path.isEmpty()) return false;
  if (QFileInfo::exists(path)) return false;
  // The whole path: on a fresh account even the documents folder may be missing.
  return QDir().mkpath(path);
}

bool CanCreateFile(const QString& path) {
  CreateFolder(MacroFolder());
  if (path.isEmpty()) return false;
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  f.close();
  return true;
}

bool MakeOwnerOnlyFile(const QString& path) {
  if (path.isEmpty()) return false;
  const QByteArray name = QFile::encodeName(path);
  struct stat st {};
  if (::stat(name.constData(), &st) != 0) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Made with the mode at once: no moment in which another user could open it.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd >= 0) return ::close(fd) == 0;
    if (errno != EEXIST || ::stat(name.constData(), &st) != 0) return false;
  }
  if (!S_ISREG(st.st_mode)) return false;
  if ((st.st_mode & 07777) == (S_IRUSR | S_IWUSR)) return true;
  return ::chmod(name.constData(), S_IRUSR | S_IWUSR) == 0;
}

QString OpenPasswordFileText(const QString& path) {
  if (path.isEmpty()) return QString();
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & (S_IRGRP | S_IROTH)) == 0)
    return QString();
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QString();
  static const QRegularExpression passwordKey(QStringLiteral("^\\s*(PASSWORD|PWD)\\s*=\\s*\\S"), QRegularExpression::CaseInsensitiveOption);
  bool holdsPassword = false;
  while (!holdsPassword && !file.atEnd()) holdsPassword = passwordKey.match(QString::fromUtf8(file.readLine())).hasMatch();
  if (!holdsPassword) return QString();
  // As a person types it: "~/" for the home folder, quoted where the shell would split or expand it.
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./@%+=:,-]*$"));
  const auto shellWord = [](const QString& text) -> QString {
    if (plain.match(text).hasMatch()) return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
  };
  const QString absolute = QFileInfo(path).absoluteFilePath();
  const QString home = QDir::homePath() + QLatin1Char('/');
  const QString shown = absolute.startsWith(home) ? QStringLiteral("~/") + shellWord(absolute.mid(home.size())) : shellWord(absolute);
  return QStringLiteral("The file ") + shown + QStringLiteral(" holds a password and other users of this machine can read it; to make it yours alone: chmod 600 ") +
         shown;
}

bool CopyFileIfMissing(const QString& source, const QString& target) {
  if (FileExists(target)) return false;
  if (!FileExists(source)) return false;
  return QFile::copy(source, target);
}

// ---- Reading whole files ----

int ReadFileLines(const QString& path, std::vector<QString>& lines, int maxLines) {
  if (maxLines <= 0) return 0;
  QStringList all;
  if (!ReadLinesOf(path, all)) return 0;
  const int n = static_cast<int>(std::min<qsizetype>(all.size(), maxLines));
  // Never write past the end of the caller's array: grow it instead.
  if (lines.size() < static_cast<size_t>(n) + 1) lines.resize(static_cast<size_t>(n) + 1);
  for (int i = 0; i < n; ++i) lines[static_cast<size_t>(i) + 1] = all.at(i);
  return n;
}

Variant ReadFileArray(const QString& path) {
  QStringList all;
  if (!ReadLinesOf(path, all)) return Variant(QString());
  const int n = static_cast<int>(all.size());
  // A file without lines gives the empty array 1..0: callers loop from 1 to its upper bound.
  Variant arr = Variant::MakeArray(1, n);
  for (int i = 0; i < n; ++i) arr.At(i + 1) = Variant(all.at(i));
  return arr;
}

// ---- Names and clean-up ----

QString UniqueFileName(const QString& path, const QString& separator) {
  if (!FileExists(path)) return path;
  const QString folder = FolderPart(path, separator);
  QString name = FileNamePart(path, separator);
  QString extension;
  const qsizetype dot = name.indexOf(QLatin1Char('.'));
  if (dot >= 0) {
    extension = name.mid(dot);
    name = name.left(dot);
  }
  if (name.endsWith(QLatin1Char(')')) && name.size() >= 2) {
    const qsizetype open = name.lastIndexOf(QLatin1Char('('), name.size() - 2);
    if (open >= 0) name = name.left(open);
  }
  for (qint64 n = 1;; ++n) {
    const QString file = name + QLatin1Char('(') + QString::number(n) + QLatin1Char(')') + extension;
    // A bare name stays in the current folder; joining it to the empty folder would root it.
    const QString candidate = folder.isEmpty() ? file : JoinPath(folder, file, separator);
    if (!FileExists(candidate)) return candidate;
  }
}

namespace {

// The temporary folder is the user's, shared by every copy of the program the user runs. Each copy
// holds a lock in its "instances" folder while it runs, so that a copy starting does not delete the
// pages and work files another copy is showing. A lock whose copy has gone (killed, crashed) is
// taken and removed by the next look.
bool AnotherCopyRunning() {
  const QString folder = JoinPath(TempFolder, QStringLiteral("instances"));
  if (!QDir().mkpath(folder)) return false;
  const QString ownName = QStringLiteral("copy-%1.lock").arg(QCoreApplication::applicationPid());
  // The lock goes with the application object, while Qt can still report a lock file it cannot
  // remove; never from the destructors that run after main, when Qt's own are gone (a report then
  // crashed the exit). A process without an application object leaves its lock, which the next
  // look finds stale.
  static QLockFile* own = nullptr;
  const QString ownPath = JoinPath(folder, ownName);
  if (!own || own->fileName() != ownPath) {
    static const bool released = [] {
      if (QCoreApplication::instance()) qAddPostRoutine([] {
        delete own;
        own = nullptr;
      });
      return true;
    }();
    (void)released;
    delete own;
    own = new QLockFile(ownPath);
    own->setStaleLockTime(0);  // stale only when its process is gone, however long it runs
    (void)own->tryLock(0);
  }
  const QFileInfoList locks = QDir(folder).entryInfoList({QStringLiteral("copy-*.lock")}, QDir::Files);
  for (const QFileInfo& lock : locks) {
    if (lock.fileName() == ownName) continue;
    QLockFile other(lock.absoluteFilePath());
    other.setStaleLockTime(0);
    if (other.tryLock(0)) {
      other.unlock();  // its copy has gone: the lock file goes too
      continue;
    }
    if (other.error() == QLockFile::LockFailedError) return true;
  }
  return false;
}

}  // namespace

void DeleteTempFiles() {
  static const char* const kNames[] = {
      "TestSetStatus.html",   "xltempfile.bin",          "xltempfile.$$$",
      "Sorvelin.html",        "Tallomir.html",           "Tallomir For Ruvari.html",
      "TestSetProperties.html", "svTempT*.*",            "tlTempT*.*",
  };
  // Before start-up has set it the folder is empty, and joining would aim the patterns at "/".
  if (TempFolder.isEmpty()) return;
  if (AnotherCopyRunning()) return;
  for (const char* name : kNames) DeleteFile(JoinPath(TempFolder, QString::fromLatin1(name)));
}

}  // namespace tl
