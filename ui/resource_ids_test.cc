// The resource ids: every name in resource.h is defined once; resources of one type have
// distinct ids; the controls of each dialog in the resource script have distinct ids.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

// A file that cannot be opened fails the test but still yields an empty text, since ASSERT_TRUE
// cannot be used in a function that returns a value.
std::string ReadSource(const std::string& name) {
    std::ifstream in(std::string(TABREL_UI_SOURCE_DIR) + "/" + name);
    EXPECT_TRUE(in.good()) << name;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The #define lines of resource.h, name to value.
std::map<std::string, long> ReadIds(const std::string& header) {
    std::map<std::string, long> ids;
    // The optional brackets let IDC_STATIC, written as (-1), be read as -1.
    std::regex define(R"(#define\s+(\w+)\s+\(?(-?\d+)\)?)");
    for (auto it = std::sregex_iterator(header.begin(), header.end(), define);
         it != std::sregex_iterator(); ++it) {
        std::string name = (*it)[1];
        // Checked before the assignment, which would silently replace the first value.
        EXPECT_EQ(ids.count(name), 0u) << name << " is defined twice";
        ids[name] = std::stol((*it)[2]);
    }
    return ids;
}

// The system ids that the script may use beside ours.
const std::map<std::string, long> kSystemIds = {{"IDOK", 1}, {"IDCANCEL", 2}};

long Resolve(const std::map<std::string, long>& ids, const std::string& name) {
    if (auto it = ids.find(name); it != ids.end()) {
        return it->second;
    }
    if (auto it = kSystemIds.find(name); it != kSystemIds.end()) {
        return it->second;
    }
    ADD_FAILURE() << name << " is not defined in resource.h";
    // Not -1, which the control check skips as a shared id, so an unknown name still goes through
    // the duplicate check.
    return -2;
}

TEST(ResourceIdsTest, ResourcesOfOneTypeHaveDistinctIds) {
    std::map<std::string, long> ids = ReadIds(ReadSource("resource.h"));
    std::string script = ReadSource("converter.rc");
    std::regex resource(R"(^(\w+)\s+(DIALOGEX|DIALOG|ICON)\b)", std::regex::multiline);
    std::map<std::string, std::set<long>> byType;
    for (auto it = std::sregex_iterator(script.begin(), script.end(), resource);
         it != std::sregex_iterator(); ++it) {
        // DIALOG and DIALOGEX make the same resource type, so they share one set; a dialog and an
        // icon may have equal ids.
        std::string type = (*it)[2] == "ICON" ? "icon" : "dialog";
        long id = Resolve(ids, (*it)[1]);
        EXPECT_TRUE(byType[type].insert(id).second) << type << " id " << id << " is used twice";
    }
    // Exact sets make the test fail when the pattern finds nothing; a dialog or icon added to the
    // script must be added here.
    EXPECT_EQ(byType["dialog"], (std::set<long>{102, 131}));
    EXPECT_EQ(byType["icon"], (std::set<long>{128}));
}

TEST(ResourceIdsTest, ControlsOfEachDialogHaveDistinctIds) {
    std::map<std::string, long> ids = ReadIds(ReadSource("resource.h"));
    std::string script = ReadSource("converter.rc");
    // The lazy second group stops at the first line starting with END, so one dialog's controls do
    // not run into the next.
    std::regex dialog(R"((\w+)\s+DIALOGEX[^\n]*\n[\s\S]*?\nBEGIN\n([\s\S]*?)\nEND)");
    std::regex control(R"(CONTROL\s+"[^"]*"\s*,\s*(\w+)\s*,)");
    int dialogs = 0;
    for (auto it = std::sregex_iterator(script.begin(), script.end(), dialog);
         it != std::sregex_iterator(); ++it) {
        ++dialogs;
        std::string name = (*it)[1];
        std::string body = (*it)[2];
        // Fresh for each dialog, since an id may recur in another: 1005 is both IDC_CSV_IN and
        // IDC_USER_LIST.
        std::set<long> seen;
        int controls = 0;
        for (auto c = std::sregex_iterator(body.begin(), body.end(), control);
             c != std::sregex_iterator(); ++c) {
            ++controls;
            long id = Resolve(ids, (*c)[1]);
            if (id != -1) {  // static texts that no code addresses share -1
                EXPECT_TRUE(seen.insert(id).second) << name << ": control id " << id << " twice";
            }
        }
        // Without this, a body in which the pattern matched no CONTROL line would pass unchecked.
        EXPECT_GT(controls, 0) << name;
    }
    EXPECT_EQ(dialogs, 2);
}

}  // namespace
