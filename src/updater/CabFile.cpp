/*
 * Reads a cabinet in two ways: counting, reporting and the XML listing go through ListCabinet,
 * while extraction walks the cabinet with a pair of callbacks. In that walk, decide picks the
 * entries and the name each is written under, and done moves the finished file to its target and
 * reports it. Errors inside the callbacks are kept in locals and raised once the walk has
 * returned. Each operation first requires CabName and then makes its object the current cabinet.
 */
#include "updater/CabFile.h"

#include <QFile>
#include <QLocale>

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <exception>
#include <vector>

#include "shared/cab/CabArchive.h"
#include "shared/cab/CabStream.h"
#include "updater/UpdaterUtils.h"

namespace tl::updater {

namespace {

// Not owned, and it stays set after an operation returns. An operation refused for an empty
// CabName leaves it unchanged.
CabFile* gCurrentCabinet = nullptr;

const QString kSource = QStringLiteral("CabFile");

// The entry's own flag picks the decoding; a name not marked as UTF-8 is read as Latin-1, which
// maps each byte to one character and so cannot fail.
QString NameOf(const CabEntry& e) {
  return e.nameIsUtf8 ? QString::fromUtf8(e.name.c_str()) : QString::fromLatin1(e.name.c_str());
}

// A date that does not exist, such as month 0, becomes midnight on 1 January 1601, the start of
// Windows file time, so callers get a valid value.
QDateTime DateOf(const CabEntry& e) {
  const QDate date(e.year, e.month, e.day);
  if (!date.isValid()) return QDateTime(QDate(1601, 1, 1), QTime(0, 0, 0));
  return QDateTime(date, QTime(e.hour, e.minute, e.second));
}

// XML text: the characters that would end or break an element or its quoted attribute, and
// those XML cannot hold at all (control characters, U+FFFE, U+FFFF, unpaired surrogates), which a
// name in a cabinet may carry; those become U+FFFD.
QString Escaped(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    const char16_t u = c.unicode();
    // A proper surrogate pair is copied whole and its second half skipped. This has to come before
    // the next test, which replaces any surrogate it meets, so only unpaired ones reach it.
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      out += c;
      out += text[++i];
      continue;
    }
    if ((u < 0x20 && u != '\t' && u != '\n' && u != '\r') || u == 0xFFFE || u == 0xFFFF || c.isSurrogate()) {
      out += QChar(0xFFFD);
      continue;
    }
    switch (u) {
      case '&': out += QLatin1String("&amp;"); break;
      case '<': out += QLatin1String("&lt;"); break;
      case '>': out += QLatin1String("&gt;"); break;
      case '\'': out += QLatin1String("&apos;"); break;
      case '"': out += QLatin1String("&quot;"); break;
      default: out += c;
    }
  }
  return out;
}

// Content goes in as it is, so elements can be nested; callers must pass plain text through
// Escaped first. The attribute value is escaped here and must arrive raw, or it would be escaped
// twice.
QString XmlElement(const QString& content, const QString& tag, const QString& attrName = {},
                   const QString& attrValue = {}) {
  QString out = QLatin1Char('<') + tag;
  if (!attrName.isEmpty()) out += QLatin1Char(' ') + attrName + QStringLiteral(" = '") + Escaped(attrValue) + QLatin1Char('\'');
  return out + QLatin1Char('>') + content + QStringLiteral("</") + tag + QLatin1Char('>');
}

// Takes its text from GetErrorText, so it suits the Windows numbers but not kCabNameNotSet.
[[noreturn]] void Raise(int32_t code, const QString& source) {
  throw CabFileError(code, source, CabFile::GetErrorText(code));
}

// The cabinet's files in stored order, or the error raised as the operation's.
std::vector<CabEntry> ListOrRaise(const QString& cabName, const QString& source) {
  std::vector<CabEntry> entries;
  const std::string path = QFile::encodeName(LocalPath(cabName)).toStdString();
  const CabResult r = ListCabinet(path, entries);
  // Whatever the listing failed on, the caller sees one of two numbers: 13 when the path exists
  // but could not be listed, 2 when it cannot be found.
  if (!r.ok()) Raise(::access(path.c_str(), F_OK) == 0 ? 13 : 2, source);
  return entries;
}

// Shared by all CabFile objects of the process; together with the process id it keeps temporary
// names apart.
std::atomic<int> gTempCounter{0};

}  // namespace

void SetCurrentCabinet(CabFile* cab) { gCurrentCabinet = cab; }
CabFile* CurrentCabinet() { return gCurrentCabinet; }

void CabFile::RequireName() const {
  if (CabName.isEmpty()) throw CabFileError(kCabNameNotSet, kSource, GetCabFileErrorText(kCabNameNotSet));
}

int32_t CabFile::FileCount() {
  RequireName();
  SetCurrentCabinet(this);
  fileCounter_ = static_cast<int32_t>(ListOrRaise(CabName, kSource).size());
  return fileCounter_;
}

// The result is true even when no entry has the given name; only a call of FileFound tells the
// caller that it exists.
bool CabFile::GetInfo(const QString& fileToInvestigate) {
  RequireName();
  SetCurrentCabinet(this);
  const QString source = kSource + QStringLiteral(".GetInfo");
  for (const CabEntry& e : ListOrRaise(CabName, source)) {
    const QString name = NameOf(e);
    const bool named = !fileToInvestigate.isEmpty();
    if (named && name.compare(fileToInvestigate, Qt::CaseInsensitive) != 0) continue;
    QString folder, part;
    SplitPath(name, folder, part);
    // An error thrown by the handler is raised again with this operation's source. A CabFileError
    // keeps its number and text; other standard exceptions become number 5 with their what() text.
    try {
      if (FileFound) FileFound(part, DateOf(e), e.size, folder);
    } catch (const CabFileError& err) {
      throw CabFileError(err.number, source, err.description);
    } catch (const std::exception& err) {
      throw CabFileError(5, source, QString::fromLocal8Bit(err.what()));
    }
    // A given name stops at its first match, so a second entry of the same name is not reported.
    if (named) break;
  }
  return true;
}

// Without a match the result is still a complete document, with an empty FILES element.
QString CabFile::GetXML(const QString& fileToInvestigate) {
  RequireName();
  SetCurrentCabinet(this);
  xml_.clear();
  const QString source = kSource + QStringLiteral(".GetXML");
  for (const CabEntry& e : ListOrRaise(CabName, source)) {
    const QString name = NameOf(e);
    QString folder, part;
    SplitPath(name, folder, part);
    const bool named = !fileToInvestigate.isEmpty();
    if (named && part.compare(fileToInvestigate, Qt::CaseInsensitive) != 0) continue;
    // Uses the system locale's short format, so the DATE text differs between machines and should
    // not be parsed as a fixed format.
    const QString date = QLocale::system().toString(DateOf(e), QLocale::ShortFormat);
    const QString inner = XmlElement(Escaped(name), QStringLiteral("FULLNAME")) +
                          XmlElement(Escaped(part), QStringLiteral("NAME")) +
                          XmlElement(Escaped(date), QStringLiteral("DATE")) +
                          XmlElement(QString::number(e.size), QStringLiteral("SIZE")) +
                          XmlElement(Escaped(folder), QStringLiteral("PATH"));
    xml_ += XmlElement(inner, QStringLiteral("FILE")) + QStringLiteral("\r\n");
    if (named) break;
  }
  return QStringLiteral("<?xml version=\"1.0\"?>") +
         XmlElement(XmlElement(xml_, QStringLiteral("FILES")), QStringLiteral("CABFILE"), QStringLiteral("CABFILENAME"),
                    CabName);
}

bool CabFile::Extract(const QString& fileToExtract, const QString& outputPath, const QString& outputFile) {
  RequireName();
  SetCurrentCabinet(this);
  // Settles the base folder without trailing slashes, since paths below are built as folder,
  // slash, name. For example "/tmp/x//" becomes "/tmp/x", a lone "/" is kept, and an empty result
  // means the current directory.
  QString folder = outputPath;
  if (folder.isEmpty()) {
    QString name;
    SplitPath(CabName, folder, name);
  }
  folder = LocalPath(folder);
  while (folder.size() > 1 && folder.endsWith(QLatin1Char('/'))) folder.chop(1);
  if (folder.isEmpty()) folder = QStringLiteral(".");

  auto matches = [&](const QString& name) {
    return fileToExtract.isEmpty() || name.compare(fileToExtract, Qt::CaseInsensitive) == 0;
  };
  // outputFile replaces the entry's whole name, folders included.
  auto targetOf = [&](const QString& name) { return LocalPath(outputFile.isEmpty() ? name : outputFile); };

  // Every file this pass would write is checked before the first one is: a hostile name refuses
  // the whole pass.
  for (const CabEntry& e : ListOrRaise(CabName, kSource)) {
    const QString name = NameOf(e);
    if (!matches(name)) continue;
    if (!IsSafeCabName(QFile::encodeName(targetOf(name)).toStdString())) Raise(123, kSource);
  }

  // MakePath works on a copy, so folder keeps the form used for the paths below. If the folder
  // cannot be made, decide passes over every entry and nothing is extracted.
  QString base = folder;
  const bool baseReady = MakePath(base);
  const std::string baseBytes = QFile::encodeName(folder).toStdString();
  int extracted = 0;
  // Holds what a handler threw until WalkCabinet has returned, so the exception does not unwind
  // through the walk.
  std::exception_ptr handlerError;
  int32_t placeError = 0;

  // Runs before an entry is written. The empty answer passes over this entry only, as for a cancel
  // from BeforeExtract; Stop ends the walk, with the reason left in handlerError or placeError.
  CabDecide decide = [&](const CabEntry& e) -> CabFileAnswer {
    const QString name = NameOf(e);
    if (!matches(name) || !baseReady) return {};
    try {
      bool cancel = false;
      if (BeforeExtract) BeforeExtract(name, cancel);
      if (cancel) return {};
    } catch (...) {
      handlerError = std::current_exception();
      return {CabFileAnswer::Kind::Stop, {}};
    }
    const std::string finalRel = QFile::encodeName(targetOf(name)).toStdString();
    // The final name is checked here because the walk is otherwise handed only the temporary one.
    const CabWalkResult place = CheckCabTarget(baseBytes, finalRel);
    if (!place.ok) {
      placeError = place.errorCode;
      return {CabFileAnswer::Kind::Stop, {}};
    }
    if (writeInPlace) return {CabFileAnswer::Kind::Extract, finalRel};
    // The temporary file goes into the target's own folder, because rename cannot cross file
    // systems. With process id 812 and a counter now at 3, "bin/a.so" is written as
    // "bin/.tlx812-3" and "a.so" as ".tlx812-3".
    const auto slash = finalRel.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : finalRel.substr(0, slash + 1);
    return {CabFileAnswer::Kind::Extract,
            dir + ".tlx" + std::to_string(::getpid()) + "-" + std::to_string(++gTempCounter)};
  };
  // Runs once an entry's data is written. With writeInPlace the file already has its final name
  // and there is nothing to rename.
  CabDone done = [&](const CabEntry& e, const std::string& tempRel, int32_t& code) {
    const QString name = NameOf(e);
    const QString temp = folder + QLatin1Char('/') + QFile::decodeName(QByteArray::fromStdString(tempRel));
    const QString target = folder + QLatin1Char('/') + targetOf(name);
    if (writeInPlace) {
      ApplyInstallMode(target, QString());
    } else {
      // Comes before the rename, so this step is over when the file appears under its target name.
      // The rename replaces an existing target in one step.
      ApplyInstallMode(temp, target);
      if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(target).constData()) != 0) {
        // errno is read before the unlink, which could overwrite it.
        code = CabSystemError(errno);
        ::unlink(QFile::encodeName(temp).constData());
        return false;
      }
    }
    // Counted before the handler runs: if AfterExtract throws, the pass fails but the file stays
    // in place.
    ++extracted;
    try {
      if (AfterExtract) AfterExtract(target);
    } catch (...) {
      handlerError = std::current_exception();
      code = 5;
      return false;
    }
    return true;
  };

  const CabWalkResult walked = WalkCabinet(QFile::encodeName(LocalPath(CabName)).toStdString(), baseBytes, decide, done);
  // The order of these checks matters. A stopped walk may report an error of its own, so the
  // handler's exception and then the refused target are raised first, as the real cause. Files
  // already put in place by then are not removed.
  if (handlerError) {
    try {
      std::rethrow_exception(handlerError);
    } catch (const CabFileError& err) {
      throw CabFileError(err.number, kSource + QStringLiteral(".CabCallBack"), err.description);
    } catch (const std::exception& err) {
      throw CabFileError(5, kSource + QStringLiteral(".CabCallBack"), QString::fromLocal8Bit(err.what()));
    }
  }
  if (placeError) Raise(placeError, kSource);
  if (!walked.ok) Raise(walked.errorCode, kSource);
  // No matching entry, or every match cancelled, gives false and not an error.
  return extracted > 0;
}

// Numbers outside this list still get a text, so a CabFileError never carries an empty description
// from here.
QString CabFile::GetErrorText(int32_t code) {
  switch (code) {
    case 2: return QStringLiteral("The system cannot find the file specified.");
    case 3: return QStringLiteral("The system cannot find the path specified.");
    case 4: return QStringLiteral("The system cannot open the file.");
    case 5: return QStringLiteral("Access is denied.");
    case 8: return QStringLiteral("Not enough storage is available to process this command.");
    case 13: return QStringLiteral("Invalid data.");
    case 14: return QStringLiteral("Not enough storage is available to complete this operation.");
    case 15: return QStringLiteral("The system cannot find the drive specified.");
    case 19: return QStringLiteral("The media is write protected.");
    case 20: return QStringLiteral("The system cannot find the device specified.");
    case 21: return QStringLiteral("The device is not ready.");
    case 23: return QStringLiteral("Data error (cyclic redundancy check).");
    case 25: return QStringLiteral("The drive cannot locate a specific area or track on the disk.");
    case 26: return QStringLiteral("The specified disk or diskette cannot be accessed.");
    case 27: return QStringLiteral("The drive cannot find the sector requested.");
    case 29: return QStringLiteral("The system cannot write to the specified device.");
    case 30: return QStringLiteral("The system cannot read from the specified device.");
    case 31: return QStringLiteral("A device attached to the system is not functioning.");
    case 32: return QStringLiteral("The process cannot access the file because it is being used by another process.");
    case 33:
      return QStringLiteral(
          "The process cannot access the file because another process has locked a portion of the file.");
    case 39: return QStringLiteral("The disk is full.");
    case 82: return QStringLiteral("The directory or file cannot be created.");
    case 111: return QStringLiteral("The file name is too long.");
    case 112: return QStringLiteral("There is not enough space on the disk.");
    case 123: return QStringLiteral("The filename, directory name, or volume label syntax is incorrect.");
    default: return QStringLiteral("Unknown error.");
  }
}

// Kept apart from GetErrorText because kCabNameNotSet is this class's own number and not a Windows
// one.
QString CabFile::GetCabFileErrorText(int32_t number) {
  if (number == kCabNameNotSet)
    return QStringLiteral("You must set the CabName property before taking any action on the CabFile object.");
  return QStringLiteral("Unknown error.");
}

}  // namespace tl::updater
