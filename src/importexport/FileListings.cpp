/*
 * Walks a folder tree and fills a new result table, either with a row for each listed file and
 * entered folder or with one summary row per folder. ImportFileAndFolderListings checks the mask
 * and base folder and creates the work table; Listing then reads folders, turns their items into
 * rows of Variants and hands them to RowWriter. Rows are matched to columns by position alone, so
 * the column order, the row builders and the counts 17 and 19 must change together. A cancel, a
 * failed write or an unreadable base folder gives up the whole table, while an unreadable folder
 * deeper down costs only its own contents. The writer is finished before the work table is
 * discarded or completed.
 */
#include "importexport/FileListings.h"

#include "analysis/common/AnalysisOutput.h"
#include "data/access/DataAccess.h"
#include "data/ado/SqliteProvider.h"
#include "data/table/TableOps.h"
#include "data/table/clsNewADOTable.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/Paths.h"
#include "shell/mainwindow/DispatchGlobals.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QMimeDatabase>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tl {

namespace {

// One item as lstat/statx sees it.
struct Item {
  QString path;  // full path, no trailing "/"
  QString name;
  QString folderPart;  // the folder part of path, ending in "/"
  int depth = 0;       // PathDepth of folderPart
  bool folder = false;
  // A link is never also a folder here, since the item itself is examined and not its target.
  bool link = false;
  bool writable = false;
  long long size = 0;
  Variant created, accessed, modified;
};

// Seconds since the epoch as the local OLE date. The offset from UTC is looked up once per hour
// of time stamps (a time-zone lookup per time stamp would cost more than the whole listing).
Variant OleOf(long long sec, unsigned nsec) {
  // Kept between calls, so neighbouring time stamps share one lookup. LLONG_MIN is an hour no time
  // stamp can give, which forces the lookup on the first call.
  static long long cachedHour = LLONG_MIN;
  static long long cachedOffset = 0;
  // Rounds down before 1970 as well: second -1 gives hour -1, where plain division would give 0
  // and mix two different hours under one cached offset.
  const long long hour = sec >= 0 ? sec / 3600 : (sec - 3599) / 3600;
  if (hour != cachedHour) {
    cachedHour = hour;
    cachedOffset = QDateTime::fromSecsSinceEpoch(hour * 3600).offsetFromUtc();
  }
  const double local = static_cast<double>(sec + cachedOffset) + nsec / 1e9;
  // Whole milliseconds, as the program's dates keep them.
  const double ms = std::floor(local * 1000.0 + 0.5) / 1000.0;
  // Turns seconds into days on the OLE scale: local second 0 becomes 25569.0, and local second
  // 43200 becomes 25569.5.
  const double days = ms / 86400.0 + 25569.0;
  // Before 1899-12-30 an OLE date counts the time of day away from zero.
  if (days < 0) {
    // Six hours before the OLE zero point days is -0.25, so whole is -1 and the time of day 0.75;
    // the result is -1.75, meaning day -1 at 18:00.
    const double whole = std::floor(days);
    return Variant(OleDate{whole - (days - whole)});
  }
  return Variant(OleDate{days});
}

// One entry of an open folder (dirfd, name), or a path when dirfd is AT_FDCWD.
bool StatItem(int dirfd, const QByteArray& name, const QString& path, Item& item) {
  struct statx sx {};
  // Links are not followed: a link to a folder has folder false, lands among the files and is
  // never entered, so links cannot make the walk run in circles. Its size and dates are its own.
  if (statx(dirfd, name.constData(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return false;
  item.path = path;
  item.link = S_ISLNK(sx.stx_mode);
  item.folder = S_ISDIR(sx.stx_mode);
  item.size = static_cast<long long>(sx.stx_size);
  // Unlike the statx call, this check follows a link, so the write permission reported for a link
  // is that of its target.
  item.writable = ::faccessat(dirfd, name.constData(), W_OK, 0) == 0;
  // Not every file system records a creation time; the mask tells whether the field was filled,
  // and without it the column stays Null.
  item.created = (sx.stx_mask & STATX_BTIME) ? OleOf(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec) : Variant::Null();
  item.accessed = OleOf(sx.stx_atime.tv_sec, sx.stx_atime.tv_nsec);
  item.modified = OleOf(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
  return true;
}

// Fills every field from a full path, as the base folder needs. The overload above leaves name,
// folderPart and depth to its caller, because ReadFolder already knows them for the whole folder.
bool StatItem(const QString& path, Item& item) {
  if (!StatItem(AT_FDCWD, QFile::encodeName(path), path, item)) return false;
  item.name = FileNamePart(path);
  item.folderPart = FolderPart(path);
  item.depth = PathDepth(item.folderPart);
  return true;
}

// Finds the type description from the name alone, without opening the file. Results are cached
// under the lower-case last extension, so "A.TXT" and "b.txt" cost one lookup. Folders and links
// are answered first, since their names say nothing about what they are.
QString TypeOf(const Item& item) {
  static QMimeDatabase db;
  static QHash<QString, QString> byExtension;
  if (item.folder) {
    static const QString folder = db.mimeTypeForName(QStringLiteral("inode/directory")).comment();
    return folder;
  }
  if (item.link) {
    static const QString link = db.mimeTypeForName(QStringLiteral("inode/symlink")).comment();
    return link;
  }
  const qsizetype dot = item.name.lastIndexOf(QLatin1Char('.'));
  const QString ext = dot >= 0 ? item.name.mid(dot).toLower() : QString();
  auto it = byExtension.constFind(ext);
  if (it != byExtension.constEnd()) return *it;
  const QString comment = db.mimeTypeForFile(item.name, QMimeDatabase::MatchExtension).comment();
  byExtension.insert(ext, comment);
  return comment;
}

// Attribute word: ReadOnly 1, Hidden 2, Directory 16, Alias 64.
int Attributes(const Item& item) {
  int a = 0;
  if (!item.writable) a |= 1;
  if (item.name.startsWith(QLatin1Char('.'))) a |= 2;
  if (item.folder) a |= 16;
  if (item.link) a |= 64;
  return a;
}

// Gives one flag column its 1 or 0. Flag 0 stands for Normal and is 1 only when no bit is set: a
// writable folder ".cache" has the word 18, which gives Normal 0, Hidden 1 and Directory 1.
int AttributeFlag(int flag, int attributes) {
  if (flag == 0) return attributes == 0 ? 1 : 0;
  return (attributes & flag) ? 1 : 0;
}

// The folder's entries, sorted by name; false when the folder cannot be read.
bool ReadFolder(const QString& path, std::vector<Item>& files, std::vector<Item>& folders, QString& error) {
  // The vectors are emptied before the folder is opened, so after a failure the caller holds empty
  // lists and not those of an earlier folder.
  files.clear();
  folders.clear();
  DIR* dir = ::opendir(QFile::encodeName(path).constData());
  if (!dir) {
    error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
  }
  std::vector<QByteArray> names;
  while (dirent* e = ::readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    names.emplace_back(e->d_name);
  }
  // Sorted by bytes, not by language rules, so "B" comes before "a". This makes the row order
  // independent of the order the file system returns.
  std::sort(names.begin(), names.end());
  // The descriptor belongs to dir and is closed with it, so the StatItem calls must come before
  // closedir. Looking names up relative to it uses their raw bytes.
  const int fd = ::dirfd(dir);
  const QString prefix = path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
  const int depth = PathDepth(prefix);
  for (const QByteArray& n : names) {
    Item it;
    it.name = QFile::decodeName(n);
    // An entry that cannot be examined, for instance one deleted since the names were read, is
    // left out without failing the folder.
    if (!StatItem(fd, n, prefix + it.name, it)) continue;
    it.folderPart = prefix;
    it.depth = depth;
    (it.folder ? folders : files).push_back(std::move(it));
  }
  ::closedir(dir);
  return true;
}

// Where the rows go: a prepared insert on a working database, else a recordset sent in batches.
class RowWriter {
 public:
  // Prepares for rows of exactly this many values. With a SQLite handle the savepoint makes all
  // rows one unit that can be undone together, and it also works inside a transaction already
  // open. The table must exist beforehand, because the insert is compiled against it.
  bool Open(const std::shared_ptr<ado::Connection>& conn, const QString& table, int columns) {
    conn_ = conn;
    columns_ = columns;
    db_ = ado::SqliteHandle(*conn);
    if (db_) {
      QStringList params;
      for (int i = 0; i < columns; ++i) params << QStringLiteral("?");
      QString t = table;
      t.replace(QLatin1Char('"'), QStringLiteral("\"\""));
      const QByteArray sql = QStringLiteral("INSERT INTO \"%1\" VALUES (%2)").arg(t, params.join(QLatin1Char(','))).toUtf8();
      if (sqlite3_exec(db_, "SAVEPOINT tl_listing", nullptr, nullptr, nullptr) != SQLITE_OK) return Failed();
      if (sqlite3_prepare_v2(db_, sql.constData(), -1, &st_, nullptr) != SQLITE_OK) return Failed();
      return true;
    }
    rs_ = svOpenRs(conn, QStringLiteral("Select * from [") + table + QLatin1Char(']'), QStringLiteral("BatchUpdate"));
    return rs_ != nullptr;
  }
  // Needs at least columns_ values, in table order. False means the row failed and the reason is
  // in LastErrorText.
  bool Add(const std::vector<Variant>& values) {
    if (db_) {
      for (int i = 0; i < columns_; ++i) {
        const Variant& v = values[static_cast<size_t>(i)];
        const int p = i + 1;
        if (v.IsNull() || v.IsEmpty()) sqlite3_bind_null(st_, p);
        else if (v.IsString()) {
          const QByteArray b = v.ToString().toUtf8();
          // SQLite must take its own copy, because b is gone at the end of this block, before the
          // statement is stepped.
          sqlite3_bind_text(st_, p, b.constData(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
        } else if (v.IsDate()) sqlite3_bind_double(st_, p, v.OleValue());
        else sqlite3_bind_int64(st_, p, static_cast<sqlite3_int64>(v.ToDouble()));
      }
      const int rc = sqlite3_step(st_);
      // Readies the statement for the next row; the old bindings survive a reset, but each
      // parameter is bound anew above.
      sqlite3_reset(st_);
      return rc == SQLITE_DONE || Failed();
    }
    if (ado::AdoError e = rs_->AddNew()) return Keep(e);
    for (int i = 0; i < columns_; ++i)
      if (ado::AdoError e = rs_->SetValue(i, values[static_cast<size_t>(i)])) return Keep(e);
    if (ado::AdoError e = rs_->Update()) return Keep(e);
    // Recordset rows are sent 1000 at a time; Finish sends the remainder. With 2500 rows, two
    // batches leave here and 500 rows wait.
    if (++pending_ >= 1000) {
      pending_ = 0;
      if (ado::AdoError e = rs_->UpdateBatch()) return Keep(e);
    }
    return true;
  }
  // Ends the writing. On SQLite, false is returned for keep = false even when the rollback worked,
  // so the caller must look at its own keep before treating false as an error. On a recordset,
  // batches already sent stay in the table, and only unsent rows are dropped.
  bool Finish(bool keep) {
    if (db_) {
      // The statement is finalized before the savepoint ends, and clearing st_ keeps the
      // destructor from rolling back a second time.
      if (st_) sqlite3_finalize(st_);
      st_ = nullptr;
      if (!keep) {
        // ROLLBACK TO leaves the savepoint itself open, hence the RELEASE after it. The table was
        // created before the savepoint, so only its rows disappear.
        sqlite3_exec(db_, "ROLLBACK TO tl_listing; RELEASE tl_listing", nullptr, nullptr, nullptr);
        return false;
      }
      return sqlite3_exec(db_, "RELEASE tl_listing", nullptr, nullptr, nullptr) == SQLITE_OK || Failed();
    }
    bool ok = true;
    if (keep && pending_ > 0)
      if (ado::AdoError e = rs_->UpdateBatch()) ok = Keep(e);
    svCloseRS(rs_);
    return ok;
  }
  // Covers a writer that goes out of scope with its statement still prepared: without Finish, its
  // rows are undone.
  ~RowWriter() {
    if (st_) {
      sqlite3_finalize(st_);
      sqlite3_exec(db_, "ROLLBACK TO tl_listing; RELEASE tl_listing", nullptr, nullptr, nullptr);
    }
  }

 private:
  bool Failed() {
    LastErrorText = QString::fromUtf8(sqlite3_errmsg(db_));
    LastErrorNumber = ado::err::kUnspecified;
    return false;
  }
  bool Keep(const ado::AdoError& e) {
    LastErrorText = e.description;
    LastErrorNumber = e.number;
    return false;
  }
  // Held so the connection outlives db_, which is only borrowed from it. The statement st_ is
  // owned here.
  std::shared_ptr<ado::Connection> conn_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* st_ = nullptr;
  std::shared_ptr<ado::Recordset> rs_;
  int columns_ = 0;
  int pending_ = 0;
};

// Walks the folders and builds the rows. Four cases follow from its two switches. Full listing:
// the base folder and its files, with subfolders entered only when sub_ is set. Folders only: with
// sub_, every readable folder gets a row counting its direct contents; without it, the base folder
// and its direct subfolders get rows totalling their whole subtrees.
class Listing {
 public:
  Listing(RowWriter& out, std::vector<QRegularExpression> mask, bool foldersOnly, bool sub)
      : out_(out), mask_(std::move(mask)), foldersOnly_(foldersOnly), sub_(sub) {}

  // Scan also returns true when it stops early, so the caller must check both flags before keeping
  // the table. After failed the reason is in LastErrorText; cancelled has no error to show.
  bool failed = false;
  bool cancelled = false;

  // False when the folder could not be read (the message has been shown).
  bool Scan(const Item& folder, bool top) {
    if (Stop()) return true;
    SetStatus(std::nullopt, (GetMessageText(942, QStringLiteral("Scanning ")) + folder.path).left(64) + QStringLiteral(" ..."));
    std::vector<Item> files, folders;
    QString error;
    if (!ReadFolder(folder.path, files, folders, error)) {
      ShowMessage(GetMessageText(945, QStringLiteral("An error occurred analyzing the contents of:")) + QLatin1Char('\n') +
                  folder.path + QLatin1Char('\n') + GetMessageText(613, QStringLiteral("Error: ")) + error +
                  QStringLiteral(" (76)\n") +
                  GetMessageText(946, QStringLiteral("The remaining items in the folder will not be imported.")));
      return false;
    }
    // Only the base folder writes its own summary here. Every other folder's summary is written by
    // its parent's loop below, so without the test on top those folders would appear twice.
    if (foldersOnly_ && top) SummaryRow(folder, files, folders);
    if (!foldersOnly_) {
      if (!Row(FolderRow(folder))) return true;
      for (const Item& f : files) {
        // The mask chooses files only; a folder's own row is written whatever its name.
        if (MatchesMask(f.name, mask_) && !Row(FileRow(f))) return true;
        if (Stop()) return true;
      }
    }
    for (const Item& sub : folders) {
      if (foldersOnly_) {
        std::vector<Item> subFiles, subFolders;
        QString e;
        // With sub_, an unreadable folder gets no row, and the Scan below reports it. Without sub_
        // nothing would report it, so it still gets a row, with zero counts.
        if (ReadFolder(sub.path, subFiles, subFolders, e)) SummaryRow(sub, subFiles, subFolders);
        else if (!sub_) SummaryRow(sub, subFiles, subFolders);
      }
      if (Stop()) return true;
      // The result is ignored on purpose of the walk: an unreadable subfolder has shown its
      // message, and its siblings are still listed.
      if (sub_) Scan(sub, false);
    }
    return true;
  }

 private:
  // Once seen, a cancel stays set, so every level of the recursion unwinds without another row
  // being asked for.
  bool Stop() {
    if (!cancelled && StatusCancelled()) cancelled = true;
    return cancelled || failed;
  }
  bool Row(const std::vector<Variant>& v) {
    if (!out_.Add(v)) failed = true;
    return !failed;
  }

  // The first two columns of both table layouts; 19 is the longer layout's length.
  std::vector<Variant> Common(const Item& it) {
    std::vector<Variant> v;
    v.reserve(19);
    v.emplace_back(it.folderPart);
    v.emplace_back(it.name);
    return v;
  }
  // The last 13 columns of both layouts: three dates, type, eight flags and depth. The flag order
  // must match the flag names in CreateListingTable. Attributes sets no bit for 4, 32 or 128, so
  // System, Archive and Compressed are 0 in every row.
  void Tail(std::vector<Variant>& v, const Item& it) {
    v.push_back(it.created);
    v.push_back(it.accessed);
    v.push_back(it.modified);
    v.emplace_back(TypeOf(it));
    const int a = Attributes(it);
    for (int flag : {0, 1, 2, 4, 16, 32, 64, 128}) v.emplace_back(AttributeFlag(flag, a));
    v.emplace_back(it.depth);
  }
  // Size and SizeMB stay Null, which tells a folder apart from an empty file with size 0.
  std::vector<Variant> FolderRow(const Item& it) {
    std::vector<Variant> v = Common(it);
    v.push_back(Variant::Null());
    v.push_back(Variant::Null());
    Tail(v, it);
    return v;
  }
  std::vector<Variant> FileRow(const Item& it) {
    std::vector<Variant> v = Common(it);
    v.emplace_back(it.size);
    v.emplace_back(SizeInMebibytes(static_cast<double>(it.size)));
    Tail(v, it);
    return v;
  }
  // Totals of a whole subtree (links are not entered).
  void Sum(const QString& path, long long& files, long long& folders, double& size) {
    // A cancel leaves the totals incomplete, but the row built from them is dropped with the rest
    // of the table.
    if (Stop()) return;
    std::vector<Item> f, d;
    QString e;
    if (!ReadFolder(path, f, d, e)) return;
    for (const Item& it : f)
      if (MatchesMask(it.name, mask_)) {
        ++files;
        size += static_cast<double>(it.size);
      }
    for (const Item& it : d) {
      ++folders;
      Sum(it.path, files, folders, size);
    }
  }
  // Take folder A with files of 10 and 20 bytes and a subfolder B holding one of 5, all matching
  // the mask. With sub_, A's row says 2 files, 1 folder, 30 bytes, and B has a row of its own with
  // 5. Without sub_, Sum goes down the tree and A's row says 3 files, 1 folder, 35 bytes.
  void SummaryRow(const Item& folder, const std::vector<Item>& files, const std::vector<Item>& folders) {
    long long nFiles = 0, nFolders = 0;
    double size = 0;
    if (sub_) {
      for (const Item& f : files)
        if (MatchesMask(f.name, mask_)) {
          ++nFiles;
          size += static_cast<double>(f.size);
        }
      nFolders = static_cast<long long>(folders.size());
    } else {
      Sum(folder.path, nFiles, nFolders, size);
    }
    std::vector<Variant> v = Common(folder);
    v.emplace_back(nFiles);
    v.emplace_back(nFolders);
    v.emplace_back(static_cast<long long>(size));
    v.emplace_back(SizeInMebibytes(size));
    Tail(v, folder);
    Row(v);
  }

  // A reference: the writer must outlive the listing, and finishing it is left to the caller.
  RowWriter& out_;
  std::vector<QRegularExpression> mask_;
  bool foldersOnly_;
  bool sub_;
};

// Creates 17 columns, or 19 with the two counts of the folders-only layout. The order here is the
// order in which the row builders push their values.
bool CreateListingTable(const std::shared_ptr<ado::Connection>& conn, const QString& table, bool bFoldersOnly) {
  clsNewADOTable builder;
  builder.Init(conn);
  builder.AddColumn(QStringLiteral("Path"), adVarWChar);
  builder.AddColumn(QStringLiteral("Name"), adVarWChar);
  if (bFoldersOnly) {
    builder.AddColumn(QStringLiteral("FileCount"), adNumeric, std::nullopt, 18, 0);
    builder.AddColumn(QStringLiteral("FolderCount"), adNumeric, std::nullopt, 18, 0);
  }
  builder.AddColumn(QStringLiteral("Size"), adNumeric, std::nullopt, 18, 0);
  builder.AddColumn(QStringLiteral("SizeMB"), adNumeric, std::nullopt, 18, 0);
  builder.AddColumn(QStringLiteral("DateCreated"), adDate);
  builder.AddColumn(QStringLiteral("DateLastAccessed"), adDate);
  builder.AddColumn(QStringLiteral("DateLastModified"), adDate);
  builder.AddColumn(QStringLiteral("Type"), adVarWChar);
  for (const char* flag : {"Normal", "ReadOnly", "Hidden", "System", "Directory", "Archive", "Alias", "Compressed"})
    builder.AddColumn(QString::fromLatin1(flag), adInteger);
  builder.AddColumn(bFoldersOnly ? QStringLiteral("Level") : QStringLiteral("FolderLevel"), adInteger);
  return builder.CreateTable(table);
}

void ShowLastError() {
  ShowLastErrorMessage();
}

}  // namespace

// Turns "*.txt; *.csv" into ^.*\.txt$ and ^.*\.csv$, each ignoring case and matching the whole
// name. Text between slashes is taken as one regular expression and is not anchored, so "/draft/"
// finds the word anywhere. Such an expression can be invalid, which the caller must check.
std::vector<QRegularExpression> CompileMask(const QString& mask) {
  std::vector<QRegularExpression> out;
  const auto opts = QRegularExpression::CaseInsensitiveOption;
  if (mask.size() >= 2 && mask.startsWith(QLatin1Char('/')) && mask.endsWith(QLatin1Char('/'))) {
    out.emplace_back(mask.mid(1, mask.size() - 2), opts);
    return out;
  }
  const QStringList parts = mask.split(QRegularExpression(QStringLiteral("[,;]")));
  for (const QString& raw : parts) {
    const QString part = raw.trimmed();
    // Blank parts of a list are skipped, as in "*.txt;". A mask that is blank altogether becomes
    // ^$, which matches no file, because MatchesMask tests names that contain at least a dot.
    if (part.isEmpty() && parts.size() > 1) continue;
    // Every character but the wildcards stands for itself.
    QString pattern;
    for (QChar c : part) {
      if (c == QLatin1Char('*')) pattern += QStringLiteral(".*");
      else if (c == QLatin1Char('?')) pattern += QLatin1Char('.');
      else pattern += QRegularExpression::escape(QString(c));
    }
    out.emplace_back(QLatin1Char('^') + pattern + QLatin1Char('$'), opts);
  }
  return out;
}

// A name without a dot is tested with one added, so "*.*" also takes "README", and "*." takes
// names without an extension. One matching expression is enough; an empty list matches nothing.
bool MatchesMask(const QString& name, const std::vector<QRegularExpression>& regex) {
  const QString tested = name.contains(QLatin1Char('.')) ? name : name + QLatin1Char('.');
  for (const QRegularExpression& r : regex)
    if (r.isValid() && r.match(tested).hasMatch()) return true;
  return false;
}

// Rounds to the nearest whole number, with halves going to the even neighbour in the default
// rounding mode: 1.5 MiB gives 2, 2.5 MiB also gives 2, and 0.5 MiB gives 0.
long long SizeInMebibytes(double bytes) { return static_cast<long long>(std::nearbyint(bytes / 1048576.0)); }

bool ImportFileAndFolderListings(const std::shared_ptr<ado::Connection>& conn, const QString& basePath,
                                 const QString& mask, bool bFoldersOnly, bool bIncludeSubFolders, bool bXLS, bool bTable) {
  // The mask is checked before anything is created, so a bad expression leaves nothing to clean
  // up.
  const std::vector<QRegularExpression> regex = CompileMask(mask);
  for (const QRegularExpression& r : regex)
    if (!r.isValid()) {
      ShowMessage(GetMessageText(613, QStringLiteral("Error: ")) + r.errorString() + QStringLiteral(" (5017)"), vbCritical);
      return false;
    }
  QString base = basePath;
  while (base.size() > 1 && base.endsWith(QLatin1Char('/'))) base.chop(1);
  Item top;
  // The base is examined without following links, so a link to a folder is refused here just like
  // a missing path.
  if (!StatItem(base, top) || !top.folder) {
    ShowMessage(GetMessageText(604, QStringLiteral("Unable to find folder ")) + basePath);
    return false;
  }
  ShowStatus(GetMessageText(940, QStringLiteral("Scanning Files and Folders...")));
  const QString name = svUniqueTableName(conn, QString(), QStringLiteral("FileAndFolderListings"));
  ResultTableBuild build(conn, name);
  if (!CreateListingTable(conn, build.WorkName(), bFoldersOnly)) {
    HideStatus(QString(), false);
    ShowLastError();
    return false;
  }
  RowWriter writer;
  // The count must equal the columns just created, since the insert names no columns and SQLite
  // rejects a different number of values.
  if (!writer.Open(conn, build.WorkName(), bFoldersOnly ? 19 : 17)) {
    HideStatus(QString(), false);
    ShowLastError();
    return false;
  }
  Listing listing(writer, regex, bFoldersOnly, bIncludeSubFolders);
  const bool opened = listing.Scan(top, true);
  const bool keep = opened && !listing.failed && !listing.cancelled;
  // Called in every case, also to undo the rows, and before Discard, so that no prepared statement
  // or savepoint is still open on the work table.
  const bool saved = writer.Finish(keep);
  if (!keep || !saved) {
    HideStatus(QString(), false);
    // An unreadable base folder has already shown its message and a cancel needs none, so only
    // failed writes are reported here.
    if (listing.failed || (keep && !saved)) ShowLastError();
    build.Discard();
    return false;
  }
  // The folder goes in as a value, kept as it is ("%1" or an apostrophe in its name included).
  if (!FinishResultTable(build, QString(), QString(),
                         GetMessageText(941, QStringLiteral("File & Folder Listings%crBase Path = ")) + QStringLiteral("%p1"),
                         bXLS, bTable, Variant(basePath))) {
    HideStatus(QString(), false);
    ShowLastError();
    return false;
  }
  // Set only after the table is complete, so a failed or cancelled run leaves the previous name in
  // place.
  if (bTable) ResultTableName = name;
  HideStatus(QString(), false);
  return true;
}

}  // namespace tl
