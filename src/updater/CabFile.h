#pragma once
// One update cabinet: counts its files, reports each through FileFound, lists them as XML and
// extracts one file or all of them into a folder.
//
// Failures are raised as CabFileError with a Windows error number, the source "CabFile" (with
// ".GetInfo" or ".GetXML" for those two) and that number's text. Extracted files are written to
// a temporary name beside their target and renamed into place once whole, so a failure never
// leaves a half-written file where the program would load it. Names in the cabinet that are
// absolute or climb with ".." are refused (error 123), as are targets the file system cannot
// hold (error 111) and folders on the way that are links (error 3).

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>
#include <stdexcept>

namespace tl::updater {

// The object's own error: an operation with CabName empty.
inline constexpr int32_t kCabNameNotSet = static_cast<int32_t>(0x800407A4u);

struct CabFileError : std::runtime_error {
  CabFileError(int32_t number, QString source, QString description)
      : std::runtime_error(description.toStdString()),
        number(number),
        source(std::move(source)),
        description(std::move(description)) {}
  int32_t number;
  QString source;
  QString description;
};

class CabFile {
 public:
  // Full path of the cabinet; must be set before any operation.
  QString CabName;

  // The number of files in the cabinet (each reading counts afresh).
  int32_t FileCount();
  // Extracts the files whose name in the cabinet equals fileToExtract (letter case ignored;
  // empty: every file) into outputPath (empty: the cabinet's folder), named outputFile when that
  // is given, else by their name in the cabinet with its folders. True when a file was extracted.
  bool Extract(const QString& fileToExtract, const QString& outputPath, const QString& outputFile);
  // Raises FileFound for every file (fileToInvestigate empty) or for the one whose whole name in
  // the cabinet equals it. True when the pass completed.
  bool GetInfo(const QString& fileToInvestigate);
  // The cabinet listed as XML; fileToInvestigate, when given, is compared with the name part.
  QString GetXML(const QString& fileToInvestigate);

  // Files are written under their own names at once instead of a temporary name renamed when
  // whole: only for a folder nobody uses before the pass is over (the install's staging folder).
  bool writeInPlace = false;

  // Events, raised during a pass.
  std::function<void(const QString& fileName, const QDateTime& dateTime, uint32_t size, const QString& path)> FileFound;
  std::function<void(const QString& fileName, bool& cancel)> BeforeExtract;
  std::function<void(const QString& fullTarget)> AfterExtract;

  // The texts of the error numbers.
  static QString GetErrorText(int32_t code);
  static QString GetCabFileErrorText(int32_t number);

 private:
  void RequireName() const;
  int32_t fileCounter_ = 0;
  QString xml_;
};

// The object the running pass belongs to; every operation makes its object current.
void SetCurrentCabinet(CabFile* cab);
CabFile* CurrentCabinet();

}  // namespace tl::updater
