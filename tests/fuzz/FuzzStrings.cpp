// Connection strings, the database properties file, schema qualification and list splitting.
// A value written with the connection-string quoting must always read back whole.

#include "FuzzSupport.h"

#include "data/access/ListSplit.h"
#include "data/access/SchemaQualify.h"
#include "data/ado/Ado.h"
#include "data/backends/DbProperties.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  tlfuzz::QuietMessages();
  const QString text = tlfuzz::Text(data, size);

  (void)tl::ado::ParseConnectionString(text);
  (void)tl::ado::ConnectionStringValue(text, QStringLiteral("Data Source"));
  const QString quoted = QStringLiteral("Provider=x;Password=") + tl::ado::QuoteConnectionValue(text) + QStringLiteral(";Mode=Read");
  if (tl::ado::ConnectionStringValue(quoted, QStringLiteral("Password")) != text) tlfuzz::Broken("a quoted value read back differently");
  if (tl::ado::ConnectionStringValue(quoted, QStringLiteral("Mode")) != QStringLiteral("Read")) tlfuzz::Broken("a quoted value swallowed the next pair");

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
