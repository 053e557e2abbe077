// Connection strings, the database properties file, schema qualification and list splitting.
// A value written with the connection-string quoting must always read back whole. The password
// mask and the reader agree: no password the reader finds shows in the masked text, which reads
// back with the mask as its only password; the log-in of a password prompt replaces the string's
// own and leaves every other pair reading the same.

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
  for (const tl::ConnectionPair& p : tl::ReadConnectionPairs(connection))
    if (kept(p.key)) expected.emplace_back(p.key, p.value.value);
  if (!user.isEmpty()) expected.emplace_back(QStringLiteral("UID"), user);
  if (!password.isEmpty()) expected.emplace_back(QStringLiteral("PWD"), password);
  std::vector<std::pair<QString, QString>> got;
  for (const tl::ConnectionPair& p : tl::ReadConnectionPairs(tl::WithConnectionLogin(connection, user, password)))
    got.emplace_back(p.key, p.value.value);
  if (got != expected) tlfuzz::Broken("the log-in typed did not replace the string's own, or another pair changed");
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
