#include "data/ado/OleDbProviders.h"

#include "data/ado/SqliteProvider.h"
#include "shared/Log.h"
#include "shared/Registry.h"

#include <memory>
#include <optional>

namespace tl {

namespace {

// Names and values that do not fit the 255-character buffers of the registry walk.
constexpr int kBufferBytes = 255;

// Providers built into the data-access layer. The Jet and ACE names are what working-database
// connection strings carry (svAccessConnectionString); the SQLite provider serves them.
struct BuiltIn {
  const char* progId;
  const char* description;
};
const BuiltIn kBuiltIn[] = {
    {ado::kSqliteProviderName, "SQLite Provider for Working Databases"},
    {"Microsoft.Jet.OLEDB.4.0", "Microsoft Jet 4.0 OLE DB Provider (served by the SQLite provider)"},
    {"Microsoft.ACE.OLEDB.12.0", "Microsoft Office 12.0 Access Database Engine OLE DB Provider (served by the SQLite provider)"},
    {"MSDASQL", "Microsoft OLE DB Provider for ODBC Drivers"},
};

const char* const kProcTitle = "Proc: basOLEDB::GetOLEDBProviders()";

// The key's default value as text when it is readable and fits the buffer with its terminating
// zero; nullopt otherwise.
std::optional<QString> DefaultValue(std::int32_t root, const QString& subKey) {
  const Variant v = RegistryGetValue(root, subKey, QString());
  if (v.IsEmpty() || v.IsNull()) return std::nullopt;
  const QString text = v.ToString();
  if (text.toUtf8().size() + 1 > kBufferBytes) return std::nullopt;
  return text;
}

}  // namespace

clsOLEDB::clsOLEDB() { LoadProviders(); }

QString clsOLEDB::GetProviderFromProgID(const QString& ProgID) const {
  for (int i = 1; i <= nProviderNames; ++i)
    if (ProviderProgIDs[static_cast<size_t>(i)] == ProgID) return ProviderNames[static_cast<size_t>(i)];
  return QString();
}

bool clsOLEDB::LoadProviders() {
  ProviderNames.assign(kMaxProviders + 1, QString());
  ProviderProgIDs.assign(kMaxProviders + 1, QString());
  nProviderNames = 0;

  // false when the list is full, which ends the walk as a failure.
  auto add = [this](const QString& description, const QString& progId) {
    if (nProviderNames >= kMaxProviders) {
      ShowMessage(QStringLiteral("9 - Subscript out of range: more than %1 providers are registered; the list keeps the first %1.")
                      .arg(kMaxProviders),
                  vbCritical, QString::fromLatin1(kProcTitle));
      return false;
    }
    ++nProviderNames;
    ProviderNames[static_cast<size_t>(nProviderNames)] = description;
    ProviderProgIDs[static_cast<size_t>(nProviderNames)] = progId;
    return true;
  };

  for (const BuiltIn& b : kBuiltIn)
    if (!add(QString::fromLatin1(b.description), QString::fromLatin1(b.progId))) return false;

  // Without a component registry the CLSID key is normally absent: then there is nothing more to
  // list, which is no failure.
  const std::int32_t clsid = RegistryOpenKey(HKEY_CLASSES_ROOT, QStringLiteral("CLSID"));
  if (clsid == 0) return true;

  bool ok = true;
  for (std::int32_t index = 0;; ++index) {
    const QString name = RegistryEnumKeyName(clsid, index);
    // No more subkeys, or a name too long for the buffer: the walk's normal end.
    if (name.isEmpty() || name.toUtf8().size() + 1 > kBufferBytes) break;
    if (!name.endsWith(QLatin1Char('}'))) continue;
    const QString key = QStringLiteral("CLSID\\") + name;
    const std::optional<QString> description = DefaultValue(HKEY_CLASSES_ROOT, key + QStringLiteral("\\OLE DB Provider"));
    if (!description) continue;
    const QString progId = DefaultValue(HKEY_CLASSES_ROOT, key + QStringLiteral("\\ProgID")).value_or(QString());
    if (!add(*description, progId)) {
      ok = false;
      break;
    }
  }
  RegistryCloseKey(clsid);
  return ok;
}

clsOLEDB& oOLEDB() {
  // Never destroyed, like every program-wide object that lives for the whole run.
  static auto* list = new clsOLEDB();
  return *list;
}

}  // namespace tl
