// Conversions between UTF-8 and Windows-1252, the handheld's character set. Neither direction
// substitutes anything: a character that the target lacks, or bytes that are no character of
// the source, stop the conversion there. The five bytes that Windows-1252 leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) are no characters, in either direction.
//
// ConvertText has one implementation per platform, chosen by CMake: iconv where the C library
// offers it (glibc), the Win32 code page functions on Windows, and in the browser, where the C
// library's iconv puts "*" for what it cannot convert, the one Windows-1252 table
// (ConvertWindows1252ByTable). The rest is shared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/windows1252.h"  // the UTF-8 forms: DecodeUtf8, Utf8SequenceLength

namespace tabrel {

enum class TextDirection { kUtf8ToWindows1252, kWindows1252ToUtf8 };

// Converts text and appends the result to out. Returns true, or false with *badOffset set to
// the offset in text of the first character that cannot be converted; a UTF-8 sequence cut
// off by the end of text counts as such. On failure out holds an unspecified prefix. Throws
// std::runtime_error when the system gives no conversion at all (no character is at fault).
bool ConvertText(TextDirection direction, std::string_view text, std::string& out,
                 size_t* badOffset);

// ConvertText by the one Windows-1252 table (engine/windows1252.h), on every platform: the
// same contract; nothing is substituted. The browser's ConvertText, and what a test holds the
// platform's to.
bool ConvertWindows1252ByTable(TextDirection direction, std::string_view text, std::string& out,
                               size_t* badOffset);

// Keeps what ConvertText needs loaded until the process ends, so that later conversions need
// no more files or memory to begin (the C library's iconv loads its tables from files, and
// may not try again after a failure). Does nothing where nothing is loaded.
void KeepTextConversions();

// Returns the length of the longest prefix of text that does not end inside a UTF-8 sequence,
// so that text can be converted in pieces: what follows it belongs to the next piece.
size_t CompleteUtf8Prefix(std::string_view text);

// Converts a file name as the system gives it to the program (UTF-8 here; on Windows the
// program's narrow text: UTF-8 for the tool, the ANSI code page for the dialog program) into
// Windows-1252 and appends it to out. Returns an empty text, or what keeps a character of the name
// from converting ("U+0151 has no Windows-1252 form"); out then holds an unspecified prefix.
std::string FileNameToWindows1252(std::string_view name, std::string& out);
// The same for a name in UTF-8, as FileNameToWindows1252 takes it where names are UTF-8 (and
// on Windows in a program whose narrow text is UTF-8, platform/path_text.h).
std::string Utf8FileNameToWindows1252(std::string_view name, std::string& out);

// Describes the character at offset that ConvertText refused, e.g. "U+0151 has no
// Windows-1252 form", "invalid UTF-8 (byte 0xC3)", "byte 0x81 is no Windows-1252 character".
std::string DescribeBadCharacter(TextDirection direction, std::string_view text, size_t offset);

// Why ConvertText refused a character: the messages give a cause and a fix for each.
enum class CharacterFault {
    kNoWindows1252Form,     // a character of UTF-8 that Windows-1252 lacks
    kReplacementCharacter,  // U+FFFD, which stands for a character a program could not read
    kInvalidUtf8,           // bytes that are no UTF-8 character, or one cut off by the end
    kUndefinedByte,         // a Windows-1252 byte that stands for no character
};

// The fault of the character at offset that ConvertText refused.
CharacterFault ClassifyBadCharacter(TextDirection direction, std::string_view text, size_t offset);

// True for the bytes that Windows-1252 leaves undefined.
inline bool IsUndefinedInWindows1252(unsigned char byte) {
    return byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D;
}

}  // namespace tabrel
