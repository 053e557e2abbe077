#include "shell/options/clsMRU.h"

#include <QCoreApplication>

#include <QRegularExpression>
#include <QSettings>
#include <QStringList>

#include <algorithm>
#include <cmath>

#include "shared/ConnectionReference.h"
#include "shared/Paths.h"
#include "shared/Settings.h"

namespace tl {

std::unique_ptr<clsMRU> oMRU;
std::unique_ptr<clsMRU> oMRUMDB;
std::unique_ptr<clsMRU> oMRUDOCS;
std::unique_ptr<clsMRU> oMRUWEB;

namespace {

QString CaptionKey(int i) { return QStringLiteral("Caption") + QString::number(i); }
QString ParamKey(int i) { return QStringLiteral("Param") + QString::number(i); }

// Deletes the stored entries numbered above 16 and at most storedCount. Only keys that exist are
// visited, so a damaged count of a billion costs no more than a sane one. The settings store has
// no single-key removal of its own; the names handled here ("mru", "caption17") hold neither "/"
// nor "%", so the store's case folding is all the mapping they need.
void DeleteEntriesAbove16(const QString& section, double storedCount) {
  QSettings s(SettingsFile(), QSettings::IniFormat);
  if (!s.isWritable()) return;
  s.beginGroup(section.toCaseFolded());
  static const QRegularExpression entryKey(QStringLiteral("^(caption|param)([1-9][0-9]*)$"));
  const QStringList keys = s.childKeys();
  bool removed = false;
  for (const QString& key : keys) {
    const QRegularExpressionMatch m = entryKey.match(key);
    if (!m.hasMatch()) continue;
    bool ok = false;
    const qlonglong i = m.captured(2).toLongLong(&ok);
    if (!ok || i <= clsMRU::kMaxEntries || static_cast<double>(i) > storedCount) continue;
    s.remove(key);
    removed = true;
  }
  s.endGroup();
  if (removed) s.sync();
}

bool StartsWithNoCase(const QString& text, const QString& prefix) {
  return text.left(prefix.size()).compare(prefix, Qt::CaseInsensitive) == 0;
}

// An entry worth keeping: something that still opens.
bool Keep(const QString& caption, const QString& param) {
  if (StartsWithNoCase(caption, QStringLiteral("its:"))) return false;
  return FileExists(param) || svIsConnectionString(param, false) || StartsWithNoCase(caption, QStringLiteral("http"));
}

}  // namespace

clsMRU::~clsMRU() {
  // A list destroyed with the process's static objects, after the application object is gone
  // (an abnormal exit), must not reach for the settings store whose own statics are gone too.
  if (QCoreApplication::instance()) Save();
}

void clsMRU::Init(const QString& Sectn) {
  section_ = Sectn;
  Captions.fill(QString());
  Params.fill(QString());
  Count = 0;

  // The count is stored as text and rounded as a 16-bit whole number would be; anything outside
  // 0..16 is clamped rather than allowed to overflow or to make the list negative.
  const double stored = std::nearbyint(ReadSetting(section_, QStringLiteral("n"), QStringLiteral("0"), true).ToDouble());
  if (!(stored >= 1)) return;

  const int toRead = static_cast<int>(std::min(stored, static_cast<double>(kMaxEntries)));
  for (int i = 1; i <= toRead; ++i) {
    // A caption is a display text: one an older release stored with a password is read masked,
    // and is written back so at the next save.
    Captions[static_cast<size_t>(i)] = ShownReference(ReadSetting(section_, CaptionKey(i), QString(), false).ToString());
    Params[static_cast<size_t>(i)] = ReadSetting(section_, ParamKey(i), QString(), false).ToString();
  }
  if (stored > kMaxEntries) DeleteEntriesAbove16(section_, stored);
  Count = static_cast<int16_t>(toRead);
}

void clsMRU::Add(const QString& caption, const QString& param) {
  // Removing shifts the rest up, so the position just filled is looked at again: a hand-edited
  // store holding a caption twice loses both copies, and no caption is ever listed twice.
  for (int i = 1; i <= Count;) {
    if (Captions[static_cast<size_t>(i)] == caption) {
      for (int j = i; j < Count; ++j) {
        Captions[static_cast<size_t>(j)] = Captions[static_cast<size_t>(j + 1)];
        Params[static_cast<size_t>(j)] = Params[static_cast<size_t>(j + 1)];
      }
      Captions[static_cast<size_t>(Count)].clear();
      Params[static_cast<size_t>(Count)].clear();
      --Count;
    } else {
      ++i;
    }
  }

  for (int i = std::min<int>(Count + 1, kMaxEntries); i >= 2; --i) {
    Captions[static_cast<size_t>(i)] = Captions[static_cast<size_t>(i - 1)];
    Params[static_cast<size_t>(i)] = Params[static_cast<size_t>(i - 1)];
  }
  if (Count < kMaxEntries) ++Count;
  Captions[1] = caption;
  Params[1] = param;
}

void clsMRU::Save() const {
  if (section_.isEmpty()) return;
  // The list reaches the settings file in one write.
  const SettingsWriteBatch batch;
  int kept = 0;
  for (int i = 1; i <= Count; ++i) {
    const QString& caption = Captions[static_cast<size_t>(i)];
    const QString& param = Params[static_cast<size_t>(i)];
    if (!KeepEveryEntry && !Keep(caption, param)) continue;
    ++kept;
    WriteSetting(section_, CaptionKey(kept), caption);
    WriteSetting(section_, ParamKey(kept), param);
  }
  // Entries numbered above the new count stay in the store; the count makes them invisible.
  WriteSetting(section_, QStringLiteral("n"), kept);
}

}  // namespace tl
