/*
 * Offers the toolkit's widget styles as skins, keeps the chosen skin and variation, and draws them
 * on the whole application. clsUIThemes reads the choice in Init, changes it in Apply and writes
 * it back in Finit; SkinFramework does the drawing. Apply goes through FindSkin, then LoadSkin,
 * which only records the choice, then ApplyWindow, which sets style and palette. The look found
 * before the first skin is remembered so that RemoveSkin can restore it.
 */
#include "shell/commandbars/clsUIThemes.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

#include "shared/AppGlobals.h"
#include "shared/Paths.h"
#include "shared/PlatformServices.h"
#include "shared/Settings.h"

namespace tl {

namespace {
const QString kDefaultSkinName = QStringLiteral("Windows Vista Style");
}  // namespace

// ---- SkinFramework ----

std::vector<SkinFramework::SkinDescription> SkinFramework::EnumerateSkins(const QString& /*folder*/) const {
  std::vector<SkinDescription> skins;
  const QStringList keys = QStyleFactory::keys();
  for (const QString& key : keys)
    skins.push_back(SkinDescription{
        key, key, {QStringLiteral("NormalBlue.ini"), QStringLiteral("NormalSilver.ini"), QStringLiteral("NormalBlack.ini")}});
  return skins;
}

// Runs its body once: a later call would record a skin as the original look. The flag stays set
// after RemoveSkin, so the first look serves every later removal.
void SkinFramework::RememberOriginal() {
  if (haveOriginal_) return;
  originalStyle_ = QApplication::style() ? QApplication::style()->name() : QString();
  originalPalette_ = QApplication::palette();
  haveOriginal_ = true;
}

// Only records the choice; nothing is drawn until ApplyWindow. A refused name leaves the
// previously loaded skin in place.
bool SkinFramework::LoadSkin(const QString& path, const QString& variation) {
  if (!QStyleFactory::keys().contains(path, Qt::CaseInsensitive)) return false;
  loadedPath_ = path;
  loadedVariation_ = variation;
  return true;
}

QPalette SkinFramework::VariationPalette(const QString& styleKey, const QString& variation) {
  // The style is made only to read its palette, which is a value of its own and outlives the
  // delete. An unknown key falls back to the application's current palette.
  QStyle* style = QStyleFactory::create(styleKey);
  QPalette p = style ? style->standardPalette() : QApplication::palette();
  delete style;
  if (variation.compare(QLatin1String("NormalBlue.ini"), Qt::CaseInsensitive) == 0) {
    p.setColor(QPalette::Highlight, QColor(51, 115, 196));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Window, QColor(223, 233, 245));
    p.setColor(QPalette::Button, QColor(213, 228, 242));
  } else if (variation.compare(QLatin1String("NormalSilver.ini"), Qt::CaseInsensitive) == 0) {
    p.setColor(QPalette::Highlight, QColor(110, 118, 130));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Window, QColor(228, 230, 234));
    p.setColor(QPalette::Button, QColor(220, 223, 228));
  } else if (variation.compare(QLatin1String("NormalBlack.ini"), Qt::CaseInsensitive) == 0) {
    const QColor window(53, 53, 53), base(35, 35, 35), text(230, 230, 230);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Highlight, QColor(42, 130, 218));
    p.setColor(QPalette::HighlightedText, Qt::black);
    // Setting a role without a group covers the disabled group too, so these greys must come after
    // the general text colours or they would be overwritten.
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(127, 127, 127));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(127, 127, 127));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(127, 127, 127));
  }
  return p;
}

void SkinFramework::ApplyWindow(QWidget* /*window*/) {
  if (loadedPath_.isEmpty()) return;
  // Every main window applies the stored skin as it loads; the one already drawn is left as it is
  // rather than polishing every widget of the program again.
  if (applied_ && appliedPath_ == loadedPath_ && appliedVariation_ == loadedVariation_) return;
  // Must come before setStyle, while the application still has its starting look.
  RememberOriginal();
  // Styles are program-wide in this toolkit: the dialogs a window opens take its look too.
  if (QStyle* style = QStyleFactory::create(loadedPath_)) {
    // The application takes ownership of the style, so it is not deleted here. The applied fields
    // change only when a style was made, so a failed attempt is tried again next time.
    QApplication::setStyle(style);
    QApplication::setPalette(VariationPalette(loadedPath_, loadedVariation_));
    applied_ = true;
    appliedPath_ = loadedPath_;
    appliedVariation_ = loadedVariation_;
  }
}

void SkinFramework::RemoveSkin() {
  // Cleared even when no skin was drawn, so that a later ApplyWindow finds nothing to draw.
  loadedPath_.clear();
  loadedVariation_.clear();
  if (!applied_ || !haveOriginal_) return;
  if (QStyle* style = QStyleFactory::create(originalStyle_)) QApplication::setStyle(style);
  QApplication::setPalette(originalPalette_);
  // Forgetting the applied skin lets the same one be drawn again later; otherwise ApplyWindow
  // would take it as already in place.
  applied_ = false;
  appliedPath_.clear();
  appliedVariation_.clear();
}

void SkinFramework::EnableThemeDialogTexture(QWidget* window, int flags) {
  if (window) window->setProperty("themeDialogTexture", flags);
}

// ---- clsUIThemes ----

clsUIThemes::clsUIThemes() : oSkinFramework(&ownFramework_) {}

clsUIThemes::~clsUIThemes() = default;

// A null framework keeps the one in use, at first the object's own. The order matters: settings,
// skin list, replacement of the default name, then the arrays built from the result.
bool clsUIThemes::Init(QWidget* ooParent, SkinFramework* ooSkinFramework) {
  ooParent_ = ooParent;
  if (ooSkinFramework) oSkinFramework = ooSkinFramework;
  Skin = ReadSetting(QStringLiteral("Settings"), QStringLiteral("Style"), kDefaultSkinName, false).ToString();
  SkinINI = ReadSetting(QStringLiteral("Settings"), QStringLiteral("StyleINI"), QStringLiteral("NormalBlue.ini"), false)
                .ToString();
  skins_ = oSkinFramework->EnumerateSkins(ProgramFolder);
  if (skins_.empty()) skins_ = oSkinFramework->EnumerateSkins(QStringLiteral("C:\\@Styles"));
  if (skins_.empty()) skins_ = oSkinFramework->EnumerateSkins(JoinPath(SpecialFolderPath(56), QStringLiteral("Themes")));
  // The old pointer led into the list just replaced. GetSkinIniArray below sets it anew.
  current_ = nullptr;
  // The default skin's name is no style of this toolkit: it stands for the toolkit's own
  // cross-platform style, so that the default look applies from the first start.
  if (Skin == kDefaultSkinName && !FindSkin(Skin)) {
    // With the default setting and a style list holding Fusion, Skin becomes "Fusion", and Finit
    // then stores that name instead of the default one.
    if (FindSkin(QStringLiteral("Fusion")))
      Skin = QStringLiteral("Fusion");
    else if (!skins_.empty())
      Skin = skins_.front().Name;
  }
  SkinArray = ListSkins();
  SkinINIArray = GetSkinIniArray(Skin);
  return true;
}

// Writes the choice as it stands, including a name that Apply found no skin for.
bool clsUIThemes::Finit() {
  WriteSetting(QStringLiteral("Settings"), QStringLiteral("Style"), Skin);
  WriteSetting(QStringLiteral("Settings"), QStringLiteral("StyleINI"), SkinINI);
  return true;
}

// An empty argument keeps its half of the choice: with Skin "Fusion", an empty skin and
// "NormalBlack.ini" change the palette alone. The choice is kept before the lookup, so "None" is
// remembered as well. The result is true on every path.
bool clsUIThemes::Apply(const QString& applySkin, const QString& applySkinINI) {
  const QString skin = applySkin.isEmpty() ? Skin : applySkin;
  const QString variation = applySkinINI.isEmpty() ? SkinINI : applySkinINI;
  Skin = skin;
  SkinINI = variation;
  if (skin.isEmpty() || skin == GetMessageText(-1, QStringLiteral("None"))) {
    oSkinFramework->RemoveSkin();
    return true;
  }
  current_ = FindSkin(skin);
  // A name that is no skin here ("Use System", a skin of an older installation) changes nothing.
  if (current_) {
    if (oSkinFramework->LoadSkin(current_->Path, variation)) {
      oSkinFramework->ApplyWindow(ooParent_);
      // Sets the lowest bit and leaves other options as they are: 4 becomes 5.
      oSkinFramework->ApplyOptions |= 1;
    }
  }
  return true;
}

void clsUIThemes::EnableThemeDialogTexture(QWidget* hWnd) { oSkinFramework->EnableThemeDialogTexture(hWnd, 6); }

void clsUIThemes::DisableThemeDialogTexture(QWidget* hWnd) { oSkinFramework->EnableThemeDialogTexture(hWnd, 1); }

// Also makes the named skin the current one, or none when it is not found. A skin with three
// variations gives four elements: 3, then the names.
std::optional<CountFirstArray> clsUIThemes::GetSkinIniArray(const QString& mySkin) {
  current_ = FindSkin(mySkin);
  if (!current_) return std::nullopt;
  CountFirstArray out;
  out.emplace_back(static_cast<int32_t>(current_->Variations.size()));
  for (const QString& v : current_->Variations) out.emplace_back(v);
  return out;
}

// The match is exact, case included, unlike the one in LoadSkin. The pointer leads into skins_ and
// holds only until Init fills that list again.
const SkinFramework::SkinDescription* clsUIThemes::FindSkin(const QString& name) const {
  for (const auto& s : skins_) {
    if (s.Name == name) return &s;
  }
  return nullptr;
}

// Without skins the result is still one element, the count 0.
CountFirstArray clsUIThemes::ListSkins() const {
  CountFirstArray out;
  out.emplace_back(static_cast<int32_t>(skins_.size()));
  for (const auto& s : skins_) out.emplace_back(s.Name);
  return out;
}

}  // namespace tl
