#include "shared/TextFile.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

namespace tl {

namespace {

// Decodes file bytes: UTF-8 when the bytes are valid UTF-8, else Latin-1, which maps every byte to
// a character, so nothing is lost and an old 8-bit file still reads with its accents.
QString DecodeFileBytes(QByteArrayView bytes) {
  static constexpr char kBom[] = "\xEF\xBB\xBF";
  if (bytes.startsWith(QByteArrayView(kBom, 3))) bytes = bytes.sliced(3);
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8.decode(bytes);
  if (!utf8.hasError()) return text;
  return QString::fromLatin1(bytes);
}

}  // namespace

bool ReadTextFile(const QString& path, QString& out) {
  out.clear();
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = f.readAll();
  // readAll cannot tell an empty file from a failed read; the error state can.
  if (f.error() != QFileDevice::NoError) return false;
  out = DecodeFileBytes(bytes);
  return true;
}

bool WriteTextFileSafely(const QString& path, const QString& text) {
  QSaveFile f(path);
  // No direct-write fallback: in a folder where no temporary file can be made, failing is better
  // than truncating the old file in place.
  f.setDirectWriteFallback(false);
  if (!f.open(QIODevice::WriteOnly)) return false;
  const QByteArray bytes = text.toUtf8();
  if (f.write(bytes) != bytes.size()) {
    f.cancelWriting();
    return false;
  }
  return f.commit();
}

bool AppendTextLine(const QString& path, const QString& line) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) return false;
  const QByteArray bytes = (line + QStringLiteral("\r\n")).toUtf8();
  const bool ok = f.write(bytes) == bytes.size();
  f.close();
  return ok && f.error() == QFileDevice::NoError;
}

QStringList SplitTextLines(const QString& text) {
  QStringList lines;
  const qsizetype n = text.size();
  qsizetype start = 0;
  qsizetype i = 0;
  while (i < n) {
    const QChar c = text.at(i);
    if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
      lines.append(text.mid(start, i - start));
      // CR LF is one line end; LF CR is two.
      if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n')) ++i;
      start = ++i;
    } else {
      ++i;
    }
  }
  if (start < n) lines.append(text.mid(start));
  return lines;
}

}  // namespace tl
