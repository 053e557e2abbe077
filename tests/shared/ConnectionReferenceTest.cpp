#include "shared/ConnectionReference.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "shared/Paths.h"
#include "shared/TextChecks.h"
#include "support/TestEnv.h"

TEST(svIsConnectionString, TellsReferencesFromFiles) {
  struct Case {
    const char* text;
    bool udlAsReference;  // bUdlIsFile = false
    bool udlAsFile;       // bUdlIsFile = true
  };
  const Case cases[] = {
      {"provider=sqloledb;data source=srv", true, true},
      {"DSN=Sales;UID=x", true, true},
      {"DSN=Sales", true, true},
      {" dsn=Sales ; uid=x", true, true},
      {"UID=x;DSN=Sales", true, true},
      {"Driver={MariaDB ODBC 3.1 Driver};Server=127.0.0.1", true, true},
      {"Driver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so;Database=/tmp/w.db", true, true},
      {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/home/u/old/w.mdb", true, true},
      {"Driver={SQLite3 ODBC/x}", true, true},             // a driver named in braces
      {"Provider=MSDASQL;x.udl", true, true},              // a key beats the data-link rule
      {"/home/u/data/dsn=odd/file.db", false, false},      // a folder's name, not a key
      {"dsn=old/w.db", false, false},                      // a relative path under a folder "dsn=old"
      {"Driver=x/w.db", false, false},
      {"old/driver=x;y/w.db", false, false},
      {"/home/u/links/Sales.UDL", true, false},
      {"/home/u/links/sales.udl", true, false},
      {"/home/u/data/Sales.db", false, false},
      {"/home/u/data/Sales.mdb", false, false},
      {"/home/u/data/udl", false, false},
      {"udl", false, false},
      {"Provider", false, false},
      {"", false, false},
  };
  for (const auto& c : cases) {
    const QString text = QString::fromUtf8(c.text);
    EXPECT_EQ(tl::svIsConnectionString(text, false), c.udlAsReference) << c.text;
    EXPECT_EQ(tl::svIsConnectionString(text, true), c.udlAsFile) << c.text;
  }
}

// What a person sees of a reference holds no password; a path comes back as it is.
TEST(ShownReference, MasksEveryPasswordAndKeepsTheRest) {
  struct Case {
    const char* reference;
    const char* shown;
    const char* name;  // ShownDatabaseName
  };
  const Case cases[] = {
      {"DRIVER={MariaDB Unicode};SERVER=db1;UID=ann;PWD=Secret123;DATABASE=audit",
       "DRIVER={MariaDB Unicode};SERVER=db1;UID=ann;PWD=***;DATABASE=audit",
       "DRIVER={MariaDB Unicode};SERVER=db1;UID=ann;PWD=***;DATABASE=audit"},
      // A connection string taken for a file: its name after the last "/", the password masked.
      {"DRIVER=SQLite3;Database=/p/pw.db;PWD=Secret123", "DRIVER=SQLite3;Database=/p/pw.db;PWD=***", "pw.db;PWD=***"},
      // A password holding "/" is masked before the name is cut: no piece of it is left.
      {"DSN=audit;Password=ab/Secret123", "DSN=audit;Password=***", "DSN=audit;Password=***"},
      {"DSN=audit;PWD={a;b/Secret123}", "DSN=audit;PWD={***}", "DSN=audit;PWD={***}"},
      // A password typed without braces shows no piece of itself; one inside a value whose brace
      // is never closed is hidden to the end.
      {"DSN=Sales;UID=auditor;PWD=Zo{mer};26= kO", "DSN=Sales;UID=auditor;PWD=***", "DSN=Sales;UID=auditor;PWD=***"},
      {"DSN=Sales;Server={db1;UID=bob;PWD=Secret123", "DSN=Sales;Server={db1;UID=bob;PWD=***", "DSN=Sales;Server={db1;UID=bob;PWD=***"},
      {"/home/ann/Audit Data.db", "/home/ann/Audit Data.db", "Audit Data.db"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    const QString reference = QString::fromUtf8(c.reference);
    EXPECT_EQ(tl::ShownReference(reference), QString::fromUtf8(c.shown)) << c.reference;
    EXPECT_EQ(tl::ShownDatabaseName(reference), QString::fromUtf8(c.name)) << c.reference;
  }
}

// The reader the data-access layer uses: keys upper-cased and trimmed, quoted and braced values
// whole (a doubled closer stands for itself), unquoted values trimmed.
TEST(ConnectionStringPairs, ReadsKeysAndValuesAsTheProvidersDo) {
  using Pairs = std::vector<std::pair<QString, QString>>;
  const auto Q = [](const char* s) { return QString::fromUtf8(s); };
  EXPECT_EQ(tl::ConnectionStringPairs(Q(" Driver = {My }}Driver} ; server= h ;;pwd='a;''b' ")),
            (Pairs{{Q("DRIVER"), Q("My }Driver")}, {Q("SERVER"), Q("h")}, {Q("PWD"), Q("a;'b")}}));
  EXPECT_EQ(tl::ConnectionStringPairs(Q("DSN=x;broken")), (Pairs{{Q("DSN"), Q("x")}}));
  EXPECT_TRUE(tl::ConnectionStringPairs(QString()).empty());
}

// A server database's folder is named from its data source, server, port, database and user;
// never from its password, so that two passwords of one database share the folder.
TEST(DataFolderName, NamesTheServerDatabaseAndUserNeverThePassword) {
  struct Case {
    const char* reference;
    const char* folder;
  };
  const Case cases[] = {
      {"DRIVER={MariaDB Unicode};SERVER=127.0.0.1;PORT=3306;DATABASE=audit;UID=tallomir;PWD=Secret123",
       "SERVER=127_0_0_1;PORT=3306;DATABASE=audit;UID=tallomir"},
      {"DRIVER={MariaDB Unicode};SERVER=127.0.0.1;PORT=3306;DATABASE=audit;UID=tallomir;PWD=Wrong99",
       "SERVER=127_0_0_1;PORT=3306;DATABASE=audit;UID=tallomir"},
      // Keys in any order and spelling the providers read.
      {"Password=Secret123;User ID=ann;Initial Catalog=Ledger;Data Source=sql1,1433;Provider=SQLOLEDB",
       "SERVER=sql1,1433;DATABASE=Ledger;UID=ann"},
      {"DSN=audit;UID=ann;PWD=Secret123", "DSN=audit;UID=ann"},
      {"DSN=audit", "DSN=audit"},
      // A string naming none of them is named by its shown text.
      {"DRIVER={Odd Driver};Option=3;PWD=Secret123", "DRIVER=_Odd Driver_;Option=3;PWD=__"},
      // Made from the shown text: a password inside a value never closed is not in the name.
      {"DSN=Sales;Server={db1;UID=bob;PWD=Secret123", "DSN=Sales;SERVER=db1;UID=bob;PWD=__"},
      {"DSN=Sales;UID=bob;PWD=Secret123;26= kO", "DSN=Sales;UID=bob"},
      // A word without "=" does not swallow the user.
      {"DSN=Sales;Trusted;UID=bob;PWD=Secret123", "DSN=Sales;UID=bob"},
  };
  for (const Case& c : cases) {
    const QString folder = tl::DataFolderName(QString::fromUtf8(c.reference));
    EXPECT_EQ(folder, QString::fromUtf8(c.folder)) << c.reference;
    EXPECT_FALSE(folder.contains(QStringLiteral("Secret123"))) << c.reference;
    EXPECT_FALSE(folder.contains(QStringLiteral("kO"))) << c.reference;
  }
}

// A folder an older release named after the whole connection string (password and all) is taken
// in once: the folder of this very string is renamed, its files kept; one a wrong password left
// gives its files (a taken name gets a number) and goes; another database's folder stays.
TEST(DataFolderName, AnOlderFolderNamedWithThePasswordIsTakenInOnce) {
  const QString data = tl::UserDataFolder();
  const QString base = QStringLiteral("DRIVER={MariaDB Unicode};SERVER=10.1.2.3;PORT=3307;DATABASE=ledger;UID=ann;PWD=");
  const QString right = base + QStringLiteral("Secret123");
  const QString wrong = base + QStringLiteral("Wrong99");
  const QString other = QStringLiteral("DRIVER={MariaDB Unicode};SERVER=10.1.2.3;PORT=3307;DATABASE=payroll;UID=ann;PWD=Secret123");
  const QString oldRight = data + QLatin1Char('/') + tl::LegalFileName(right);
  const QString oldWrong = data + QLatin1Char('/') + tl::LegalFileName(wrong);
  const QString oldOther = data + QLatin1Char('/') + tl::LegalFileName(other);
  tltest::WriteFile(oldRight + QStringLiteral("/Properties.txt"), "StartupSQL=SET @a = 1\r\n");
  tltest::WriteFile(oldRight + QStringLiteral("/Notes.odt"), "notes");
  tltest::WriteFile(oldWrong + QStringLiteral("/Properties.txt"), "from the wrong password\r\n");
  tltest::WriteFile(oldWrong + QStringLiteral("/Letter.odt"), "letter");
  tltest::WriteFile(oldOther + QStringLiteral("/Properties.txt"), "payroll\r\n");

  EXPECT_EQ(tl::AdoptOldDataFolders(right), 2);
  const QString folder = data + QLatin1Char('/') + tl::DataFolderName(right);
  EXPECT_EQ(tltest::ReadFile(folder + QStringLiteral("/Properties.txt")), QByteArray("StartupSQL=SET @a = 1\r\n"));
  EXPECT_EQ(tltest::ReadFile(folder + QStringLiteral("/Notes.odt")), QByteArray("notes"));
  EXPECT_EQ(tltest::ReadFile(folder + QStringLiteral("/Letter.odt")), QByteArray("letter"));
  EXPECT_EQ(tltest::ReadFile(folder + QStringLiteral("/Properties(1).txt")), QByteArray("from the wrong password\r\n"));
  EXPECT_FALSE(QFileInfo::exists(oldRight));
  EXPECT_FALSE(QFileInfo::exists(oldWrong));
  EXPECT_EQ(tltest::ReadFile(oldOther + QStringLiteral("/Properties.txt")), QByteArray("payroll\r\n"));
  // Once: the next open, with either password, finds nothing more to take in.
  EXPECT_EQ(tl::AdoptOldDataFolders(wrong), 0);
  EXPECT_EQ(tl::AdoptOldDataFolders(right), 0);
  EXPECT_EQ(tl::FolderPart(right), folder);
  EXPECT_EQ(tl::FolderPart(wrong), folder);
}
// A database file that exists is a file, whatever its name holds.
TEST(svIsConnectionString, AnExistingFileIsAFile) {
  const QString dir = tltest::FreshDir(QStringLiteral("connref"));
  for (const char* name : {"DSN=Sales", "dsn=Sales;UID=x"}) {
    const QString path = dir + QLatin1Char('/') + QString::fromLatin1(name);
    EXPECT_TRUE(tl::svIsConnectionString(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1), false)) << name;
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << name;
    f.close();
    EXPECT_FALSE(tl::svIsConnectionString(path, false)) << name;
    const QString cwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir));
    EXPECT_FALSE(tl::svIsConnectionString(QString::fromLatin1(name), false)) << name;
    QDir::setCurrent(cwd);
  }
}
