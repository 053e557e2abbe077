#pragma once
// Shared pieces of the mail-merge tests: documents made from lines of text, outside .odt files
// packed by hand, and python as an independent reader of what the program writes.
#include "mailmerge/DocumentHost.h"
#include "support/TestEnv.h"

#include <QProcess>
#include <QStringList>

#include <zip.h>

#include <ostream>

// Texts in failure messages as text, not as arrays of code units.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace tltest {

// A document's blocks from lines: "\f" alone is a page break, "*text" a bold paragraph.
inline std::vector<tl::mm::DocBlock> BlocksOf(const QStringList& lines) {
  std::vector<tl::mm::DocBlock> out;
  for (const QString& l : lines) {
    if (l == QLatin1String("\f")) out.push_back(tl::mm::DocBlock::Break());
    else if (l.startsWith(QLatin1Char('*'))) out.push_back(tl::mm::DocBlock::Paragraph(l.mid(1), true));
    else out.push_back(tl::mm::DocBlock::Paragraph(l));
  }
  return out;
}

// A zip file of the given members, written with libzip (an outside document as another program
// would make it).
inline bool PackZip(const QString& path, const std::vector<std::pair<QString, QByteArray>>& members) {
  int code = 0;
  zip_t* z = zip_open(path.toUtf8().constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!z) return false;
  std::vector<QByteArray> keep;
  keep.reserve(members.size());
  for (const auto& [name, bytes] : members) {
    keep.push_back(bytes);
    zip_source_t* s = zip_source_buffer(z, keep.back().constData(), static_cast<zip_uint64_t>(keep.back().size()), 0);
    if (!s || zip_file_add(z, name.toUtf8().constData(), s, ZIP_FL_OVERWRITE) < 0) {
      zip_discard(z);
      return false;
    }
  }
  return zip_close(z) == 0;
}

// content.xml of an outside document around a body.
inline QByteArray OutsideContent(const QByteArray& styles, const QByteArray& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
         "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
         "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
         "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
         "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
         "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\">"
         "<office:automatic-styles>" +
         styles + "</office:automatic-styles><office:body><office:text>" + body +
         "</office:text></office:body></office:document-content>";
}

// Runs python3 with a script and arguments; its standard output, or "" with *ok false.
inline QString RunPython(const QString& script, const QStringList& args, bool* ok) {
  QProcess p;
  p.start(QStringLiteral("python3"), QStringList{QStringLiteral("-c"), script} + args);
  *ok = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
  if (!*ok) return QString::fromUtf8(p.readAllStandardError());
  return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace tltest
