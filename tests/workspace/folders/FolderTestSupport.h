#pragma once
// A root window on a fresh database with the table folders wired and an audit trail on the
// window's connection, for the tests of the commands that keep folders and lineage in step.

#include "audit/clsAuditTrail.h"
#include "workspace/database/DatabaseTestSupport.h"
#include "workspace/folders/FolderHooks.h"

namespace folderstest {

class WithFoldersAndTrail : public dbtest::WindowTest {
 protected:
  // Makes the database file in the test folder with sql and opens it (read-only mode off).
  void OpenWith(const char* file, const char* sql) {
    db = MakeDatabase(dir + QLatin1Char('/') + QString::fromUtf8(file), sql);
    tl::WorkspaceHooks hooks;
    tl::AddFolderHooks(hooks);
    tl::SetWorkspaceHooks(hooks);
    tl::WriteSetting(QStringLiteral("Settings"), QStringLiteral("OpenDBReadOnly"), 0);
    w = NewRoot();
    ASSERT_TRUE(w->OpenDB(db));
    trail = std::make_shared<tl::audit::clsAuditTrail>();
    trail->Initialize(w->oConn, db);
    tl::oAuditTrail = trail;
  }
  void TearDown() override {
    tl::oAuditTrail.reset();
    WindowTest::TearDown();
  }

  tl::WorkspaceWindow* w = nullptr;
  std::shared_ptr<tl::audit::clsAuditTrail> trail;
};

}  // namespace folderstest
