// The updater's reading of outside input: a downloaded update cabinet listed as XML and
// extracted, and an update script run against a small cabinet. The XML must be well-formed
// whatever the names say, nothing may land outside the target folder, and a failure must come
// with its number and text.
//
// The first byte chooses: even, the rest is a cabinet; odd, the rest is an update script. Script
// lines naming "reg" or "unreg" are left out: they load libraries named by the input.

#include "FuzzSupport.h"

#include "shared/cab/CabArchive.h"
#include "updater/CabFile.h"
#include "updater/UpdateScript.h"

#include <QDirIterator>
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

void CheckInside(const QString& root, const QString& target, const QString& cab) {
  QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString found = it.next();
    if (found == cab || found == target) continue;
    if (!found.startsWith(target + QLatin1Char('/'))) tlfuzz::Broken("a file was written outside the target folder");
    if (QFileInfo(found).isSymLink()) tlfuzz::Broken("extraction made a link");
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
  const bool script = (data[0] & 1) != 0;
  const QByteArray input = tlfuzz::Bytes(data + 1, size - 1);
  const QString seed = SeedCabinet();
  const QString root = tlfuzz::ScratchFolder() + QStringLiteral("/upd");
  QDir(root).removeRecursively();
  const QString target = root + QStringLiteral("/program");
  QDir().mkpath(target);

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
