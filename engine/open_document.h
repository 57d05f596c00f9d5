// What an OpenDocument file is, by its content. An OpenDocument file (.ods, .odt, ...) is a zip
// archive whose entry "mimetype" holds the document's media type in ASCII, with no line end;
// the format asks for that entry first in the archive and stored uncompressed, so that the
// type stands at a fixed place near the file's start:
//
//   offset  size  local file header of the first entry
//   0       4     "PK" 03 04
//   8       2     compression method, little-endian (0: stored)
//   18      4     compressed size, little-endian (the media type's length)
//   26      2     name length (8)
//   28      2     extra field length
//   30      n     the name, "mimetype"
//   30+n+e        the media type
//
// The workbook reader finds the entry wherever it stands (the archive's directory); the tool's
// checks, which look at a file's first bytes only, read it there (OpenDocumentMediaType). Both
// name the kind of document through DescribeOpenDocument.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tabrel {

inline constexpr std::string_view kOpenDocumentMediaTypeEntry = "mimetype";
inline constexpr std::string_view kOpenDocumentMediaTypePrefix =
    "application/vnd.oasis.opendocument.";
inline constexpr std::string_view kOdsMediaType = "application/vnd.oasis.opendocument.spreadsheet";
inline constexpr std::string_view kOdsTemplateMediaType =
    "application/vnd.oasis.opendocument.spreadsheet-template";
// The longest media type read; longer ones are none of OpenDocument's.
inline constexpr size_t kMaxMediaTypeLength = 128;
// The bytes of a file's start that hold the first entry's media type, when it is there.
inline constexpr size_t kOpenDocumentStartBytes = 30 + 8 + 64 + kMaxMediaTypeLength;

// The media type of the first entry of a zip archive from the file's first bytes (up to
// kOpenDocumentStartBytes), when that entry is a stored "mimetype"; nothing otherwise.
std::optional<std::string_view> OpenDocumentMediaType(std::string_view start);

// An OpenDocument media type in words: whether it is a spreadsheet (.ods or its template,
// which the workbook reader reads) and what kind of document it names ("an OpenDocument text
// document (.odt)"; for a type without a name of its own, the type itself). Nothing for a
// type that is none of OpenDocument's.
struct OpenDocumentKind {
    bool spreadsheet = false;
    std::string description;
};
std::optional<OpenDocumentKind> DescribeOpenDocument(std::string_view mediaType);

}  // namespace tabrel
