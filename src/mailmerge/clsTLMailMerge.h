#pragma once
// src/mailmerge (tl_mailmerge, on tl_data, no widgets): the mail merge. DocumentHost.h holds the
// word-processor documents as blocks, read and written as OpenDocument text (a long merge written
// block by block, OdtStreamWriter) or kept in memory; this header the configuration block and the
// merge engine; clsWord.h the word processor as the program drives it; MergeChoice.h the result
// the dialogs leave for the workspace; clsOutlook.h a mail with its attachment handed to the mail
// client. The windows are in ui/.
//
// The mail merge: a document whose text holds a letter with placeholders ("[Name]", and
// "[Merge Rows]" where the line-item table goes) followed by the configuration block, and its
// engine, which reads and writes the block and merges the letter with a recipient table and a
// line-item table into a new document, one page per recipient.

#include "data/ado/Ado.h"
#include "mailmerge/DocumentHost.h"

#include <QString>

#include <memory>
#include <utility>
#include <vector>

namespace tl::mm {

inline const QString kBlockOpener = QStringLiteral("[Tallomir Mail Merge Configuration]");
inline const QString kBlockCloser = QStringLiteral("[/Tallomir Mail Merge Configuration]");
inline const QString kMergeRows = QStringLiteral("[Merge Rows]");

// The items of one section: each is a whole "key=value" line filed under its key; keys ignore
// letter case and keep the order in which they were added.
class MMCollection {
 public:
  // False (and nothing added) when the key is there already, in any letter case.
  bool Add(const QString& key, const QString& line);
  bool Has(const QString& key) const { return Find(key) >= 0; }
  void Remove(const QString& key);
  void Clear() { items_.clear(); }
  int Count() const { return static_cast<int>(items_.size()); }
  const std::vector<std::pair<QString, QString>>& Items() const { return items_; }
  QString Line(const QString& key) const;

 private:
  int Find(const QString& key) const;
  std::vector<std::pair<QString, QString>> items_;  // key, line
};

// The text after the first "=" of an item line; empty without one.
QString ItemValue(const QString& line);
// A mapping value "Column(format)" split: the column before the first "(", the format after it
// without its last character.
void SplitMapping(const QString& value, QString& column, QString& format);
// Unmapped: an empty value, or "n/a" in any letter case. One rule for the query and the pages.
bool IsUnmappedValue(const QString& value);

// A mapping's format as the letters use it: each "$" outside quotes stands for the currency
// symbol given (the user's, UserCurrencySymbol), so "$#,##0.00" prints pounds in a British session.
// An empty symbol keeps the "$".
QString CurrencyFormat(const QString& format, const QString& symbol);
// The currency symbol of the user's locale; "$" when the locale names none.
QString UserCurrencySymbol();

// The merge fields of the recipient and line-item tables that no column fills (their letters would
// print "n/a"), in the order of the document's configuration, recipient fields first.
QStringList UnmappedMergeFields(const MMCollection& recipientColumns, const MMCollection& dataColumns);

// True for an .odt file whose text holds the configuration block's opener after its first
// character (a letter comes first); false for any other file and when it cannot be read.
bool IsMailMergeDocumentFile(const QString& path);

class clsTLMailMerge {
 public:
  std::shared_ptr<ado::Connection> oConn;
  std::shared_ptr<DocumentHost> oWordDoc;

  MMCollection AuditorVariables;
  MMCollection RecipientVariables;
  MMCollection RecipientColumns;
  MMCollection DataVariables;
  MMCollection DataColumns;

  QString DataTable;
  QString DataTableLinkColumn;
  QString RecipientTable;
  QString RecipientTableLinkColumn;
  QString wText;
  QString txtError;
  QString configText;
  long long nGroups = 0;
  long long nItems = 0;

  // True while the document can still be read where it lives.
  bool StillAlive() const;
  // Binds to the document and reads its block (the document is read afresh); false with txtError.
  bool Init(const std::shared_ptr<ado::Connection>& ooConn, const std::shared_ptr<DocumentHost>& ooWordDoc);
  static QString GetCollectionItemValue(const MMCollection& coll, const QString& itm);
  static void SetCollectionItemValue(MMCollection& coll, const QString& itm, const QString& vlu);
  // Writes the block into the document, read afresh first so edits saved meanwhile are kept;
  // only the block, from opener to closer, is replaced. False (after its message) on failure.
  bool Save();
  // The block as Save writes it, each line ended by CR LF.
  QString BlockText() const;

  // The merge statement and the recipients' count statement for the current collections.
  QString MergeQueryText() const;
  QString CountQueryText() const;
  // Opens the merge recordset (and counts recipients); null, after the error unless bQuiet.
  std::shared_ptr<ado::Recordset> CreateMerge(bool bQuiet);
  std::shared_ptr<ado::Recordset> MergeRecordset() const { return rs_; }

  // Starts the output: the letter (everything before the block) is copied from the document, read
  // afresh, as an in-memory fragment; pages go to `output` as they are made (an .odt file, or a
  // "mem:" name for an in-memory document). False with txtError when it cannot start.
  bool CreateNewDocument(const QString& output);
  // Appends the page of the recipient at the recordset's current row and moves to the next
  // recipient's first row.
  bool CreateNewPage();
  // Drops the break that ends the last page, so no empty page follows the last letter.
  void ChompLastPage();
  // The output has no cursor of its own; kept for the callers' sequence.
  void GoTop() {}
  // Writes the output out; false with txtError when it could not be written.
  bool FinishMerge();
  QString OutputName() const { return output_; }
  long long PagesWritten() const { return pages_; }

  // One item's text for the recordset's current row: the formatted or plain value, "" for Null,
  // "n/a" when unmapped.
  QString ItemText(const QString& tableName, const QString& line) const;

 private:
  // next: where the section after the last one read may start; taken: the sections read so far.
  void ReadSection(const QString& cName, MMCollection& coll, qsizetype& next, std::vector<std::pair<qsizetype, qsizetype>>& taken);
  QString GetSectionText(const QString& cName, qsizetype& next, std::vector<std::pair<qsizetype, qsizetype>>& taken) const;
  static QString SectionText(const QString& cName, const MMCollection& coll);
  QString ColumnSelectList(const QString& tableName, const MMCollection& coll) const;
  void Emit(const DocBlock& b);

  std::shared_ptr<ado::Recordset> rs_;
  DocFragment letter_;
  QString output_;
  std::unique_ptr<OdtStreamWriter> writer_;
  std::vector<DocBlock> memoryOut_;
  bool pendingBreak_ = false;
  long long pages_ = 0;
};

}  // namespace tl::mm
