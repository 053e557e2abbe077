// The updater's reading of outside input: a downloaded update cabinet listed as XML and
// extracted, an update script run against a small cabinet, and the journal of a cut-off update
// read at the next start. The XML must be well-formed whatever the names say, a failure must come
// with its number and text, and nothing may change outside the program folder: the folder sits
// two levels below the run's own, beside files that must stay as they are, and the whole scratch
// folder and the temporary folder above it are searched afterwards.
//
// The first byte chooses: bit 1 set, the rest is a journal; else bit 0 clear, the rest is a
// cabinet; bit 0 set, the rest is an update script. Script lines naming "reg" or "unreg" are left
// out: they load libraries named by the input.

#include "FuzzSupport.h"

#include "shared/cab/CabArchive.h"
#include "updater/CabFile.h"
#include "updater/UpdateScript.h"

#include <QDirIterator>

#include <algorithm>
#include <iterator>
#include <QFileInfo>
#include <QXmlStreamReader>

namespace {

struct QuietView : tl::updater::UpdateView {
  void SetStatus(const QString&) override {}
  void SetExplanation(const QString&) override {}
  void ShowMessage(const QString& text) override {
    if (text.isEmpty()) tlfuzz::Broken("an empty message");
  }
};

// Files beside and above the program folder that nothing may change.
const char* const kKeptFiles[] = {"keep.txt", "a/keep.txt", "a/sibling/keep.txt", "a/b/programx/keep.txt"};

void MakeKeptFiles(const QString& root) {
  for (const char* name : kKeptFiles) {
    const QString path = root + QLatin1Char('/') + QString::fromLatin1(name);
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write("keep");
  }
}

// The temporary folder's entries: a write that climbs out of the scratch folder lands there
// first. Only a temporary folder of the run's own (scripts/fuzz.sh gives each target one) is
// watched; a shared one changes under other programs.
QStringList TempEntries() {
  if (qEnvironmentVariableIsEmpty("TMPDIR")) return {};
  QDir up(tlfuzz::ScratchFolder());
  up.cdUp();
  return up.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

const QStringList& TempEntriesAtStart() {
  static const QStringList entries = TempEntries();
  return entries;
}

void CheckInside(const QString& root, const QString& target, const QString& input) {
  if (TempEntries() != TempEntriesAtStart()) tlfuzz::Broken("a file was written outside the scratch folder");
  for (const char* name : kKeptFiles) {
    QFile f(root + QLatin1Char('/') + QString::fromLatin1(name));
    if (!f.open(QIODevice::ReadOnly) || f.readAll() != "keep") tlfuzz::Broken("a file outside the program folder changed");
  }
  const QString scratch = tlfuzz::ScratchFolder();
  QDirIterator it(scratch, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString found = it.next();
    if (found == input || found == target || found.startsWith(target + QLatin1Char('/'))) {
      if (QFileInfo(found).isSymLink()) tlfuzz::Broken("extraction made a link");
      continue;
    }
    if (found.startsWith(scratch + QStringLiteral("/seed"))) continue;
    const QString rel = found.mid(root.size() + 1);
    const bool kept = found.startsWith(root + QLatin1Char('/')) &&
                      std::any_of(std::begin(kKeptFiles), std::end(kKeptFiles), [&rel](const char* k) {
                        const QString name = QString::fromLatin1(k);
                        return rel == name || name.startsWith(rel + QLatin1Char('/'));
                      });
    if (!kept && found != root) tlfuzz::Broken("a file was written outside the program folder");
  }
}

// A small cabinet for the scripts to copy from.
QString SeedCabinet() {
  static const QString cab = [] {
    const QString dir = tlfuzz::ScratchFolder() + QStringLiteral("/seed");
    QDir().mkpath(dir + QStringLiteral("/sub"));
    const QString a = tlfuzz::WriteScratch(QStringLiteral("seed/a.dll"), "a");
    const QString b = tlfuzz::WriteScratch(QStringLiteral("seed/sub/b.dll"), "b");
    const QString path = dir + QStringLiteral("/seed.cab");
    tl::CreateCabinet(path.toStdString(), {{a.toStdString(), "a.dll"}, {b.toStdString(), "sub\\b.dll"}});
    return path;
  }();
  return cab;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 256 * 1024) return 0;
  tlfuzz::QuietMessages();
  (void)TempEntriesAtStart();
  const bool journal = (data[0] & 2) != 0;
  const bool script = (data[0] & 1) != 0;
  const QByteArray input = tlfuzz::Bytes(data + 1, size - 1);
  const QString seed = SeedCabinet();
  const QString root = tlfuzz::ScratchFolder() + QStringLiteral("/upd");
  QDir(root).removeRecursively();
  const QString target = root + QStringLiteral("/a/b/program");
  QDir().mkpath(target);
  MakeKeptFiles(root);

  if (journal) {
    // A program folder in the middle of a switch-over: live files, their backups, staged files.
    const char* const files[] = {"a.dll", "sub/b.dll", ".tlupdate-old-1/a.dll", ".tlupdate-old-1/sub/b.dll",
                                 ".tlupdate-stage-1/a.dll", ".tlupdate-stage-1/c.dll", "c.dll"};
    for (const char* name : files) {
      const QString path = target + QLatin1Char('/') + QString::fromLatin1(name);
      QDir().mkpath(QFileInfo(path).path());
      QFile f(path);
      if (f.open(QIODevice::WriteOnly)) f.write(name);
    }
    const QString journalPath = target + QLatin1Char('/') + QString::fromLatin1(tl::updater::kJournalName);
    {
      QFile f(journalPath);
      if (!f.open(QIODevice::WriteOnly)) return 0;
      f.write(input);
    }
    (void)tl::updater::RecoverInterruptedUpdate(target);
    CheckInside(root, target, QString());
    if (QFile::exists(journalPath)) tlfuzz::Broken("the journal stayed after the recovery");
    if (!tl::updater::RecoverInterruptedUpdate(target).isEmpty()) tlfuzz::Broken("a recovery left work for the next start");
    return 0;
  }

  if (!script) {
    const QString cabPath = root + QStringLiteral("/in.cab");
    {
      QFile f(cabPath);
      if (!f.open(QIODevice::WriteOnly)) return 0;
      f.write(input);
    }
    tl::updater::CabFile cab;
    cab.CabName = cabPath;
    try {
      QXmlStreamReader xml(cab.GetXML(QString()));
      while (!xml.atEnd()) xml.readNext();
      if (xml.hasError()) tlfuzz::Broken("the cabinet's XML listing is not well-formed");
    } catch (const tl::updater::CabFileError& e) {
      if (e.description.isEmpty() || e.source.isEmpty()) tlfuzz::Broken("a cabinet error without its text");
    }
    try {
      cab.Extract(QString(), target, QString());
    } catch (const tl::updater::CabFileError& e) {
      if (e.description.isEmpty()) tlfuzz::Broken("an extraction error without its text");
    }
    CheckInside(root, target, cabPath);
    return 0;
  }

  QByteArray kept;
  for (const QByteArray& line : input.split('\n'))
    if (!line.toLower().contains("reg")) kept += line + '\n';
  const QString scriptPath = root + QStringLiteral("/update.scp");
  {
    QFile f(scriptPath);
    if (!f.open(QIODevice::WriteOnly)) return 0;
    f.write(kept);
  }
  tl::updater::CabFile cab;
  cab.CabName = seed;
  tl::updater::clsUpdateLanguage texts;
  QuietView view;
  {
    tl::updater::UpdateScript run(cab, target, texts, view);
    run.Run(scriptPath);
  }
  CheckInside(root, target, scriptPath);
  if (!tl::updater::RecoverInterruptedUpdate(target).isEmpty()) tlfuzz::Broken("a finished run left work behind");
  return 0;
}
