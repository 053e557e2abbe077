#include "audit/clsAuditTrail.h"

#include "data/table/clsADOTable.h"

#include <gtest/gtest.h>

#include <memory>

namespace tl::audit {
namespace {

// A table object with keys, as an analysis dialog leaves it; no connection is needed for the
// names and key lists the template reads.
std::unique_ptr<clsADOTable> Table(const QString& name, const QStringList& keys, const std::vector<int>& orders = {}) {
  auto table = std::make_unique<clsADOTable>();
  clsADOTable& t = *table;
  t.TableName = name;
  t.nKeys = static_cast<int>(keys.size());
  t.KeyNames.assign(7, Variant(QString()));
  t.KeyOrders.assign(7, Variant(0));
  t.KeyColumnNos.assign(7, Variant(-1));
  for (qsizetype i = 0; i < keys.size(); ++i) {
    t.KeyNames[static_cast<size_t>(i + 1)] = keys[i];
    if (static_cast<size_t>(i) < orders.size()) t.KeyOrders[static_cast<size_t>(i + 1)] = orders[static_cast<size_t>(i)];
  }
  return table;
}

TEST(DescriptionTemplate, FillsPlaceholdersInTheirOrder) {
  const auto abTable = Table(QStringLiteral("Sales"), {QStringLiteral("A"), QStringLiteral("B")}, {0, 1});
  const auto xyTable = Table(QStringLiteral("Vendors"), {QStringLiteral("X"), QStringLiteral("Y")});
  const auto xTable = Table(QStringLiteral("Vendors"), {QStringLiteral("X")});
  const clsADOTable& ab = *abTable;
  const clsADOTable& xy = *xyTable;
  const clsADOTable& x = *xTable;
  const struct {
    const char* name;
    QString tmpl;
    QString parent1Name;
    const clsADOTable* p1;
    const clsADOTable* p2;
    bool byObject;
    QString expected;
    QString p1Value = QString();
  } cases[] = {
      {"apostrophes leave the template", QStringLiteral("It's %0"), QString(), nullptr, nullptr, false, QStringLiteral("Its T1")},
      {"a name parent leaves %2", QStringLiteral("%1 copied, see %2"), QStringLiteral("Vendors"), nullptr, nullptr, false,
       QStringLiteral("Vendors copied, see %2")},
      {"key pairs and key list", QStringLiteral("%1 Merged With %2%crMerged On %kk by %k1"), QString(), &ab, &xy, true,
       QStringLiteral("Sales Merged With Vendors\r\nMerged On A = X, B = Y by [A],[B] DESC")},
      {"second key list", QStringLiteral("%k2"), QString(), &ab, &xy, true, QStringLiteral("[X],[Y]")},
      {"pairs stop at the shorter list", QStringLiteral("%kk"), QString(), &ab, &x, true, QStringLiteral("A = X")},
      {"no parents keep their placeholders", QStringLiteral("%1 %2 %k1 %kk"), QString(), nullptr, nullptr, true,
       QStringLiteral("%1 %2 %k1 %kk")},
      {"a missing second parent keeps its own", QStringLiteral("%1 %2 %k1 %k2 %kk"), QString(), &ab, nullptr, true,
       QStringLiteral("Sales %2 [A],[B] DESC %k2 %kk")},
      // A value keeps its apostrophe, and a placeholder inside it is filled in its turn.
      {"values are placed before the names", QStringLiteral("%p1 of %0"), QString(), &ab, nullptr, true,
       QStringLiteral("Sales's part of T1"), QStringLiteral("%1's part")},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FillDescriptionTemplate(c.tmpl, QStringLiteral("T1"), c.parent1Name, c.p1, c.p2, c.byObject, c.p1Value, QString(), QString()), c.expected) << c.name;
}

}  // namespace
}  // namespace tl::audit
