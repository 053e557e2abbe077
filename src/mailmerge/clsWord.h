#pragma once
// The word processor as the rest of the program drives it. The program reads and writes its
// documents itself (DocumentHost); a `WordSession` is the set of documents one "instance" has
// open, the last one activated being the active document. Showing a session (`Visible`) hands its
// documents to the desktop's word processor through the document opener. `clsWord` attaches to
// the running session or starts one, and closes a session only when it started it.
//
// The word processor's own mail merge (`mmOpenDataSource`, `mmExec`) is not offered: the program
// merges its letters itself (clsTLMailMerge), so both refuse.

#include "mailmerge/DocumentHost.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tl::mm {

// Hands a document file to the desktop's word processor; true when the request went out. The
// program installs the desktop's "open" (the mail merge's windows do); without one, xdg-open is
// started, except in an unattended run, which names the document on the error stream instead.
// Returns the opener it replaced.
using DocumentOpener = std::function<bool(const QString& path)>;
DocumentOpener SetDocumentOpener(DocumentOpener opener);
bool OpenInWordProcessor(const QString& path);

class WordSession {
 public:
  ~WordSession();
  // The open document whose full name, or file name, is `name` (letter case ignored); null for
  // one that is not open.
  std::shared_ptr<DocumentHost> Item(const QString& name) const;
  std::shared_ptr<DocumentHost> Active() const;
  void Add(const std::shared_ptr<DocumentHost>& doc, bool readOnly);
  void Activate(const std::shared_ptr<DocumentHost>& doc);
  void Close(const std::shared_ptr<DocumentHost>& doc);
  bool IsReadOnly(const std::shared_ptr<DocumentHost>& doc) const;
  int Count() const { return static_cast<int>(documents_.size()); }

  bool visible = false;
  bool screenUpdating = true;

  // The session other instances attach to; null when none runs.
  static std::shared_ptr<WordSession> Running();

 private:
  friend class clsWord;
  struct Open {
    std::shared_ptr<DocumentHost> doc;
    bool readOnly = false;
  };
  std::vector<Open> documents_;  // the active one last
};

class clsWord {
 public:
  clsWord() = default;
  ~clsWord();
  clsWord(const clsWord&) = delete;
  clsWord& operator=(const clsWord&) = delete;

  std::shared_ptr<WordSession> oWordApp;
  // True only when Init started the session: ending this instance then closes it.
  bool bQuit = false;

  // Attaches to the running session, or starts one (always a new one with bCreateNewInstance).
  // Unless bEmbedded, the session is shown or hidden as bVisible says. True when bound.
  bool Init(bool bVisible, bool bEmbedded, bool bCreateNewInstance);
  // Shows the active document in the word processor when the session is visible. Always true.
  bool SetFocus();
  std::shared_ptr<DocumentHost> Doc() const;
  std::shared_ptr<DocumentHost> ActiveDocument() const { return Doc(); }
  bool Visible() const;
  // Showing the session hands each of its documents to the word processor; nothing happens
  // without a session.
  void Visible(bool vNewValue);
  // The document of that name when it is open (not opened twice), else read from its file; null
  // when it cannot be read. A document opened read-only is never saved.
  std::shared_ptr<DocumentHost> OpenDoc(const QString& Doc, bool bRO);
  // A new empty document saved as Doc, kept open when bKeepOpen (the result), else closed (null).
  // A document of that name that is open already is neither made again nor saved.
  std::shared_ptr<DocumentHost> CreateBlankDoc(const QString& Doc, bool bKeepOpen);
  // Saves the active document; false (ErrorText says why) when there is none, it is read-only,
  // or it cannot be written.
  bool Save();
  bool mmOpenDataSource(const QString& mdb, const QString& Table);
  bool mmExec();
  bool ActivateDocument(const QString& nm);
  // The session's screen updating after setting it to bToggle when given; empty without a
  // session.
  std::optional<bool> ScreenUpdating(std::optional<bool> bToggle = std::nullopt);
  QString ErrorText() const { return error_; }

 private:
  QString error_;
};

}  // namespace tl::mm
