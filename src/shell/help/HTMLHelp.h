#pragma once
// The help viewer's front: a help file, a page inside it, and the display commands of the help
// viewer (topic, contents, index, search, keyword and link lookups, text pop-ups), with the
// registration of help files and the version checks of the viewer's parts.
//
// A "help file" here is the path of the compiled help file ("brivex.chm" in the program folder).
// Its pages are read from the folder "help" beside that file when it is there (the program ships
// them so), else from the compiled file itself through chmlib, unpacked to the temporary folder.
// The file counts as present when either exists.
//
// Every display goes through one function, HtmlHelpRequest, which hands a HelpRequest to the
// installed viewer: the program's own shows pages as help tabs of a main window (HelpViewer.h);
// tests install a recorder. The checks and messages of this class run before it.
//
// Message boxes carry the caption "HTML Help Class"; their texts are fixed, not translated.
// User-interface thread only.

#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class QWidget;

namespace tl {

// The viewer commands, with the numbers the help viewer API gives them.
enum HelpCommand : int32_t {
  HH_DISPLAY_TOPIC = 0,
  HH_DISPLAY_TOC = 1,
  HH_DISPLAY_INDEX = 2,
  HH_DISPLAY_SEARCH = 3,
  HH_KEYWORD_LOOKUP = 13,
  HH_DISPLAY_TEXT_POPUP = 14,
  HH_HELP_CONTEXT = 15,
  HH_CLOSE_ALL = 18,
  HH_ALINK_LOOKUP = 19,
};

// Keyword and link lookups: what the viewer is asked to find and what it falls back to.
struct HH_AKLINK {
  int32_t cbStruct = 28;
  bool fReserved = false;
  QString pszKeywords;     // ";"-separated keywords
  QString pszUrl;          // page shown when nothing is found; empty for none
  QString pszMsgText;      // message shown when nothing is found; empty for none
  QString pszMsgTitle;
  QString pszWindow;       // empty: the file's default window
  bool fIndexOnFail = false;
};

// The search tab's query.
struct HH_FTS_QUERY {
  int32_t cbStruct = 32;
  bool fUniCodeStrings = false;
  QString pszSearchQuery;
  int32_t iProximity = 0;
  bool fStemmedSearch = false;
  bool fTitleOnly = false;
  bool fExecute = true;
  QString pszWindow;
};

// A text pop-up at a screen position.
struct HH_POPUP {
  int32_t cbStruct = 50;
  int32_t idString = 0;
  QString pszText;
  int32_t ptX = 0, ptY = 0;  // pixels, screen
  uint32_t clrForeground = 0, clrBackground = 0;  // 0x00BBGGRR
  int32_t rcMargins[4] = {-1, -1, -1, -1};
  QString pszFont;  // "face, size, charset, styles"
};

// One call of the viewer: the arguments as the help viewer API receives them.
struct HelpRequest {
  QWidget* owner = nullptr;  // the window that owns the viewer; null for none
  QString file;              // help file, optionally followed by ">" and a window type
  int32_t command = HH_DISPLAY_TOPIC;
  QString topic;             // HH_DISPLAY_TOPIC: the page; HH_DISPLAY_TEXT_POPUP, type 1: the pop-up file
  int32_t topicId = 0;       // HH_HELP_CONTEXT
  HH_AKLINK link;            // HH_KEYWORD_LOOKUP, HH_ALINK_LOOKUP
  HH_FTS_QUERY query;        // HH_DISPLAY_SEARCH
  HH_POPUP popup;            // HH_DISPLAY_TEXT_POPUP
};

// The viewer: shows a request and returns the handle of the window it used (0 when it showed no
// window). An empty function restores the program's own viewer.
using HelpViewerFunction = std::function<int32_t(const HelpRequest&)>;
HelpViewerFunction SetHelpViewer(HelpViewerFunction viewer);

// Hands request to the installed viewer.
int32_t HtmlHelpRequest(const HelpRequest& request);

class HTMLHelp {
 public:
  // ---- Methods ----
  // The viewer windows have no system menu with a jump-to-address entry: nothing to remove.
  void HHDeleteJumpURLSysMenu(int32_t HH_hWnd);
  void HHDisplayTopicURL(QWidget* CallingForm);
  void HHDisplayTopicID(QWidget* CallingForm);
  void HHDisplaySearch(QWidget* CallingForm);
  void HHDisplayKeyword(QWidget* CallingForm);
  void HHDisplayIndex(QWidget* CallingForm);
  void HHDisplayContents(QWidget* CallingForm);
  void HHDisplayALink(QWidget* CallingForm);
  // Registration of a help file's folder under the machine key "Software\Microsoft\Windows\HTML
  // Help": one text value per file, named by the file name, holding the folder with a trailing
  // separator. The names may be changed in place (cut to the bare file name).
  void HHRegister(QString& FileToRegister);
  void HHUnRegister(QString& FileToUnRegister);
  // Fills HHRegFileName, HHRegFilePath and HHRegFileExists; false.
  bool HHCheckRegistry(QString& FileToCheck);
  // Closes every viewer window.
  void HHClose();
  void HHDisplayPopup(QWidget* CallingForm);
  void HHInvokeWhatsThisHelp(QWidget* CallingForm);
  bool HHVerifyMinConfig(int32_t MinHHVersion, int32_t MinIEVersion);
  // True when the file exists. A bare file name (no folder) is first completed from its
  // registration, else from the program folder, in place.
  bool EnsureFileExists(QString& FileToFind);
  // 1: the program folder's "Library.chm"; 2: "Library.txt"; else "".
  QString HHSetHelpFile(int32_t intSelHelpFile) const;

  // ---- Properties ----
  void setHHWindow(const QString& vData) { mHHWindow = vData; }
  QString HHWindow() const { return mHHWindow; }
  void setHHTopicURL(const QString& vData) { mHHTopicURL = vData; }
  QString HHTopicURL() const { return mHHTopicURL; }
  void setHHTopicID(int32_t vData) { mHHTopicID = vData; }
  int32_t HHTopicID() const { return mHHTopicID; }
  void setHHMsgTitle(const QString& vData) { mHHMsgTitle = vData; }
  QString HHMsgTitle() const { return mHHMsgTitle; }
  void setHHMsgText(const QString& vData) { mHHMsgText = vData; }
  QString HHMsgText() const { return mHHMsgText; }
  void setHHKeyword(const QString& vData) { mHHKeyword = vData; }
  QString HHKeyword() const { return mHHKeyword; }
  void setHHDefaultURL(const QString& vData) { mHHDefaultURL = vData; }
  QString HHDefaultURL() const { return mHHDefaultURL; }
  void setHHALink(const QString& vData) { mHHALink = vData; }
  QString HHALink() const { return mHHALink; }
  void setCHMFile(const QString& vData) { mCHMFile = vData; }
  QString CHMFile() const { return mCHMFile; }
  void setHHShowOnTop(bool vData) { mHHShowOnTop = vData; }
  bool HHShowOnTop() const { return mHHShowOnTop; }
  QString HHRegFileName() const { return mHHRegFileName; }
  QString HHRegFilePath() const { return mHHRegFilePath; }
  bool HHRegFileExists() const { return mHHRegFileExists; }
  void setHHPopupFile(const QString& vData) { mHHPopupFile = vData; }
  void setHHPopupID(int32_t vData) { mHHPopupID = vData; }
  void setHHPopupText(const QString& vData) { mHHPopupText = vData; }
  void setHHPopupType(int32_t vData) { mHHPopupType = vData; }
  void setHHPopupTextColor(uint32_t vData) { mHHPopupTextColor = vData; }
  void setHHPopupBackColor(uint32_t vData) { mHHPopupBackColor = vData; }
  void setHHPopupCustomTextColor(uint32_t vData) { mHHPopupCustomTextColor = vData; }
  void setHHPopupCustomBackColor(uint32_t vData) { mHHPopupCustomBackColor = vData; }
  void setHHPopupCustomColors(bool vData) { mHHPopupCustomColors = vData; }
  bool HHPopupCustomColors() const { return mHHPopupCustomColors; }
  void setHHPopupTextFont(const QString& vData) { mHHPopupTextFont = vData; }
  void setHHPopupTextSize(const QString& vData) { mHHPopupTextSize = vData; }
  void setHHPopupTextBold(bool vData) { mHHPopupTextBold = vData; }
  void setHHPopupTextItalic(bool vData) { mHHPopupTextItalic = vData; }
  void setHHPopupTextUnderline(bool vData) { mHHPopupTextUnderline = vData; }
  // The viewer is built into the program, so it is always there.
  bool HHInstalled();
  QString HHVersion();
  QString IEVersion();
  QString HHFriendlyName();
  QString IEFriendlyName();
  // Returns the handle of the HTML Help window opened by one of the Display* methods except
  // HHDisplayPopup; 0, after a warning, when there is none.
  int32_t HHWndHandle();

  // The pop-up's font text as the viewer receives it ("Arial, 10, ascii, Bold Italic Underline").
  QString PopupFontText() const;

 private:
  bool DisplayChecks();
  QString FileArgument() const;
  QWidget* Owner(QWidget* CallingForm) const;
  void DisplayCommon(QWidget* CallingForm, int32_t command);
  void LinkLookup(QWidget* CallingForm, bool keyword);
  void ReadHHVersion();
  void ReadIEVersion();

  QString mCHMFile;
  QString mHHALink;
  QString mHHDefaultURL;
  bool mHHInstalled = false;
  QString mHHKeyword;
  QString mHHMsgText;
  QString mHHMsgTitle;
  bool mHHShowOnTop = false;
  int32_t mHHTopicID = 0;
  QString mHHTopicURL;
  QString mHHWindow;
  QString mHHRegFileName;
  QString mHHRegFilePath;
  bool mHHRegFileExists = false;
  QString mHHPopupFile;
  int32_t mHHPopupType = 0;
  QString mHHPopupText;
  int32_t mHHPopupID = 0;
  uint32_t mHHPopupTextColor = 0;
  uint32_t mHHPopupBackColor = 0;
  uint32_t mHHPopupCustomTextColor = 0;
  uint32_t mHHPopupCustomBackColor = 0;
  bool mHHPopupCustomColors = false;
  QString mHHPopupTextFont;
  QString mHHPopupTextSize;
  bool mHHPopupTextBold = false;
  bool mHHPopupTextItalic = false;
  bool mHHPopupTextUnderline = false;
  QString mHHVersion;
  QString mIEVersion;
  QString mHHFriendlyName;
  QString mIEFriendlyName;
  int32_t mHHWndHandle = 0;
};

// ---- Helpers of the class, open to tests ----

// Passes when the name ends in "chm" (any letter case); else the warning
// name + " is not a valid HTML Help file." and false.
bool IsValidHelpFile(const QString& name);
// The same for text pop-up sources ("txt").
bool IsValidPopupFile(const QString& name);
// "4.74.8702.00" when build > 0, else "major.minor(2).revision(4)".
QString FormatFileVersionText(int16_t major, int16_t minor, int16_t build, int16_t revision);
// Release names of the viewer's and the browser's versions; "unknown" when none matches.
QString MapHHFriendlyName(const QString& version);
QString MapIEFriendlyName(const QString& version);
// The minimum version text of a code (16 to 26, 256 to 273); empty for other codes.
QString MinimumHHVersion(int32_t code);
QString MinimumIEVersion(int32_t code);

// Where the pages of a help file are: the folder "help" beside it.
QString HelpPagesFolder(const QString& helpFile);
// True when the help file or its pages folder exists.
bool HelpFilePresent(const QString& helpFile);

// Where a compiled help file is unpacked: a help file of the same name in a folder of the
// temporary folder that belongs to chmFile alone; its pages go to that folder's "help".
QString UnpackedHelpFile(const QString& chmFile);

// Where a page of a help file is read from: the file in the pages folder when it is there, else
// the page unpacked from the compiled file (chmlib) beside UnpackedHelpFile. Empty when the
// page is in neither. page may start with "/" and may carry an anchor ("#part"), which is kept
// off the returned path.
QString LocateHelpPage(const QString& helpFile, const QString& page);

// Extracts every page of a compiled help file into folder (created when missing) and returns
// true on success. Names that would leave the folder ("..", absolute) and the file's own
// internal entries ("#", "$" names) are skipped. False when chmlib is not there or the file
// cannot be read.
bool ExtractHelpFile(const QString& chmFile, const QString& folder);
// Whether the program was built with chmlib.
bool HelpFileReaderAvailable();

}  // namespace tl
