// Recordsets written to delimited text files.
#include "data/access/TextOutput.h"

#include "data/ado/AdoTypes.h"
#include "data/access/DataAccess.h"
#include "data/ado/MemoryRecordset.h"
#include "data/ado/SqliteProvider.h"
#include "shared/Log.h"

#include "support/TestEnv.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace tl;

namespace {

// The two rows of T carry the cases the writer has to tell apart: inner quotes and a comma, a
// letter outside ASCII, a Null number, a Null text, and a date with and without a time of day.
class TextOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    // The old sink is saved before the first ASSERT because TearDown runs even when SetUp fails;
    // otherwise it would install a null sink.
    previousSink_ = SetMessageSink(&messages_);
    dir_ = tltest::FreshDir(QStringLiteral("out"));
    const QString db = dir_ + QStringLiteral("/work.db");
    ASSERT_TRUE(ado::CreateSqliteDatabase(db).ok());
    conn_ = svOpenDB(db);
    ASSERT_TRUE(conn_) << LastErrorText.toStdString();
    Exec("CREATE TABLE [T] ([Name] TEXT(30), [Qty] LONG, [Price] CURRENCY, [Ratio] DOUBLE, [When] DATETIME, "
         "[Flag] BIT, [Note] TEXT(30))");
    Exec("INSERT INTO [T] VALUES ('Say \"hi\", ok', 3, 1.25, 0.5, #2024-01-05#, True, Null)");
    Exec("INSERT INTO [T] VALUES ('Z\xC3\xBCrich', Null, 10, 2, #2024-01-05 13:30:00#, False, 'two words')");
  }
  void TearDown() override {
    svCloseDB(conn_);
    SetMessageSink(previousSink_);
  }
  // A failed ASSERT leaves only this helper, so the calling test goes on after a bad statement,
  // with the failure recorded.
  void Exec(const char* sql) {
    const ado::AdoError e = conn_->Execute(QString::fromUtf8(sql));
    ASSERT_TRUE(e.ok()) << sql << ": " << e.description.toStdString();
  }
  // ASSERT needs a function that returns nothing, so a failed open is recorded with EXPECT and rs
  // is returned as it stands.
  std::shared_ptr<ado::Recordset> Open(const char* sql, ado::CursorTypeEnum cursor = ado::adOpenStatic) {
    std::shared_ptr<ado::Recordset> rs;
    const ado::AdoError e =
        conn_->OpenRecordset(QString::fromUtf8(sql), cursor, ado::adLockReadOnly, ado::adUseServer, rs);
    EXPECT_TRUE(e.ok()) << e.description.toStdString();
    return rs;
  }
  // Hidden files are listed too, so a leftover partial file shows up even under a dot name.
  QStringList FilesInDir() const { return QDir(dir_).entryList(QDir::Files | QDir::Hidden); }

  QString dir_;
  std::shared_ptr<ado::Connection> conn_;
  RecordingMessageSink messages_;
  MessageSink* previousSink_ = nullptr;
};

// A recordset that cannot read its second row.
class FailingRecordset : public ado::MemoryRecordset {
 public:
  // Positions count from 1, so the first row still reads normally and the failure comes in the
  // middle of the output.
  ado::AdoError GetValue(int index, Variant& out) const override {
    if (AbsolutePosition() == 2) return ado::AdoError::Make(-2147467259, QStringLiteral("The row cannot be read."));
    return MemoryRecordset::GetValue(index, out);
  }
};

}  // namespace

TEST_F(TextOutput, CommaModeQuotesAllButNumbersAndDoublesInnerQuotes) {
  const QString path = dir_ + QStringLiteral("/out.csv");
  // The fourth argument asks for the header line, the fifth for tabs instead of commas.
  ASSERT_TRUE(svRsToTextFile(nullptr, Open("SELECT * FROM [T]"), path, true, false));
  // A Null number leaves nothing between the commas, while a Null text becomes a pair of quotes.
  // The date at midnight is written without a time.
  EXPECT_EQ(tltest::ReadFile(path),
            QByteArray("\"Name\",\"Qty\",\"Price\",\"Ratio\",\"When\",\"Flag\",\"Note\"\r\n"
                       "\"Say \"\"hi\"\", ok\",3,1.25,0.5,\"2024-01-05\",\"True\",\"\"\r\n"
                       "\"Z\xC3\xBCrich\",,10,2,\"2024-01-05 13:30:00\",\"False\",\"two words\"\r\n"));
  EXPECT_EQ(LastErrorNumber, 0);
  EXPECT_TRUE(messages_.calls.empty());
}

TEST_F(TextOutput, TabModeWritesEveryValuePlain) {
  const QString path = dir_ + QStringLiteral("/out.txt");
  ASSERT_TRUE(svRsToTextFile(nullptr, Open("SELECT [Name], [Qty], [Flag] FROM [T]"), path, true, true));
  // Only the column names keep their quotes here. The quotes inside the first value are not
  // doubled, and the Null number leaves two tabs side by side.
  EXPECT_EQ(tltest::ReadFile(path), QByteArray("\"Name\"\t\"Qty\"\t\"Flag\"\r\n"
                                               "Say \"hi\", ok\t3\tTrue\r\n"
                                               "Z\xC3\xBCrich\t\tFalse\r\n"));
}

TEST_F(TextOutput, ANumberFieldHoldingTextThatNeedsQuotesIsQuoted) {
  auto rs = std::make_shared<ado::MemoryRecordset>();
  ado::FieldInfo f;
  f.name = QStringLiteral("Amount");
  f.type = adInteger;
  // The returned error tests true when something went wrong, so ASSERT_FALSE demands success.
  ASSERT_FALSE(rs->AppendField(f));
  ASSERT_FALSE(rs->Open());
  for (const char* v : {"12", "1,5"}) {
    (void)rs->AddNew();
    (void)rs->SetValue(0, Variant(v));
    (void)rs->Update();
  }
  const QString path = dir_ + QStringLiteral("/loose.csv");
  ASSERT_TRUE(svRsToTextFile(nullptr, rs, path, false, false));
  // Quoting looks at the text as well as the field type: bare, 1,5 would read back as two columns.
  EXPECT_EQ(tltest::ReadFile(path), QByteArray("12\r\n\"1,5\"\r\n"));
}

TEST_F(TextOutput, AMissingFolderIsReportedWithoutTouchingTheRecordset) {
  auto rs = Open("SELECT * FROM [T]");
  // Leaving the first row makes a rewind visible, since the position would then be 1 instead of 2.
  ASSERT_FALSE(rs->MoveNext());
  const QString path = dir_ + QStringLiteral("/no/such/folder/out.csv");
  EXPECT_FALSE(svRsToTextFile(nullptr, rs, path, true, false));
  EXPECT_EQ(rs->AbsolutePosition(), 2);
  EXPECT_FALSE(QFile::exists(path));
  ASSERT_EQ(messages_.calls.size(), 1u);
  EXPECT_FALSE(messages_.calls[0].prompt.isEmpty());
  EXPECT_EQ(messages_.calls[0].buttons, vbOKCancel);  // no buttons given
  EXPECT_EQ(LastErrorNumber, 76);
  // The stored text names the function in front; the text shown to the user does not.
  EXPECT_EQ(LastErrorText, QStringLiteral("svRsToTextFile: ") + messages_.calls[0].prompt);
}

TEST_F(TextOutput, AnEmptyRecordsetWithoutHeaderGivesAnEmptyFile) {
  // The file starts with contents, so leaving it alone because there are no rows would fail the
  // test.
  const QString path = tltest::WriteFile(dir_ + QStringLiteral("/empty.csv"), "old contents");
  ASSERT_TRUE(svRsToTextFile(nullptr, Open("SELECT * FROM [T] WHERE [Qty] = 99"), path, false, false));
  EXPECT_TRUE(QFile::exists(path));
  EXPECT_EQ(tltest::ReadFile(path), QByteArray());
}

TEST_F(TextOutput, AFailedRowLeavesTheOldFileAndNoPartialFile) {
  auto rs = std::make_shared<FailingRecordset>();
  ado::FieldInfo f;
  f.name = QStringLiteral("Name");
  ASSERT_FALSE(rs->AppendField(f));
  ASSERT_FALSE(rs->Open());
  for (const char* v : {"first", "second", "third"}) {
    (void)rs->AddNew();
    (void)rs->SetValue(0, Variant(v));
    (void)rs->Update();
  }
  const QString path = tltest::WriteFile(dir_ + QStringLiteral("/keep.csv"), "old contents");
  // Comparing the folder before and after catches a temporary file under whatever name it was
  // given.
  const QStringList before = FilesInDir();
  EXPECT_FALSE(svRsToTextFile(nullptr, rs, path, true, false));
  EXPECT_EQ(tltest::ReadFile(path), QByteArray("old contents"));
  EXPECT_EQ(FilesInDir(), before);
  EXPECT_EQ(LastErrorText, QStringLiteral("svRsToTextFile: The row cannot be read."));
  EXPECT_EQ(LastErrorNumber, -2147467259);
  ASSERT_EQ(messages_.calls.size(), 1u);
  EXPECT_EQ(messages_.calls[0].prompt, QStringLiteral("The row cannot be read."));
}

TEST_F(TextOutput, AForwardOnlyRecordsetIsStreamedFromItsFirstRow) {
  Exec("CREATE TABLE [Many] ([N] LONG)");
  // Outside a transaction SQLite would commit each of the 5000 inserts separately, which is far
  // slower.
  ASSERT_FALSE(conn_->BeginTrans());
  for (int n = 1; n <= 5000; ++n) ASSERT_FALSE(conn_->Execute(QStringLiteral("INSERT INTO [Many] VALUES (%1)").arg(n)));
  ASSERT_FALSE(conn_->CommitTrans());
  auto rs = Open("SELECT [N] FROM [Many] ORDER BY [N]", ado::adOpenForwardOnly);
  const QString path = dir_ + QStringLiteral("/many.csv");
  ASSERT_TRUE(svRsToTextFile(nullptr, rs, path, true, false));
  const QByteArray text = tltest::ReadFile(path);
  // One header and 5000 rows make 5001 line ends, so the last row has its own as well.
  EXPECT_EQ(text.count("\r\n"), 5001);
  EXPECT_TRUE(text.startsWith("\"N\"\r\n1\r\n2\r\n"));
  EXPECT_TRUE(text.endsWith("\r\n5000\r\n"));
  EXPECT_TRUE(rs->IsEOF());
}

TEST_F(TextOutput, NoRecordsetIsAFailureThatWritesNothing) {
  const QString path = dir_ + QStringLiteral("/none.csv");
  EXPECT_FALSE(svRsToTextFile(nullptr, nullptr, path, true, false));
  EXPECT_FALSE(QFile::exists(path));
  // The missing recordset is reported through the error number, and the check above shows that no
  // file was created first.
  EXPECT_EQ(LastErrorNumber, ado::err::kObjectNotSet);
}
