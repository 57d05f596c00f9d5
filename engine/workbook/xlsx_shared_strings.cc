/*
 * Reads xl/sharedStrings.xml into a list with one text per si element, kept in document order
 * because cells name a shared text by its position. The handler opens an item at its start tag,
 * gathers character data while inside a t element, and converts and stores the sum at the end tag.
 * An archive without that part gives an empty list.
 */
#include <string_view>
#include <utility>

#include "engine/workbook/workbook_xml.h"
#include "engine/workbook/xlsx_parts.h"

namespace tabrel::workbook_parts {
namespace {

class SharedStringsHandler : public XmlHandler {
public:
    explicit SharedStringsHandler(const WorkbookLimits& limits) : m_limits(limits) {}
    std::vector<CellText> strings;
    // Must be set before parsing starts, since the limit checks in End call through it.
    XmlReader* reader = nullptr;

    void Start(std::string_view name, const XML_Char**) override {
        if (name == "si") {
            m_inItem = true;
            m_text.Clear();
        } else if (name == "rPh") {
            // Phonetic runs hold t elements too; counting depth keeps their reading aids out of
            // the item's text.
            ++m_phonetic;
        } else if (name == "t" && m_inItem && m_phonetic == 0) {
            m_inText = true;
        }
    }
    void End(std::string_view name) override {
        if (name == "t") {
            m_inText = false;
        } else if (name == "rPh") {
            --m_phonetic;
        } else if (name == "si" && m_inItem) {
            m_inItem = false;
            if (strings.size() == m_limits.sharedStrings) {
                reader->FailHere("the shared texts number more than " +
                                 std::to_string(m_limits.sharedStrings) +
                                 ", more than any sheet has");
            }
            CellText text = ToCellText(m_text, true);
            // The extra 1 makes even empty texts count towards the byte limit: "abc" adds 4, an
            // empty text 1.
            m_bytes += text.text.size() + 1;
            if (m_bytes > m_limits.sharedStringBytes) {
                reader->FailHere("the shared texts hold more than " +
                                 std::to_string(m_limits.sharedStringBytes) +
                                 " bytes, more than any sheet has");
            }
            text.text.shrink_to_fit();
            strings.push_back(std::move(text));
        }
    }
    void Text(std::string_view text) override {
        if (m_inText) {
            m_text.Add(text);
        }
    }

private:
    WorkbookLimits m_limits;
    bool m_inItem = false;
    bool m_inText = false;
    int m_phonetic = 0;
    RawText m_text;
    uint64_t m_bytes = 0;
};

}  // namespace

std::vector<CellText> ReadSharedStrings(Archive& archive, const WorkbookLimits& limits) {
    SharedStringsHandler strings(limits);
    if (archive.Has("xl/sharedStrings.xml")) {
        ReadWith(archive, "xl/sharedStrings.xml", strings);
    }
    return std::move(strings.strings);
}

}  // namespace tabrel::workbook_parts
