/*
 * Keeps the list of a database's attached documents and makes the file copies that go with it.
 * Init supplies the connection and folder that the other methods share, so it has to run before
 * them; without a connection TableExists answers false and they return early. Document texts are
 * quoted by Literal before they enter a statement. Attach and RestoreAttachmentsTable group their
 * row changes in a WriteTransaction, and Attach reuses Detach to clear the earlier row before it
 * inserts.
 */
#include "workspace/documents/clsDocumentAttachments.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/access/WriteTransaction.h"
#include "data/ado/Ado.h"
#include "data/table/TableOps.h"
#include "data/table/clsNewADOTable.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/Paths.h"

namespace tl {

namespace {

// Doubling each apostrophe keeps it from ending the SQL text early: it's.doc becomes 'it''s.doc'.
QString Literal(const QString& text) {
  QString t = text;
  t.replace(QLatin1Char('\''), QStringLiteral("''"));
  return QLatin1Char('\'') + t + QLatin1Char('\'');
}

QString Table() { return QLatin1Char('[') + DocumentsTableName + QLatin1Char(']'); }

// A file document in the one form it is stored in: "/" separators, no doubled separators.
QString CleanFilePath(const QString& doc) {
  // A web address must skip cleanPath, which folds repeated separators and could damage the "//"
  // after the scheme.
  if (IsWebDocument(doc)) return doc;
  // For example "C:/docs//old/../a.doc" becomes "C:/docs/a.doc", so both spellings of the path
  // find the same row.
  return QDir::cleanPath(doc);
}

void ShowCopyError(const QString& from, const QString& to) {
  ShowMessage(GetMessageText(1042, QStringLiteral("Error copying from")) + QStringLiteral("\n\n") + from +
                  QStringLiteral("\n\n") + GetMessageText(1043, QStringLiteral("to")) + QStringLiteral("\n\n") + to,
              vbCritical);
}

// Copies source over target (an existing target is replaced only once the copy is whole).
bool CopyOver(const QString& source, const QString& target) {
  // canonicalFilePath is empty for a file that does not exist, so two missing files would compare
  // equal; the FileExists test keeps that from passing as a finished copy.
  if (QFileInfo(source).canonicalFilePath() == QFileInfo(target).canonicalFilePath() && FileExists(target)) return true;
  const QString temp = target + QStringLiteral(".tlcopy");
  // QFile::copy does not overwrite, so a temporary file left by an interrupted run would make the
  // copy below fail.
  QFile::remove(temp);
  if (!QFile::copy(source, temp)) return false;
  QFile::remove(target);
  if (!QFile::rename(temp, target)) {
    QFile::remove(temp);
    return false;
  }
  return true;
}

}  // namespace

bool IsWebDocument(const QString& doc) { return doc.left(4).compare(QLatin1String("http"), Qt::CaseInsensitive) == 0; }

std::shared_ptr<clsDocumentAttachments> MakeDocumentAttachments(const std::shared_ptr<ado::Connection>& conn,
                                                                const QString& folder) {
  auto a = std::make_shared<clsDocumentAttachments>();
  a->Init(conn, folder);
  return a;
}

// Trailing slashes are trimmed, so "C:/data/" is kept as "C:/data"; the size test leaves a lone
// "/" whole.
void clsDocumentAttachments::Init(const std::shared_ptr<ado::Connection>& svConn, const QString& Folder) {
  conn_ = svConn;
  folder_ = Folder;
  // The folder part of a path keeps its trailing separator; joins add their own.
  while (folder_.size() > 1 && folder_.endsWith(QLatin1Char('/'))) folder_.chop(1);
}

bool clsDocumentAttachments::TableExists() const { return conn_ && svTableExists(conn_, DocumentsTableName); }

// Attach calls this before its insert, so an existing table ends it at once. Each step runs only
// when the one before worked, and nothing is returned: Attach learns of a failure when its own
// statements fail.
void clsDocumentAttachments::CreateAttachmentsTable() {
  if (TableExists()) return;
  clsNewADOTable t;
  bool ok = t.Init(conn_);
  if (ok) ok = t.AddColumn(QStringLiteral("svDocument"), 202, 255L, std::nullopt, std::nullopt, true);
  if (ok) ok = t.CreateTable(DocumentsTableName);
  if (!ok)
    ShowLastErrorMessage();
}

bool clsDocumentAttachments::Attach(const QString& Docu, bool bCopyFile) {
  if (!conn_ || Docu.isEmpty()) return false;
  QString doc = Docu;
  if (!IsWebDocument(doc)) {
    if (!FileExists(doc)) return false;
    doc = CleanFilePath(doc);
  }
  if (bCopyFile && !IsWebDocument(doc)) {
    // The copy is made, and checked, before any row changes.
    const QString target = JoinPath(folder_, FileNamePart(doc));
    // With folder "C:/db", "D:/x/a.doc" is copied to "C:/db/a.doc", while "C:/db/a.doc" is already
    // in place and skips the copy; both end up stored as "a.doc".
    if (QFileInfo(target).absoluteFilePath() != QFileInfo(doc).absoluteFilePath()) {
      if (FileExists(target)) {
        ShowMessage(GetMessageText(1222, QStringLiteral("File already exists")), vbInformation);
        return false;
      }
      if (!CopyFileIfMissing(doc, target) || !FileExists(target)) {
        ShowCopyError(doc, target);
        return false;
      }
    }
    doc = FileNamePart(doc);
  }
  CreateAttachmentsTable();
  // The earlier row goes only together with the new one: when the insert fails the document
  // stays attached as it was.
  WriteTransaction group(conn_);
  // Detach runs inside the group, and each return before Commit leaves both row changes
  // uncommitted.
  if (!group.Began() || !Detach(doc)) return false;
  if (!svExecSQL(conn_, QStringLiteral("Insert Into ") + Table() + QStringLiteral(" ([svDocument]) Values (") +
                            Literal(doc) + QLatin1Char(')')) ||
      LastErrorNumber != 0)
    return false;
  return group.Commit();
}

bool clsDocumentAttachments::Detach(const QString& Docu) {
  if (!TableExists()) return true;
  const QString doc = CleanFilePath(Docu);
  // Counting first decides which text to delete: with no row for "C:/db/a.doc" the delete goes to
  // "a.doc". The number of rows deleted is not checked, so a document that was not attached is no
  // failure here.
  const Variant n = svExecSQLValue(conn_, QStringLiteral("Select Count(*) From ") + Table() +
                                              QStringLiteral(" Where [svDocument] = ") + Literal(doc));
  QString target = doc;
  // No row under the whole text: the document may be kept by its bare name beside the database.
  if (n.ToDouble() == 0 && !IsWebDocument(doc)) target = FileNamePart(doc);
  return svExecSQL(conn_, QStringLiteral("Delete From ") + Table() + QStringLiteral(" Where [svDocument] = ") +
                              Literal(target)) &&
         LastErrorNumber == 0;
}

bool clsDocumentAttachments::Copy(const QString& Doc, const QString& Dest) {
  if (!TableExists()) return true;
  if (!CopyOver(Doc, Dest)) return false;
  // Both texts are used as passed, without CleanFilePath, so Doc has to be spelled as its row is
  // stored for the row to follow the file.
  return svExecSQL(conn_, QStringLiteral("Update ") + Table() + QStringLiteral(" Set [svDocument] = ") + Literal(Dest) +
                              QStringLiteral(" Where [svDocument] = ") + Literal(Doc)) &&
         LastErrorNumber == 0;
}

bool clsDocumentAttachments::Remove(const QString& Doc) {
  if (!IsWebDocument(Doc)) QFile::remove(Doc);
  return Detach(Doc);
}

int clsDocumentAttachments::Count() const {
  if (!TableExists()) return 0;
  return svRecordCount(conn_, DocumentsTableName);
}

// The whole list is read and the recordset closed before it returns, so callers such as
// MakeAttachmentsLocal can update the table while they walk the list.
QStringList clsDocumentAttachments::StoredDocuments() const {
  QStringList docs;
  if (!TableExists()) return docs;
  std::shared_ptr<ado::Recordset> rs =
      svOpenRs(conn_, QStringLiteral("Select [svDocument] From ") + Table(), QStringLiteral("ReadOnly"));
  if (!rs) return docs;
  while (!rs->IsEOF()) {
    const Variant v = rs->Value(0);
    docs << (v.IsNull() || v.IsEmpty() ? QString() : v.ToString());
    if (rs->MoveNext()) break;
  }
  svCloseRS(rs);
  return docs;
}

QStringList clsDocumentAttachments::Attachments() const {
  QStringList out;
  for (const QString& doc : StoredDocuments()) {
    // Joining an empty text would yield the folder itself, so it is passed through as it is.
    if (!IsWebDocument(doc) && !doc.contains(QLatin1Char('/')) && !doc.isEmpty())
      out << JoinPath(folder_, doc);
    else
      out << doc;
  }
  return out;
}

void clsDocumentAttachments::SaveAttachmentsTable(const QString& SaveTable) {
  if (!TableExists()) return;
  // Select Into creates its target table, so a copy from an earlier save has to be dropped first.
  svDropTable(conn_, SaveTable, true);
  svExecSQL(conn_, QStringLiteral("Select * Into [") + SaveTable + QStringLiteral("] From ") + Table());
}

bool clsDocumentAttachments::RestoreAttachmentsTable(const QString& SaveTable) {
  if (!TableExists() || !svTableExists(conn_, SaveTable)) return true;
  // The list is put back and the saved copy goes in one transaction: a failure, or a kill at any
  // moment, leaves the list and its copy as they were.
  {
    // The group lives in its own block so that it has ended before svDropTable runs below.
    WriteTransaction group(conn_);
    if (!group.Began()) return false;
    // Clearing first makes the result the saved list alone, rather than that list added to the
    // current rows.
    if (!svExecSQL(conn_, QStringLiteral("Delete From ") + Table()) || LastErrorNumber != 0) return false;
    if (!svExecSQL(conn_, QStringLiteral("Insert Into ") + Table() + QStringLiteral(" ([svDocument]) Select [svDocument] From [") +
                              SaveTable + QLatin1Char(']')) ||
        LastErrorNumber != 0)
      return false;
    if (!svExecSQL(conn_, QStringLiteral("Drop Table [") + SaveTable + QLatin1Char(']')) || LastErrorNumber != 0) return false;
    if (!group.Commit()) return false;
  }
  // The copy is gone: its name leaves the audit trail too.
  svDropTable(conn_, SaveTable, true);
  return true;
}

void clsDocumentAttachments::MakeAttachmentsLocal(bool bCopyFiles) {
  if (!TableExists()) return;
  for (const QString& doc : StoredDocuments()) {
    if (doc.isEmpty() || IsWebDocument(doc) || !doc.contains(QLatin1Char('/'))) continue;
    const QString bare = FileNamePart(doc);
    if (bCopyFiles) {
      const QString target = JoinPath(folder_, bare);
      // Unlike Attach, which refuses an existing target, CopyOver replaces it.
      if (!CopyOver(doc, target)) {
        ShowCopyError(doc, target);
        continue;
      }
    }
    svExecSQL(conn_, QStringLiteral("Update ") + Table() + QStringLiteral(" Set [svDocument] = ") + Literal(bare) +
                         QStringLiteral(" Where [svDocument] = ") + Literal(doc));
  }
}

bool clsDocumentAttachments::IsAttachment(const QString& Doc) const {
  if (!TableExists()) return false;
  const Variant n = svExecSQLValue(conn_, QStringLiteral("Select Count(*) From ") + Table() +
                                              QStringLiteral(" Where [svDocument] = ") + Literal(Doc));
  return n.ToDouble() > 0;
}

void clsDocumentAttachments::Rename(const QString& oldName, const QString& newName) {
  if (!TableExists()) return;
  const QString oldDoc = CleanFilePath(oldName);
  const QString newDoc = CleanFilePath(newName);
  // This first update handles rows that hold the old text as a whole; the second, further down,
  // handles a row that holds only the file name.
  svExecSQL(conn_, QStringLiteral("Update ") + Table() + QStringLiteral(" Set [svDocument] = ") + Literal(newDoc) +
                       QStringLiteral(" Where [svDocument] = ") + Literal(oldDoc));
  if (IsWebDocument(oldDoc)) return;
  // A document kept by its bare name is the file of that name beside the database.
  const bool oldInFolder = FolderPart(oldDoc) == JoinPath(folder_, QString()) || !oldDoc.contains(QLatin1Char('/'));
  // For a file elsewhere, a bare row of the same name stands for a different file and must stay
  // untouched.
  if (!oldInFolder) return;
  const bool newInFolder = FolderPart(newDoc) == JoinPath(folder_, QString()) || !newDoc.contains(QLatin1Char('/'));
  // With folder "C:/db", renaming "C:/db/a.doc" to "C:/db/b.doc" turns a row "a.doc" into "b.doc";
  // a new name "D:/x/b.doc" is stored in full, since a bare name would point into the folder.
  svExecSQL(conn_, QStringLiteral("Update ") + Table() + QStringLiteral(" Set [svDocument] = ") +
                       Literal(newInFolder ? FileNamePart(newDoc) : newDoc) + QStringLiteral(" Where [svDocument] = ") +
                       Literal(FileNamePart(oldDoc)));
}

}  // namespace tl
