#include "shell/startup/RuntimeFolder.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdlib>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tl {

namespace {

// The user's name as Qt writes it in its own fallback folder, else the user's number.
QByteArray UserName() {
  const uid_t uid = ::geteuid();
  if (const passwd* pw = ::getpwuid(uid); pw && pw->pw_name && *pw->pw_name) return QByteArray(pw->pw_name);
  return QByteArray::number(static_cast<qulonglong>(uid));
}

// Whether path is a folder (not a link) of this user's alone; a folder of this user with wider
// permissions is narrowed to 0700 first.
bool PrivateFolder(const QByteArray& path) {
  struct stat st {};
  if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
  if ((st.st_mode & 07777) != 0700 && ::chmod(path.constData(), 0700) != 0) return false;
  return true;
}

}  // namespace

QString EnsureRuntimeFolder() {
  if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) return qEnvironmentVariable("XDG_RUNTIME_DIR");
  const QByteArray temp = QFile::encodeName(QDir::tempPath());
  QByteArray folder = temp + "/runtime-" + UserName();
  if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST) folder.clear();
  if (!folder.isEmpty() && !PrivateFolder(folder)) folder.clear();
  if (folder.isEmpty()) {
    QByteArray pattern = temp + "/runtime-" + UserName() + "-XXXXXX";
    if (::mkdtemp(pattern.data())) folder = pattern;
  }
  if (folder.isEmpty()) return QString();
  qputenv("XDG_RUNTIME_DIR", folder);
  return QFile::decodeName(folder);
}

}  // namespace tl
