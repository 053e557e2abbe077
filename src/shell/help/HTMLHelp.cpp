/*
 * Turns the settings of an HTMLHelp object into requests for the installed help viewer, and keeps
 * the registration and version data that go with a help file. A topic, contents, index, search or
 * link display first checks the file, which may rewrite the stored path to a full one, and only
 * then builds a HelpRequest and keeps the returned handle. A bare file name is completed from the
 * machine key's registration or else from the program folder, and registering and unregistering
 * use that same lookup. Version checks compare fixed built-in version texts with two tables of
 * releases.
 */
#include "shell/help/HTMLHelp.h"

#include <QCursor>
#include <QWhatsThis>

#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/Paths.h"
#include "shared/Registry.h"

namespace tl {

namespace {

const QString kBoxTitle = QStringLiteral("HTML Help Class");
const QString kRegistrationKey = QStringLiteral("Software\\Microsoft\\Windows\\HTML Help");

// The viewer and its browser are built into the program, so there is no installed component
// whose version could be read. They answer as the newest release of each that the version tables
// know, so every minimum the tables offer is met.
const QString kBuiltInViewerVersion = QStringLiteral("4.74.8702.00");
const QString kBuiltInBrowserVersion = QStringLiteral("5.50.3825.1300");

void ShowWarningBox(const QString& text) { ShowMessage(text, vbOKOnly | vbExclamation, kBoxTitle); }
void ShowInfoBox(const QString& text) { ShowMessage(text, vbOKOnly | vbInformation, kBoxTitle); }

// Only "/" counts as a separator here. This decides whether a name is taken as it stands or
// completed by EnsureFileExists.
bool HasFolder(const QString& path) { return path.contains(QLatin1Char('/')); }

// Without a separator lastIndexOf gives -1, so mid starts at 0 and the whole name comes back:
// "a/b.chm" gives "b.chm", and "b.chm" stays as it is.
QString AfterLastSeparator(const QString& path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }

// The text value of valueName (letter case ignored) under the machine key, as a (name, text)
// pair; both empty when the key or a text value of that name is missing. The name is the value's
// own, as registered: file names on this platform are case-sensitive, so a file looked up in
// another letter case must still be found under the name it was registered with.
struct RegValue {
  QString name;
  QString text;
};

// Walks the value names by index instead of querying valueName directly, because only the walk
// reveals the spelling under which the value was registered.
RegValue FindRegValue(int32_t root, const QString& subKey, const QString& valueName) {
  RegValue result;
  const int32_t key = RegistryOpenKey(root, subKey);
  if (key == 0) return result;
  for (int32_t i = 0;; ++i) {
    const QString name = RegistryEnumValueName(key, i);
    if (name.isEmpty()) break;
    if (name.compare(valueName, Qt::CaseInsensitive) != 0) continue;
    Variant value;
    // Both fields are set together, so callers can take a non-empty name as proof that a text
    // value was found.
    if (RegistryQueryValue(key, name, value) == ERROR_SUCCESS && value.IsString()) {
      result.name = name;
      result.text = value.ToString();
    }
    // The first name that matches ends the search, even when its value could not be read or is not
    // text.
    break;
  }
  // Reached from both ways out of the loop, so an opened key is closed whether or not a match was
  // found.
  RegistryCloseKey(key);
  return result;
}

// One release. minimum is the text a caller's code selects for comparison, while version is the
// full text that release lookups match exactly, so the two columns are not interchangeable.
struct VersionRow {
  int32_t code;
  const char* minimum;
  const char* version;
  const char* release;
};

// The built-in viewer version must equal a version entry here to have a release name;
// "4.74.8702.00" matches the last row and gives "1.3".
const VersionRow kViewerVersions[] = {
    {16, "4.72.7290", "4.72.7290.00", "1.0"},
    {17, "4.72.7323", "4.72.7323.00", "1.1"},
    {18, "4.72.7325", "4.72.7325.00", "1.1a"},
    {19, "4.72.8164.0", "4.72.8164.00", "1.1b"},
    {20, "4.73.8252", "4.73.8252.00", "1.2"},
    {21, "4.73.8412", "4.73.8412.00", "1.21"},
    {22, "4.73.8474", "4.73.8474.00", "1.21a"},
    {23, "4.73.8561", "4.73.8561.00", "1.22"},
    {24, "4.74.8566", "4.74.8566.00", "1.3 Windows 2000 Beta"},
    {25, "4.74.8637", "4.74.8637.00", "1.3 IE 5.5 Platform Preview Beta"},
    {26, "4.74.8702", "4.74.8702.00", "1.3"},
};

// Code 0: a release that no minimum selects.
const VersionRow kBrowserVersions[] = {
    {256, "4.70.1155", "4.70.1155.0000", "3.0"},
    {257, "4.70.1158", "4.70.1158.0000", "3.0 OSR2"},
    {258, "4.70.1215", "4.70.1215.0000", "3.02"},
    {259, "4.70.1300", "4.70.1300.0000", "3.02"},
    {260, "4.71.1008.3", "4.71.1008.3000", "4.0 PP2"},
    {261, "4.71.1712.5", "4.71.1712.5000", "4.0"},
    {262, "4.72.2106.7", "4.72.2106.7000", "4.01"},
    {263, "4.72.3110.03", "4.72.3110.0300", "4.0 SP1"},
    {264, "4.72.3612.1707", "4.72.3612.1707", "4.0 SP2"},
    {265, "5.00.0518.5", "5.00.0518.5000", "5.0 beta 1"},
    {266, "5.00.0910.1308", "5.00.0910.1308", "5.0 beta 2"},
    {267, "5.00.2014.213", "5.00.2014.2130", "5.0"},
    {268, "5.00.2314.1000", "5.00.2314.1000", "5.0a (Ruvari 2000)"},
    {269, "5.00.2614.3500", "5.00.2614.3500", "5.0b (Windows 98 SE)"},
    {270, "5.0.2717.2000", "5.00.2717.2000", "5.0c (Icon Security Issue Update)"},
    {271, "5.00.2721.1400", "5.00.2721.1400", "5.0d (ImportExport Favorites Issue Update)"},
    {272, "5.00.2919.800", "5.00.2919.800", "5.x (Windows 2000 RC1, build 5.00.2072)"},
    {273, "5.00.2919.3800", "5.00.2919.3800", "5.x (Windows 2000 RC2, build 5.00.2128)"},
    {0, "5.00.2919.6307", "5.00.2919.6307", "5.01"},
    {0, "5.50.3825.1300", "5.50.3825.1300", "5.5 Platform Preview"},
};

// Taking the table by reference to an array lets N be deduced, so a row added to a table is
// searched without a count to update.
template <std::size_t N>
QString MinimumOf(const VersionRow (&rows)[N], int32_t code) {
  // Without this test, code 0 would match the first browser row marked 0 and return
  // "5.00.2919.6307" as a minimum.
  if (code == 0) return QString();
  for (const VersionRow& row : rows) {
    if (row.code == code) return QString::fromLatin1(row.minimum);
  }
  return QString();
}

// The match is on the whole text: "4.73.8412.00" gives "1.21", but its minimum form "4.73.8412"
// gives "unknown".
template <std::size_t N>
QString ReleaseOf(const VersionRow (&rows)[N], const QString& version) {
  for (const VersionRow& row : rows) {
    if (version == QLatin1String(row.version)) return QString::fromLatin1(row.release);
  }
  return QStringLiteral("unknown");
}

// width is a lower bound, not a limit: 7 at width 2 gives "07", while 8702 at width 2 stays
// "8702".
QString Padded(int value, int width) { return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0')); }

}  // namespace

// ---- Helpers ----

bool IsValidHelpFile(const QString& name) {
  if (name.right(3).compare(QLatin1String("chm"), Qt::CaseInsensitive) == 0) return true;
  ShowWarningBox(name + QStringLiteral(" is not a valid HTML Help file."));
  return false;
}

bool IsValidPopupFile(const QString& name) {
  if (name.right(3).compare(QLatin1String("txt"), Qt::CaseInsensitive) == 0) return true;
  ShowWarningBox(QStringLiteral("The file specified as the text popup source, '") + name +
                 QStringLiteral("', is not a valid popup file."));
  return false;
}

// With a build, 4, 74, 8702, 0 gives "4.74.8702.00". With build 0 that part is dropped and the
// revision takes four digits, so 4, 70, 0, 1155 gives "4.70.1155".
QString FormatFileVersionText(int16_t major, int16_t minor, int16_t build, int16_t revision) {
  if (build > 0)
    return QString::number(major) + QLatin1Char('.') + Padded(minor, 2) + QLatin1Char('.') + Padded(build, 2) +
           QLatin1Char('.') + Padded(revision, 2);
  return QString::number(major) + QLatin1Char('.') + Padded(minor, 2) + QLatin1Char('.') + Padded(revision, 4);
}

QString MapHHFriendlyName(const QString& version) { return ReleaseOf(kViewerVersions, version); }
QString MapIEFriendlyName(const QString& version) { return ReleaseOf(kBrowserVersions, version); }
QString MinimumHHVersion(int32_t code) { return MinimumOf(kViewerVersions, code); }
QString MinimumIEVersion(int32_t code) { return MinimumOf(kBrowserVersions, code); }

// ---- Display ----

bool HTMLHelp::DisplayChecks() { return IsValidHelpFile(mCHMFile) && EnsureFileExists(mCHMFile); }

QString HTMLHelp::FileArgument() const {
  // A window name of blanks counts as none. Otherwise "brivex.chm" with window "main" gives
  // "brivex.chm>main".
  if (mHHWindow.trimmed().isEmpty()) return mCHMFile;
  return mCHMFile + QLatin1Char('>') + mHHWindow;
}

// The calling window owns the viewer only when HHShowOnTop is set; otherwise the request carries
// no owner.
QWidget* HTMLHelp::Owner(QWidget* CallingForm) const { return mHHShowOnTop ? CallingForm : nullptr; }

void HTMLHelp::DisplayCommon(QWidget* CallingForm, int32_t command) {
  // Must run before FileArgument, since the check can replace a bare mCHMFile with its full path.
  // When it fails, nothing is sent and the handle of the earlier display is kept.
  if (!DisplayChecks()) return;
  HelpRequest request;
  request.owner = Owner(CallingForm);
  request.file = FileArgument();
  request.command = command;
  // Topic and topic ID are filled only for the command that reads them; for the others they keep
  // the defaults of HelpRequest.
  if (command == HH_DISPLAY_TOPIC) request.topic = mHHTopicURL;
  if (command == HH_HELP_CONTEXT) request.topicId = mHHTopicID;
  mHHWndHandle = HtmlHelpRequest(request);
}

void HTMLHelp::HHDeleteJumpURLSysMenu(int32_t HH_hWnd) { Q_UNUSED(HH_hWnd); }

void HTMLHelp::HHDisplayTopicURL(QWidget* CallingForm) { DisplayCommon(CallingForm, HH_DISPLAY_TOPIC); }
void HTMLHelp::HHDisplayTopicID(QWidget* CallingForm) { DisplayCommon(CallingForm, HH_HELP_CONTEXT); }
void HTMLHelp::HHDisplaySearch(QWidget* CallingForm) { DisplayCommon(CallingForm, HH_DISPLAY_SEARCH); }
void HTMLHelp::HHDisplayIndex(QWidget* CallingForm) { DisplayCommon(CallingForm, HH_DISPLAY_INDEX); }
void HTMLHelp::HHDisplayContents(QWidget* CallingForm) { DisplayCommon(CallingForm, HH_DISPLAY_TOC); }
void HTMLHelp::HHDisplayKeyword(QWidget* CallingForm) { LinkLookup(CallingForm, true); }
void HTMLHelp::HHDisplayALink(QWidget* CallingForm) { LinkLookup(CallingForm, false); }

void HTMLHelp::LinkLookup(QWidget* CallingForm, bool keyword) {
  if (!DisplayChecks()) return;
  // A keyword lookup sends two requests: the file is first opened with no topic named, then
  // searched. A link lookup sends only the second.
  if (keyword) {
    HelpRequest open;
    open.owner = Owner(CallingForm);
    open.file = FileArgument();
    open.command = HH_DISPLAY_TOPIC;
    mHHWndHandle = HtmlHelpRequest(open);
  }
  HelpRequest request;
  request.owner = Owner(CallingForm);
  // The plain file name goes here, without the ">" part, because a lookup carries its window in
  // link.pszWindow.
  request.file = mCHMFile;
  request.command = keyword ? HH_KEYWORD_LOOKUP : HH_ALINK_LOOKUP;
  request.link.pszKeywords = keyword ? mHHKeyword : mHHALink;
  request.link.pszUrl = mHHDefaultURL;
  request.link.pszMsgText = mHHMsgText;
  request.link.pszMsgTitle = mHHMsgTitle;
  if (!mHHWindow.trimmed().isEmpty()) request.link.pszWindow = mHHWindow;
  // Replaces the handle stored by the opening request, so HHWndHandle reports the window of the
  // lookup itself.
  mHHWndHandle = HtmlHelpRequest(request);
}

// Names neither file nor owner, so it runs without the file checks and works even when no help
// file is set.
void HTMLHelp::HHClose() {
  HelpRequest request;
  request.command = HH_CLOSE_ALL;
  HtmlHelpRequest(request);
}

// Empty font or size falls back to Arial and 10. The styles follow the last comma, each of the
// first two with a trailing space: bold alone gives "Arial, 10, ascii, Bold ", and no style leaves
// "Arial, 10, ascii, ".
QString HTMLHelp::PopupFontText() const {
  const QString font = mHHPopupTextFont.isEmpty() ? QStringLiteral("Arial") : mHHPopupTextFont;
  const QString size = mHHPopupTextSize.isEmpty() ? QStringLiteral("10") : mHHPopupTextSize;
  QString text = font + QStringLiteral(", ") + size + QStringLiteral(", ascii, ");
  if (mHHPopupTextBold) text += QStringLiteral("Bold ");
  if (mHHPopupTextItalic) text += QStringLiteral("Italic ");
  if (mHHPopupTextUnderline) text += QStringLiteral("Underline");
  return text;
}

// The type picks the source of the text: 1 a text file inside the help file, 2 a program message
// by ID, 4 the text set by the caller. Other types show nothing. Only type 1 needs the help file,
// so only it runs the file checks.
void HTMLHelp::HHDisplayPopup(QWidget* CallingForm) {
  if (mHHPopupType == 0) return;
  if (mHHPopupType == 1 && !DisplayChecks()) return;

  HelpRequest request;
  // The pop-up belongs to the calling form whatever HHShowOnTop says, unlike the other displays.
  request.owner = CallingForm;
  request.command = HH_DISPLAY_TEXT_POPUP;
  HH_POPUP& popup = request.popup;
  // The pop-up opens at the mouse pointer; QCursor::pos gives screen coordinates, which is what
  // HH_POPUP expects.
  const QPoint at = QCursor::pos();
  popup.ptX = at.x();
  popup.ptY = at.y();
  popup.clrForeground = mHHPopupCustomColors ? mHHPopupCustomTextColor : mHHPopupTextColor;
  popup.clrBackground = mHHPopupCustomColors ? mHHPopupCustomBackColor : mHHPopupBackColor;
  switch (mHHPopupType) {
    case 2:
      // The program's own texts stand in for string resources.
      popup.pszText = GetMessageText(mHHPopupID, QString());
      break;
    case 4:
      if (mHHPopupText.isEmpty()) return;
      popup.pszText = mHHPopupText;
      break;
    default:
      popup.idString = mHHPopupID;
      break;
  }
  popup.pszFont = PopupFontText();

  if (mHHPopupType == 1) {
    if (!IsValidPopupFile(mHHPopupFile)) return;
    // Addresses the text inside the compiled file: "brivex.chm" and "tips.txt" give
    // "brivex.chm::/tips.txt".
    request.file = mCHMFile + QStringLiteral("::/") + mHHPopupFile;
    request.topic = mHHPopupFile;
  } else if (mHHPopupType != 2 && mHHPopupType != 4) {
    return;
  }
  HtmlHelpRequest(request);

  // Colours and font settings serve one pop-up and must be set again for the next. The early
  // returns above skip this reset, so settings survive a pop-up that was not sent.
  mHHPopupTextColor = mHHPopupBackColor = mHHPopupCustomTextColor = mHHPopupCustomBackColor = 0;
  mHHPopupTextFont = QStringLiteral("Arial");
  mHHPopupTextSize = QStringLiteral("10");
  mHHPopupTextBold = mHHPopupTextItalic = mHHPopupTextUnderline = false;
}

void HTMLHelp::HHInvokeWhatsThisHelp(QWidget* CallingForm) {
  Q_UNUSED(CallingForm);
  // Starts Qt's own What's This mode and needs no help file or viewer request.
  QWhatsThis::enterWhatsThisMode();
}

// ---- Files and registration ----

bool HTMLHelp::EnsureFileExists(QString& FileToFind) {
  // Names with a folder are left untouched. HHCheckRegistry relies on this when it calls back with
  // a full path, as the two methods would otherwise call each other without end.
  if (!HasFolder(FileToFind)) {
    QString bare = FileToFind;
    HHCheckRegistry(bare);
    if (!mHHRegFileName.isEmpty())
      FileToFind = mHHRegFilePath + mHHRegFileName;
    else
      FileToFind = JoinPath(ProgramFolder, FileToFind);
  }
  if (!HelpFilePresent(FileToFind)) {
    ShowWarningBox(QStringLiteral("The file ") + FileToFind + QStringLiteral(" does not exist.") + QLatin1Char('\n') +
                   QStringLiteral("Please make sure the correct path and file name have been specified."));
    return false;
  }
  return true;
}

// Each path returns false, so callers must read the result from the mHHReg fields; a non-empty
// mHHRegFileName means the file is registered.
bool HTMLHelp::HHCheckRegistry(QString& FileToCheck) {
  if (FileToCheck.isEmpty()) return false;
  mHHRegFileExists = false;
  // A rejected name returns before the lookup, leaving the registered name and path of the
  // previous check in place.
  if (!IsValidHelpFile(FileToCheck)) return false;
  const RegValue found = FindRegValue(HKEY_LOCAL_MACHINE, kRegistrationKey, AfterLastSeparator(FileToCheck));
  mHHRegFileName = found.name;
  mHHRegFilePath = found.text;
  if (!found.name.isEmpty()) {
    QString registered = mHHRegFilePath + QLatin1Char('/') + mHHRegFileName;
    // The joined path contains "/", so this call only tests for the file. A registered file that
    // is gone brings up the missing-file warning here.
    mHHRegFileExists = EnsureFileExists(registered);
  }
  return false;
}

void HTMLHelp::HHRegister(QString& FileToRegister) {
  if (FileToRegister.isEmpty() || !IsValidHelpFile(FileToRegister)) return;
  QString check = FileToRegister;
  HHCheckRegistry(check);
  // Any existing registration stops the call, even one for another folder, since the lookup goes
  // by file name alone. To move a file's registration, unregister it first.
  if (!mHHRegFileName.isEmpty()) {
    ShowInfoBox(QStringLiteral("The file ") + FileToRegister + QStringLiteral(" is already registered.  ") +
                QStringLiteral("HHRegister will not be run as no action need be taken."));
    return;
  }
  QString path = FileToRegister;
  // Completes a bare name in path, so that there is a folder to store.
  if (!IsValidHelpFile(path) || !EnsureFileExists(path)) return;
  if (!HasFolder(path)) {
    ShowWarningBox(QStringLiteral("Cannot register ") + path + QStringLiteral(" without having a supplied path.\""));
    return;
  }
  // The name is cut first because its length marks where the folder ends: "/opt/app/brivex.chm"
  // gives "brivex.chm" and the folder "/opt/app/", whose trailing separator EnsureFileExists needs
  // when it joins the two.
  FileToRegister = AfterLastSeparator(path);
  const QString folder = path.left(path.size() - FileToRegister.size());
  // The store never creates keys: a missing key is the same failure as one that cannot be opened
  // for writing.
  if (RegistrySetValue(HKEY_LOCAL_MACHINE, kRegistrationKey, FileToRegister, Variant(folder), REG_SZ) != ERROR_SUCCESS)
    ShowWarningBox(QStringLiteral("HTML Help Class: HHRegister Error"));
}

void HTMLHelp::HHUnRegister(QString& FileToUnRegister) {
  if (FileToUnRegister.isEmpty() || !IsValidHelpFile(FileToUnRegister)) return;
  QString check = FileToUnRegister;
  HHCheckRegistry(check);
  if (mHHRegFileName.isEmpty()) {
    ShowInfoBox(QStringLiteral("The file ") + FileToUnRegister + QStringLiteral(" is not registered.  ") +
                QStringLiteral("HHUnRegister will not be run as no action need be taken."));
    return;
  }
  FileToUnRegister = AfterLastSeparator(FileToUnRegister);
  RegistryDeleteValue(HKEY_LOCAL_MACHINE, kRegistrationKey, FileToUnRegister);
  // Looks the name up again after the deletion, so the mHHReg fields describe the present state
  // and not the entry just removed.
  HHCheckRegistry(FileToUnRegister);
}

QString HTMLHelp::HHSetHelpFile(int32_t intSelHelpFile) const {
  if (intSelHelpFile == 1) return JoinPath(ProgramFolder, QStringLiteral("Library.chm"));
  if (intSelHelpFile == 2) return QStringLiteral("Library.txt");
  return QString();
}

// ---- Versions ----

void HTMLHelp::ReadHHVersion() { mHHVersion = kBuiltInViewerVersion; }
void HTMLHelp::ReadIEVersion() { mIEVersion = kBuiltInBrowserVersion; }

// Both versions are read afresh, then each is compared with the minimum its code selects. An
// unknown code fails its part and turns the stored version, and so its release name, into
// "unknown".
bool HTMLHelp::HHVerifyMinConfig(int32_t MinHHVersion, int32_t MinIEVersion) {
  ReadHHVersion();
  ReadIEVersion();
  bool viewerOk = false;
  const QString minViewer = MinimumHHVersion(MinHHVersion);
  if (minViewer.isEmpty())
    mHHVersion = QStringLiteral("unknown");
  else
    viewerOk = mHHVersion.compare(minViewer, Qt::CaseInsensitive) >= 0;
  bool browserOk = false;
  // The comparison is by characters, not numbers, so it depends on fields of matching width.
  // "5.50.3825.1300" passes "5.00.2919.800" at the third character, where "5" is above "0".
  const QString minBrowser = MinimumIEVersion(MinIEVersion);
  if (minBrowser.isEmpty())
    mIEVersion = QStringLiteral("unknown");
  else
    browserOk = mIEVersion.compare(minBrowser, Qt::CaseInsensitive) >= 0;
  mHHFriendlyName = MapHHFriendlyName(mHHVersion);
  mIEFriendlyName = MapIEFriendlyName(mIEVersion);
  return viewerOk && browserOk;
}

bool HTMLHelp::HHInstalled() {
  mHHInstalled = true;
  return mHHInstalled;
}

// Reads again on each call, which also replaces an "unknown" left by HHVerifyMinConfig.
QString HTMLHelp::HHVersion() {
  ReadHHVersion();
  return mHHVersion;
}

QString HTMLHelp::IEVersion() {
  ReadIEVersion();
  return mIEVersion;
}

QString HTMLHelp::HHFriendlyName() {
  // Reads only when no version is stored, so after a check with an unknown code the name stays
  // "unknown" until HHVersion is called.
  if (mHHVersion.isEmpty()) ReadHHVersion();
  mHHFriendlyName = MapHHFriendlyName(mHHVersion);
  return mHHFriendlyName;
}

QString HTMLHelp::IEFriendlyName() {
  if (mIEVersion.isEmpty()) ReadIEVersion();
  mIEFriendlyName = MapIEFriendlyName(mIEVersion);
  return mIEFriendlyName;
}

int32_t HTMLHelp::HHWndHandle() {
  if (mHHWndHandle == 0) ShowWarningBox(QStringLiteral("No HTML Help window handle to retrieve."));
  return mHHWndHandle;
}

}  // namespace tl
