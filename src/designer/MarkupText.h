#pragma once
// Parameter texts shown as markup: "Select [Columns=?] From [Table=?]" becomes literal text with
// one hyperlink per "[name=value]" parameter ("?" = not set: the link shows the name). A click on
// a link asks for the value with the prompt or picker its name calls for, the text is rebuilt from
// the links and the owning window is told (XMLControlLinkUpdated).
//
// Values may hold brackets: they are written "\[" and "\]" inside the text (ResolveParms in
// DataGen.h reads them back the same way). Everything put into the markup is XML-escaped.

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace tl::designer {

class clsXMLControl;
class clsXMLControlLink;

// The prompts and pickers a link click opens; the window supplies them (tests answer them).
// Each answers the new value, or "" to keep the current one.
struct LinkActions {
  std::function<QString(const QString& prompt, const QString& current)> inputBox;
  std::function<QString(const QString& table, const QString& current)> pickColumns;  // "a,b"
  std::function<QString(const QString& table, const QString& current)> pickColumn;
  std::function<QString(const QString& current)> pickTable;
  std::function<QString(const QString& table, const QString& current)> pickCriteria;
  std::function<QString(const QString& current)> pickDate;  // "yyyy-mm-dd"
};

// The window that owns parameter texts.
class XMLControlOwner {
 public:
  virtual ~XMLControlOwner() = default;
  virtual bool XMLControlLinkUpdated(clsXMLControlLink* oLink) = 0;
  virtual LinkActions& Actions() = 0;
};

// One piece of a parameter text: literal text (raw, as written) or a parameter.
struct ParmPiece {
  bool parameter = false;
  QString text;   // literal: as written
  QString name;   // parameter: its name and its value (unescaped)
  QString value;
};
// A text cut into literal pieces and parameters; a "[" without "]" leaves the rest literal.
std::vector<ParmPiece> ScanParameterText(const QString& text);
QString XmlEscape(const QString& text);

class clsXMLControlLink {
 public:
  enum Kind { None, Text, Number, Columns, Column, Table, Where, Date, From, UpTo, Increment, Between, And, Items, Item };
  static Kind KindOf(const QString& name);

  void Init(const QString& lName, const QString& lTarget, clsXMLControl* objParent);
  // The click: asks for the value, rebuilds the owner's text and tells the window. True.
  bool Handler(int index = 1);

  QString linkName;
  QString linkTarget = QStringLiteral("?");
  QString linkTargetXML;
  clsXMLControl* oParent = nullptr;
  XMLControlOwner* oGrandParent = nullptr;

 private:
  QString PromptForValue(Kind kind, const QString& current);
};

class clsXMLControl {
 public:
  // A non-empty iniString is a new text (its links are made; call Clear first); an empty one
  // rebuilds the text from the links' values. A given owner and a non-empty tag replace theirs.
  void Init(const QString& iniString, XMLControlOwner* objParent = nullptr, const QString& sTag = QString());
  int Count() const { return static_cast<int>(links_.size()); }
  void Clear();
  // The click on the link tagged tag ("name" or "name_index").
  void Handler(const QString& tag);
  clsXMLControlLink* Link(int k) const { return links_.at(static_cast<size_t>(k)).get(); }
  // The markup as rich text for a label: links as <a href="name">.
  QString Html() const;

  QString InitString;
  QString ctlXml;
  XMLControlOwner* oParent = nullptr;
  QString Tag;
  QString Table1;

 private:
  QString RebuildInitString() const;
  std::vector<std::unique_ptr<clsXMLControlLink>> links_;
};

// ---- The column dialog's rules (no widgets) ----

// The functions the column dialog offers, in list order.
const QStringList& OfferedFunctions();
// A new source entry for function, with its template; FixedValue takes "[Text=?]" for a text or
// character type, else "[Number=?]".
QString SourceTemplate(const QString& function, const QString& typeText);
// Whether the function's entry holds two texts.
bool IsTwoTextFunction(const QString& function);
// An entry's function name and its first and second text ("0" when there is no second).
void SplitSourceEntry(const QString& entry, QString& name, QString& first, QString& second);
// The entry again, with the texts given (the second only for two-text functions).
QString JoinSourceEntry(const QString& name, const QString& first, const QString& second);
// The panel captions for a function; false when it shows no texts. secondCaption empty: one text.
bool PanelCaptions(const QString& function, QString& firstCaption, QString& secondCaption, bool& tall);
// The checks of Save: the composed type, or false with the message.
bool ComposeColumnType(const QString& type, const QString& width, const QString& decimals, QString& composed, QString& message);

}  // namespace tl::designer
