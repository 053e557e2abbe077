/*
 * Checks how a description template is turned into text, with no database involved. Table builds
 * table objects carrying just a name and key lists, and a list of cases passes them, or a plain
 * parent name, to FillDescriptionTemplate and compares the whole result. The cases cover the
 * placeholders, those left standing when their value is missing, and values that look like
 * placeholders themselves.
 */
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
  // Slot 0 is unused, so seven slots hold up to six keys, and keys[0] goes to index 1.
  t.KeyNames.assign(7, Variant(QString()));
  t.KeyOrders.assign(7, Variant(0));
  t.KeyColumnNos.assign(7, Variant(-1));
  for (qsizetype i = 0; i < keys.size(); ++i) {
    t.KeyNames[static_cast<size_t>(i + 1)] = keys[i];
    // The list of orders may be shorter than the keys; a key without one keeps 0 and gets no DESC.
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
  // The table's name is itself made of placeholders, to show that inserted text is not scanned
  // again.
  const auto pctOwner = Table(QStringLiteral("%2 of %k1"), {QStringLiteral("A"), QStringLiteral("B")});
  const clsADOTable& pctTable = *pctOwner;
  // byObject chooses the source of the parents: parent1Name when false, the table objects p1 and
  // p2 when true. In "5%%cr%10 %x" the first percent stays, %cr breaks the line, %1 becomes P with
  // the 0 left behind it, and the unknown %x stays.
  const struct {
    const char* name;
    QString tmpl;
    QString parent1Name;
    const clsADOTable* p1;
    const clsADOTable* p2;
    bool byObject;
    QString expected;
    // It comes last and has a default, so only the case that fills %p1 has to give it.
    QString p1Value = QString();
  } cases[] = {
      {"apostrophes stay in the template", QStringLiteral("It's %0 Where [Who] = 'O''Hara'"), QString(), nullptr, nullptr, false,
       QStringLiteral("It's T1 Where [Who] = 'O''Hara'")},
      {"a percent before a placeholder stays", QStringLiteral("Risk: 5%%cr%10 %x"), QStringLiteral("P"), nullptr, nullptr, false,
       QStringLiteral("Risk: 5%\r\nP0 %x")},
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
      // A value is placed as it is: a placeholder inside it is never filled, its apostrophe kept.
      {"a value is never filled in its turn", QStringLiteral("%p1 of %0 from %1"), QString(), &ab, nullptr, true,
       QStringLiteral("Q%1 it's %0%cr.csv of T1 from Sales"), QStringLiteral("Q%1 it's %0%cr.csv")},
      {"a name is never filled in its turn", QStringLiteral("%1 Merged With %2%crOn %kk"), QString(), &pctTable, &xy, true,
       QStringLiteral("%2 of %k1 Merged With Vendors\r\nOn A = X, B = Y")},
  };
  // A failed comparison does not stop the loop, and the printed case name tells which one it was.
  for (const auto& c : cases)
    EXPECT_EQ(FillDescriptionTemplate(c.tmpl, QStringLiteral("T1"), c.parent1Name, c.p1, c.p2, c.byObject, c.p1Value, QString(), QString()), c.expected) << c.name;
}

}  // namespace
}  // namespace tl::audit
