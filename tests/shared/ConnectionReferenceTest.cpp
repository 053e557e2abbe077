#include "shared/ConnectionReference.h"

#include "support/TestEnv.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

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
