// The mappings file: RFC 4180 as python's csv module reads it, the header check, export of an
// empty table, and an export imported again (into a cleared table and over changed mappings).

#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/ado/Ado.h"
#include "shared/AppGlobals.h"
#include "shared/Paths.h"
#include "testsets/MappingsFile.h"
#include "testsets/modTestSets.h"
#include "TestEnv.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

using namespace tl;

namespace {

// Checks the mappings file from its CSV text up to the database. One test works on text and small
// files alone; the other uses this fixture, which opens a private copy of the stock database.
// There the mappings are exported, read by another CSV reader, then changed, cleared and imported
// again. Rows() turns the table into sorted text lines, so the states before and after can be
// compared as lists.
struct MappingsFile : ::testing::Test {
  QString dir;
  std::shared_ptr<ado::Connection> tConn;
  void SetUp() override {
    dir = tltest::FreshDir(QStringLiteral("tsmap"));
    const QString stock = JoinPath(dir, kStockTestSetsFile);
    ASSERT_TRUE(QFile::copy(JoinPath(ProgramFolder, QStringLiteral("TestSets/") + kStockTestSetsFile), stock));
    // QFile::copy takes the source's permissions along, and a read-only copy would refuse the
    // inserts and updates below.
    QFile::setPermissions(stock, QFile::ReadOwner | QFile::WriteOwner);
    tConn = svOpenDB(stock);
    ASSERT_TRUE(tConn);
  }
  void TearDown() override {
    // TearDown also runs when an ASSERT has ended SetUp early, and tConn may be null then.
    if (tConn) svCloseDB(tConn);
  }
  QStringList Rows() {
    QStringList rows;
    // The fixed order makes two lists comparable however the rows were inserted.
    auto rs = svOpenRs(tConn, QStringLiteral("Select * From [TestSetMappings] Order By [TableName], [FieldName]"), QStringLiteral("ReadOnly"));
    // A recordset that fails to open gives an empty list, not a crash.
    for (; rs && !rs->IsEOF(); rs->MoveNext()) {
      QStringList v;
      for (int i = 0; i < 5; ++i) v << rs->Value(i).ToString();
      rows << v.join(u'|');
    }
    if (rs) svCloseRS(rs);
    return rows;
  }
};

TEST(MappingsCsv, RecordsAndHeader) {
  struct Case {
    const char* text;
    std::vector<QStringList> rows;
  };
  // A quoted field may hold commas, doubled quotes and line breaks. A comma at the very end opens
  // one more, empty field, while an empty text gives no record at all.
  const std::vector<Case> cases = {
      {"a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}},
      {"\"a,1\",\"say \"\"hi\"\"\"\n\"x\r\ny\",", {{"a,1", "say \"hi\""}, {"x\r\ny", ""}}},
      {"\"\",\"\"\r\n", {{"", ""}}},
      {"", {}},
  };
  for (const Case& c : cases) {
    const auto rows = ParseCsv(QString::fromUtf8(c.text));
    ASSERT_TRUE(rows) << c.text;
    EXPECT_EQ(*rows, c.rows) << c.text;
  }
  // A quote left open makes the whole parse fail; no partial rows are returned.
  EXPECT_FALSE(ParseCsv(QStringLiteral("\"open")));
  EXPECT_EQ(CsvLine({QStringLiteral("a\"b"), QString()}), QStringLiteral("\"a\"\"b\",\"\""));

  const QString dir = tltest::FreshDir(QStringLiteral("tsmaph"));
  struct HeaderCase {
    const char* first;
    bool ok;
  };
  // The header has to match exactly: a blank after a comma, another case, a sixth column or
  // missing quotes are each refused.
  for (const HeaderCase& h : {HeaderCase{"\"TableName\",\"ActTableName\",\"FieldName\",\"ActFieldName\",\"FieldType\"", true},
                              HeaderCase{"\"TableName\", \"ActTableName\",\"FieldName\",\"ActFieldName\",\"FieldType\"", false},
                              HeaderCase{"\"tablename\",\"ActTableName\",\"FieldName\",\"ActFieldName\",\"FieldType\"", false},
                              HeaderCase{"\"TableName\",\"ActTableName\",\"FieldName\",\"ActFieldName\",\"FieldType\",\"X\"", false},
                              HeaderCase{"TableName,ActTableName,FieldName,ActFieldName,FieldType", false}}) {
    const QString path = tltest::WriteFile(dir + QStringLiteral("/h.csv"), QByteArray(h.first) + "\r\n\"a\",\"b\",\"c\",\"d\",\"N\"\r\n");
    EXPECT_EQ(IsMappingsFile(path), h.ok) << h.first;
  }
  EXPECT_FALSE(IsMappingsFile(dir + QStringLiteral("/missing.csv")));
  // A name that ends in TestSets has that word exchanged for Mappings; any other name just gets
  // Mappings appended.
  EXPECT_TRUE(DefaultMappingsFile(QStringLiteral("Tallomir Stock TestSets")).endsWith(QStringLiteral("/Tallomir Stock Mappings.csv")));
  EXPECT_TRUE(DefaultMappingsFile(QStringLiteral("Audit")).endsWith(QStringLiteral("/AuditMappings.csv")));
}

TEST_F(MappingsFile, RoundTripReadByPythonsCsvModule) {
  // One row collects the hard cases: quotes, a comma, an apostrophe, a line break and a Null.
  svExecSQL(tConn, QStringLiteral("Insert Into TestSetMappings Values ('Odd \"q\", x', 'O''Neill''s\ntable', 'F', NULL, 'C')"));
  const QStringList before = Rows();
  ASSERT_EQ(before.size(), 4);
  const QString path = JoinPath(dir, QStringLiteral("m.csv"));
  ASSERT_EQ(ExportMappings(tConn, path), QString());
  QProcess py;
  // newline='' leaves line breaks to the csv module, so the one inside the quoted field arrives
  // unchanged.
  py.start(QStringLiteral("python3"),
           {QStringLiteral("-c"), QStringLiteral("import csv,sys\n"
                                                 "rows=list(csv.reader(open(sys.argv[1],newline='',encoding='utf-8')))\n"
                                                 "print(len(rows)); print(rows[0]); print([r for r in rows if r[0].startswith('Odd')])"),
            path});
  ASSERT_TRUE(py.waitForFinished(60000));
  // Five rows are the header and the four mappings; the Null arrives as an empty field.
  EXPECT_EQ(QString::fromUtf8(py.readAllStandardOutput()),
            QStringLiteral("5\n['TableName', 'ActTableName', 'FieldName', 'ActFieldName', 'FieldType']\n"
                           "[['Odd \"q\", x', \"O'Neill's\\ntable\", 'F', '', 'C']]\n"));

  // Imported over changed and cleared mappings, the file gives back what was exported.
  svExecSQL(tConn, QStringLiteral("Update TestSetMappings Set ActFieldName = 'Changed'"));
  ASSERT_TRUE(ClearMappings(tConn));
  // This pair comes back with other values, so the import must overwrite it, not add a second row.
  svExecSQL(tConn, QStringLiteral("Insert Into TestSetMappings Values ('Invoices', 'Other', 'Amount', 'Changed', 'N')"));
  ASSERT_EQ(ImportMappings(tConn, path), QString());
  EXPECT_EQ(Rows(), before);  // a Null actual field comes back as the empty text, as it reads

  // Cleared and rebuilt from the requirements: every pair is there, none mapped.
  ClearMappings(tConn);
  ASSERT_TRUE(BuildTableFieldsList(nullptr, tConn));
  EXPECT_EQ(Rows(), (QStringList{"Invoices|NotMapped|Amount|NotMapped|N", "Invoices|NotMapped|CustomerID|NotMapped|N",
                                 "Invoices|NotMapped|InvoiceNo|NotMapped|N"}));
  // Nothing to export: no file.
  ClearMappings(tConn);
  const QString empty = JoinPath(dir, QStringLiteral("none.csv"));
  // The reason comes back as text; an empty string means success.
  EXPECT_EQ(ExportMappings(tConn, empty), QStringLiteral("No data mappings found"));
  EXPECT_FALSE(QFile::exists(empty));
  // A file of another kind imports nothing.
  const QString other = tltest::WriteFile(JoinPath(dir, QStringLiteral("o.csv")), "a,b\r\n");
  EXPECT_EQ(ImportMappings(tConn, other), other + QStringLiteral(" does not contain any test set data mappings."));
  EXPECT_TRUE(Rows().isEmpty());
}

}  // namespace
