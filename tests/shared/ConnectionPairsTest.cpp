// The one reading of connection strings: pairs, values and the log-in a password prompt puts in.
#include <gtest/gtest.h>

#include <QString>

#include <utility>
#include <vector>

#include "shared/ConnectionPairs.h"
#include "shared/Log.h"

namespace {

QString Q(const char* s) { return QString::fromUtf8(s); }

using Pairs = std::vector<std::pair<QString, QString>>;

Pairs Read(const QString& text) {
  Pairs out;
  for (const tl::ConnectionPair& p : tl::ReadConnectionPairs(text)) out.emplace_back(p.key, p.value.value);
  return out;
}

TEST(ConnectionPairsTest, ReadsKeysAndValuesAcrossEveryBlankAndQuote) {
  struct Case {
    const char* label;
    QString text;
    Pairs pairs;
  };
  const std::vector<Case> cases = {
      {"plain", Q("DSN=a;UID=u;PWD=p"), {{Q("DSN"), Q("a")}, {Q("UID"), Q("u")}, {Q("PWD"), Q("p")}}},
      {"a line break before =", Q("PWD\r\n=Summer24"), {{Q("PWD"), Q("Summer24")}}},
      {"a no-break space before =", Q("Password\u00a0=Summer24"), {{Q("PASSWORD"), Q("Summer24")}}},
      {"a line break after =", Q("PWD=\r\nSummer24"), {{Q("PWD"), Q("Summer24")}}},
      {"Unicode spaces around", Q("\u2003pwd\u3000=\u2009 x \u00a0;a=b"), {{Q("PWD"), Q("x")}, {Q("A"), Q("b")}}},
      {"a line break ends a value", Q("Password=one\r\nPWD=two\nrest"), {{Q("PASSWORD"), Q("one")}, {Q("PWD"), Q("two")}}},
      {"braces with a doubled closer", Q("PWD={a;b}};c};X=1"), {{Q("PWD"), Q("a;b};c")}, {Q("X"), Q("1")}}},
      {"quotes after blanks", Q("PWD= \u00a0'it''s';X=1"), {{Q("PWD"), Q("it's")}, {Q("X"), Q("1")}}},
      {"what follows a closer is skipped", Q("PWD=\"a\"junk;X=1"), {{Q("PWD"), Q("a")}, {Q("X"), Q("1")}}},
      {"an open quote runs to the end", Q("PWD={a;X=1"), {{Q("PWD"), Q("a;X=1")}}},
      {"empty pairs and a name without =", Q(";; A=1 ;;junk"), {{Q("A"), Q("1")}}},
      // A word without "=" ends at its ";" or at a line break that more text follows.
      {"a word without = ends at its ;", Q("DSN=Sales;Trusted;UID=bob"), {{Q("DSN"), Q("Sales")}, {Q("UID"), Q("bob")}}},
      {"a word without = ends at its line", Q("Trusted\nUID = bob;x y;PWD=p"), {{Q("UID"), Q("bob")}, {Q("PWD"), Q("p")}}},
      {"a key and its = on two lines stay one", Q("junk;PWD \r\n =p"), {{Q("PWD"), Q("p")}}},
  };
  for (const Case& c : cases) EXPECT_EQ(Read(c.text), c.pairs) << c.label;
}

TEST(ConnectionPairsTest, TheMaskHidesWhatTheReaderTakesForThePassword) {
  struct Case {
    QString in;
    QString out;
  };
  const std::vector<Case> cases = {
      {Q("PWD\r\n=Summer24"), Q("PWD\r\n=***")},
      {Q("Password\u00a0=Summer24"), Q("Password\u00a0=***")},
      {Q("PWD=\r\nSummer24"), Q("PWD=\r\n***")},
      {Q("DRIVER={MariaDB Unicode};SERVER=h;UID=u;pAsSwOrD = {x;y}};z} ;PORT=1"),
       Q("DRIVER={MariaDB Unicode};SERVER=h;UID=u;pAsSwOrD = {***} ;PORT=1")},
      {Q("PWD='open;X=1"), Q("PWD='***")},
      // A name that only reads as PASSWORD upper-cased.
      {Q("pa\u00dfword=Summer24"), Q("pa\u00dfword=***")},
      // Free text that quotes a string keeps what follows its line.
      {Q("Could not open the database DSN=x;PWD=Summer24\nAccess denied"), Q("Could not open the database DSN=x;PWD=***\nAccess denied")},
      // A password typed without braces is hidden whole: the pieces after its ";" whose key is no
      // keyword (or that have no "=") are part of it, up to the next keyword's pair or line.
      {Q("DSN=Sales;UID=auditor;PWD=Zo{mer};26= kO"), Q("DSN=Sales;UID=auditor;PWD=***")},
      {Q("DSN=Sales;UID=auditor;PWD=Zo{mer};26= kO;Port=3306"), Q("DSN=Sales;UID=auditor;PWD=***;Port=3306")},
      {Q("DSN=Sales;PWD=ab;cd; ;=ef;User ID=bob"), Q("DSN=Sales;PWD=***;User ID=bob")},
      {Q("DSN=Sales;PWD=a b;c-d=e;Initial_Catalog2=x"), Q("DSN=Sales;PWD=***;Initial_Catalog2=x")},
      {Q("DSN=Sales;PWD=ab; ;Port=1"), Q("DSN=Sales;PWD=***; ;Port=1")},
      {Q("Login failed: DSN=x;PWD=ab;cd\nAccess denied;x"), Q("Login failed: DSN=x;PWD=***\nAccess denied;x")},
      // A braced password is whole as written: what follows its ";" is another pair.
      {Q("DSN=x;PWD={a;b};Port=1"), Q("DSN=x;PWD={***};Port=1")},
      // A password inside a value whose brace is never closed is hidden to the end.
      {Q("DSN=Sales;Server={db1;UID=bob;PWD=Secret123"), Q("DSN=Sales;Server={db1;UID=bob;PWD=***")},
      {Q("DSN=Sales;Server={db1;PWD=Sec;ret;Port=1"), Q("DSN=Sales;Server={db1;PWD=***")},
      // One inside another value's closed quotes ends at their closer, which stays.
      {Q("Extended Properties=\"DSN=x;PWD=y;z\";NewPwd={open"), Q("Extended Properties=\"DSN=x;PWD=***\";NewPwd={***")},
      // ... also when that closer ends a quote of the password's own (found by fuzz_strings).
      {Q("DRIVER={x;Password = {a;b}y;S}c"), Q("DRIVER={x;Password = {***}y;S}c")},
  };
  for (const Case& c : cases) {
    const QString masked = tl::MaskPasswords(c.in);
    EXPECT_EQ(masked, c.out) << c.in.toStdString();
    // Masked text masked again is the same, and reads back as the mask alone.
    EXPECT_EQ(tl::MaskPasswords(masked), masked) << c.in.toStdString();
    for (const tl::ConnectionPair& p : tl::ReadConnectionPairs(masked))
      if (tl::IsPasswordKey(p.key)) EXPECT_EQ(p.value.value, Q("***")) << c.in.toStdString();
  }
}

TEST(ConnectionPairsTest, TheLogInTypedReplacesTheStringsOwn) {
  struct Case {
    const char* label;
    QString in;
    QString user;
    QString password;
    QString out;
  };
  const std::vector<Case> cases = {
      {"user and password replaced", Q("DRIVER={MariaDB Unicode};SERVER=h;UID=ana;PWD=wrong;DATABASE=d"), Q("ana"), Q("right"),
       Q("DRIVER={MariaDB Unicode};SERVER=h;DATABASE=d;UID=ana;PWD=right")},
      {"every spelling goes", Q("Provider=MySQLProv;User ID=a;password\r\n=w1;Data Source=d;Pwd={w;2}"), Q("bo"), Q("p"),
       Q("Provider=MySQLProv;Data Source=d;UID=bo;PWD=p")},
      {"no user typed keeps the string's", Q("DSN=audit;UID=ana;PWD=x"), QString(), Q("y"), Q("DSN=audit;UID=ana;PWD=y")},
      {"a string without a log-in gets one", Q("DSN=audit"), Q("ana"), Q("y"), Q("DSN=audit;UID=ana;PWD=y")},
      {"a password that needs braces", Q("DSN=audit"), Q("ana"), Q(" a;b}c "), Q("DSN=audit;UID=ana;PWD={ a;b}}c }")},
      {"an open quote ends with the string", Q("DSN=audit;Database={d"), Q("ana"), Q("y"), Q("DSN=audit;Database=d;UID=ana;PWD=y")},
      {"a name without = goes", Q("DSN=audit;junk"), Q("ana"), Q("y"), Q("DSN=audit;UID=ana;PWD=y")},
      {"the pieces of the string's password go with it", Q("DSN=audit;PWD=Zo{mer};26= kO;Port=1"), Q("ana"), Q("y"),
       Q("DSN=audit;Port=1;UID=ana;PWD=y")},
      {"a word without = does not swallow the user", Q("DSN=audit;Trusted;UID=ana"), QString(), Q("y"), Q("DSN=audit;UID=ana;PWD=y")},
      {"no password typed leaves the string without one", Q("DSN=audit;UID=ana;PWD=old"), Q("ana"), QString(), Q("DSN=audit;UID=ana")},
  };
  for (const Case& c : cases) {
    const QString out = tl::WithConnectionLogin(c.in, c.user, c.password);
    EXPECT_EQ(out, c.out) << c.label;
    EXPECT_EQ(tl::ConnectionUser(out), c.user.isEmpty() ? tl::ConnectionUser(c.in) : c.user) << c.label;
  }
  // A file or a data-link file is opened as it is, the log-in going with the open.
  EXPECT_EQ(tl::WithAnsweredLogin(Q("/data/pw.db"), Q("a"), Q("b")), Q("/data/pw.db"));
  EXPECT_EQ(tl::WithAnsweredLogin(Q("links/sales.udl"), Q("a"), Q("b")), Q("links/sales.udl"));
  EXPECT_EQ(tl::WithAnsweredLogin(Q("DSN=x;PWD=a"), Q("u"), Q("b")), Q("DSN=x;UID=u;PWD=b"));
}

TEST(ConnectionPairsTest, TheUserIsTheOneTheProviderReads) {
  EXPECT_EQ(tl::ConnectionUser(Q("DSN=a;UID=ana;User ID=bo")), Q("bo"));
  EXPECT_EQ(tl::ConnectionUser(Q("DSN=a;uid = ana ;PWD=x")), Q("ana"));
  EXPECT_EQ(tl::ConnectionUser(Q("DSN=a;UID=;Username=cy")), Q("cy"));
  EXPECT_EQ(tl::ConnectionUser(Q("DSN=a")), QString());
  // A word without "=" before the user does not swallow its key.
  EXPECT_EQ(tl::ConnectionUser(Q("DSN=a;Trusted;UID=bob")), Q("bob"));
}

// The value of one key: whole keys, any letter case, blanks around the key, the first pair.
TEST(ConnectionPairsTest, OneValueIsReadByItsWholeKey) {
  struct Case {
    const char* text;
    const char* key;
    const char* value;
  };
  const Case cases[] = {
      {"Provider=x;DataLocation=Cellar;Location=Hall", "Location", "Hall"},
      {"Provider=x;DataLocation=Cellar", "Location", ""},
      {" data source = {a;b} ;Mode=Read", "Data Source", "a;b"},
      {"DSN=a;dsn=b", "DSN", "a"},
      {"DSN=a;Trusted;UID=bob", "uid", "bob"},
      {"DSN=a", "PWD", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(tl::ConnectionValue(Q(c.text), Q(c.key)), Q(c.value)) << c.text << " " << c.key;
}

}  // namespace
