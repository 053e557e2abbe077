#include "shared/Registry.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "shared/TextFile.h"

namespace tl {

namespace {

constexpr QChar kKeySeparator = QLatin1Char('\\');

// ---- Locations -------------------------------------------------------------------------------

QString MachineFolder() {
  const QString dir = qEnvironmentVariable("TALLOMIR_MACHINE_DIR");
  return dir.isEmpty() ? QStringLiteral("/etc/xdg/tallomir") : dir;
}

QString UserFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Quenterra");
}

const char* RootName(std::int32_t root) {
  switch (root) {
    case HKEY_CLASSES_ROOT: return "HKEY_CLASSES_ROOT";
    case HKEY_CURRENT_USER: return "HKEY_CURRENT_USER";
    case HKEY_LOCAL_MACHINE: return "HKEY_LOCAL_MACHINE";
    case HKEY_USERS: return "HKEY_USERS";
    case HKEY_CURRENT_CONFIG: return "HKEY_CURRENT_CONFIG";
    default: return nullptr;
  }
}

// ---- Names and paths -------------------------------------------------------------------------

bool SameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Empty components are dropped, so "A\\B", "\A\B" and "A\B\" all name A\B.
QStringList SplitKeyPath(const QString& path) {
  return path.split(kKeySeparator, Qt::SkipEmptyParts);
}

bool IsPrefixPath(const QStringList& prefix, const QStringList& path) {
  if (prefix.size() > path.size()) return false;
  for (qsizetype i = 0; i < prefix.size(); ++i)
    if (!SameName(prefix[i], path[i])) return false;
  return true;
}

bool SamePath(const QStringList& a, const QStringList& b) { return a.size() == b.size() && IsPrefixPath(a, b); }

// ---- Values and their text form --------------------------------------------------------------

struct RegValue {
  std::int32_t type = REG_SZ;
  QByteArray data;
};

// Text data bytes are UTF-8; bytes that are not (a raw hex(1) entry) read as Latin-1 rather than
// turning into replacement characters.
QString DecodeText(const QByteArray& bytes) {
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8.decode(bytes);
  if (!utf8.hasError()) return text;
  return QString::fromLatin1(bytes);
}

bool IsValidUtf8(const QByteArray& bytes) {
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  (void)utf8.decode(bytes);
  return !utf8.hasError();
}

QString Quote(const QString& text) {
  QString out;
  out.reserve(text.size() + 2);
  out += QLatin1Char('"');
  for (const QChar c : text) {
    if (c == QLatin1Char('\\')) out += QStringLiteral("\\\\");
    else if (c == QLatin1Char('"')) out += QStringLiteral("\\\"");
    else if (c == QLatin1Char('\r')) out += QStringLiteral("\\r");
    else if (c == QLatin1Char('\n')) out += QStringLiteral("\\n");
    else out += c;
  }
  out += QLatin1Char('"');
  return out;
}

// Reads a quoted text starting at t[pos] == '"'; pos ends after the closing quote. An unknown
// escape keeps its backslash, so a hand-written "C:\Temp" survives. False when unterminated.
bool ParseQuoted(const QString& t, qsizetype& pos, QString& out) {
  out.clear();
  for (qsizetype i = pos + 1; i < t.size(); ++i) {
    const QChar c = t[i];
    if (c == QLatin1Char('"')) {
      pos = i + 1;
      return true;
    }
    if (c == QLatin1Char('\\') && i + 1 < t.size()) {
      const QChar n = t[i + 1];
      if (n == QLatin1Char('\\') || n == QLatin1Char('"')) out += n;
      else if (n == QLatin1Char('r')) out += QLatin1Char('\r');
      else if (n == QLatin1Char('n')) out += QLatin1Char('\n');
      else {
        out += c;
        out += n;
      }
      ++i;
      continue;
    }
    out += c;
  }
  return false;
}

QString HexBytes(const QByteArray& data) {
  QStringList parts;
  parts.reserve(data.size());
  for (const char b : data)
    parts << QStringLiteral("%1").arg(static_cast<unsigned char>(b), 2, 16, QLatin1Char('0'));
  return parts.join(QLatin1Char(','));
}

bool ParseHexBytes(const QString& text, QByteArray& out) {
  out.clear();
  const QString t = text.trimmed();
  if (t.isEmpty()) return true;
  for (const QString& part : t.split(QLatin1Char(','))) {
    const QString p = part.trimmed();
    bool ok = false;
    const uint b = p.toUInt(&ok, 16);
    if (!ok || p.size() > 2 || b > 0xFF) return false;
    out.append(static_cast<char>(b));
  }
  return true;
}

QString DataText(const RegValue& v) {
  if (v.type == REG_SZ && v.data.endsWith('\0') && v.data.count('\0') == 1 && IsValidUtf8(v.data))
    return Quote(QString::fromUtf8(v.data.left(v.data.size() - 1)));
  if (v.type == REG_DWORD && v.data.size() == 4) {
    quint32 n = 0;
    for (int i = 3; i >= 0; --i) n = (n << 8) | static_cast<unsigned char>(v.data[i]);
    return QStringLiteral("dword:%1").arg(n, 8, 16, QLatin1Char('0'));
  }
  if (v.type == REG_BINARY) return QStringLiteral("hex:") + HexBytes(v.data);
  return QStringLiteral("hex(%1):").arg(static_cast<quint32>(v.type), 0, 16) + HexBytes(v.data);
}

RegValue TextValue(const QString& text) {
  RegValue v;
  v.type = REG_SZ;
  v.data = text.toUtf8();
  v.data.append('\0');
  return v;
}

bool ParseData(const QString& data, RegValue& out) {
  if (data.startsWith(QLatin1Char('"'))) {
    qsizetype pos = 0;
    QString text;
    if (!ParseQuoted(data, pos, text) || !data.mid(pos).trimmed().isEmpty()) return false;
    out = TextValue(text);
    return true;
  }
  if (data.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
    const QString digits = data.mid(6).trimmed();
    bool ok = false;
    const uint n = digits.toUInt(&ok, 16);
    if (!ok || digits.isEmpty() || digits.size() > 8) return false;
    out.type = REG_DWORD;
    out.data.clear();
    for (int i = 0; i < 4; ++i) out.data.append(static_cast<char>((n >> (8 * i)) & 0xFF));
    return true;
  }
  if (data.startsWith(QLatin1String("hex:"), Qt::CaseInsensitive)) {
    out.type = REG_BINARY;
    return ParseHexBytes(data.mid(4), out.data);
  }
  if (data.startsWith(QLatin1String("hex("), Qt::CaseInsensitive)) {
    const qsizetype close = data.indexOf(QLatin1String("):"));
    if (close < 0) return false;
    bool ok = false;
    const uint type = data.mid(4, close - 4).trimmed().toUInt(&ok, 16);
    if (!ok || type > 0x7FFFFFFFu) return false;
    out.type = static_cast<std::int32_t>(type);
    return ParseHexBytes(data.mid(close + 2), out.data);
  }
  out = TextValue(data);
  return true;
}

// "name"=data, @=data (the default value) or name=data.
bool ParseValueLine(const QString& line, QString& name, RegValue& value) {
  const QString t = line.trimmed();
  if (t.isEmpty() || t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('#'))) return false;
  qsizetype pos = 0;
  if (t.startsWith(QLatin1Char('"'))) {
    if (!ParseQuoted(t, pos, name)) return false;
    while (pos < t.size() && t[pos].isSpace()) ++pos;
    if (pos >= t.size() || t[pos] != QLatin1Char('=')) return false;
  } else {
    pos = t.indexOf(QLatin1Char('='));
    if (pos <= 0) return false;
    name = t.left(pos).trimmed();
    if (name == QLatin1String("@")) name.clear();
  }
  return ParseData(t.mid(pos + 1).trimmed(), value);
}

QString ValueLine(const QString& name, const RegValue& value) {
  return (name.isEmpty() ? QStringLiteral("@") : Quote(name)) + QLatin1Char('=') + DataText(value);
}

// ---- One root's file -------------------------------------------------------------------------

struct Line {
  QString raw;
  bool isValue = false;
  QString name;
  RegValue value;
};

struct Section {
  QString header;  // as written, so a rewrite keeps the administrator's spelling
  QStringList parts;
  std::vector<Line> lines;
};

class Store {
 public:
  // False when the file exists but cannot be read: such a store must not be written back, or
  // the keys in it would be lost. A missing file is an empty store.
  bool Load(const QString& path) {
    path_ = path;
    preamble_.clear();
    sections_.clear();
    if (!QFileInfo::exists(path)) return true;
    QString text;
    if (!ReadTextFile(path, text)) return false;
    for (const QString& raw : SplitTextLines(text)) {
      const QString t = raw.trimmed();
      if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'))) {
        Section s;
        s.header = raw;
        s.parts = SplitKeyPath(t.mid(1, t.size() - 2));
        sections_.push_back(std::move(s));
        continue;
      }
      Line l;
      l.raw = raw;
      l.isValue = !sections_.empty() && ParseValueLine(raw, l.name, l.value);
      (sections_.empty() ? preamble_ : sections_.back().lines).push_back(std::move(l));
    }
    return true;
  }

  bool Save() const {
    QString text;
    for (const Line& l : preamble_) text += l.raw + QStringLiteral("\r\n");
    for (const Section& s : sections_) {
      text += s.header + QStringLiteral("\r\n");
      for (const Line& l : s.lines) text += l.raw + QStringLiteral("\r\n");
    }
    QDir().mkpath(QFileInfo(path_).absolutePath());
    return WriteTextFileSafely(path_, text);
  }

  // The root always exists; any other key when its section or one below it is present.
  bool KeyExists(const QStringList& key) const {
    if (key.isEmpty()) return true;
    for (const Section& s : sections_)
      if (IsPrefixPath(key, s.parts)) return true;
    return false;
  }

  // A later entry of the same name wins, as it would when the file is read top to bottom.
  const RegValue* Find(const QStringList& key, const QString& name) const {
    const RegValue* found = nullptr;
    for (const Section& s : sections_) {
      if (!SamePath(s.parts, key)) continue;
      for (const Line& l : s.lines)
        if (l.isValue && SameName(l.name, name)) found = &l.value;
    }
    return found;
  }

  QStringList ValueNames(const QStringList& key) const {
    QStringList names;
    for (const Section& s : sections_) {
      if (!SamePath(s.parts, key)) continue;
      for (const Line& l : s.lines)
        if (l.isValue && !names.contains(l.name, Qt::CaseInsensitive)) names << l.name;
    }
    return names;
  }

  QStringList SubKeyNames(const QStringList& key) const {
    QStringList names;
    for (const Section& s : sections_) {
      if (s.parts.size() <= key.size() || !IsPrefixPath(key, s.parts)) continue;
      const QString& child = s.parts[key.size()];
      if (!names.contains(child, Qt::CaseInsensitive)) names << child;
    }
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
      const int c = a.compare(b, Qt::CaseInsensitive);
      return c != 0 ? c < 0 : a < b;
    });
    return names;
  }

  // Replaces the value in place (keeping the name's stored spelling, as Windows does) or adds it
  // to the key's last section; a key that only exists through its sub-keys gets a section.
  void Set(const QStringList& key, const QString& name, const RegValue& value) {
    std::optional<std::pair<size_t, size_t>> last;
    for (size_t si = 0; si < sections_.size(); ++si) {
      if (!SamePath(sections_[si].parts, key)) continue;
      for (size_t li = 0; li < sections_[si].lines.size(); ++li) {
        const Line& l = sections_[si].lines[li];
        if (l.isValue && SameName(l.name, name)) last = std::make_pair(si, li);
      }
    }
    if (last) {
      Line& l = sections_[last->first].lines[last->second];
      l.value = value;
      l.raw = ValueLine(l.name, value);
      // Earlier duplicates would shadow nothing now but would come back if this one were deleted.
      RemoveValues(key, name, last);
      return;
    }
    Section* target = nullptr;
    for (Section& s : sections_)
      if (SamePath(s.parts, key)) target = &s;
    if (!target) {
      Section s;
      s.header = QLatin1Char('[') + key.join(kKeySeparator) + QLatin1Char(']');
      s.parts = key;  // the root's own values get the section "[]"
      sections_.push_back(std::move(s));
      target = &sections_.back();
    }
    Line l;
    l.isValue = true;
    l.name = name;
    l.value = value;
    l.raw = ValueLine(name, value);
    // After the section's last value, or its last non-blank line, so trailing blank lines and
    // comments keep standing before the next section.
    qsizetype at = -1;
    for (qsizetype i = 0; i < static_cast<qsizetype>(target->lines.size()); ++i)
      if (target->lines[i].isValue) at = i;
    if (at < 0)
      for (qsizetype i = 0; i < static_cast<qsizetype>(target->lines.size()); ++i)
        if (!target->lines[i].raw.trimmed().isEmpty()) at = i;
    target->lines.insert(target->lines.begin() + (at + 1), std::move(l));
  }

  // False when there was nothing to remove.
  bool Remove(const QStringList& key, const QString& name) { return RemoveValues(key, name, std::nullopt); }

 private:
  // Removes every line of the value except the one at keep (section index, line index). Lines
  // go from the back so the indexes of those not yet visited stay valid.
  bool RemoveValues(const QStringList& key, const QString& name, std::optional<std::pair<size_t, size_t>> keep) {
    bool removed = false;
    for (size_t si = 0; si < sections_.size(); ++si) {
      Section& s = sections_[si];
      if (!SamePath(s.parts, key)) continue;
      for (size_t li = s.lines.size(); li-- > 0;) {
        const Line& l = s.lines[li];
        if (!l.isValue || !SameName(l.name, name) || (keep && *keep == std::make_pair(si, li))) continue;
        s.lines.erase(s.lines.begin() + static_cast<std::ptrdiff_t>(li));
        removed = true;
      }
    }
    return removed;
  }

  QString path_;
  std::vector<Line> preamble_;
  std::vector<Section> sections_;
};

// ---- Handles ---------------------------------------------------------------------------------

struct KeyRef {
  std::int32_t root = 0;
  QStringList parts;
  bool writable = false;
};

// One lock for the handle table and every read-modify-write of a file, so two threads of this
// process never interleave a rewrite. Other processes: the last write wins.
std::mutex g_mutex;
std::map<std::int32_t, KeyRef> g_handles;
std::int32_t g_nextHandle = 1;

std::optional<KeyRef> Resolve(std::int32_t handle) {
  if (RootName(handle)) return KeyRef{handle, {}, true};
  const auto it = g_handles.find(handle);
  if (it == g_handles.end()) return std::nullopt;
  return it->second;
}

std::int32_t NewHandle(const KeyRef& key) {
  // Handles are positive, so they never meet the predefined roots (negative as 32-bit numbers).
  auto advance = [](std::int32_t h) { return h == INT32_MAX ? 1 : h + 1; };
  while (g_handles.count(g_nextHandle)) g_nextHandle = advance(g_nextHandle);
  const std::int32_t h = g_nextHandle;
  g_nextHandle = advance(h);
  g_handles[h] = key;
  return h;
}

// Resolves root + subKey to an existing key; the error code when there is none.
std::int32_t OpenRef(std::int32_t root, const QString& subKey, bool writable, KeyRef& out) {
  const std::optional<KeyRef> base = Resolve(root);
  if (!base) return ERROR_INVALID_HANDLE;
  out.root = base->root;
  out.parts = base->parts + SplitKeyPath(subKey);
  out.writable = writable;
  Store store;
  if (!store.Load(RegistryStoreFile(out.root))) return ERROR_ACCESS_DENIED;
  return store.KeyExists(out.parts) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

std::int32_t QueryRef(const KeyRef& key, const QString& valueName, Variant& value) {
  Store store;
  if (!store.Load(RegistryStoreFile(key.root))) return ERROR_ACCESS_DENIED;
  const RegValue* v = store.Find(key.parts, valueName);
  if (!v) return ERROR_FILE_NOT_FOUND;
  switch (v->type) {
    case REG_SZ:
      // A text of zero bytes has no terminating NUL to strip: it reads as nothing.
      value = v->data.isEmpty() ? Variant() : Variant(DecodeText(v->data.left(v->data.size() - 1)));
      return ERROR_SUCCESS;
    case REG_DWORD:
    case REG_BINARY: {
      // The reader's buffer is one 32-bit integer; longer data does not fit and is not read.
      if (v->data.size() > 4) return ERROR_MORE_DATA;
      quint32 n = 0;
      for (qsizetype i = v->data.size() - 1; i >= 0; --i) n = (n << 8) | static_cast<unsigned char>(v->data[i]);
      value = Variant(static_cast<int>(static_cast<std::int32_t>(n)));
      return ERROR_SUCCESS;
    }
    default:
      return -1;
  }
}

std::int32_t WriteRef(const KeyRef& key, const QString& valueName, const RegValue& value) {
  if (!key.writable) return ERROR_ACCESS_DENIED;
  Store store;
  if (!store.Load(RegistryStoreFile(key.root))) return ERROR_ACCESS_DENIED;
  if (!store.KeyExists(key.parts)) return ERROR_FILE_NOT_FOUND;
  store.Set(key.parts, valueName, value);
  return store.Save() ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

// The data a write stores, or nothing for a type that writes nothing (code 0) or a value that
// cannot be stored (its error code).
std::optional<RegValue> DataToWrite(std::int32_t valueType, const Variant& value, std::int32_t& code) {
  code = ERROR_SUCCESS;
  if (valueType == REG_SZ) return TextValue(value.ToString());
  if (valueType != REG_DWORD) return std::nullopt;
  std::int32_t n = 0;
  try {
    n = CLng(value);
  } catch (const VbError&) {
    code = ERROR_INVALID_PARAMETER;
    return std::nullopt;
  }
  RegValue v;
  v.type = REG_DWORD;
  const quint32 u = static_cast<quint32>(n);
  for (int i = 0; i < 4; ++i) v.data.append(static_cast<char>((u >> (8 * i)) & 0xFF));
  return v;
}

}  // namespace

QString RegistryStoreFile(std::int32_t root) {
  const char* name = RootName(root);
  if (!name) return QString();
  const QString file = QLatin1String(name) + QStringLiteral(".ini");
  return (root == HKEY_CURRENT_USER ? UserFolder() : MachineFolder()) + QLatin1Char('/') + file;
}

Variant RegistryGetValue(std::int32_t root, const QString& subKey, const QString& valueName) {
  std::lock_guard<std::mutex> lock(g_mutex);
  KeyRef key;
  if (OpenRef(root, subKey, false, key) != ERROR_SUCCESS) return Variant();
  Variant value;
  QueryRef(key, valueName, value);
  return value;
}

std::int32_t RegistryQueryValue(std::int32_t openKey, const QString& valueName, Variant& value) {
  std::lock_guard<std::mutex> lock(g_mutex);
  const std::optional<KeyRef> key = Resolve(openKey);
  if (!key) return ERROR_INVALID_HANDLE;
  return QueryRef(*key, valueName, value);
}

std::int32_t RegistrySetValue(std::int32_t root, const QString& subKey, const QString& valueName,
                              const Variant& value, std::int32_t valueType) {
  std::lock_guard<std::mutex> lock(g_mutex);
  KeyRef key;
  const std::int32_t rc = OpenRef(root, subKey, true, key);
  if (rc != ERROR_SUCCESS) return rc;
  std::int32_t code = ERROR_SUCCESS;
  const std::optional<RegValue> data = DataToWrite(valueType, value, code);
  if (!data) return code;
  return WriteRef(key, valueName, *data);
}

std::int32_t RegistryWriteValue(std::int32_t openKey, const QString& valueName, std::int32_t valueType,
                                const Variant& value) {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::int32_t code = ERROR_SUCCESS;
  const std::optional<RegValue> data = DataToWrite(valueType, value, code);
  if (!data) return code;
  const std::optional<KeyRef> key = Resolve(openKey);
  if (!key) return ERROR_INVALID_HANDLE;
  return WriteRef(*key, valueName, *data);
}

void RegistryDeleteValue(std::int32_t root, const QString& subKey, const QString& valueName) {
  std::lock_guard<std::mutex> lock(g_mutex);
  KeyRef key;
  if (OpenRef(root, subKey, true, key) != ERROR_SUCCESS) return;
  Store store;
  if (!store.Load(RegistryStoreFile(key.root))) return;
  if (store.Remove(key.parts, valueName)) store.Save();
}

bool RegistryKeyExists(std::int32_t root, const QString& subKey) {
  std::lock_guard<std::mutex> lock(g_mutex);
  KeyRef key;
  return OpenRef(root, subKey, false, key) == ERROR_SUCCESS;
}

std::int32_t RegistryOpenKey(std::int32_t root, const QString& subKey) {
  std::lock_guard<std::mutex> lock(g_mutex);
  KeyRef key;
  if (OpenRef(root, subKey, false, key) != ERROR_SUCCESS) return 0;
  return NewHandle(key);
}

QString RegistryEnumKeyName(std::int32_t openKey, std::int32_t index) {
  std::lock_guard<std::mutex> lock(g_mutex);
  const std::optional<KeyRef> key = Resolve(openKey);
  if (!key || index < 0) return QString();
  Store store;
  if (!store.Load(RegistryStoreFile(key->root))) return QString();
  const QStringList names = store.SubKeyNames(key->parts);
  if (index >= names.size() || names[index].size() >= kRegistryEnumBufferChars) return QString();
  return names[index];
}

QString RegistryEnumValueName(std::int32_t openKey, std::int32_t index) {
  std::lock_guard<std::mutex> lock(g_mutex);
  const std::optional<KeyRef> key = Resolve(openKey);
  if (!key || index < 0) return QString();
  Store store;
  if (!store.Load(RegistryStoreFile(key->root))) return QString();
  const QStringList names = store.ValueNames(key->parts);
  if (index >= names.size() || names[index].size() >= kRegistryEnumBufferChars) return QString();
  return names[index];
}

void RegistryCloseKey(std::int32_t openKey) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_handles.erase(openKey);
}

}  // namespace tl
