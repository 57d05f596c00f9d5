/*
 * Reads the worksheet list of xl/workbook.xml and the relationships table beside it, then joins
 * the two to give the archive part of a worksheet. The list holds only a relationship id for each
 * sheet, so a caller needs the results of both reads before WorksheetPart can resolve an entry.
 * Each read fills a local handler through ReadWith and moves its contents out.
 */
#include <string_view>

#include "engine/workbook/workbook_xml.h"
#include "engine/workbook/xlsx_parts.h"

namespace tabrel::workbook_parts {
namespace {

class WorkbookPartHandler : public XmlHandler {
public:
    std::vector<SheetEntryRef> sheets;
    bool inSheets = false;
    XmlReader* reader = nullptr;

    void Start(std::string_view name, const XML_Char** attributes) override {
        if (name == "sheets") {
            inSheets = true;
        } else if (inSheets && name == "sheet") {
            const char* sheetName = Attribute(attributes, "name");
            const char* id = Attribute(attributes, "id");
            // Both pointers are used below without another check, which relies on FailHere not
            // returning.
            if (sheetName == nullptr || id == nullptr) {
                reader->FailHere("a worksheet without a name or a relationship");
            }
            // Tested before the push, so exactly kMaxWorksheets sheets pass and the next one
            // fails.
            if (sheets.size() == kMaxWorksheets) {
                reader->FailHere("more than " + std::to_string(kMaxWorksheets) + " worksheets");
            }
            // A sheet without a state counts as visible; a value such as "hidden" or "veryHidden"
            // sets the flag.
            const char* state = Attribute(attributes, "state");
            sheets.push_back(
                {sheetName, id, state != nullptr && std::string_view(state) != "visible"});
        }
    }
    void End(std::string_view name) override {
        if (name == "sheets") {
            inSheets = false;
        }
    }
};

class RelationshipsHandler : public XmlHandler {
public:
    std::map<std::string, std::string> targets;
    std::map<std::string, bool> external;
    XmlReader* reader = nullptr;

    void Start(std::string_view name, const XML_Char** attributes) override {
        if (name != "Relationship") {
            return;
        }
        const char* id = Attribute(attributes, "Id");
        const char* target = Attribute(attributes, "Target");
        const char* mode = Attribute(attributes, "TargetMode");
        if (id == nullptr || target == nullptr) {
            reader->FailHere("a relationship without an Id or a Target");
        }
        if (targets.size() == kMaxWorksheets * 4) {
            reader->FailHere("too many relationships");
        }
        // Both maps get the same key here, which lets WorksheetPart use at() on the second after a
        // find in the first. A repeated Id replaces the earlier target and mode together.
        targets[id] = target;
        external[id] = mode != nullptr && std::string_view(mode) == "External";
    }
    void End(std::string_view) override {}
};

// The part a relationship of xl/workbook.xml names: relative to xl/, or from the archive's root
// after a "/". Refuses what could lead elsewhere.
std::string WorkbookTargetPart(const std::string& target, bool isExternal,
                               const std::string& sheetName) {
    // "worksheets/sheet1.xml" and "/xl/worksheets/sheet1.xml" both give
    // "xl/worksheets/sheet1.xml".
    const std::string part =
        !target.empty() && target.front() == '/' ? target.substr(1) : "xl/" + target;
    // Stripping one slash from "//x" would leave "/x", still rooted, so a slash in second place is
    // refused here as well.
    if (isExternal || target.empty() || (target.size() > 1 && target[1] == '/') ||
        !IsSafePartName(part)) {
        Fail("xl/_rels/workbook.xml.rels: the worksheet \"" + sheetName + "\" is at \"" + target +
             "\", a path that leads out of the workbook (absolute, with \"..\", or external): "
             "refused");
    }
    return part;
}

}  // namespace

std::vector<SheetEntryRef> ReadWorkbookPart(Archive& archive) {
    WorkbookPartHandler parts;
    ReadWith(archive, "xl/workbook.xml", parts);
    // A member of a local is not moved implicitly, so without std::move the vector would be
    // copied.
    return std::move(parts.sheets);
}

WorkbookRelationships ReadWorkbookRelationships(Archive& archive) {
    RelationshipsHandler relationships;
    ReadWith(archive, "xl/_rels/workbook.xml.rels", relationships);
    return {std::move(relationships.targets), std::move(relationships.external)};
}

std::string WorksheetPart(const WorkbookRelationships& relationships, const SheetEntryRef& entry) {
    auto target = relationships.targets.find(entry.relationship);
    if (target == relationships.targets.end()) {
        Fail("xl/workbook.xml: the worksheet \"" + entry.name +
             "\" has no part (its relationship " + entry.relationship + " is missing)");
    }
    return WorkbookTargetPart(target->second, relationships.external.at(entry.relationship),
                              entry.name);
}

}  // namespace tabrel::workbook_parts
