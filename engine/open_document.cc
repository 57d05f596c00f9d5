/*
 * Recognizes an OpenDocument file from its first bytes and puts its kind into words.
 * OpenDocumentMediaType reads the zip header's fields and returns the stored media type, which
 * DescribeOpenDocument then looks up in a table of known kinds.
 */
#include "engine/open_document.h"

#include <array>
#include <cstdint>

#include "engine/zip_signature.h"
#include "platform/byte_order.h"

namespace tabrel {
namespace {

constexpr size_t kMethodOffset = 8;
constexpr size_t kCompressedSizeOffset = 18;
constexpr size_t kNameLengthOffset = 26;
constexpr size_t kExtraLengthOffset = 28;
constexpr size_t kNameOffset = 30;

uint32_t Little16(std::string_view bytes, size_t at) {
    return LoadLittleEndian16(reinterpret_cast<const uint8_t*>(bytes.data()) + at);
}

struct KnownKind {
    std::string_view type;  // after kOpenDocumentMediaTypePrefix
    std::string_view words;
};
constexpr std::array<KnownKind, 8> kKinds{{
    {"spreadsheet", "an OpenDocument spreadsheet (.ods)"},
    {"spreadsheet-template", "an OpenDocument spreadsheet template (.ots)"},
    {"text", "an OpenDocument text document (.odt)"},
    {"text-template", "an OpenDocument text template (.ott)"},
    {"presentation", "an OpenDocument presentation (.odp)"},
    {"graphics", "an OpenDocument drawing (.odg)"},
    {"formula", "an OpenDocument formula (.odf)"},
    {"chart", "an OpenDocument chart (.odc)"},
}};

}  // namespace

std::optional<std::string_view> OpenDocumentMediaType(std::string_view start) {
    // The size is tested first, because the reads at fixed offsets below need the whole 30-byte
    // header.
    if (start.size() < kNameOffset || !start.starts_with(kZipSignature) ||
        Little16(start, kMethodOffset) != 0) {
        return std::nullopt;
    }
    const size_t nameLength = Little16(start, kNameLengthOffset);
    const size_t extraLength = Little16(start, kExtraLengthOffset);
    const uint32_t typeLength =
        LoadLittleEndian32(reinterpret_cast<const uint8_t*>(start.data()) + kCompressedSizeOffset);
    // With the 8-byte name and no extra field the type starts at 38; an extra field of 4 bytes
    // moves it to 42.
    const size_t typeAt = kNameOffset + nameLength + extraLength;
    // A name cut off by the end of start compares unequal. The length is limited before it is
    // added, so the sum cannot wrap around.
    if (start.substr(kNameOffset, nameLength) != kOpenDocumentMediaTypeEntry ||
        typeLength > kMaxMediaTypeLength || typeAt + typeLength > start.size()) {
        return std::nullopt;
    }
    // A view into start, valid no longer than the caller's bytes.
    return start.substr(typeAt, typeLength);
}

std::optional<OpenDocumentKind> DescribeOpenDocument(std::string_view mediaType) {
    if (!mediaType.starts_with(kOpenDocumentMediaTypePrefix)) {
        return std::nullopt;
    }
    const std::string_view type = mediaType.substr(kOpenDocumentMediaTypePrefix.size());
    OpenDocumentKind kind;
    kind.spreadsheet = mediaType == kOdsMediaType || mediaType == kOdsTemplateMediaType;
    for (const KnownKind& known : kKinds) {
        // Compares the whole rest, so "text-template" is not taken for "text".
        if (known.type == type) {
            kind.description = std::string(known.words);
            return kind;
        }
    }
    kind.description = "an OpenDocument file of the type " + std::string(mediaType);
    return kind;
}

}  // namespace tabrel
