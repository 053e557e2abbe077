#pragma once
// The word-processor documents of the mail merge, as the program reads and writes them itself: a
// document is a run of blocks (paragraphs, page breaks, tables), which is all the merge needs of
// a letter. `DocumentHost` holds the blocks and the editing operations; where they live is up to
// the kind: an OpenDocument text file (OdtDocument) or a store in memory (MemoryDocument, for
// tests and previews).

#include <QString>

#include <map>
#include <memory>
#include <vector>

namespace tl::mm {

struct DocBlock {
  enum class Kind { Paragraph, PageBreak, Table };
  Kind kind = Kind::Paragraph;
  QString text;  // a paragraph's text
  bool bold = false;
  // A table's cells, row by row; the first row is the heading, bold when boldHeading.
  std::vector<std::vector<QString>> rows;
  bool boldHeading = false;

  static DocBlock Paragraph(const QString& t, bool b = false) {
    DocBlock d;
    d.text = t;
    d.bold = b;
    return d;
  }
  static DocBlock Break() {
    DocBlock d;
    d.kind = Kind::PageBreak;
    return d;
  }
};

// A piece of a document held in memory: what the merge copies once per recipient.
using DocFragment = std::vector<DocBlock>;

class DocumentHost {
 public:
  virtual ~DocumentHost();

  // Reads the document afresh from where it lives; false with ErrorText when it cannot.
  virtual bool Open(const QString& path) = 0;
  // Writes the blocks there (replacing what was there only once the new copy is whole).
  virtual bool SaveAs(const QString& path) = 0;
  // True while the document can still be read where it lives.
  virtual bool Exists() const = 0;

  bool Reload() { return Open(fullName_); }
  bool Save() { return SaveAs(fullName_); }
  QString FullName() const { return fullName_; }
  QString Name() const;
  QString ErrorText() const { return error_; }

  const std::vector<DocBlock>& Blocks() const { return blocks_; }
  std::vector<DocBlock>& Blocks() { return blocks_; }
  void Clear() { blocks_.clear(); }

  // The whole text as the merge reads it: every paragraph ended by a carriage return, a page
  // break as a form feed, a table row as its cells joined by tabs and ended by a carriage return.
  QString Text() const;

  // The first paragraph from `from` on whose text holds `text` (letter case ignored); -1 for none.
  int FindParagraph(const QString& text, int from = 0) const;

  void AddParagraph(const QString& text, bool bold = false) { blocks_.push_back(DocBlock::Paragraph(text, bold)); }
  void AddPageBreak() { blocks_.push_back(DocBlock::Break()); }
  void AddTable(std::vector<std::vector<QString>> rows, bool boldHeading);
  void Append(const DocFragment& fragment) { blocks_.insert(blocks_.end(), fragment.begin(), fragment.end()); }
  // A copy of blocks [first, last).
  DocFragment Fragment(int first, int last) const;

 protected:
  QString fullName_;
  QString error_;
  std::vector<DocBlock> blocks_;
};

// Every "[" ... "]" style placeholder text `find` in text replaced by `value`: plain text, letter
// case ignored, also inside longer words; the replacement is not searched again.
QString ReplaceAllNoCase(const QString& text, const QString& find, const QString& value);

// An OpenDocument text file (.odt). Reading keeps the text, paragraph and heading boundaries,
// manual page breaks, tables and bold paragraphs; other formatting is not kept when the program
// writes the document back.
class OdtDocument : public DocumentHost {
 public:
  bool Open(const QString& path) override;
  bool SaveAs(const QString& path) override;
  bool Exists() const override;
};

// Documents kept in a process-wide store by name: a test or a preview puts blocks in and reads
// them back without a file. `Store()[name]` is what "the file" holds.
class MemoryDocument : public DocumentHost {
 public:
  static std::map<QString, std::vector<DocBlock>>& Store();
  bool Open(const QString& path) override;
  bool SaveAs(const QString& path) override;
  bool Exists() const override;
};

// The document kind for a path: an in-memory one for names beginning "mem:", else a file.
std::unique_ptr<DocumentHost> NewDocumentHost(const QString& path);

// Writes an OpenDocument text file block by block without holding the blocks: the merge's letters
// go out as they are made, so memory stays flat however many recipients there are. The file
// appears at `path` only when Finish succeeds; until then (and after a failure) nothing is there.
class OdtStreamWriter {
 public:
  OdtStreamWriter();
  ~OdtStreamWriter();
  OdtStreamWriter(const OdtStreamWriter&) = delete;
  OdtStreamWriter& operator=(const OdtStreamWriter&) = delete;

  bool Begin(const QString& path);
  void Write(const DocBlock& block);
  bool Finish();
  QString ErrorText() const { return error_; }
  bool IsOpen() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
  QString error_;
};

// The blocks of an .odt file; false with error when it cannot be read. Limits guard against
// outside files that expand without bound.
bool ReadOdtBlocks(const QString& path, std::vector<DocBlock>& out, QString& error);
// The blocks written as a whole .odt file, through OdtStreamWriter.
bool WriteOdtBlocks(const QString& path, const std::vector<DocBlock>& blocks, QString& error);

}  // namespace tl::mm
