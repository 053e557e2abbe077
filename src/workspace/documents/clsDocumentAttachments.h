#pragma once
// The documents attached to an open database: files of any kind and web addresses, one row each
// in the system table TallomirDocuments (column svDocument), read and written on every call
// (nothing is kept in memory). A document is stored as
// - a full path ("/" as the separator);
// - a bare file name (no "/"): a file in the documents folder given to Init, the database's own
//   folder; archives store every file this way, and attaching with a copy stores it too;
// - a web address: any text beginning "http" (letter case ignored), stored as passed.
//
// The table is made by the first Attach; the other members do not make it. Values go into the
// statements as quoted literals, so names with apostrophes work.
//
// User-interface thread only.

#include <QString>
#include <QStringList>

#include <memory>

namespace tl {

namespace ado {
class Connection;
}

// Whether doc is a web address: its first four characters are "http" in any letter case.
bool IsWebDocument(const QString& doc);

class clsDocumentAttachments {
 public:
  // Creates TallomirDocuments when it is missing; a failure is shown (critical).
  void CreateAttachmentsTable();
  // Keeps the connection and the documents folder.
  void Init(const std::shared_ptr<ado::Connection>& svConn, const QString& Folder);

  // Attaches a file (false without a message when it does not exist) or a web address; an earlier
  // row of the same document (full or bare) is replaced, in one transaction: a failed insert keeps
  // the earlier row. With bCopyFile the file is first copied
  // into the documents folder and attached by its bare name; a target that exists already
  // ("File already exists") or a failed copy leaves every row as it was and answers false.
  bool Attach(const QString& Docu, bool bCopyFile = false);
  // Removes the document's row, matched by its text or, when no row has that text, by its bare
  // file name. The file stays. True when the table does not exist.
  bool Detach(const QString& Docu);
  // Copies the file Doc over Dest and points Doc's row to Dest; false when the copy fails (the row
  // is then unchanged).
  bool Copy(const QString& Doc, const QString& Dest);
  // Deletes the file Doc and detaches it.
  bool Remove(const QString& Doc);
  // Rows of the table; 0 without it, -1 when it cannot be counted.
  int Count() const;
  // The documents in the table's order: bare file names joined to the documents folder, every
  // other document as stored.
  QStringList Attachments() const;
  // Copies the table into SaveTable (dropped first) when it exists.
  void SaveAttachmentsTable(const QString& SaveTable);
  // Rebuilds the table from SaveTable and drops SaveTable, in one transaction; nothing when the
  // table does not exist. False when the copy back failed: the table and SaveTable then stay as
  // they were.
  bool RestoreAttachmentsTable(const QString& SaveTable);
  // Rewrites every file document to its bare file name; with bCopyFiles each file is first copied
  // into the documents folder, and a row whose copy failed keeps its full path (the failure is
  // shown). Web addresses stay as they are.
  void MakeAttachmentsLocal(bool bCopyFiles = false);
  // Whether a row holds exactly Doc.
  bool IsAttachment(const QString& Doc) const;
  // Renames the document oldName to newName in the table: a row holding oldName, and a bare-name
  // row that stands for it (its file in the documents folder), which stays a bare name while
  // newName lies in that folder. No file is touched.
  void Rename(const QString& oldName, const QString& newName);

  const QString& Folder() const { return folder_; }

 private:
  bool TableExists() const;
  // The documents as stored, in the table's order.
  QStringList StoredDocuments() const;
  std::shared_ptr<ado::Connection> conn_;
  QString folder_;
};

// The attachments of a database with connection conn whose documents folder is folder.
std::shared_ptr<clsDocumentAttachments> MakeDocumentAttachments(const std::shared_ptr<ado::Connection>& conn,
                                                                const QString& folder);

}  // namespace tl
