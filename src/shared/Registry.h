#pragma once
// The key store that stands in for the Windows registry: machine-wide settings, the data
// providers' registration, the database engine's format lists and the other keys the program
// reads and, rarely, writes. Each root key is one INI-style text file:
//
//   HKEY_CURRENT_USER    <user config folder>/Quenterra/HKEY_CURRENT_USER.ini
//   HKEY_LOCAL_MACHINE   <machine folder>/HKEY_LOCAL_MACHINE.ini
//   HKEY_CLASSES_ROOT    <machine folder>/HKEY_CLASSES_ROOT.ini   (and likewise HKEY_USERS,
//                                                                   HKEY_CURRENT_CONFIG)
//
// The user config folder is QStandardPaths' generic config location (XDG_CONFIG_HOME); the
// machine folder is $TALLOMIR_MACHINE_DIR, "/etc/xdg/tallomir" when that is unset. The machine
// files normally belong to root, so a normal user can read but not write them.
//
// File layout (UTF-8, CR LF or LF):
//
//   ; a comment (also "#")
//   [SOFTWARE\Quenterra\Tallomir For Ruvari SQL Edition\Settings]
//   "Language"="EN"            text (REG_SZ); \\ \" \r \n are the escapes inside quotes
//   @="text"                   the key's default (unnamed) value
//   "JITDebug"=dword:00000001  32-bit number (REG_DWORD), 1 to 8 hex digits
//   "Blob"=hex:01,00,00        binary (REG_BINARY), bytes in hex
//   "Path"=hex(2):25,00        any type: the type number in hex, then the raw bytes
//   Splash=start               unquoted names and unquoted text are accepted when read
//
// A section is a key path below the root with "\" between the names ("[]" is the root itself);
// a key exists when its section, or a section below it, is present. Key and value names ignore
// letter case. Nothing here creates a key: installers and administrators write the sections.
// Texts are kept as UTF-8 bytes with a terminating NUL, so a text value written here has the
// byte length the Windows 8-bit interface would give it. Writes rewrite the whole file through
// a temporary file; lines that are not values (comments, unknown lines) are kept as they are.
//
// No routine raises or shows a message: failures come back as the Windows error codes below.

#include <QString>

#include <cstdint>

#include "shared/Variant.h"

namespace tl {

// Predefined root handles, with the numbers Windows gives them (as signed 32-bit integers).
inline constexpr std::int32_t HKEY_CLASSES_ROOT = static_cast<std::int32_t>(0x80000000u);
inline constexpr std::int32_t HKEY_CURRENT_USER = static_cast<std::int32_t>(0x80000001u);
inline constexpr std::int32_t HKEY_LOCAL_MACHINE = static_cast<std::int32_t>(0x80000002u);
inline constexpr std::int32_t HKEY_USERS = static_cast<std::int32_t>(0x80000003u);
inline constexpr std::int32_t HKEY_CURRENT_CONFIG = static_cast<std::int32_t>(0x80000005u);

// Value types.
inline constexpr std::int32_t REG_SZ = 1;
inline constexpr std::int32_t REG_BINARY = 3;  // read as a 32-bit number, never written
inline constexpr std::int32_t REG_DWORD = 4;

// Result codes (the Windows system error numbers).
inline constexpr std::int32_t ERROR_SUCCESS = 0;
inline constexpr std::int32_t ERROR_FILE_NOT_FOUND = 2;    // missing key or value
inline constexpr std::int32_t ERROR_ACCESS_DENIED = 5;     // store not writable, key opened for reading
inline constexpr std::int32_t ERROR_INVALID_HANDLE = 6;    // 0, closed or unknown handle
inline constexpr std::int32_t ERROR_INVALID_PARAMETER = 87;  // value that is no 32-bit number
inline constexpr std::int32_t ERROR_MORE_DATA = 234;       // data larger than the reader's buffer

// Longest name (in characters, with the terminating NUL) the enumerations return; a longer
// name reads as "none", as a fixed buffer of that size would give.
inline constexpr int kRegistryEnumBufferChars = 2000;

// The file that holds the root's keys; empty for a handle that is no root.
QString RegistryStoreFile(std::int32_t root);

// Opens the key for reading, reads the value through RegistryQueryValue and closes the key: a
// text, a 32-bit integer, or Empty when the key or value is missing or cannot be read. An empty
// valueName reads the key's default value.
Variant RegistryGetValue(std::int32_t root, const QString& subKey, const QString& valueName);

// Reads one value of an open key (a handle of RegistryOpenKey or a root).
//  - text: value = the stored text without its terminating NUL; a text of zero bytes gives Empty.
//  - 32-bit number and binary: the bytes as a little-endian number (a one-byte 01 gives 1);
//    binary data longer than four bytes does not fit and gives ERROR_MORE_DATA, value unset.
//  - other types: -1, value unset.
// A missing value or bad handle returns its error code and leaves value unset.
std::int32_t RegistryQueryValue(std::int32_t openKey, const QString& valueName, Variant& value);

// Writes one value into an existing key; a missing key is neither created nor written
// (ERROR_FILE_NOT_FOUND). Types as RegistryWriteValue.
std::int32_t RegistrySetValue(std::int32_t root, const QString& subKey, const QString& valueName,
                              const Variant& value, std::int32_t valueType);

// Writes through a key opened for writing: REG_SZ stores the value's text with a NUL (its byte
// length counts the NUL), REG_DWORD the value converted to a 32-bit integer (Empty as 0; a value
// that converts to none gives ERROR_INVALID_PARAMETER and writes nothing); any other type writes
// nothing and returns 0. Handles of RegistryOpenKey are read-only: ERROR_ACCESS_DENIED.
std::int32_t RegistryWriteValue(std::int32_t openKey, const QString& valueName, std::int32_t valueType,
                                const Variant& value);

// Deletes one value; every failure is ignored.
void RegistryDeleteValue(std::int32_t root, const QString& subKey, const QString& valueName);

// True when the key can be opened for reading.
bool RegistryKeyExists(std::int32_t root, const QString& subKey);

// The key opened for reading, or 0. root may also be a handle from an earlier RegistryOpenKey;
// an empty subKey opens the root (or that key) itself. Close it with RegistryCloseKey.
std::int32_t RegistryOpenKey(std::int32_t root, const QString& subKey);

// Name of the sub-key at the 0-based index, sub-keys in alphabetical order ignoring letter case;
// empty past the end or on any error.
QString RegistryEnumKeyName(std::int32_t openKey, std::int32_t index);

// Name of the value at the 0-based index, in file order; empty past the end or on any error
// (the default value's name is empty too, so it ends an enumeration).
QString RegistryEnumValueName(std::int32_t openKey, std::int32_t index);

// Closes a handle of RegistryOpenKey; roots and unknown handles are left alone.
void RegistryCloseKey(std::int32_t openKey);

}  // namespace tl
