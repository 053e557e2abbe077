#pragma once
// Skins: the widget styles the toolkit offers (QStyleFactory), each with the colour variations
// "NormalBlue.ini", "NormalSilver.ini" and "NormalBlack.ini" (palettes). The chosen skin and
// variation live in the settings "Style" and "StyleINI" of section "Settings". Styles and
// palettes are this platform's own look, so a skin is drawn whatever platform version
// PlatformServices reports. The text "None" (message -1) removes the skin.
//
// One instance, oUIThemes (ShellGlobals.h), for the whole run. User-interface thread only.

#include <QPalette>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include "shared/Variant.h"

class QWidget;

namespace tl {

// The stand-in of the skin framework control: enumerates, loads and applies skins.
class SkinFramework {
 public:
  struct SkinDescription {
    QString Name;
    QString Path;  // the style key it is made from
    QStringList Variations;
  };
  // The skins available; the folder is not consulted (styles are built into the toolkit), so
  // every folder gives the same list.
  std::vector<SkinDescription> EnumerateSkins(const QString& folder) const;
  // Loads a skin (style key) with a variation; false when the style cannot be made.
  bool LoadSkin(const QString& path, const QString& variation);
  // Draws the loaded skin on the window (and, since styles are program-wide, on every window).
  // Nothing before a skin was loaded.
  void ApplyWindow(QWidget* window);
  // Back to the look the program started with.
  void RemoveSkin();
  // Apply options; the program sets bit 1.
  int ApplyOptions = 0;
  // Dialog background texture of a window: 6 on with tab texture, 1 off (kept as a property).
  void EnableThemeDialogTexture(QWidget* window, int flags);

  QString LoadedSkin() const { return loadedPath_; }
  QString LoadedVariation() const { return loadedVariation_; }
  bool Applied() const { return applied_; }

  // The palette of a variation: "NormalBlack.ini" dark, "NormalSilver.ini" grey, "NormalBlue.ini"
  // blue highlights; any other name the style's own palette.
  static QPalette VariationPalette(const QString& styleKey, const QString& variation);

 private:
  void RememberOriginal();
  QString loadedPath_;
  QString loadedVariation_;
  QString appliedPath_;
  QString appliedVariation_;
  bool applied_ = false;
  bool haveOriginal_ = false;
  QString originalStyle_;
  QPalette originalPalette_;
};

class clsUIThemes {
 public:
  // Element 0 the number n of skins, 1 to n their names.
  CountFirstArray SkinArray;
  // Element 0 the number m of variations of the current skin, 1 to m their INI names; empty when
  // the current skin was not found.
  std::optional<CountFirstArray> SkinINIArray;
  QString Skin;
  QString SkinINI;
  SkinFramework* oSkinFramework = nullptr;

  clsUIThemes();
  ~clsUIThemes();

  // Reads the settings, finds the skins, fills SkinArray and SkinINIArray. ooSkinFramework may be
  // null: the object then uses a framework of its own.
  bool Init(QWidget* ooParent, SkinFramework* ooSkinFramework);
  // Writes Skin and SkinINI to the settings.
  bool Finit();
  // Stores the choice ("" keeps the stored one) and applies it to the window.
  bool Apply(const QString& applySkin, const QString& applySkinINI);
  void EnableThemeDialogTexture(QWidget* hWnd);
  void DisableThemeDialogTexture(QWidget* hWnd);
  // The variations of a skin (exact name); empty when there is no such skin.
  std::optional<CountFirstArray> GetSkinIniArray(const QString& mySkin);

 private:
  const SkinFramework::SkinDescription* FindSkin(const QString& name) const;
  CountFirstArray ListSkins() const;

  QPointer<QWidget> ooParent_;
  std::vector<SkinFramework::SkinDescription> skins_;
  const SkinFramework::SkinDescription* current_ = nullptr;
  SkinFramework ownFramework_;
};

}  // namespace tl
