#include "shared/Settings.h"

#include "shared/MachineNumbers.h"

#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QVariant>

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>

#include "shared/Log.h"
#include "shared/Paths.h"
#include "shared/Registry.h"

namespace tl {

namespace {

// Tells a missing per-user entry from a stored one in the machine-wide read; a stored text equal
// to it counts as missing too.
const QString kMissing = QStringLiteral("***MISSING***");

QString Product() { return QString::fromLatin1(kSettingsProduct); }

// QSettings reads "/" as a group separator; a name holding one must still name one entry, so
// "/" (and "%", to keep the mapping one-to-one) are percent-encoded before QSettings sees them.
QString StoreName(const QString& name) {
  QString n = name.toCaseFolded();
  n.replace(QLatin1Char('%'), QLatin1String("%25"));
  n.replace(QLatin1Char('/'), QLatin1String("%2F"));
  return n;
}

QString StoreKey(const QString& section, const QString& key) {
  return StoreName(section) + QLatin1Char('/') + StoreName(key);
}

// The write batch open on this thread (SettingsWriteBatch): how deep, and the one store object
// its reads and writes go through, made at the first use of the batch.
struct OpenBatch {
  int depth = 0;
  std::unique_ptr<QSettings> store;
};
thread_local OpenBatch openBatch;

// Writes the batch's store to disk and lets it go.
void CloseBatchStore() {
  if (!openBatch.store) return;
  openBatch.store->sync();
  if (openBatch.store->status() != QSettings::NoError)
    WriteTraceLog(QStringLiteral("Settings: could not write ") + openBatch.store->fileName());
  openBatch.store.reset();
}

// Calls use(store) with the per-user store of the product: the open batch's own object, which
// holds the batch's unwritten changes (a store object made beside it would write them at once),
// or outside a batch an object made for this call. Only the batch's file goes through the batch.
template <class F>
auto WithStore(const QString& product, F&& use) {
  const QString path = SettingsFile(product);
  if (openBatch.depth > 0) {
    if (!openBatch.store) openBatch.store = std::make_unique<QSettings>(path, QSettings::IniFormat);
    if (openBatch.store->fileName() == path) return use(*openBatch.store);
  }
  QSettings s(path, QSettings::IniFormat);
  return use(s);
}

std::optional<QString> ReadEntry(QSettings& s, const QString& section, const QString& key) {
  const QString k = StoreKey(section, key);
  if (!s.contains(k)) return std::nullopt;
  const QVariant v = s.value(k);
  // A hand-edited unquoted "a, b" comes back from QSettings as a list, not a text.
  if (v.typeId() == QMetaType::QStringList) return v.toStringList().join(QStringLiteral(", "));
  return v.toString();
}

std::optional<QString> ReadUserEntry(const QString& product, const QString& section, const QString& key) {
  if (section.isEmpty() || key.isEmpty()) return std::nullopt;
  return WithStore(product, [&](QSettings& s) -> std::optional<QString> { return ReadEntry(s, section, key); });
}

QString MachineKey(const QString& product, const QString& section) {
  return QStringLiteral("SOFTWARE\\Quenterra\\") + product + QLatin1Char('\\') + section;
}

Variant Result(const QString& text, bool bNumeric) {
  if (bNumeric) return Variant(LeadingNumber(text));
  return Variant(text);
}

bool IsDigitOf(QChar c, int base) {
  if (c >= QLatin1Char('0') && c <= QLatin1Char('7')) return true;
  if (base == 8) return false;
  if (c == QLatin1Char('8') || c == QLatin1Char('9')) return true;
  const QChar u = c.toUpper();
  return u >= QLatin1Char('A') && u <= QLatin1Char('F');
}

bool IsDecimalDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

double RadixNumber(const QString& t, int base) {
  qsizetype end = 2;
  while (end < t.size() && IsDigitOf(t[end], base)) ++end;
  const qsizetype digits = end - 2;
  if (digits == 0) return 0.0;
  // Past 64 bits only the magnitude matters, so the value goes on in floating point.
  quint64 u = 0;
  double d = 0.0;
  bool overflow = false;
  for (qsizetype i = 2; i < end; ++i) {
    const int v = t[i].isDigit() ? t[i].digitValue() : t[i].toUpper().unicode() - 'A' + 10;
    d = d * base + v;
    if (!overflow && u > (UINT64_MAX - static_cast<quint64>(v)) / static_cast<quint64>(base)) overflow = true;
    if (!overflow) u = u * static_cast<quint64>(base) + static_cast<quint64>(v);
  }
  if (overflow) return std::isfinite(d) ? d : 0.0;
  const qsizetype shortDigits = base == 16 ? 4 : 6;
  if (u <= 0xFFFFu && digits <= shortDigits) return static_cast<double>(static_cast<int16_t>(u));
  if (u <= 0xFFFFFFFFu) return static_cast<double>(static_cast<int32_t>(u));
  return static_cast<double>(u);
}

}  // namespace

double LeadingNumber(const QString& text) {
  QString t;
  t.reserve(text.size());
  for (const QChar c : text)
    if (c != QLatin1Char(' ') && c != QLatin1Char('\t') && c != QLatin1Char('\n')) t += c;
  const qsizetype n = t.size();

  if (n >= 2 && t[0] == QLatin1Char('&')) {
    const QChar r = t[1].toUpper();
    if (r == QLatin1Char('H')) return RadixNumber(t, 16);
    if (r == QLatin1Char('O')) return RadixNumber(t, 8);
    return 0.0;
  }

  qsizetype i = 0;
  if (i < n && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-'))) ++i;
  qsizetype mantissaDigits = 0;
  while (i < n && IsDecimalDigit(t[i])) ++i, ++mantissaDigits;
  if (i < n && t[i] == QLatin1Char('.')) {
    ++i;
    while (i < n && IsDecimalDigit(t[i])) ++i, ++mantissaDigits;
  }
  if (mantissaDigits == 0) return 0.0;
  qsizetype end = i;
  // An exponent counts only with at least one digit: "12e" and "12e+" read as 12.
  if (i < n && QStringLiteral("eEdD").contains(t[i])) {
    qsizetype j = i + 1;
    if (j < n && (t[j] == QLatin1Char('+') || t[j] == QLatin1Char('-'))) ++j;
    if (j < n && IsDecimalDigit(t[j])) {
      while (j < n && IsDecimalDigit(t[j])) ++j;
      end = j;
    }
  }
  QString number = t.left(end);
  number.replace(QLatin1Char('d'), QLatin1Char('e')).replace(QLatin1Char('D'), QLatin1Char('e'));
  bool ok = false;
  const double d = number.toDouble(&ok);
  // toDouble refuses an overflowing exponent; an underflow reads as 0, which is right.
  if (!ok || !std::isfinite(d) || d == 0.0) return 0.0;
  return d;
}

QString SettingText(const Variant& value) {
  if (value.IsBool()) return value.ToBool() ? QStringLiteral("1") : QStringLiteral("0");
  // A stored number has a point in every session, so that a settings file reads back the same
  // in any other.
  return MachineText(value);
}

QString SettingsFile(const QString& product) {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Quenterra/") +
         product + QStringLiteral(".ini");
}

Variant ReadProductSetting(const QString& product, const QString& section, const QString& key,
                           const Variant& defaultValue, bool bNumeric) {
  const std::optional<QString> stored = ReadUserEntry(product, section, key);
  return Result(stored ? *stored : SettingText(defaultValue), bNumeric);
}

Variant ReadProductMachineSetting(const QString& product, const QString& section, const QString& key,
                                  const Variant& defaultValue, bool bNumeric) {
  QString text = ReadProductSetting(product, section, key, kMissing, false).ToString();
  if (text == kMissing || text.isEmpty()) {
    // An empty key name would read the machine key's unnamed value; it names no setting.
    const Variant machine = (section.isEmpty() || key.isEmpty())
                                ? Variant()
                                : RegistryGetValue(HKEY_LOCAL_MACHINE, MachineKey(product, section), key);
    text = machine.ToString();
    if (text.isEmpty()) text = SettingText(defaultValue);
  }
  return Result(text, bNumeric);
}

Variant ReadSetting(const QString& section, const QString& key, const Variant& defaultValue, bool bNumeric) {
  return ReadProductSetting(Product(), section, key, defaultValue, bNumeric);
}

Variant ReadMachineSetting(const QString& section, const QString& key, const Variant& defaultValue,
                           bool bNumeric) {
  return ReadProductMachineSetting(Product(), section, key, defaultValue, bNumeric);
}

bool WriteSetting(const QString& section, const QString& key, const Variant& value) {
  if (section.isEmpty() || key.isEmpty()) return false;
  // The store keeps what reopens a database (the last one and the recent ones, passwords
  // included): it is its owner's alone before anything goes in.
  MakeOwnerOnlyFile(SettingsFile());
  return WithStore(Product(), [&](QSettings& s) {
    if (!s.isWritable()) return false;
    const QString k = StoreKey(section, key);
    const QString text = SettingText(value);
    // An entry that already holds the text is on disk as it is: the file is not written again
    // (each write replaces the whole file and waits for the disk, and most writes of a session,
    // at start and at close, repeat what is stored).
    if (s.contains(k)) {
      const QVariant stored = s.value(k);
      if (stored.typeId() == QMetaType::QString && stored.toString() == text) return true;
    }
    s.setValue(k, text);
    // Inside a batch the file is written once, when the batch closes.
    if (openBatch.depth > 0 && &s == openBatch.store.get()) return true;
    s.sync();
    return s.status() == QSettings::NoError;
  });
}

void WriteMachineSetting(const QString& section, const QString& key, const Variant& value) {
  if (!section.isEmpty() && !key.isEmpty())
    RegistrySetValue(HKEY_LOCAL_MACHINE, MachineKey(Product(), section), key, SettingText(value), REG_SZ);
  WriteSetting(section, key, value);
}

bool DeleteSettingSection(const QString& section) {
  if (section.isEmpty()) return false;
  return WithStore(Product(), [&](QSettings& s) {
    if (!s.isWritable()) return false;
    s.remove(StoreName(section));
    if (openBatch.depth > 0 && &s == openBatch.store.get()) return true;
    s.sync();
    return s.status() == QSettings::NoError;
  });
}

SettingsWriteBatch::SettingsWriteBatch() { ++openBatch.depth; }

SettingsWriteBatch::~SettingsWriteBatch() {
  if (--openBatch.depth == 0) CloseBatchStore();
}

}  // namespace tl
