// The key store that stands in for the registry: the input is the machine root's file. Every key
// the enumeration names must open, every value it names must read, and the enumerations must end.
// A text and a number written into the first key read back as written, and every other value and
// key reads as before the write.

#include "FuzzSupport.h"

#include "shared/Registry.h"

#include <map>
#include <utility>
#include <vector>

namespace {

// Every key below root (three levels, at most 40 keys) with its values' types and texts.
using Values = std::map<QString, std::pair<int, QString>>;
void Walk(const QString& path, int depth, std::vector<QString>& keys, std::map<QString, Values>& values) {
  const std::int32_t h = tl::RegistryOpenKey(tl::HKEY_LOCAL_MACHINE, path);
  if (!h) tlfuzz::Broken("an enumerated key does not open");
  Values& mine = values[path.toLower()];
  for (std::int32_t i = 0; i < 64; ++i) {
    const QString name = tl::RegistryEnumValueName(h, i);
    if (name.isEmpty()) break;
    tl::Variant v;
    const std::int32_t rc = tl::RegistryQueryValue(h, name, v);
    if (!mine.count(name.toLower())) mine[name.toLower()] = {rc, rc == 0 ? v.ToString() : QString()};
  }
  std::vector<QString> below;
  for (std::int32_t i = 0; i < 64 && depth < 3 && keys.size() < 40; ++i) {
    const QString name = tl::RegistryEnumKeyName(h, i);
    if (name.isEmpty()) break;
    const QString sub = path.isEmpty() ? name : path + QLatin1Char('\\') + name;
    if (!tl::RegistryKeyExists(tl::HKEY_LOCAL_MACHINE, sub)) tlfuzz::Broken("an enumerated key does not exist");
    keys.push_back(sub.toLower());
    below.push_back(sub);
  }
  tl::RegistryCloseKey(h);
  for (const QString& sub : below) Walk(sub, depth + 1, keys, values);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return 0;
  static const bool ready = [] {
    qputenv("TALLOMIR_MACHINE_DIR", QFile::encodeName(tlfuzz::ScratchFolder()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(tlfuzz::ScratchFolder() + QStringLiteral("/config")));
    return true;
  }();
  (void)ready;
  tlfuzz::WriteScratch(QStringLiteral("HKEY_LOCAL_MACHINE.ini"), tlfuzz::Bytes(data, size));

  std::vector<QString> keys;
  std::map<QString, Values> values;
  Walk(QString(), 0, keys, values);

  // The text written: the input's last line (at most 100 characters), NULs left out.
  QString text = tlfuzz::Text(data, size).section(QLatin1Char('\n'), -1).left(100);
  text.remove(QChar(0));
  if (keys.empty()) return 0;
  const QString key = keys.front();
  const QString textName = QStringLiteral("Fuzz \"Text\" \\ Value");
  const QString numberName = QStringLiteral("Fuzz=Number");
  if (tl::RegistrySetValue(tl::HKEY_LOCAL_MACHINE, key, textName, tl::Variant(text), tl::REG_SZ) != tl::ERROR_SUCCESS)
    tlfuzz::Broken("a text could not be written into an existing key");
  if (tl::RegistrySetValue(tl::HKEY_LOCAL_MACHINE, key, numberName, tl::Variant(-123456789), tl::REG_DWORD) != tl::ERROR_SUCCESS)
    tlfuzz::Broken("a number could not be written into an existing key");
  if (tl::RegistryGetValue(tl::HKEY_LOCAL_MACHINE, key, textName).ToString() != text) tlfuzz::Broken("a text read back otherwise");
  const tl::Variant n = tl::RegistryGetValue(tl::HKEY_LOCAL_MACHINE, key, numberName);
  if (n.IsEmpty() || n.ToLongLong() != -123456789) tlfuzz::Broken("a number read back otherwise");

  std::vector<QString> keysAfter;
  std::map<QString, Values> valuesAfter;
  Walk(QString(), 0, keysAfter, valuesAfter);
  if (keysAfter != keys) tlfuzz::Broken("a write changed the keys");
  for (auto* written : {&values[key], &valuesAfter[key]}) {
    written->erase(textName.toLower());
    written->erase(numberName.toLower());
  }
  if (valuesAfter != values) tlfuzz::Broken("a write changed another value");
  return 0;
}
