/*
 * Keeps a session's open documents in a vector whose last entry is the active one, so adding or
 * activating a document moves it to the end. Init must have bound a session before the document
 * calls of clsWord do anything. OpenDoc and CreateBlankDoc then enter hosts in that session, and
 * Save writes whichever is last. Documents are shown through OpenInWordProcessor, whose result is
 * ignored here, so a failed launch never fails the call that caused it.
 */
#include "mailmerge/clsWord.h"

#include "shared/Log.h"

#include <QFileInfo>
#include <QProcess>

namespace tl::mm {

namespace {

DocumentOpener& Opener() {
  static DocumentOpener opener;
  return opener;
}

// Weak, so this entry does not keep a session alive: once the last shared owner is gone, lock()
// gives null and the next Init starts afresh.
std::weak_ptr<WordSession>& RunningSession() {
  static std::weak_ptr<WordSession> running;
  return running;
}

bool SameName(const DocumentHost& d, const QString& name) {
  if (name.isEmpty()) return false;
  if (d.FullName().compare(name, Qt::CaseInsensitive) == 0 || d.Name().compare(name, Qt::CaseInsensitive) == 0) return true;
  // A path spelt another way ("./x.odt", a relative path) names the same file.
  if (name.startsWith(QLatin1String("mem:")) || d.FullName().startsWith(QLatin1String("mem:"))) return false;
  // Unlike the two comparisons above, this one heeds letter case, and it does not resolve symbolic
  // links.
  return QFileInfo(d.FullName()).absoluteFilePath() == QFileInfo(name).absoluteFilePath();
}

}  // namespace

DocumentOpener SetDocumentOpener(DocumentOpener opener) {
  // The old opener must be taken out before the assignment overwrites it. Installing an empty one
  // brings back the fallback in OpenInWordProcessor.
  DocumentOpener previous = std::move(Opener());
  Opener() = std::move(opener);
  return previous;
}

bool OpenInWordProcessor(const QString& path) {
  if (path.isEmpty()) return false;
  if (Opener()) return Opener()(path);
  // Nobody is at the desktop of an unattended run: the document is named instead of opened.
  if (UnattendedRun()) {
    ShowMessage(QStringLiteral("Document written: ") + path, vbInformation);
    return false;
  }
  // True means only that the process started, not that a document appeared.
  return QProcess::startDetached(QStringLiteral("xdg-open"), {QFileInfo(path).absoluteFilePath()});
}

// ---- The session ----

WordSession::~WordSession() = default;

std::shared_ptr<WordSession> WordSession::Running() { return RunningSession().lock(); }

// When several documents fit a bare file name, the one earliest in the list wins, which is the one
// added or activated longest ago.
std::shared_ptr<DocumentHost> WordSession::Item(const QString& name) const {
  for (const Open& o : documents_)
    if (SameName(*o.doc, name)) return o.doc;
  return nullptr;
}

std::shared_ptr<DocumentHost> WordSession::Active() const {
  return documents_.empty() ? nullptr : documents_.back().doc;
}

void WordSession::Add(const std::shared_ptr<DocumentHost>& doc, bool readOnly) {
  if (!doc) return;
  // Removing the host first keeps it listed once; adding it again moves it to the end and replaces
  // its read-only flag.
  Close(doc);
  documents_.push_back({doc, readOnly});
}

void WordSession::Activate(const std::shared_ptr<DocumentHost>& doc) {
  for (size_t i = 0; i < documents_.size(); ++i)
    if (documents_[i].doc == doc) {
      // Copied before the erase, which would otherwise destroy the entry and its read-only flag.
      // With A, B, C open, activating A leaves B, C, A.
      Open o = documents_[i];
      documents_.erase(documents_.begin() + static_cast<std::ptrdiff_t>(i));
      documents_.push_back(o);
      return;
    }
}

void WordSession::Close(const std::shared_ptr<DocumentHost>& doc) {
  // Matches the host object, not its name, and drops it without saving.
  std::erase_if(documents_, [&doc](const Open& o) { return o.doc == doc; });
}

bool WordSession::IsReadOnly(const std::shared_ptr<DocumentHost>& doc) const {
  for (const Open& o : documents_)
    if (o.doc == doc) return o.readOnly;
  return false;
}

// ---- clsWord ----

clsWord::~clsWord() {
  // Only a session this instance started goes with it; unsaved documents are dropped, as the
  // files hold what was saved.
  if (bQuit && oWordApp) oWordApp->documents_.clear();
  // The session object lives on while another instance holds it.
  oWordApp.reset();
}

bool clsWord::Init(bool bVisible, bool bEmbedded, bool bCreateNewInstance) {
  bQuit = false;
  oWordApp = bCreateNewInstance ? nullptr : WordSession::Running();
  if (!oWordApp) {
    oWordApp = std::make_shared<WordSession>();
    // A session started beside a running one is not published, so later instances keep attaching
    // to the earlier one.
    if (!WordSession::Running()) RunningSession() = oWordApp;
    bQuit = true;
  }
  if (!bEmbedded) Visible(bVisible);
  return true;
}

bool clsWord::SetFocus() {
  if (oWordApp && oWordApp->visible && oWordApp->Active()) OpenInWordProcessor(oWordApp->Active()->FullName());
  return true;
}

std::shared_ptr<DocumentHost> clsWord::Doc() const { return oWordApp ? oWordApp->Active() : nullptr; }

bool clsWord::Visible() const { return oWordApp && oWordApp->visible; }

void clsWord::Visible(bool vNewValue) {
  if (!oWordApp) return;
  // Worked out before the flag is overwritten: only a change from hidden to shown opens the
  // documents, so repeating the call opens nothing twice.
  const bool shown = vNewValue && !oWordApp->visible;
  oWordApp->visible = vNewValue;
  if (shown)
    for (const WordSession::Open& o : oWordApp->documents_)
      if (o.doc->Exists()) OpenInWordProcessor(o.doc->FullName());
}

std::shared_ptr<DocumentHost> clsWord::OpenDoc(const QString& Doc, bool bRO) {
  error_.clear();
  if (!oWordApp || Doc.isEmpty()) return nullptr;
  // An open document comes back as it stands: bRO does not change its flag, and it does not become
  // the active one.
  if (std::shared_ptr<DocumentHost> open = oWordApp->Item(Doc)) return open;
  std::shared_ptr<DocumentHost> doc = NewDocumentHost(Doc);
  if (!doc->Open(Doc)) {
    error_ = doc->ErrorText();
    return nullptr;
  }
  oWordApp->Add(doc, bRO);
  if (oWordApp->visible) OpenInWordProcessor(doc->FullName());
  return doc;
}

// A null result alone does not mean failure, since success without bKeepOpen gives it too; a
// failed SaveAs also fills ErrorText.
std::shared_ptr<DocumentHost> clsWord::CreateBlankDoc(const QString& Doc, bool bKeepOpen) {
  error_.clear();
  if (!oWordApp || Doc.isEmpty()) return nullptr;
  if (std::shared_ptr<DocumentHost> open = oWordApp->Item(Doc)) {
    if (bKeepOpen) return open;
    oWordApp->Close(open);
    return nullptr;
  }
  std::shared_ptr<DocumentHost> doc = NewDocumentHost(Doc);
  if (!doc->SaveAs(Doc)) {
    error_ = doc->ErrorText();
    return nullptr;
  }
  if (!bKeepOpen) return nullptr;
  oWordApp->Add(doc, false);
  if (oWordApp->visible) OpenInWordProcessor(doc->FullName());
  return doc;
}

bool clsWord::Save() {
  error_.clear();
  const std::shared_ptr<DocumentHost> doc = Doc();
  if (!doc) {
    error_ = QStringLiteral("No document is open.");
    return false;
  }
  // The read-only flag belongs to the session's entry, not to the host, so it is checked before
  // the host's own Save.
  if (oWordApp->IsReadOnly(doc)) {
    error_ = QStringLiteral("The document was opened read-only: ") + doc->FullName();
    return false;
  }
  if (doc->Save()) return true;
  error_ = doc->ErrorText();
  return false;
}

bool clsWord::mmOpenDataSource(const QString& /*mdb*/, const QString& /*Table*/) {
  error_ = QStringLiteral("The word processor's own mail merge is not used: the program merges letters itself.");
  return false;
}

// Goes through mmOpenDataSource so that ErrorText carries the same refusal.
bool clsWord::mmExec() { return mmOpenDataSource(QString(), QString()); }

bool clsWord::ActivateDocument(const QString& nm) {
  if (!oWordApp) return false;
  const std::shared_ptr<DocumentHost> doc = oWordApp->Item(nm);
  if (!doc) return false;
  oWordApp->Activate(doc);
  return true;
}

std::optional<bool> clsWord::ScreenUpdating(std::optional<bool> bToggle) {
  if (!oWordApp) return std::nullopt;
  if (bToggle) oWordApp->screenUpdating = *bToggle;
  return oWordApp->screenUpdating;
}

}  // namespace tl::mm
