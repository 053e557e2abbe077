/*
 * Path, field-splitting and file-mode helpers that let a script written with Windows-style paths
 * work on a POSIX file system. Backslashes become slashes before a path reaches a system call, and
 * relative paths are made absolute and cleaned before the containment test, which compares text
 * only.
 */
#include "updater/UpdaterUtils.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tl::updater {

namespace {

bool IsSeparator(QChar c) { return c == QLatin1Char('\\') || c == QLatin1Char('/'); }

mode_t CurrentUmask() {
  // The mask can only be read by setting it, and it belongs to the whole process, so the old value
  // is put back at once.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

bool LooksLikeProgram(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return false;
  const QByteArray head = f.read(4);
  // The literal is split because E is a hex digit and would otherwise be read as part of the \x
  // escape.
  return head.startsWith("\x7f" "ELF") || head.startsWith("#!");
}

}  // namespace

// Consumes text as it goes and stores the number of filled fields, as text, in fields[0]. With
// largest 8, "reg,a.dll" gives fields[1] "reg", fields[2] "a.dll" and fields[0] "2"; unfilled
// fields up to largest are empty.
void SplitFields(QString& text, FieldTable& fields, int& largest, const QString& delimiter) {
  if (largest > 8) largest = 8;
  if (largest < 0) largest = 0;
  for (int i = 1; i <= largest; ++i) fields[static_cast<size_t>(i)].clear();
  int filled = 0;
  int field = 1;
  while (field <= largest) {
    const int at = delimiter.isEmpty() ? -1 : static_cast<int>(text.indexOf(delimiter));
    if (at < 0) {
      fields[static_cast<size_t>(field)] = text;
      filled = field;
      break;
    }
    fields[static_cast<size_t>(field)] = text.left(at);
    filled = field;
    // A delimiter at the very end opens no further field: "a,b," counts as two.
    if (at == text.size() - 1) break;
    text = text.mid(at + 1);
    ++field;
  }
  fields[0] = QString::number(filled);
}

QString AddBackslash(const QString& text, const QString& separator) {
  if (!text.isEmpty() && IsSeparator(text.back())) return text;
  return text + separator;
}

void SplitPath(const QString& path, QString& folder, QString& name) {
  int at = -1;
  for (int i = static_cast<int>(path.size()) - 1; i >= 0; --i) {
    if (IsSeparator(path[i])) {
      at = i;
      break;
    }
  }
  if (at < 0) {
    folder.clear();
    name = path;
    return;
  }
  folder = path.left(at + 1);
  name = path.mid(at + 1);
}

QString LocalPath(const QString& path) {
  QString out = path;
  out.replace(QLatin1Char('\\'), QLatin1Char('/'));
  return out;
}

// Changes the caller's string: one trailing separator is removed.
bool MakePath(QString& path) {
  if (path.isEmpty()) return false;
  if (IsSeparator(path.back())) path.chop(1);
  const QString local = LocalPath(path);
  if (local.isEmpty()) return true;  // the root folder
  const QStringList parts = local.split(QLatin1Char('/'));
  QString current;
  for (int i = 0; i < parts.size(); ++i) {
    if (i > 0) current += QLatin1Char('/');
    current += parts[i];
    if (parts[i].isEmpty() || parts[i] == QLatin1String(".")) continue;
    const QByteArray encoded = QFile::encodeName(current);
    if (::mkdir(encoded.constData(), 0777) != 0 && errno != EEXIST) return false;
    struct stat st {};
    // EEXIST also comes back for a plain file, so each level must prove to be a folder; stat
    // follows links, so a link to a folder passes.
    if (::stat(encoded.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  }
  return true;
}

bool FileExists(const QString& path) {
  if (path.isEmpty()) return false;
  struct stat st {};
  const QByteArray encoded = QFile::encodeName(LocalPath(path));
  // The system call would stop at an embedded null and test a shorter path.
  if (encoded.contains('\0')) return false;
  return ::stat(encoded.constData(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// Lies below the target folder, so a copy to "$win$" passes the script's containment check.
QString WindowsFolder(const QString& targetFolder) {
  return QDir::cleanPath(LocalPath(targetFolder) + QStringLiteral("/win"));
}

QString SystemFolder(const QString& targetFolder) {
  return QDir::cleanPath(LocalPath(targetFolder) + QStringLiteral("/winsys"));
}

QString MyDocumentsFolder() {
  const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (docs.isEmpty()) return {};
  return AddBackslash(docs, QStringLiteral("/"));
}

// Resolves ".." by text alone: "..\x" against "/opt/app" becomes "/opt/x", which IsInsideFolder
// then rejects for that folder.
QString CleanAbsolute(const QString& path, const QString& base) {
  const QString local = LocalPath(path);
  if (QDir::isAbsolutePath(local)) return QDir::cleanPath(local);
  return QDir::cleanPath(LocalPath(base) + QLatin1Char('/') + local);
}

bool IsInsideFolder(const QString& path, const QString& folder) {
  const QString f = QDir::cleanPath(folder);
  if (path == f) return true;
  if (f == QLatin1String("/")) return path.startsWith(QLatin1Char('/'));
  // The added slash keeps "/opt/app2" from counting as inside "/opt/app".
  return path.startsWith(f + QLatin1Char('/'));
}

void ApplyInstallMode(const QString& newFile, const QString& replacedFile) {
  const QByteArray target = QFile::encodeName(newFile);
  struct stat old {};
  if (!replacedFile.isEmpty() && ::stat(QFile::encodeName(replacedFile).constData(), &old) == 0 &&
      S_ISREG(old.st_mode)) {
    ::chmod(target.constData(), old.st_mode & 07777);
    return;
  }
  // With a umask of 027, a program gets 0750 and other files 0640.
  const mode_t mode = LooksLikeProgram(newFile) ? 0755 : 0644;
  ::chmod(target.constData(), mode & ~CurrentUmask());
}

}  // namespace tl::updater
