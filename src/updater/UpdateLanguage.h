#pragma once
// The updater's texts. It has no language database: every caller passes the English text, and
// the one other language the updater knows is Spanish, for the language code "ES" (exactly).

#include <QString>

namespace tl::updater {

class clsUpdateLanguage {
 public:
  // The language code; empty means English.
  QString lc;

  // The text of message n in the language lc: the Spanish text for "ES" when n has one, else
  // msgText as given.
  QString msg(int n, const QString& msgText) const;
};

}  // namespace tl::updater
