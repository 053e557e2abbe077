#include "shared/TaggedFile.h"

#include "shared/AppGlobals.h"
#include "shared/ConnectionPairs.h"
#include "shared/Log.h"
#include "shared/Paths.h"
#include "shared/TextFile.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <vector>

namespace tl {

namespace {

const QString kTagLineBreak = QStringLiteral("\r\n");

// Expanded text grows by whole files; past this size further includes are left unexpanded, so a
// tree of files that each include another several times cannot exhaust memory.
constexpr qsizetype kMaxExpandedChars = 16 * 1024 * 1024;

// The whole file with every line followed by CR LF, whatever line ends it had on disk.
QString ReadWholeFileLines(const QString& path) {
  QString content;
  if (!ReadTextFile(path, content)) return QString();
  QString out;
  out.reserve(content.size() + content.size() / 16 + 2);
  for (const QString& line : SplitTextLines(content)) {
    out += line;
    out += kTagLineBreak;
  }
  return out;
}

void ReportWriteError(const QString& path, bool bQuiet) {
  if (bQuiet) return;
  ShowMessage(GetMessageText(981, QStringLiteral("Error writing ")) + path, vbCritical);
}

}  // namespace

void WriteTextFile(const QString& path, const QString& text, bool bAppend, const QString& tag, bool bQuiet) {
  QString addition;
  if (tag.isEmpty()) {
    addition = bAppend ? text + kTagLineBreak : text;
  } else {
    addition = QLatin1Char('<') + tag + QLatin1Char('>') + kTagLineBreak + text + kTagLineBreak + QStringLiteral("</") + tag +
            QLatin1Char('>') + kTagLineBreak;
  }

  QString content;
  if (bAppend && QFileInfo::exists(path)) {
    // Appending rewrites the whole file through the safe writer: a failed append leaves the old
    // file whole, and an old 8-bit file comes out as consistent UTF-8 instead of a mix of
    // encodings that would read back as Latin-1 throughout.
    if (!ReadTextFile(path, content)) {
      // Unreadable (a folder, no permission): writing now would replace content we never saw.
      ReportWriteError(path, bQuiet);
      return;
    }
  }
  content += addition;
  if (!WriteTextFileSafely(path, content)) ReportWriteError(path, bQuiet);
}

QString ReadTextFile(const QString& path, const QString& section, bool bStripLineBreaks) {
  const QString whole = ReadWholeFileLines(path);
  if (section.isEmpty()) return whole;

  const QString startTag = QLatin1Char('<') + section + QLatin1Char('>');
  const qsizetype start = whole.indexOf(startTag, 0, Qt::CaseInsensitive);
  if (start < 0) return QString();
  // The body begins on the line after the start tag's line; other text on that line is skipped.
  const qsizetype lineEnd = whole.indexOf(kTagLineBreak, start + startTag.size());
  if (lineEnd < 0) return QString();
  const qsizetype bodyStart = lineEnd + 2;

  // The end tag is searched from the top of the file, so an end tag standing before the body
  // (both tags on one line, or a stray end tag earlier on) leaves no body at all.
  const QString endTag = QStringLiteral("</") + section + QLatin1Char('>');
  const qsizetype end = whole.indexOf(endTag, 0, Qt::CaseInsensitive);
  if (end < bodyStart) return QString();

  QString body = whole.mid(bodyStart, end - bodyStart);
  if (bStripLineBreaks) body.remove(kTagLineBreak);
  return body;
}

QString ExpandIncludes(QString& text) {
  static const QString kKeyword = QStringLiteral("<include ");
  // The texts being expanded, innermost last: the caller's text, then each included file while
  // its own directives are expanded. Each text is read once from start to end, so the time is
  // linear in the result.
  struct Frame {
    QString text;
    qsizetype pos = 0;
    QString file;  // canonical path; empty for the caller's text
  };
  std::vector<Frame> stack;
  stack.push_back(Frame{text, 0, QString()});
  QHash<QString, QString> contents;  // each file is read once however often it is included
  qsizetype committed = text.size();  // the most the result can hold so far
  QString out;
  out.reserve(text.size());
  bool cycleReported = false;

  while (!stack.empty()) {
    Frame& frame = stack.back();
    const qsizetype at = frame.text.indexOf(kKeyword, frame.pos, Qt::CaseInsensitive);
    const qsizetype close = at < 0 ? -1 : frame.text.indexOf(QLatin1Char('>'), at);
    if (close < 0) {
      // No directive left, or one without its ">": the rest stays as it is.
      out += QStringView(frame.text).mid(frame.pos);
      stack.pop_back();
      continue;
    }
    out += QStringView(frame.text).mid(frame.pos, at - frame.pos);
    frame.pos = close + 1;
    const QString directive = frame.text.mid(at, close - at + 1);
    // Blanks in the name are kept as written: they are part of the file name.
    QString fileName = directive.mid(kKeyword.size(), directive.size() - kKeyword.size() - 1);
    fileName.replace(QStringLiteral("$app.path$"), ProgramFolder, Qt::CaseSensitive);
    if (!FileExists(fileName)) continue;  // a missing file includes nothing

    const QFileInfo info(fileName);
    QString key = info.canonicalFilePath();
    if (key.isEmpty()) key = info.absoluteFilePath();
    const bool onStack = std::any_of(stack.begin(), stack.end(), [&](const Frame& f) { return f.file == key; });
    if (onStack) {
      // Expanding it would never end: the directive stays where the script run meets it.
      out += directive;
      if (!cycleReported) {
        cycleReported = true;
        ShowMessage(GetMessageText(-1, QStringLiteral("The file %1 includes itself; the include was not expanded."))
                        .arg(QDir::toNativeSeparators(fileName)),
                    vbExclamation);
      }
      continue;
    }
    auto cached = contents.find(key);
    if (cached == contents.end()) cached = contents.insert(key, ReadTextFile(fileName, QString(), false));
    if (committed + cached->size() > kMaxExpandedChars) {
      out += directive;
      continue;
    }
    committed += cached->size();
    const QString body = *cached;
    stack.push_back(Frame{body, 0, key});  // frame is not used past this point
  }
  text = out;
  return text;
}

void WriteConnectionFile(const QString& path, const QString& connectionString) {
  // Narrowed before the password is written; the write keeps the mode of the file it replaces.
  if (!PasswordRanges(connectionString).empty()) MakeOwnerOnlyFile(path);
  WriteTextFile(path,
                QStringLiteral("[oledb]\r\n; Everything after this line is an OLE DB initstring\r\n") +
                    connectionString,
                false, QString(), false);
}

QString ReadConnectionFile(const QString& path) {
  const QString whole = ReadTextFile(path, QString(), false);
  if (!whole.startsWith(QStringLiteral("[oledb]"), Qt::CaseSensitive)) return QString();
  const qsizetype first = whole.indexOf(kTagLineBreak);
  if (first < 0) return QString();
  const qsizetype second = whole.indexOf(kTagLineBreak, first + 2);
  if (second < 0) return QString();
  return whole.mid(second + 2);
}

}  // namespace tl
