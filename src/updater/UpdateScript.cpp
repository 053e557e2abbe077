#include "updater/UpdateScript.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <vector>

#include "updater/RegisterServer.h"
#include "updater/UpdaterUtils.h"

namespace tl::updater {

namespace {

QByteArray Enc(const QString& path) { return QFile::encodeName(path); }

bool LstatOf(const QString& path, struct stat& st) { return ::lstat(Enc(path).constData(), &st) == 0; }

QString Reason(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

bool IsInstallName(const QString& firstPart) { return firstPart.startsWith(QLatin1String(".tlupdate-")); }

void SyncPath(const QString& path) {
  const int fd = ::open(Enc(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// The script's text: UTF-8 when it is valid UTF-8, else 8-bit text (the cabinet's Windows
// origin); lines end with CR, LF or CR LF.
QStringList ScriptLines(const QByteArray& bytes) {
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8.decode(bytes);
  if (utf8.hasError()) text = QString::fromLatin1(bytes);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  QStringList lines = text.split(QLatin1Char('\n'));
  if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
  return lines;
}

// ---- the journal of a switch-over ----

struct Journal {
  bool committed = false;
  QString staging;  // folder names inside the target folder
  QString backup;
  QStringList createdFolders;           // relative, parents first
  std::vector<std::pair<QString, bool>> files;  // relative path, an old file was there
};

QString JournalPath(const QString& target) { return target + QLatin1Char('/') + QLatin1String(kJournalName); }

QByteArray Pct(const QString& s) { return s.toUtf8().toPercentEncoding(); }
QString Unpct(const QByteArray& s) { return QString::fromUtf8(QByteArray::fromPercentEncoding(s)); }

bool WriteJournal(const QString& target, const Journal& j) {
  QByteArray out = j.committed ? "committed\n" : "switching\n";
  out += "stage " + Pct(j.staging) + "\n";
  out += "backup " + Pct(j.backup) + "\n";
  for (const QString& d : j.createdFolders) out += "dir " + Pct(d) + "\n";
  for (const auto& [rel, old] : j.files) out += QByteArray("file ") + (old ? "1 " : "0 ") + Pct(rel) + "\n";
  out += "end\n";
  QSaveFile f(JournalPath(target));
  if (!f.open(QIODevice::WriteOnly)) return false;
  if (f.write(out) != out.size()) return false;
  if (!f.commit()) return false;  // QSaveFile syncs the file before it renames it into place
  SyncPath(target);
  return true;
}

bool SafeFolderName(const QString& name) {
  return !name.isEmpty() && !name.contains(QLatin1Char('/')) && IsInstallName(name);
}

// A journal names places inside the target folder only; anything else in it is not ours.
bool InsideName(const QString& rel) {
  return !rel.isEmpty() && !rel.startsWith(QLatin1Char('/')) && QDir::cleanPath(rel) == rel &&
         rel != QLatin1String("..") && !rel.startsWith(QLatin1String("../"));
}

bool ReadJournal(const QString& target, Journal& j) {
  QFile f(JournalPath(target));
  if (!f.open(QIODevice::ReadOnly)) return false;
  const QList<QByteArray> lines = f.readAll().split('\n');
  if (lines.size() < 2 || !lines.contains(QByteArray("end"))) return false;
  j.committed = lines[0] == "committed";
  for (const QByteArray& line : lines) {
    if (line.startsWith("stage ")) j.staging = Unpct(line.mid(6));
    else if (line.startsWith("backup ")) j.backup = Unpct(line.mid(7));
    else if (line.startsWith("dir ")) j.createdFolders << Unpct(line.mid(4));
    else if (line.startsWith("file ") && line.size() > 7) j.files.emplace_back(Unpct(line.mid(7)), line[5] == '1');
  }
  for (const QString& d : j.createdFolders)
    if (!InsideName(d)) return false;
  for (const auto& f : j.files)
    if (!InsideName(f.first)) return false;
  return SafeFolderName(j.staging) && SafeFolderName(j.backup);
}

void RemoveTree(const QString& path) {
  if (!path.isEmpty()) QDir(path).removeRecursively();
}

// Puts every old file back: the new file that replaced it goes, the old one returns from the
// backup; a new file where none was before is removed; folders the switch made go when empty.
void RollBack(const QString& target, const Journal& j) {
  const QString staging = target + QLatin1Char('/') + j.staging;
  const QString backup = target + QLatin1Char('/') + j.backup;
  for (auto it = j.files.rbegin(); it != j.files.rend(); ++it) {
    const QString& rel = it->first;
    const QString live = target + QLatin1Char('/') + rel;
    struct stat st {};
    if (it->second) {
      const QString saved = backup + QLatin1Char('/') + rel;
      if (LstatOf(saved, st)) ::rename(Enc(saved).constData(), Enc(live).constData());
    } else if (!LstatOf(staging + QLatin1Char('/') + rel, st) && LstatOf(live, st)) {
      ::unlink(Enc(live).constData());
    }
  }
  for (auto it = j.createdFolders.crbegin(); it != j.createdFolders.crend(); ++it)
    ::rmdir(Enc(target + QLatin1Char('/') + *it).constData());
}

void FinishJournal(const QString& target, const Journal& j) {
  if (SafeFolderName(j.staging)) RemoveTree(target + QLatin1Char('/') + j.staging);
  if (SafeFolderName(j.backup)) RemoveTree(target + QLatin1Char('/') + j.backup);
  ::unlink(Enc(JournalPath(target)).constData());
  SyncPath(target);
}

}  // namespace

// ---- UpdateScript ----

UpdateScript::UpdateScript(CabFile& cab, QString targetFolder, const clsUpdateLanguage& texts, UpdateView& view)
    : cab_(cab),
      target_(std::move(targetFolder)),
      targetClean_(CleanAbsolute(target_, QDir::currentPath())),
      texts_(texts),
      view_(view) {}

UpdateScript::~UpdateScript() { DiscardStaging(); }

QString UpdateScript::ReplaceMacros(const QString& line) const {
  QString out = line;
  out.replace(QStringLiteral("$app$"), target_);
  out.replace(QStringLiteral("$win$"), WindowsFolder(target_));
  out.replace(QStringLiteral("$winsys$"), SystemFolder(target_));
  out.replace(QStringLiteral("$mydocs$"), MyDocumentsFolder());
  return out;
}

QString UpdateScript::StagingFolder() {
  if (!staging_.isEmpty()) return staging_;
  QByteArray pattern = Enc(targetClean_ + QLatin1Char('/') + QLatin1String(kStagingPrefix) + QStringLiteral("XXXXXX"));
  if (!::mkdtemp(pattern.data())) return {};
  staging_ = QFile::decodeName(pattern);
  return staging_;
}

void UpdateScript::DiscardStaging() {
  RemoveTree(staging_);
  staging_.clear();
}

RunOutcome UpdateScript::Run(const QString& scriptPath) {
  RunOutcome outcome;
  QFile file(LocalPath(scriptPath));
  if (!file.open(QIODevice::ReadOnly)) {
    view_.ShowMessage(texts_.msg(7, QStringLiteral("Unable to open ")) + scriptPath);
    return outcome;
  }
  outcome.opened = true;
  const QStringList lines = ScriptLines(file.readAll());
  file.close();
  view_.SetExplanation(texts_.msg(3, QStringLiteral("Please wait while the updates are installed.")));
  failures_ = 0;
  for (const QString& raw : lines) {
    const QString lin = raw.trimmed();
    if (lin.isEmpty() || lin.startsWith(QLatin1Char(';'))) continue;
    ProcessScriptLine(lin);
  }
  if (failures_ == 0 && !staging_.isEmpty()) {
    QString why;
    if (!SwitchOver(why)) {
      ++failures_;
      view_.ShowMessage(texts_.msg(11, QStringLiteral("Unable to install ")) + target_ + QStringLiteral(". ") + why);
    }
  }
  DiscardStaging();
  outcome.failedLines = failures_;
  outcome.installed = failures_ == 0;
  if (outcome.installed) {
    view_.SetStatus(texts_.msg(5, QStringLiteral("Update Complete")));
    view_.SetExplanation(texts_.msg(6, QStringLiteral("Updates have been installed.")));
  } else {
    view_.SetStatus(texts_.msg(22, QStringLiteral("Update completed with errors")));
    view_.SetExplanation(
        texts_.msg(23, QStringLiteral("The update was not installed: your program is unchanged.")));
  }
  return outcome;
}

void UpdateScript::ProcessScriptLine(const QString& lin) {
  QString line = ReplaceMacros(lin);
  FieldTable fields;
  int largest = 8;
  SplitFields(line, fields, largest, QStringLiteral(","));
  const QString command = fields[1].toLower();
  if (command == QLatin1String("copy")) {
    CopyCabFile(fields[2], fields[3]);
  } else if (command == QLatin1String("reg")) {
    RegCabFile(fields[2], true);
  } else if (command == QLatin1String("unreg")) {
    RegCabFile(fields[2], false);
  }
}

bool UpdateScript::CopyCabFile(const QString& cabItem, const QString& sDest) {
  view_.SetStatus(texts_.msg(8, QStringLiteral("Copying ")) + cabItem + texts_.msg(9, QStringLiteral(" to ")) + sDest);
  const QString unable = texts_.msg(11, QStringLiteral("Unable to install ")) + cabItem + QStringLiteral(". ");

  // The destination must lie inside the target folder, never in one of the install's own.
  const QString dest = CleanAbsolute(sDest, targetClean_);
  const QString rel = QDir(targetClean_).relativeFilePath(dest);
  if (!IsInsideFolder(dest, targetClean_) || IsInstallName(rel.section(QLatin1Char('/'), 0, 0))) {
    ++failures_;
    view_.ShowMessage(unable + QStringLiteral("The folder ") + sDest + QStringLiteral(" is outside the program folder ") +
                      target_ + QLatin1Char('.'));
    return false;
  }
  const QString staging = StagingFolder();
  if (staging.isEmpty()) {
    ++failures_;
    view_.ShowMessage(unable + QStringLiteral("No files can be written to ") + target_ + QStringLiteral(": ") +
                      Reason(errno));
    return false;
  }
  const QString into = rel == QLatin1String(".") ? staging : staging + QLatin1Char('/') + rel;
  // The staging folder is the install's own until the switch-over: files are written there
  // under their names at once.
  struct InPlace {
    CabFile& cab;
    bool before;
    ~InPlace() { cab.writeInPlace = before; }
  } inPlace{cab_, cab_.writeInPlace};
  cab_.writeInPlace = true;
  try {
    if (!cab_.Extract(cabItem, into, QString())) {
      ++failures_;
      view_.ShowMessage(texts_.msg(10, QStringLiteral("Unable to extract ")) + cabItem);
      return false;
    }
  } catch (const CabFileError& e) {
    ++failures_;
    view_.ShowMessage(unable +
                      texts_.msg(12, QStringLiteral("Please make sure that Excel is closed.\n\nIf this problem continues, "
                                                    "please use Task Manager (Ctrl+Alt+Del)\nto end any instances of "
                                                    "Excel.exe found in the process list.")) +
                      QStringLiteral("\n\n") + e.description);
    return false;
  }
  return true;
}

bool UpdateScript::RegCabFile(const QString& cabItem, bool bFlag) {
  view_.SetStatus(bFlag ? texts_.msg(13, QStringLiteral("Registering ")) + cabItem
                        : texts_.msg(15, QStringLiteral("Unregistering ")) + cabItem);
  // A library this run has staged is checked in the staging folder: the installed program is
  // not touched before every line has succeeded.
  QString path = CleanAbsolute(cabItem, targetClean_);
  if (bFlag && !staging_.isEmpty() && IsInsideFolder(path, targetClean_)) {
    const QString staged = staging_ + QLatin1Char('/') + QDir(targetClean_).relativeFilePath(path);
    if (FileExists(staged)) path = staged;
  }
  const bool ok = !cabItem.isEmpty() && RegisterServerThread(path, bFlag);
  if (!ok) {
    ++failures_;
    view_.ShowMessage(bFlag ? texts_.msg(14, QStringLiteral("Unable to register ")) + cabItem
                            : texts_.msg(16, QStringLiteral("Unable to unregister ")) + cabItem);
  }
  return ok;
}

bool UpdateScript::SwitchOver(QString& why) {
  const QString& target = targetClean_;
  Journal j;
  j.staging = QFileInfo(staging_).fileName();

  // The plan: every staged file, every folder the target lacks for them, and whether each file
  // replaces an old one. Anything in the way (a folder where a file goes, a link on the way)
  // fails the install before the first rename.
  QStringList files;
  QDirIterator it(staging_, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) files << QDir(staging_).relativeFilePath(it.next());
  files.sort();
  std::set<QString> folders;
  for (const QString& rel : files) {
    if (IsInstallName(rel.section(QLatin1Char('/'), 0, 0))) {
      why = QStringLiteral("The update holds a file named ") + rel + QStringLiteral(", a name the updater keeps for itself.");
      return false;
    }
    const QStringList parts = rel.split(QLatin1Char('/'));
    QString prefix;
    for (int i = 0; i + 1 < parts.size(); ++i) {
      prefix += (i ? QStringLiteral("/") : QString()) + parts[i];
      struct stat st {};
      if (!LstatOf(target + QLatin1Char('/') + prefix, st)) {
        folders.insert(prefix);
      } else if (!S_ISDIR(st.st_mode)) {
        why = target + QLatin1Char('/') + prefix + QStringLiteral(" is not a folder.");
        return false;
      }
    }
    struct stat st {};
    const QString live = target + QLatin1Char('/') + rel;
    const bool old = LstatOf(live, st);
    if (old && S_ISDIR(st.st_mode)) {
      why = live + QStringLiteral(" is a folder.");
      return false;
    }
    // A file that replaces another takes over its permissions; a new one kept those its
    // extraction gave it.
    if (old && S_ISREG(st.st_mode)) ::chmod(Enc(staging_ + QLatin1Char('/') + rel).constData(), st.st_mode & 07777);
    j.files.emplace_back(rel, old);
  }
  for (const QString& f : folders) j.createdFolders << f;  // sorted: parents first

  QByteArray backupPattern = Enc(target + QLatin1Char('/') + QLatin1String(kBackupPrefix) + QStringLiteral("XXXXXX"));
  if (!::mkdtemp(backupPattern.data())) {
    why = QStringLiteral("No backup folder can be made in ") + target + QStringLiteral(": ") + Reason(errno);
    return false;
  }
  const QString backup = QFile::decodeName(backupPattern);
  j.backup = QFileInfo(backup).fileName();

  // Only the journal is synced. The files' data is left to the file system: waiting for hundreds
  // of megabytes to reach the disk would make an install many times slower than unpacking, and
  // a killed updater loses nothing the kernel already holds.
  if (!WriteJournal(target, j)) {
    why = QStringLiteral("The journal of the update cannot be written in ") + target + QLatin1Char('.');
    RemoveTree(backup);
    return false;
  }

  int renames = 0;
  auto renameCounted = [&](const QString& from, const QString& to) {
    ++renames;
    const int rc = faults.rename ? faults.rename(renames, Enc(from).constData(), Enc(to).constData())
                                 : ::rename(Enc(from).constData(), Enc(to).constData());
    if (rc != 0) return false;
    if (faults.afterRename) faults.afterRename(renames);
    return true;
  };
  auto fail = [&](const QString& text) {
    why = text;
    RollBack(target, j);
    FinishJournal(target, j);
    staging_.clear();  // removed with the journal's folders
    return false;
  };

  for (const QString& f : j.createdFolders)
    if (::mkdir(Enc(target + QLatin1Char('/') + f).constData(), 0755) != 0 && errno != EEXIST)
      return fail(QStringLiteral("The folder ") + f + QStringLiteral(" cannot be made: ") + Reason(errno));
  std::set<QString> backupFolders;
  for (const auto& [rel, old] : j.files) {
    const QString live = target + QLatin1Char('/') + rel;
    if (old) {
      const QString saved = backup + QLatin1Char('/') + rel;
      QString savedFolder = QFileInfo(saved).path();
      if (backupFolders.insert(savedFolder).second) MakePath(savedFolder);
      if (!renameCounted(live, saved)) return fail(live + QStringLiteral(" cannot be moved aside: ") + Reason(errno));
    }
    if (!renameCounted(staging_ + QLatin1Char('/') + rel, live))
      return fail(live + QStringLiteral(" cannot be put in place: ") + Reason(errno));
  }

  // Every new file is in place: from here on a cut-off run completes instead of rolling back.
  j.committed = true;
  if (!WriteJournal(target, j)) return fail(QStringLiteral("The journal of the update cannot be written."));
  FinishJournal(target, j);
  staging_.clear();
  return true;
}

bool CanWriteFolder(const QString& folder) {
  const QString local = LocalPath(folder);
  if (::access(Enc(local).constData(), W_OK | X_OK) != 0) return false;
  QByteArray probe = Enc(QDir::cleanPath(local) + QStringLiteral("/.tlupdate-probe-XXXXXX"));
  const int fd = ::mkstemp(probe.data());
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(probe.constData());
  return true;
}

QString RecoverInterruptedUpdate(const QString& targetFolder) {
  const QString target = CleanAbsolute(targetFolder, QDir::currentPath());
  QString done;
  Journal j;
  if (ReadJournal(target, j)) {
    if (j.committed) {
      done = QStringLiteral("completed an update that was cut off after its files were in place");
    } else {
      RollBack(target, j);
      done = QStringLiteral("rolled back an update that was cut off");
    }
    FinishJournal(target, j);
  } else if (QFile::exists(JournalPath(target))) {
    // A journal cut off while it was written: no rename had started yet.
    ::unlink(Enc(JournalPath(target)).constData());
  }
  // Staging and backup folders of a run killed before its switch-over hold nothing of the
  // installed program.
  const QStringList leftovers = QDir(target).entryList(
      {QLatin1String(kStagingPrefix) + QLatin1Char('*'), QLatin1String(kBackupPrefix) + QLatin1Char('*')},
      QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
  for (const QString& name : leftovers) {
    RemoveTree(target + QLatin1Char('/') + name);
    if (done.isEmpty()) done = QStringLiteral("removed what an earlier run left");
  }
  return done;
}

}  // namespace tl::updater
