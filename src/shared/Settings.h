#pragma once
// The per-user settings store: every option and remembered dialog choice, addressed by section
// and key under the product name, plus the few values an installation presets for all users of
// the machine.
//
// Per-user store: one INI file per product, "<user config folder>/Quenterra/<product>.ini"
// (the generic config location, XDG_CONFIG_HOME), read and written through QSettings. Section and
// key names are case-folded before they reach the file, because stored callers read "Risk" where
// they wrote "RISK". Every value is kept as text and every write is on disk when the call returns,
// or, made while a SettingsWriteBatch is open on the thread, when the outermost batch closes.
//
// Machine-wide presets: the registry stand-in's HKEY_LOCAL_MACHINE key
// "SOFTWARE\Quenterra\<product>\<section>", value named by the key (see Registry.h).
//
// The updater reads its language under its own product name through the Product functions.

#include <QString>

#include "shared/Variant.h"

namespace tl {

// The product name the main program's settings live under (not the caption title).
inline constexpr char kSettingsProduct[] = "Tallomir For Ruvari SQL Edition";
// The updater's product name.
inline constexpr char kUpdaterProduct[] = "Tallomir For Ruvari";

// VB's Val: blanks, tabs and line feeds are ignored wherever they stand; then the longest
// leading number is read: optional sign, digits with one "." (never ","), an optional exponent
// ("E" or "D", optionally signed), or "&H"/"&O" followed by hex or octal digits, read as VB reads
// such literals: up to 4 hex (6 octal) digits as a 16-bit signed number when it fits, values up
// to FFFFFFFF as a 32-bit signed number ("&HFFFF" is -1, "&H10000" 65536). No leading number,
// or one too large for a double, gives 0.
double LeadingNumber(const QString& text);

// The text a value is stored as: numbers in decimal with "." (VB's CStr), flags as "1" and "0",
// Empty and Null as the empty text.
QString SettingText(const Variant& value);

// The per-user entry as text (the default's text form when the entry is missing), or its
// leading number as a double when bNumeric is set. An empty section or key name is never
// stored: the default comes back.
Variant ReadSetting(const QString& section, const QString& key, const Variant& defaultValue, bool bNumeric);

// As ReadSetting, but a missing or empty per-user entry falls back to the machine-wide value,
// and an empty or missing machine-wide value to the default.
Variant ReadMachineSetting(const QString& section, const QString& key, const Variant& defaultValue,
                           bool bNumeric);

// Writes the value's text to the per-user entry. False when the store could not be written
// (or the section or key name is empty); the old value then stays.
bool WriteSetting(const QString& section, const QString& key, const Variant& value);

// Writes the value as text into the machine-wide key (only where that key already exists and is
// writable) and then to the per-user entry. Every failure is ignored.
void WriteMachineSetting(const QString& section, const QString& key, const Variant& value);

// The same reads under another product name.
Variant ReadProductSetting(const QString& product, const QString& section, const QString& key,
                           const Variant& defaultValue, bool bNumeric);
Variant ReadProductMachineSetting(const QString& product, const QString& section, const QString& key,
                                  const Variant& defaultValue, bool bNumeric);

// Removes every entry of a section of the per-user store (resetting remembered window
// positions). False when the store could not be written.
bool DeleteSettingSection(const QString& section);

// Gathers the per-user writes and section removals made on this thread while it lives, which are
// then written to the file at once when the outermost batch closes: each write of the store
// replaces the whole file, locked and flushed to the disk, and the program's start and close make
// dozens. Reads in the batch see its writes; the file is whole before and after (a kill in the
// batch loses the batch's writes only). A write in a batch fails only when the store cannot be
// written at all; a failure of the final write goes to the trace log.
class SettingsWriteBatch {
 public:
  SettingsWriteBatch();
  ~SettingsWriteBatch();
  SettingsWriteBatch(const SettingsWriteBatch&) = delete;
  SettingsWriteBatch& operator=(const SettingsWriteBatch&) = delete;
};

// The per-user store's file for a product. The program's own is readable and writable by its
// owner alone (0600), made so before the first write: it keeps what reopens a database.
QString SettingsFile(const QString& product = QString::fromLatin1(kSettingsProduct));

}  // namespace tl
