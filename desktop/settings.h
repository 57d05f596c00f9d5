// The converter's remembered settings: the last direction and the four paths of a successful
// transfer, kept per Windows user in the settings key, "CSV Converter" below the product key.
//
//   value        holds                                  default when it reads empty
//   "Func"       "1" CSV to sheet database, "0" back     sheet database to CSV
//   "CSVNameI"   CSV input path                          none
//   "CSVNameO"   CSV output path                         none
//   "TbRlNameI"  sheet database input path               the user's Path + "\Backup\*.pdb"
//   "TbRlNameO"  sheet database output path              the install folder + "\*.pdb"
//
// A path reads back whole up to kMaxSettingPath characters, the longest path that the program
// takes (Windows' MAX_PATH less its NUL), which is all that a successful transfer can have
// saved; a longer stored value reads empty and so takes its default. The dialog puts what
// these functions return into its fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tabrel {

inline constexpr size_t kSettingsKeySize = 512;
inline constexpr char kSettingsKeyName[] = "CSV Converter";
inline constexpr char kFuncValue[] = "Func";
inline constexpr char kCsvInValue[] = "CSVNameI";
inline constexpr char kCsvOutValue[] = "CSVNameO";
inline constexpr char kPdbInValue[] = "TbRlNameI";
inline constexpr char kPdbOutValue[] = "TbRlNameO";

// The longest path that a setting gives back, and the buffer that reads it with its NUL.
inline constexpr size_t kMaxSettingPath = 259;
inline constexpr uint32_t kPathReadCapacity = kMaxSettingPath + 1;

extern char g_settingsKey[kSettingsKeySize];

// Forms the settings key path into key (kSettingsKeySize bytes).
void FormSettingsKey(char* key);

// Reads valueName of the settings key; when it reads empty, returns defaultText (empty when
// null). The read creates the settings key when it is missing.
std::string ReadSettingOrDefault(const char* key, const char* valueName, const char* defaultText);

// Reads "Func", the remembered direction (1: CSV to database), and returns its inverse, which
// the dialog's first turn of the direction makes the remembered one: 1 when "Func" starts with
// a number of 0 or less (a missing or non-numeric text included), 0 when that number is
// greater than 0.
int ReadSavedDirectionInverted(const char* key);

// Returns whether the decimal integer at the start of text, read as atoi reads it (leading
// white space, an optional sign, the digits up to the first other character), is above 0.
bool LeadingNumberIsPositive(const char* text);

// Writes "Func" ("1" when csvToPdb is nonzero, else "0"), then each non-empty path; an empty
// path leaves its stored value as it was.
void SaveSettings(const char* key, int csvToPdb, const std::string& csvIn,
                  const std::string& csvOut, const std::string& pdbIn, const std::string& pdbOut);

}  // namespace tabrel
