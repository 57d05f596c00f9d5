// Registry access by textual key path.
//
// Every registry access of the converter goes through RegPathValue, RegKeyExists and
// RegDeletePath, which take the key as one line of text such as
// "HKEY_CURRENT_USER\Control Panel\International". The first component names the root: exactly
// "HKEY_LOCAL_MACHINE" selects the local-machine root, anything else the current-user root.
// Runs of backslashes count as one separator, and leading or trailing ones are ignored. Callers
// never hold key handles, and no handle outlives a call.
//
// On Windows the functions use the Win32 registry. Elsewhere they use a store of our own with
// the same operations and statuses, kept in a text file in the .reg export format (see
// registry_store.h). CMake picks the backend (registry_backend.h).
#pragma once

#include <cstdint>

namespace tabrel {

// Win32 status codes, as the registry functions return them.
inline constexpr int32_t kRegSuccess = 0;            // ERROR_SUCCESS
inline constexpr int32_t kRegNotFound = 2;           // ERROR_FILE_NOT_FOUND
inline constexpr int32_t kRegAccessDenied = 5;       // ERROR_ACCESS_DENIED
inline constexpr int32_t kRegInvalidParameter = 87;  // ERROR_INVALID_PARAMETER
inline constexpr int32_t kRegMoreData = 234;         // ERROR_MORE_DATA
inline constexpr int32_t kRegCorrupt = 1009;         // ERROR_BADDB
inline constexpr int32_t kRegCantRead = 1012;        // ERROR_CANTREAD
inline constexpr int32_t kRegCantWrite = 1013;       // ERROR_CANTWRITE

// A read delivers at most this many bytes, its terminating NUL included.
inline constexpr uint32_t kRegReadCapacity = 256;
// Key paths longer than this, or with more components after the root, are refused with
// kRegInvalidParameter.
inline constexpr uint32_t kRegMaxPathLength = 2047;
inline constexpr uint32_t kRegMaxComponents = 63;

// Reads or writes the value valueName of the key at keyPath, creating every missing key of the
// path first (also for a read). What it does depends on the last two arguments:
//   number given                 -> writes the REG_DWORD *number (text is not looked at)
//   number null, text non-empty  -> writes the REG_SZ text, its NUL included
//   number null, text empty      -> reads the value into text, which must hold
//                                   kRegReadCapacity bytes; the text is always terminated and
//                                   stays empty when the value is missing or does not fit.
// Returns the status of the last registry operation, kRegSuccess on success.
int32_t RegPathValue(const char* keyPath, const char* valueName, char* text, uint32_t* number);

// The read of RegPathValue (into text, which must hold kRegReadCapacity bytes; the keys of the
// path created), with the characters of the text whole: UTF-8 from the Win32 registry, where
// RegPathValue gives the ANSI code page with "?" for a character that it lacks; from the file
// store the bytes of its file, as RegPathValue gives them (UTF-8, or Windows-1252 from a file
// saved in it).
int32_t RegPathReadText(const char* keyPath, const char* valueName, char* text);

// The read of RegPathValue (the keys of the path created, the ANSI code page's characters)
// into text, which holds capacity bytes: for values that may be longer than kRegReadCapacity
// allows, such as the paths of the settings. The text stays empty when the value is missing or
// does not fit, its NUL included.
int32_t RegPathReadLong(const char* keyPath, const char* valueName, char* text, uint32_t capacity);

// Deletes the last key of keyPath from its parent, opening (never creating) every key on the
// way. Returns the status of the first open that failed, or of the deletion. The path must
// name at least one key below the root.
int32_t RegDeletePath(const char* keyPath);

// Returns whether every key of keyPath exists, opening (never creating) each one on the way.
// False when the path is refused as above or the registry cannot be read. The root alone
// always exists.
bool RegKeyExists(const char* keyPath);

}  // namespace tabrel
