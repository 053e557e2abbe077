#include "shell/language/clsLanguage.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMetaProperty>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include "data/access/DataAccess.h"
#include "data/ado/Ado.h"
#include "shared/AppGlobals.h"
#include "shared/ui/FormsHelpers.h"

namespace tl {

std::unique_ptr<clsLanguage> oLanguage;

namespace {

const QString kEnglish = QStringLiteral("EN");

// The language database belongs to the program folder, which may be read-only, and is shared by
// every running copy: it is opened for reading only, so nothing (not even a journal) is written.
QString ReadOnlyConnectionString(const QString& path) {
  return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + ado::QuoteConnectionValue(path) +
         QStringLiteral(";Mode=Read;");
}

QString SqlText(const QString& text) {
  QString quoted = text;
  quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
  return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// The texts were typed on a Windows code page, where the ellipsis is one character (code 133);
// read through Latin-1 that byte arrives as U+0085, through the code page as U+2026.
QString ExpandEllipsis(QString text) {
  text.replace(QChar(0x2026), QStringLiteral("..."));
  text.replace(QChar(0x0085), QStringLiteral("..."));
  return text;
}

// The field's value as text; empty for a missing field (index -1), Null or Empty.
QString FieldText(const ado::Recordset& rs, int index) {
  if (index < 0) return QString();
  return rs.Value(index).ToString();
}

// The form's controls by name, letter case ignored as control names are; the first of a name wins.
class ControlIndex {
 public:
  explicit ControlIndex(QWidget* form) {
    const QList<QObject*> all = form->findChildren<QObject*>();
    for (QObject* o : all) {
      const QString name = o->objectName();
      if (!name.isEmpty() && !byName_.contains(name.toCaseFolded())) byName_.insert(name.toCaseFolded(), o);
    }
  }
  QObject* Find(const QString& name) const { return byName_.value(name.toCaseFolded(), nullptr); }

 private:
  QHash<QString, QObject*> byName_;
};

// Sets the caption of a control that has one. Text boxes, lists and grids have a text but no
// caption, so they are deliberately not matched by a generic "text" property.
void SetCaption(QObject* target, const QString& caption) {
  if (!target) return;
  const QMetaObject* mo = target->metaObject();
  const int own = mo->indexOfProperty("Caption");
  if (own >= 0 && mo->property(own).isWritable()) {
    target->setProperty("Caption", caption);
  } else if (auto* group = qobject_cast<QGroupBox*>(target)) {
    group->setTitle(caption);
  } else if (auto* menu = qobject_cast<QMenu*>(target)) {
    menu->setTitle(caption);
  } else if (auto* label = qobject_cast<QLabel*>(target)) {
    label->setText(caption);
  } else if (auto* button = qobject_cast<QAbstractButton*>(target)) {
    button->setText(caption);
  } else if (auto* action = qobject_cast<QAction*>(target)) {
    action->setText(caption);
  }
}

}  // namespace

// ---- File names per language ----

QString LanguagePrefix(const QString& lang) { return lang == kEnglish ? QString() : lang.toLower(); }

QString ProgramDataFileName(const QString& lang) {
  return QStringLiteral("brivex") + (lang == kEnglish ? QString() : lang) + QStringLiteral(".dat");
}

QString HelpFileNameFor(const QString& lPrefix) { return QStringLiteral("brivex") + lPrefix + QStringLiteral(".chm"); }

QString SampleDatabaseNameFor(const QString& lPrefix) {
  return QStringLiteral("Tallomir") + lPrefix + QStringLiteral(".db");
}

QString ControlArrayElementName(const QString& name, int index) {
  return name + QLatin1Char('(') + QString::number(index) + QLatin1Char(')');
}

QIcon ProgramIcon() {
  // A ledger sheet with a rising bar chart: the program reads tables and measures them.
  QPixmap pixmap(64, 64);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x1f, 0x5f, 0x7a));
  p.drawRoundedRect(QRectF(2, 2, 60, 60), 10, 10);
  p.setBrush(QColor(0xf2, 0xf2, 0xea));
  const int heights[] = {16, 28, 40};
  for (int i = 0; i < 3; ++i) p.drawRect(QRectF(13 + i * 14, 52 - heights[i], 10, heights[i]));
  p.end();
  return QIcon(pixmap);
}

// ---- clsLanguage ----

clsLanguage::clsLanguage() {
  // The lookup always goes through the global object, so it answers with the defaults until
  // start-up has stored one there and again once it is gone.
  SetMessageLookup([](int id) { return oLanguage ? oLanguage->MessageText(id) : QString(); });
}

clsLanguage::~clsLanguage() {
  Messages.clear();
  if (oConn) svCloseDB(oConn);
}

bool clsLanguage::Init(const QString& mdb, const QString& lang) {
  // A second Init starts over instead of listing every language twice.
  Languages.clear();
  if (oConn) svCloseDB(oConn);

  oConn = svOpenDB(mdb, ReadOnlyConnectionString(mdb));
  if (!oConn) return false;

  std::shared_ptr<ado::Recordset> rs = svOpenRs(oConn, QStringLiteral("Select * From [Languages]"), QStringLiteral("ReadOnly"));
  if (!rs) return false;

  Languages << QStringLiteral("EN=English");
  const int code = rs->FieldIndex(QStringLiteral("Language"));
  const int description = rs->FieldIndex(QStringLiteral("Description"));
  while (!rs->IsEOF()) {
    // A row without a code offers nothing to choose: picking it would select no language at all.
    const QString lc = FieldText(*rs, code);
    if (!lc.isEmpty()) Languages << lc + QLatin1Char('=') + FieldText(*rs, description);
    if (rs->MoveNext()) break;
  }
  svCloseRS(rs);

  SetLanguage(lang);
  return true;
}

void clsLanguage::SetLanguage(const QString& lang) {
  Language = lang;
  lPrefix = LanguagePrefix(lang);
  LoadMessages();
}

QString clsLanguage::MessageText(const Variant& key) const { return Messages.value(key.ToString()); }

void clsLanguage::LoadMessages() {
  Messages.clear();
  if (!oConn) return;
  std::shared_ptr<ado::Recordset> rs = svOpenRs(oConn, QStringLiteral("Select * From [Messages]"), QStringLiteral("ReadOnly"));
  if (!rs) return;

  const int id = rs->FieldIndex(QStringLiteral("ID"));
  const int own = rs->FieldIndex(lPrefix + QStringLiteral("Message"));
  const int english = rs->FieldIndex(QStringLiteral("Message"));
  while (!rs->IsEOF()) {
    QString text = FieldText(*rs, own);
    if (text.isEmpty()) text = FieldText(*rs, english);
    const Variant idValue = id >= 0 ? rs->Value(id) : Variant();
    if (!text.isEmpty() && !idValue.IsNull() && !idValue.IsEmpty()) {
      text = ExpandEllipsis(text);
      // The stored texts write a blank as "_", so no message can show an underscore.
      text.replace(QLatin1Char('_'), QLatin1Char(' '));
      const QString key = idValue.ToString();
      if (!Messages.contains(key)) Messages.insert(key, text);
    }
    if (rs->MoveNext()) break;
  }
  svCloseRS(rs);
}

void clsLanguage::LoadMenuCaptions(QWidget* frm, const QString& MenuName) {
  if (!frm || !oConn) return;
  std::shared_ptr<ado::Recordset> rs = svOpenRs(
      oConn, QStringLiteral("Select * From [Menus] Where [Menu] = ") + SqlText(MenuName), QStringLiteral("ReadOnly"));
  if (!rs) return;

  const ControlIndex controls(frm);
  const int name = rs->FieldIndex(QStringLiteral("Name"));
  const int caption = rs->FieldIndex(lPrefix + QStringLiteral("Caption"));
  while (!rs->IsEOF()) {
    const QString text = FieldText(*rs, caption);
    if (!text.isEmpty()) SetCaption(controls.Find(FieldText(*rs, name)), ExpandEllipsis(text));
    if (rs->MoveNext()) break;
  }
  svCloseRS(rs);
}

void clsLanguage::LocalizeForm(QWidget* frm) {
  if (!frm) return;
  frm->setWindowIcon(ProgramIcon());
  if (Language == kEnglish || !oConn) return;

  std::shared_ptr<ado::Recordset> rs = svOpenRs(
      oConn, QStringLiteral("Select * From [Dialogs] Where [FormName] = ") + SqlText(FormName(frm)), QStringLiteral("ReadOnly"));
  if (!rs) return;

  const ControlIndex controls(frm);
  const int controlName = rs->FieldIndex(QStringLiteral("ControlName"));
  const int controlIndex = rs->FieldIndex(QStringLiteral("ControlIndex"));
  const int messageId = rs->FieldIndex(QStringLiteral("MessageID"));
  const int ownCaption = rs->FieldIndex(lPrefix + QStringLiteral("Caption"));
  while (!rs->IsEOF()) {
    const Variant message = messageId >= 0 ? rs->Value(messageId) : Variant();
    const QString caption = message.ToDouble() > 0 ? MessageText(message) : FieldText(*rs, ownCaption);
    if (!caption.isEmpty()) {
      const QString target = FieldText(*rs, controlName);
      if (target == QLatin1String("svCaption")) {
        frm->setWindowTitle(caption);
      } else {
        // Null or a negative index names a single control; 0 and above an element of an array.
        const Variant index = controlIndex >= 0 ? rs->Value(controlIndex) : Variant();
        const bool element = !index.IsNull() && !index.IsEmpty() && index.IsNumeric() && index.ToDouble() >= 0;
        SetCaption(controls.Find(element ? ControlArrayElementName(target, index.ToLong()) : target), caption);
      }
    }
    if (rs->MoveNext()) break;
  }
  svCloseRS(rs);
}

}  // namespace tl
