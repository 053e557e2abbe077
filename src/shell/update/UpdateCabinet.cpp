/*
 * Checks a cabinet file in steps of rising cost: it exists, its length matches, its entries can be
 * listed, and a trial unpacking succeeds. The first step that fails writes its reason to problem
 * and returns with ok still false; ok becomes true after the last step.
 */
#include "shell/update/UpdateCabinet.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <string>
#include <vector>

#include "shared/cab/CabArchive.h"

namespace tl {

CabinetCheck CheckUpdateCabinet(const QString& cabPath, int64_t statedSize, const QString& scratchParent) {
  CabinetCheck check;
  const QFileInfo info(cabPath);
  if (!info.isFile()) {
    check.problem = QStringLiteral("The update cabinet is missing: ") + cabPath;
    return check;
  }
  if (statedSize > 0 && info.size() != statedSize) {
    check.problem = QStringLiteral("The update cabinet has %1 bytes; the update page stated %2")
                        .arg(info.size())
                        .arg(statedSize);
    return check;
  }

  const std::string cab = QFile::encodeName(cabPath).toStdString();
  std::vector<CabEntry> entries;
  const CabResult listed = ListCabinet(cab, entries);
  if (!listed.ok()) {
    check.problem = QStringLiteral("The update cabinet cannot be read: ") + QString::fromStdString(listed.message);
    return check;
  }
  // An empty archive gives the trial unpacking nothing to fail on, so it is refused here.
  if (entries.empty()) {
    check.problem = QStringLiteral("The update cabinet holds no files");
    return check;
  }

  // Unpacking every entry is the one test that reads all of the data.
  QDir().mkpath(scratchParent);
  // QTemporaryDir replaces the X's with a unique suffix and deletes the folder with its contents
  // when it goes out of scope, on the failure returns too. A parent folder that could not be made
  // shows up as an invalid scratch folder.
  QTemporaryDir scratch(QDir(scratchParent).filePath(QStringLiteral("tlupdatecheck-XXXXXX")));
  if (!scratch.isValid()) {
    check.problem = QStringLiteral("No scratch folder for checking the update cabinet in ") + scratchParent;
    return check;
  }
  const CabResult unpacked = ExtractCabinet(cab, QFile::encodeName(scratch.path()).toStdString());
  if (!unpacked.ok()) {
    check.problem = QStringLiteral("The update cabinet is damaged: ") + QString::fromStdString(unpacked.message);
    return check;
  }
  check.ok = true;
  return check;
}

}  // namespace tl
