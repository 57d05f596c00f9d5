/*
 * Builds zip archives, and the spreadsheet XML that goes into them, for tests that need exact
 * input. The XML builders return strings, which MakeBook and MakeOds wrap into named parts; both
 * end in Zip, which writes a temporary file with minizip and returns its bytes. Callers' text is
 * pasted into the XML as it stands, so it must already be escaped where XML needs it. A zlib or
 * minizip failure is recorded as a failed expectation and does not stop the function.
 */
#include "tests/workbook_making.h"

#include <gtest/gtest.h>
#include <zip.h>
#include <zlib.h>

#include "tests/temp_dir.h"

namespace tabrel::testing {

std::string Deflated(const std::string& bytes) {
    z_stream stream{};
    // Negative window bits leave out the zlib header and checksum, because a zip entry holds bare
    // deflate data.
    EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // The bound depends on the settings made by deflateInit2, so it is asked for afterwards. A
    // buffer of this size lets the single Z_FINISH call below end the stream.
    std::string out(deflateBound(&stream, static_cast<uLong>(bytes.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

std::string Zip(const std::vector<Part>& parts) {
    TempDir dir;
    const std::string path = dir.File("made.zip");
    zipFile zip = zipOpen64(path.c_str(), 0);
    EXPECT_NE(zip, nullptr);
    for (const Part& part : parts) {
        // Since 0 stands for no declared size, a part cannot claim to be empty this way.
        const bool raw = part.declaredSize != 0;
        // With the raw flag minizip writes the data as it comes, so it must be deflated
        // beforehand. The last argument asks for the zip64 extra field.
        EXPECT_EQ(zipOpenNewFileInZip2_64(zip, part.name.c_str(), nullptr, nullptr, 0, nullptr, 0,
                                          nullptr, part.stored ? 0 : Z_DEFLATED,
                                          part.stored ? 0 : 6, raw ? 1 : 0, part.stored ? 0 : 1),
                  ZIP_OK);
        const std::string data = raw ? Deflated(part.bytes) : part.bytes;
        EXPECT_EQ(zipWriteInFileInZip(zip, data.data(), static_cast<unsigned>(data.size())),
                  ZIP_OK);
        if (raw) {
            // For a raw entry minizip cannot work out the uncompressed size and CRC, so both are
            // passed at closing. The CRC is that of the real bytes: 5 bytes declared as 1000 are
            // wrong in their size alone.
            const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(part.bytes.data()),
                                    static_cast<uInt>(part.bytes.size()));
            EXPECT_EQ(zipCloseFileInZipRaw64(zip, part.declaredSize, crc), ZIP_OK);
        } else {
            EXPECT_EQ(zipCloseFileInZip(zip), ZIP_OK);
        }
    }
    // Closing writes the central directory, without which the file is no complete archive, so it
    // has to come before the read.
    EXPECT_EQ(zipClose(zip, nullptr), ZIP_OK);
    return ReadFileBytes(path);
}

std::string OpenDocumentZip(const std::string& mediaType, const std::vector<Part>& parts) {
    // With no extra field, the 30-byte local header and the 8-character name put the media type at
    // byte 38, where file type detection looks for it.
    std::vector<Part> all{Part("mimetype", mediaType, 0, true)};
    all.insert(all.end(), parts.begin(), parts.end());
    return Zip(all);
}

const char* const kOdsNamespaces =
    "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
    "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
    "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
    "xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\" "
    "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
    "xmlns:calcext=\"urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0\"";

std::string MakeOds(const std::string& tables, const std::string& automaticStyles) {
    return OpenDocumentZip(
        "application/vnd.oasis.opendocument.spreadsheet",
        {{"content.xml", std::string("<?xml version=\"1.0\"?><office:document-content ") +
                             kOdsNamespaces + "><office:automatic-styles>" + automaticStyles +
                             "</office:automatic-styles><office:body><office:spreadsheet>" +
                             tables +
                             "</office:spreadsheet></office:body></office:document-content>"}});
}

std::string WorkbookXml(const std::vector<std::string>& names) {
    std::string xml = std::string("<?xml version=\"1.0\"?><workbook xmlns=\"") + kMain +
                      "\" xmlns:r=\"" + kRelations + "\"><sheets>";
    for (size_t i = 0; i < names.size(); ++i) {
        // The id counts from 1 in list order and must match the one RelsXml gives the same
        // position: the second name gets rId2, as does the second target.
        xml += "<sheet name=\"" + names[i] + "\" sheetId=\"" + std::to_string(i + 1) +
               "\" r:id=\"rId" + std::to_string(i + 1) + "\"/>";
    }
    return xml + "</sheets></workbook>";
}

std::string RelsXml(const std::vector<std::string>& targets) {
    std::string xml =
        "<?xml version=\"1.0\"?><Relationships "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    for (size_t i = 0; i < targets.size(); ++i) {
        xml += "<Relationship Id=\"rId" + std::to_string(i + 1) + "\" Type=\"" + kRelations +
               "/worksheet\" Target=\"" + targets[i] + "\"/>";
    }
    return xml + "</Relationships>";
}

std::string SheetXml(const std::string& sheetData) {
    return std::string("<?xml version=\"1.0\"?><worksheet xmlns=\"") + kMain + "\"><sheetData>" +
           sheetData + "</sheetData></worksheet>";
}

// Without xml:space a reader may drop blanks at the ends of the text.
std::string Inline(const std::string& ref, const std::string& text) {
    return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">" + text +
           "</t></is></c>";
}

std::string MakeBook(const Worksheets& sheets, const std::string& sharedStrings,
                     const std::string& styles) {
    std::vector<std::string> names;
    std::vector<std::string> targets;
    std::vector<Part> parts;
    for (size_t i = 0; i < sheets.size(); ++i) {
        names.push_back(sheets[i].first);
        // Targets are relative to the xl folder, while part names start at the archive's root: the
        // second sheet is worksheets/sheet2.xml here and xl/worksheets/sheet2.xml as a part.
        targets.push_back("worksheets/sheet" + std::to_string(i + 1) + ".xml");
        parts.push_back({"xl/" + targets.back(), SheetXml(sheets[i].second)});
    }
    parts.push_back({"xl/workbook.xml", WorkbookXml(names)});
    parts.push_back({"xl/_rels/workbook.xml.rels", RelsXml(targets)});
    if (!sharedStrings.empty()) {
        parts.push_back({"xl/sharedStrings.xml",
                         std::string("<sst xmlns=\"") + kMain + "\">" + sharedStrings + "</sst>"});
    }
    if (!styles.empty()) {
        parts.push_back({"xl/styles.xml", std::string("<styleSheet xmlns=\"") + kMain + "\">" +
                                              styles + "</styleSheet>"});
    }
    return Zip(parts);
}

}  // namespace tabrel::testing
