#include "importexport/DbaseProvider.h"

#include "data/ado/FolderProvider.h"
#include "data/ado/SqliteProvider.h"
#include "shared/MachineNumbers.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <shapefil.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <cstdint>
#include <mutex>
#include <optional>

namespace tl {

namespace {

using namespace tl::ado;

QString DbfQuoted(const QString& name) {
  QString n = name;
  n.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + n + QLatin1Char('"');
}

// OLE date (days since 1899-12-30) of a dBASE date "yyyymmdd"; nothing for an empty or bad one.
std::optional<double> DbfOleDate(const char* text) {
  const QDate d = QDate::fromString(QString::fromLatin1(text).trimmed(), QStringLiteral("yyyyMMdd"));
  if (!d.isValid()) return std::nullopt;
  return static_cast<double>(QDate(1899, 12, 30).daysTo(d));
}

// A dBASE number as written: a point, or one comma and no point (a file written where the C
// library wrote the session's decimal comma); no grouping. Nothing for a text that is no number
// or a number beyond a double's range.
std::optional<double> DbfNumber(const char* raw) {
  QByteArray number = QByteArray(raw).trimmed();
  if (number.count(',') == 1 && !number.contains('.')) number.replace(',', '.');
  const std::optional<double> d = ReadMachineNumber(number.constData(), number.constData() + number.size());
  if (!d || !std::isfinite(*d)) return std::nullopt;
  return d;
}

// Whether every number of field i is whole, so that a long integer column holds it exactly (a
// file written wrongly has "1,5" in a field without decimals).
bool WholeNumbersOnly(DBFHandle h, int field, int records) {
  for (int r = 0; r < records; ++r) {
    if (DBFIsRecordDeleted(h, r) || DBFIsAttributeNULL(h, r, field)) continue;
    const char* raw = DBFReadStringAttribute(h, r, field);
    if (!raw) return true;  // the table ends here
    const std::optional<double> d = DbfNumber(raw);
    if (d && !(*d == std::trunc(*d) && std::fabs(*d) <= 9007199254740992.0)) return false;
  }
  return true;
}

// The record count of the file's header (bytes 4 to 7, little-endian, unsigned); fallback when the
// header cannot be read.
qint64 HeaderRecordCount(const QString& path, int fallback) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return fallback;
  const QByteArray head = f.read(8);
  if (head.size() < 8) return fallback;
  const auto b = [&head](int i) { return static_cast<qint64>(static_cast<unsigned char>(head.at(i))); };
  return b(4) | (b(5) << 8) | (b(6) << 16) | (b(7) << 24);
}

class DbaseConnection final : public FolderProviderConnection {
 public:
  AdoError Open(const QString& connectionString, const QString&, const QString&) override {
    QString folder;
    if (!IsDbaseConnectionString(connectionString, &folder) || !QFileInfo(folder).isDir())
      return AdoError::Make(err::kUnspecified, QStringLiteral("'") + folder + QStringLiteral("' is not a valid path."));
    folder_ = QFileInfo(folder).absoluteFilePath();
    if (AdoError e = OpenInner()) return e;
    const QStringList files = QDir(folder_).entryList({QStringLiteral("*.dbf"), QStringLiteral("*.DBF")}, QDir::Files, QDir::Name);
    for (const QString& f : files) {
      QString why;
      DbaseRefusedValues refused;
      // A file that is no dBASE file is passed over: the rest of the folder still opens.
      if (LoadDbaseFileIntoSqlite(db_, QDir(folder_).filePath(f), QFileInfo(f).completeBaseName(), &why, &refused) &&
          !refused.empty())
        refused_[QFileInfo(f).completeBaseName().toLower()] = refused;
    }
    return {};
  }
  bool IsReadOnly() const override { return true; }
  DbaseRefusedValues Refused(const QString& table) const {
    const auto it = refused_.find(table.toLower());
    return it == refused_.end() ? DbaseRefusedValues() : it->second;
  }
  QString ProviderName() const override { return QStringLiteral("Tallomir.dBASE"); }
  AdoError RenameTable(const QString&, const QString&) override {
    return AdoError::Make(err::kReadOnly, QStringLiteral("Cannot update. Database or object is read-only."));
  }

 protected:
  QString DbmsName() const override { return QStringLiteral("DBASE"); }

 private:
  std::map<QString, DbaseRefusedValues> refused_;  // by table name in small letters
};

}  // namespace

bool IsDbaseConnectionString(const QString& connectionString, QString* folder) {
  static const QRegularExpression driver(QStringLiteral("(?:^|;)\\s*Driver\\s*=\\s*\\{?[^;}]*dBASE[^;}]*\\}?"),
                                         QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression dbq(QStringLiteral("(?:^|;)\\s*(?:Dbq|DefaultDir)\\s*=\\s*([^;]*)"), QRegularExpression::CaseInsensitiveOption);
  if (!driver.match(connectionString).hasMatch()) return false;
  const auto m = dbq.match(connectionString);
  if (!m.hasMatch()) return false;
  if (folder) *folder = m.captured(1).trimmed();
  return true;
}

DbaseRefusedValues DbaseRefusedNumbers(const ado::Connection& conn, const QString& table) {
  const auto* dbase = dynamic_cast<const DbaseConnection*>(conn.Impl());
  return dbase ? dbase->Refused(table) : DbaseRefusedValues();
}

QString DbaseRefusedNote(const QString& table, const DbaseRefusedValues& refused) {
  if (refused.empty()) return QString();
  auto field = [](const QString& name) { return QLatin1Char('[') + name + QLatin1Char(']'); };
  if (refused.size() == 1) {
    const DbaseRefusedField& f = refused.front();
    if (f.values == 1) return QStringLiteral("%1: 1 value of %2 is not a number and was imported as Null.").arg(table, field(f.field));
    return QStringLiteral("%1: %2 values of %3 are not numbers and were imported as Null.").arg(table).arg(f.values).arg(field(f.field));
  }
  QStringList parts;
  for (const DbaseRefusedField& f : refused) parts << QStringLiteral("%1 of %2").arg(f.values).arg(field(f.field));
  return QStringLiteral("%1: values that are not numbers were imported as Null: %2.").arg(table, parts.join(QStringLiteral(", ")));
}

bool LoadDbaseFileIntoSqlite(sqlite3* db, const QString& path, const QString& table, QString* why, DbaseRefusedValues* refused) {
  DBFHandle h = DBFOpen(QFile::encodeName(path).constData(), "rb");
  if (!h) {
    if (why) *why = QStringLiteral("Not a dBASE file: ") + path;
    return false;
  }
  const bool utf8 = QString::fromLatin1(DBFGetCodePage(h) ? DBFGetCodePage(h) : "").contains(QLatin1String("UTF"), Qt::CaseInsensitive);
  auto text = [utf8](const char* s) { return utf8 ? QString::fromUtf8(s) : QString::fromLatin1(s); };
  const int fields = DBFGetFieldCount(h);
  // The header's record count is believed only as far as the file holds records: a damaged or
  // hostile header claiming billions would otherwise be read record by record.
  const qint64 bytes = QFileInfo(path).size();
  const qint64 room = h->nRecordLength > 0 ? std::max<qint64>(0, bytes - h->nHeaderLength) / h->nRecordLength : 0;
  // The count is the header's unsigned 32-bit number: shapelib keeps only its low 31 bits, so a
  // damaged count of 0x80000003 would read 3 of the file's records. The handle is told the count
  // believed here, since it refuses records past its own.
  const int records = static_cast<int>(std::min<qint64>({HeaderRecordCount(path, DBFGetRecordCount(h)), room, INT32_MAX}));
  h->nRecords = records;
  if (fields <= 0 || records < 0) {
    DBFClose(h);
    if (why) *why = QStringLiteral("No fields in ") + path;
    return false;
  }
  std::vector<char> kinds(static_cast<size_t>(fields));
  std::vector<long long> unread(static_cast<size_t>(fields), 0);  // numeric values that are no numbers
  QStringList columns, used;
  for (int i = 0; i < fields; ++i) {
    char name[XBASE_FLDNAME_LEN_READ + 1] = {0};
    int width = 0, decimals = 0;
    const DBFFieldType t = DBFGetFieldInfo(h, i, name, &width, &decimals);
    const char native = DBFGetNativeFieldType(h, i);
    QString n = text(name).trimmed();
    if (n.isEmpty()) n = QStringLiteral("F%1").arg(i + 1);
    for (int k = 1; used.contains(n, Qt::CaseInsensitive); ++k) n = text(name).trimmed() + QString::number(k);
    used << n;
    QString type;
    if (native == 'D') {
      kinds[static_cast<size_t>(i)] = 'D';
      type = QStringLiteral("DATETIME");
    } else if (native == 'L') {
      kinds[static_cast<size_t>(i)] = 'L';
      type = QStringLiteral("BIT");
    } else if (t == FTInteger && width <= 9 && WholeNumbersOnly(h, i, records)) {
      kinds[static_cast<size_t>(i)] = 'I';
      type = QStringLiteral("INTEGER");
    } else if (t == FTInteger || t == FTDouble) {
      kinds[static_cast<size_t>(i)] = 'N';
      type = QStringLiteral("DOUBLE");
    } else {
      kinds[static_cast<size_t>(i)] = 'C';
      type = QStringLiteral("VARCHAR(%1)").arg(std::clamp(width, 1, 255));
    }
    columns << DbfQuoted(n) + QLatin1Char(' ') + type;
  }
  const QByteArray create = (QStringLiteral("CREATE TABLE ") + DbfQuoted(table) + QStringLiteral(" (") + columns.join(QStringLiteral(", ")) +
                             QLatin1Char(')'))
                                .toUtf8();
  if (sqlite3_exec(db, create.constData(), nullptr, nullptr, nullptr) != SQLITE_OK) {
    DBFClose(h);
    if (why) *why = QString::fromUtf8(sqlite3_errmsg(db));
    return false;
  }
  QStringList marks;
  for (int i = 0; i < fields; ++i) marks << QStringLiteral("?");
  const QByteArray insert =
      (QStringLiteral("INSERT INTO ") + DbfQuoted(table) + QStringLiteral(" VALUES (") + marks.join(QLatin1Char(',')) + QLatin1Char(')')).toUtf8();
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, insert.constData(), -1, &st, nullptr) != SQLITE_OK) {
    DBFClose(h);
    if (why) *why = QString::fromUtf8(sqlite3_errmsg(db));
    return false;
  }
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  bool ok = true;
  bool truncated = false;
  for (int r = 0; r < records && ok; ++r) {
    if (DBFIsRecordDeleted(h, r)) continue;
    sqlite3_reset(st);
    for (int i = 0; i < fields; ++i) {
      const int p = i + 1;
      if (DBFIsAttributeNULL(h, r, i)) {
        sqlite3_bind_null(st, p);
        continue;
      }
      const char* raw = DBFReadStringAttribute(h, r, i);
      if (!raw) {
        // A record that cannot be read ends the table: the file is cut short there.
        truncated = true;
        break;
      }
      switch (kinds[static_cast<size_t>(i)]) {
        case 'D': {
          const auto ole = DbfOleDate(raw);
          if (ole) sqlite3_bind_double(st, p, *ole);
          else sqlite3_bind_null(st, p);
          break;
        }
        case 'L': {
          const char c = raw[0];
          if (c == 'T' || c == 't' || c == 'Y' || c == 'y') sqlite3_bind_int(st, p, -1);
          else if (c == 'F' || c == 'f' || c == 'N' || c == 'n') sqlite3_bind_int(st, p, 0);
          else sqlite3_bind_null(st, p);
          break;
        }
        case 'I':
        case 'N': {
          const std::optional<double> d = DbfNumber(raw);
          if (!d) {
            ++unread[static_cast<size_t>(i)];
            sqlite3_bind_null(st, p);
          } else if (kinds[static_cast<size_t>(i)] == 'I') {
            sqlite3_bind_int64(st, p, static_cast<sqlite3_int64>(*d));
          } else {
            sqlite3_bind_double(st, p, *d);
          }
          break;
        }
        default: {
          const QByteArray v = text(raw).toUtf8();
          sqlite3_bind_text(st, p, v.constData(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
          break;
        }
      }
    }
    if (truncated) break;
    ok = sqlite3_step(st) == SQLITE_DONE;
  }
  sqlite3_finalize(st);
  sqlite3_exec(db, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr);
  DBFClose(h);
  if (refused) {
    refused->clear();
    for (int i = 0; i < fields; ++i)
      if (unread[static_cast<size_t>(i)] > 0) refused->push_back({used.at(i), unread[static_cast<size_t>(i)]});
  }
  if (!ok && why) *why = QString::fromUtf8(sqlite3_errmsg(db));
  return ok;
}

void RegisterDbaseProvider() {
  static std::once_flag once;
  std::call_once(once, [] {
    Connection::RegisterProvider([](const QString& connectionString) -> std::unique_ptr<ProviderConnection> {
      if (!IsDbaseConnectionString(connectionString)) return nullptr;
      return std::make_unique<DbaseConnection>();
    });
  });
}

}  // namespace tl
