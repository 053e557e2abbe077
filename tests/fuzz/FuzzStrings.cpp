// Connection strings, the database properties file, schema qualification and list splitting.
// A value written with the connection-string quoting must always read back whole. The password
// mask and the reader agree: no password the reader finds shows in the masked text, which reads
// back with the mask as its only password; the log-in of a password prompt replaces the string's
// own and leaves every other pair reading the same; a password typed without braces shows no piece
// of itself, whatever follows its ";".

#include "FuzzSupport.h"

#include "data/access/ListSplit.h"
#include "data/access/SchemaQualify.h"
#include "data/ado/Ado.h"
#include "data/backends/DbProperties.h"
#include "shared/ConnectionPairs.h"
#include "shared/Log.h"

#include <algorithm>

namespace {

bool IsReadPassword(const QString& key) { return key == QLatin1String("PWD") || key == QLatin1String("PASSWORD"); }

void CheckMask(const QString& text) {
  const std::vector<tl::MaskedRange> ranges = tl::PasswordRanges(text);
  for (const tl::ConnectionPair& p : tl::ReadConnectionPairs(text)) {
    if (!tl::IsPasswordKey(p.key) || p.value.value.isEmpty()) continue;
    const bool hidden = std::any_of(ranges.begin(), ranges.end(),
                                    [&p](const tl::MaskedRange& r) { return r.from <= p.value.from && p.value.to <= r.to; });
    if (!hidden) tlfuzz::Broken("the mask leaves part of a password the reader reads");
  }
  const QString masked = tl::MaskPasswords(text);
  for (const tl::ConnectionPair& p : tl::ReadConnectionPairs(masked))
    if (tl::IsPasswordKey(p.key) && !p.value.value.isEmpty() && p.value.value != QLatin1String("***"))
      tlfuzz::Broken("the masked text reads back a password other than the mask");
  if (tl::MaskPasswords(masked) != masked) tlfuzz::Broken("masking the masked text changed it");
}

void CheckLogIn(const QString& text) {
  // The string, the user and the password typed: the text cut in three.
  const qsizetype a = text.size() / 2;
  const qsizetype b = a + (text.size() - a) / 2;
  const QString connection = text.left(a);
  const QString user = text.mid(a, b - a);
  const QString password = text.mid(b);
  auto kept = [&user](const QString& key) { return !IsReadPassword(key) && !(tl::IsUserKey(key) && !user.isEmpty()); };
  std::vector<std::pair<QString, QString>> expected;
  // The pieces the mask takes for part of the string's password go with it.
  const std::vector<tl::MaskedRange> hidden = tl::PasswordRanges(connection);
  for (const tl::ConnectionPair& p : tl::ReadConnectionPairs(connection))
    if (kept(p.key) && !tl::PartOfAPassword(p, hidden)) expected.emplace_back(p.key, p.value.value);
  if (!user.isEmpty()) expected.emplace_back(QStringLiteral("UID"), user);
  if (!password.isEmpty()) expected.emplace_back(QStringLiteral("PWD"), password);
  std::vector<std::pair<QString, QString>> got;
  for (const tl::ConnectionPair& p : tl::ReadConnectionPairs(tl::WithConnectionLogin(connection, user, password)))
    got.emplace_back(p.key, p.value.value);
  if (got != expected) tlfuzz::Broken("the log-in typed did not replace the string's own, or another pair changed");
}

// A key as a person writes one: letters, digits, blanks and underscores, a letter first.
bool IsKeyword(QStringView key) {
  key = key.trimmed();
  if (key.isEmpty() || !key.front().isLetter()) return false;
  return std::all_of(key.begin(), key.end(), [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char(' ') || c == QLatin1Char('_'); });
}

// A password typed without braces, as a person types one (";" and "{" and "=" in it): none of its
// characters shows in the masked text, whatever its pieces after a ";" hold, as long as none of
// them reads as a keyword's pair (then the person wrote another pair). Only the mask, ";" and
// blanks stand where it stood; the pair after it stays unless a password the reader reads runs
// over it.
void CheckTypedPassword(const QString& text, bool withPairAfter) {
  QString password = text;
  password.remove(QLatin1Char('\r'));
  password.remove(QLatin1Char('\n'));
  const QStringList pieces = password.split(QLatin1Char(';'));
  const QString first = pieces.front().trimmed();
  if (first.isEmpty() || first.front() == QLatin1Char('{') || first.front() == QLatin1Char('"') || first.front() == QLatin1Char('\''))
    return;
  for (qsizetype i = 1; i < pieces.size(); ++i) {
    const qsizetype eq = pieces[i].indexOf(QLatin1Char('='));
    if (eq >= 0 && IsKeyword(QStringView(pieces[i]).left(eq))) return;
  }
  const QString before = QStringLiteral("DSN=Sales;UID=auditor;PWD=");
  const QString after = withPairAfter ? QStringLiteral(";Port=3306") : QString();
  const QString masked = tl::MaskPasswords(before + password + after);
  if (!masked.startsWith(before)) tlfuzz::Broken("the mask changed what stands before a typed password");
  QString rest = masked.mid(before.size());
  if (!after.isEmpty() && rest.endsWith(after)) rest.chop(after.size());
  if (!rest.contains(QLatin1String("***"))) tlfuzz::Broken("a typed password was not masked");
  for (QChar c : rest)
    if (c != QLatin1Char('*') && c != QLatin1Char(';') && !c.isSpace()) tlfuzz::Broken("a piece of a typed password shows in the masked text");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  tlfuzz::QuietMessages();
  const QString text = tlfuzz::Text(data, size);

  (void)tl::ado::ParseConnectionString(text);
  (void)tl::ado::ConnectionStringValue(text, QStringLiteral("Data Source"));
  const QString quoted = QStringLiteral("Provider=x;Password=") + tl::ado::QuoteConnectionValue(text) + QStringLiteral(";Mode=Read");
  if (tl::ado::ConnectionStringValue(quoted, QStringLiteral("Password")) != text) tlfuzz::Broken("a quoted value read back differently");
  if (tl::ado::ConnectionStringValue(quoted, QStringLiteral("Mode")) != QStringLiteral("Read")) tlfuzz::Broken("a quoted value swallowed the next pair");

  CheckMask(text);
  CheckLogIn(text);
  CheckTypedPassword(text, size % 2 == 0);

  const qsizetype cut = text.size() / 3;
  (void)tl::clsSQL().QualifyTableNamesWithSchema(text.mid(cut), text.left(cut));

  tl::CountFirstArray items;
  tl::svSplitList(text, items, 50, QStringLiteral(","));
  tl::svSplitQuotedList(text, items, 50, QStringLiteral(","));
  tl::svSplitToArray(text, items, 50, QStringLiteral(";"));
  QString a, b, c;
  tl::svSplitPair(text, a, b);
  tl::svSplitTriple(text, a, b, c);

  tlfuzz::WriteScratch(QStringLiteral("w.db.Properties.txt"), tlfuzz::Bytes(data, size));
  tl::clsDBProperties props;
  props.Init(tlfuzz::ScratchFolder() + QStringLiteral("/w.db"));
  (void)props.GetPropertyValue(QStringLiteral("SchemaQualifier"), tl::Variant(), false);
  (void)props.GetPropertyValue(QStringLiteral("ReadOnly"), tl::Variant(0), true);
  props.SetPropertyValue(QStringLiteral("Fuzz"), tl::Variant(text));
  return 0;
}
