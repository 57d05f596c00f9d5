// Workbooks made by a test: archives of parts written with minizip's zip, and the parts of a
// plain workbook (its worksheets, relationships, shared texts and styles), so that a test can
// give a reader exactly the XML a case needs.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tabrel::testing {

// The namespaces of a worksheet's elements and of its relationships.
inline constexpr const char* kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline constexpr const char* kRelations =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

struct Part {
    Part(std::string partName, std::string partBytes, uint64_t declared = 0, bool isStored = false)
        : name(std::move(partName)),
          bytes(std::move(partBytes)),
          declaredSize(declared),
          stored(isStored) {}
    std::string name;
    std::string bytes;
    // Deflated by the test and stored raw, with this uncompressed size in the archive's headers
    // (0: deflated by minizip, with the true one).
    uint64_t declaredSize = 0;
    // Stored uncompressed, without the zip64 extra field (as OpenDocument's mimetype is).
    bool stored = false;
};

// Raw deflate data of bytes.
std::string Deflated(const std::string& bytes);

// The archive of the parts, in their order.
std::string Zip(const std::vector<Part>& parts);

// An OpenDocument file: its mimetype entry first, stored, holding mediaType, then the parts.
std::string OpenDocumentZip(const std::string& mediaType, const std::vector<Part>& parts);

// The namespaces of an OpenDocument spreadsheet's content.xml, as attributes of its root.
extern const char* const kOdsNamespaces;
// An OpenDocument spreadsheet (application/vnd.oasis.opendocument.spreadsheet) whose
// content.xml holds these automatic styles and, in office:spreadsheet, these tables
// (<table:table> elements).
std::string MakeOds(const std::string& tables, const std::string& automaticStyles = "");

// xl/workbook.xml listing the worksheets names, relationship ids rId1, rId2, ...
std::string WorkbookXml(const std::vector<std::string>& names);
// xl/_rels/workbook.xml.rels giving rId1, rId2, ... the worksheet parts targets.
std::string RelsXml(const std::vector<std::string>& targets);
// A worksheet part holding sheetData.
std::string SheetXml(const std::string& sheetData);

// A text cell as an inline string.
std::string Inline(const std::string& ref, const std::string& text);

using Worksheets = std::vector<std::pair<std::string, std::string>>;

// A workbook of worksheets (name and sheetData), with the shared texts (the <si> elements) and
// the styles (the styleSheet's content) given; none: no such part.
std::string MakeBook(const Worksheets& sheets, const std::string& sharedStrings = "",
                     const std::string& styles = "");

}  // namespace tabrel::testing
