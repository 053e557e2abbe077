/*
 * Serves a folder of delimited text files as a database by lending each file to an in-memory
 * SQLite connection as a virtual table. TextProviderFor decides from the connection string whether
 * the folder is claimed; TextConnection then fixes the folder, the header setting and the number
 * form, and opens the inner connection. Statements go to that inner connection first, and its "no
 * such table" error tells WithFiles which file to attach before the statement runs again. Attach
 * keeps the list of files already attached, which both WithFiles and Columns rely on. Open has to
 * succeed before anything else is called.
 */
#include "data/ado/TextProvider.h"

#include "data/ado/DelimitedText.h"
#include "data/ado/FolderProvider.h"
#include "data/ado/SqliteProvider.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <sqlite3.h>

namespace tl::ado {

namespace {

// Matches on the start of the name, so whatever version follows it is accepted.
bool IsJetOrAceText(const QString& provider) {
  return provider.startsWith(QLatin1String("Microsoft.Jet.OLEDB"), Qt::CaseInsensitive) ||
         provider.startsWith(QLatin1String("Microsoft.ACE.OLEDB"), Qt::CaseInsensitive);
}

bool ClaimsTextFolder(const QString& cs) {
  if (!IsJetOrAceText(ConnectionStringValue(cs, QStringLiteral("Provider")))) return false;
  const QString extended = ConnectionStringValue(cs, QStringLiteral("Extended Properties")).trimmed();
  // The first item has to be the word itself: "Text;HDR=NO" is claimed, while "HDR=NO;Text" is
  // not.
  return extended.section(QLatin1Char(';'), 0, 0).trimmed().compare(QLatin1String("text"), Qt::CaseInsensitive) == 0;
}

bool TextHeaderOf(const QString& cs) {
  const QString extended = ConnectionStringValue(cs, QStringLiteral("Extended Properties"));
  for (const QString& item : extended.split(QLatin1Char(';'))) {
    const QString kv = item.trimmed();
    // The first HDR item decides. Any value but NO, in either letter case, means that the files
    // have a header, and so does a string without the item.
    if (kv.startsWith(QLatin1String("HDR"), Qt::CaseInsensitive) && kv.contains(QLatin1Char('=')))
      return kv.section(QLatin1Char('='), 1).trimmed().compare(QLatin1String("NO"), Qt::CaseInsensitive) != 0;
  }
  return true;
}

// Our own item of the extended properties: "NumberForm=Comma" or "=Point", the form the files'
// undecided numbers are read in (svTextConnectionString).
std::optional<FileNumberForm> TextNumberFormOf(const QString& cs) {
  const QString extended = ConnectionStringValue(cs, QStringLiteral("Extended Properties"));
  for (const QString& item : extended.split(QLatin1Char(';'))) {
    const QString kv = item.trimmed();
    // The key is compared whole, after trimming, so "NumberForm = Comma" matches and a longer key
    // that merely starts the same way does not.
    if (kv.section(QLatin1Char('='), 0, 0).trimmed().compare(QLatin1String("NumberForm"), Qt::CaseInsensitive) == 0)
      return FileNumberFormOfWord(kv.section(QLatin1Char('='), 1));
  }
  return std::nullopt;
}

QString QuoteTextTableName(const QString& name) {
  QString n = name;
  n.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + n + QLatin1Char('"');
}

class TextConnection final : public FolderProviderConnection {
 public:
  AdoError Open(const QString& connectionString, const QString&, const QString&) override {
    QString folder = ConnectionStringValue(connectionString, QStringLiteral("Data Source"));
    if (folder.isEmpty()) folder = QDir::currentPath();
    const QFileInfo fi(folder);
    if (!fi.isDir())
      return AdoError::Make(err::kCantOpen, QStringLiteral("'%1' is not a valid path.").arg(folder));
    // Made absolute so that a later change of the working directory does not move the folder under
    // an open connection.
    folder_ = fi.absoluteFilePath();
    header_ = TextHeaderOf(connectionString);
    numberForm_ = TextNumberFormOf(connectionString);
    if (AdoError e = OpenInner()) return e;
    // Needs the handle that OpenInner has just set up, and has to come before the first Attach,
    // whose CREATE VIRTUAL TABLE names this module.
    RegisterDelimitedTextModule(db_);
    return {};
  }

  // The files are not written, but a statement may still create tables in the in-memory database,
  // so the connection does not call itself read-only.
  bool IsReadOnly() const override { return false; }
  QString ProviderName() const override { return QString::fromLatin1(kTextProviderName); }

  AdoError Execute(const QString& sql, long long* recordsAffected) override {
    return WithFiles([&] { return inner_->Execute(sql, recordsAffected); });
  }

  AdoError OpenRecordset(const std::shared_ptr<Connection>& owner, const QString& sql, CursorTypeEnum cursor,
                         LockTypeEnum lock, CursorLocationEnum location, std::shared_ptr<Recordset>& out) override {
    return WithFiles([&] { return inner_->OpenRecordset(owner, sql, cursor, lock, location, out); });
  }


  AdoError Tables(std::vector<CatalogTable>& out) override {
    // Reads the folder afresh on each call and attaches nothing, so listing the tables opens none
    // of the files.
    out.clear();
    // The files the folder's schema.ini describes and the usual text extensions.
    const QStringList files = QDir(folder_).entryList(
        {QStringLiteral("*.csv"), QStringLiteral("*.txt"), QStringLiteral("*.tab"), QStringLiteral("*.asc"),
         QStringLiteral("*.del")},
        QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QString& f : files) {
      if (f.compare(QLatin1String("schema.ini"), Qt::CaseInsensitive) == 0) continue;
      CatalogTable t;
      t.name = f;
      t.type = QStringLiteral("TABLE");
      out.push_back(t);
    }
    return {};
  }
  AdoError Columns(const QString& table, std::vector<FieldInfo>& out) override {
    // Attaches by name up front instead of waiting for a statement to fail on the missing table.
    if (AdoError e = Attach(table)) return e;
    return inner_->Columns(table, out);
  }
  AdoError Indexes(const QString&, std::vector<CatalogIndex>& out) override {
    out.clear();
    return {};
  }
  AdoError RenameTable(const QString&, const QString&) override {
    return AdoError::Make(err::kFeatureNotAvailable, QStringLiteral("Text files cannot be renamed through a text connection."));
  }

 protected:
  QString DbmsName() const override { return QStringLiteral("TEXT"); }

 private:
  // Runs the statement; when it names a table that is not there yet and a file of that name lies
  // in the folder, the file becomes that table and the statement runs again.
  template <typename F>
  AdoError WithFiles(F run) {
    // Each failed run attaches one more file, since SQLite names one missing table at a time. A
    // join of three files not yet attached fails three times and succeeds on the fourth run.
    for (int attempt = 0; attempt < 64; ++attempt) {
      AdoError e = run();
      if (!e) return e;
      // Takes the name without its schema: "no such table: main.Jan.csv" gives "Jan.csv".
      static const QRegularExpression missing(QStringLiteral("no such table: (?:main\\.)?(.+)$"));
      const QRegularExpressionMatch m = missing.match(e.description);
      if (!m.hasMatch()) return e;
      const QString name = m.captured(1).trimmed();
      // A file that is attached and still reported missing would be reported again on the next
      // run, so the error goes back at once.
      if (attached_.contains(name, Qt::CaseInsensitive)) return e;
      const QFileInfo file(folder_ + QLatin1Char('/') + name);
      if (!file.isFile()) return e;
      if (AdoError a = Attach(file.fileName())) return a;
    }
    return AdoError::Make(err::kUnspecified, QStringLiteral("Too many text files in one statement."));
  }

  AdoError Attach(const QString& name) {
    if (attached_.contains(name, Qt::CaseInsensitive)) return {};
    const QString path = folder_ + QLatin1Char('/') + name;
    if (!QFileInfo(path).isFile())
      return AdoError::Make(err::kNoSuchTable, QStringLiteral("The file '%1' could not be found.").arg(path));
    TextFormat format;
    // HDR is filled in first as the default; the file's own section of schema.ini is read over it.
    format.header = header_;
    ReadSchemaIniSection(folder_, name, format);
    format.undecidedNumbers = numberForm_;
    const QString sql = QStringLiteral("CREATE VIRTUAL TABLE %1 USING tl_text(%2)")
                            .arg(QuoteTextTableName(name), DelimitedTextTableArguments(path, format));
    char* msg = nullptr;
    if (sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &msg) != SQLITE_OK) {
      const QString text = QString::fromUtf8(msg ? msg : "");
      // The message belongs to SQLite and is freed here, after its text has been copied; freeing
      // null does nothing.
      sqlite3_free(msg);
      // The question about the file's numbers answered with Cancel (DelimitedText.h).
      if (text == QStringLiteral("Cancelled.")) return AdoError::Make(err::kCancelled, QStringLiteral("Operation cancelled."));
      return AdoError::Make(err::kCantOpen, text);
    }
    // Recorded after success, so a file that failed to attach is tried again the next time it is
    // named.
    attached_ << name;
    return {};
  }

  bool header_ = true;
  std::optional<FileNumberForm> numberForm_;
  QStringList attached_;
};

}  // namespace

std::unique_ptr<ProviderConnection> TextProviderFor(const QString& connectionString) {
  if (!ClaimsTextFolder(connectionString)) return nullptr;
  return std::make_unique<TextConnection>();
}

}  // namespace tl::ado
