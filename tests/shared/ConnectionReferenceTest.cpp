#include "shared/ConnectionReference.h"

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
      {"Driver={MariaDB ODBC 3.1 Driver};Server=127.0.0.1", true, true},
      {"/home/u/data/dsn=odd/file.db", true, true},      // a key anywhere counts
      {"/home/u/links/Sales.UDL", true, false},
      {"/home/u/links/sales.udl", true, false},
      {"Provider=MSDASQL;x.udl", true, true},           // a key beats the data-link rule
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
