// The attachments list put back from its saved copy is whole or as it was: a run killed from
// inside SQLite at each of its commits and at rows spread over it (support/KillChild.h) leaves
// the list and the saved copy byte for byte as before, or as a whole run leaves them.

#include "data/access/DataAccess.h"
#include "data/ado/SqliteProvider.h"
#include "data/table/TableOps.h"
#include "shared/AppGlobals.h"
#include "support/KillChild.h"
#include "support/MainWindowFixture.h"
#include "support/TestEnv.h"
#include "workspace/documents/clsDocumentAttachments.h"

#include <gtest/gtest.h>

namespace {

TEST(AttachmentsRestoreKill, AKillLeavesTheListAndItsCopyAsTheyWereOrRestoredWhole) {
  tl::RecordingMessageSink messages;
  tl::MessageSink* previous = tl::SetMessageSink(&messages);
  const QString dir = tltest::FreshDir(QStringLiteral("attachkill"));
  const QString base = dir + QStringLiteral("/docs.db");
  ASSERT_TRUE(tl::ado::CreateSqliteDatabase(base).ok());
  // The list of 3,000 documents today and a saved copy of 2,000 others.
  const QByteArray sql =
      (QStringLiteral("CREATE TABLE \"%1\" (svDocument VARCHAR(255));"
                      "INSERT INTO \"%1\" WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                      "SELECT printf('now%05d.pdf', i) FROM n;"
                      "CREATE TABLE SavedDocs (svDocument VARCHAR(255));"
                      "INSERT INTO SavedDocs WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                      "SELECT printf('saved%05d.pdf', i) FROM n;")
           .arg(tl::DocumentsTableName))
          .toUtf8();
  tltest::MakeSqliteDatabase(base, sql.constData());
  const int killed = tltest::killchild::KillAtEveryMoment(base, [&dir](const std::shared_ptr<tl::ado::Connection>& conn) {
    const std::shared_ptr<tl::clsDocumentAttachments> list = tl::MakeDocumentAttachments(conn, dir);
    return list->RestoreAttachmentsTable(QStringLiteral("SavedDocs")) && !tl::svTableExists(conn, QStringLiteral("SavedDocs")) &&
           list->Count() == 2000;
  });
  EXPECT_GT(killed, 2);
  EXPECT_TRUE(messages.calls.empty());
  tl::SetMessageSink(previous);
}

}  // namespace
