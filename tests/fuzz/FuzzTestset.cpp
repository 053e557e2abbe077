// Test-set texts: read into logical lines in every way the reader offers, each tag block's
// contents, the conversion to script, parameter and required-table lines, and the "#include"
// expansion over two sets made of the input's halves (which include each other and themselves).
// Positions must only move forward, and the expansion must end quickly and within its bound.

#include "FuzzSupport.h"
#include "../support/UnloadedClock.h"

#include "testsets/Requires.h"
#include "testsets/TestSetIncludes.h"
#include "testsets/TestSetParameter.h"
#include "testsets/TestSetParser.h"

namespace {

template <class Reader>
void ReadAll(const QString& text, Reader read) {
  int p = 1;
  for (;;) {
    const int before = p;
    (void)read(p);
    if (p == -1) return;
    if (p <= before) tlfuzz::Broken("the reader did not move forward");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16 * 1024) return 0;
  tlfuzz::QuietMessages();
  const QString text = tlfuzz::Text(data, size);
  tl::clsTestSetParser parser;

  ReadAll(text, [&](int& p) {
    const QString line = parser.GetNextLine(p, text);
    if (p == -1) return line;
    int n = 0;
    QString tag, parms;
    const QStringList items = parser.GetTagContents(line, n, tag, parms);
    if (n != items.size()) tlfuzz::Broken("tag contents miscounted");
    (void)parser.ConvertToVBStatement(line);
    tl::clsTestSetParameter param;
    (void)param.Init(line, items.value(0));
    if (param.nParamValues >= 0) {
      (void)param.DefinitionLine();
      (void)param.IsConfigured();
    }
    tl::clsRequires rq;
    const tl::TestSetMappings rows = {{QStringLiteral("T"), QStringLiteral("A"), line, line, QString()}};
    if (rq.Init(line, &rows)) (void)rq.RequiresLine();
    return line;
  });
  ReadAll(text, [&](int& p) { return parser.GetNextLine1(p, text); });
  ReadAll(text, [&](int& p) { return parser.GetNextDelimitedLine(p, text, QStringLiteral(";")); });
  (void)parser.ConvertToVBScript(text);

  const QString first = text.left(text.size() / 2);
  const QString second = text.mid(text.size() / 2);
  QString expanded = text;
  // Timed as if the machine were idle: the fuzz run starts every target at once, often more of
  // them than there are processors.
  tltest::UnloadedClock clock;
  clock.start();
  tl::ExpandTestSetIncludes(
      [&](const QString& category, const QString& name) {
        return (category.size() + name.size()) % 2 ? first : QStringLiteral("Start\r\n") + second + QStringLiteral("\r\nEnd");
      },
      expanded);
  if (clock.elapsed() > 5000) tlfuzz::Broken("include expansion took seconds");
  if (expanded.size() > tl::kMaxExpandedChars + 2 * (text.size() + 16) * 1024) tlfuzz::Broken("include expansion grew past its bound");
  return 0;
}
