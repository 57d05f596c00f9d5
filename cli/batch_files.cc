#include "cli/batch_files.h"

#include <filesystem>
#include <map>
#include <system_error>

#include "cli/output_names.h"
#include "platform/file.h"
#include "platform/native_file.h"
#include "platform/path_text.h"

namespace tabrel {

std::string FileKey(const std::string& path) {
    // A path that leads to a file leads there through its links: one look-up, which for a
    // batch of many inputs is most of the work done before the first conversion begins.
    FileIdentity identity = IdentifyPath(path.c_str());
    native::TargetKind kind = native::TargetKind::kMissing;
    std::string final = path;
    if (!identity.valid) {
        if (native::InspectTarget(path, &kind, &final) != 0) {
            final = path;
        }
        identity = IdentifyPath(final.c_str());
    }
    if (identity.valid) {
        return "file " + std::to_string(identity.volume) + ":" + std::to_string(identity.index);
    }
    std::error_code error;
    std::filesystem::path resolved = std::filesystem::weakly_canonical(FsPath(final), error);
    return "path " + OutputNameKey(error ? final : NarrowPath(resolved));
}

void RefuseSharedFiles(const std::vector<std::string>& inputs,
                       const std::vector<std::string>& outputs,
                       std::vector<std::string>& refusals) {
    // Every input first: an output that leads to a later input would be written before that
    // input is read, so the item that writes there is the one refused, whichever comes first.
    std::vector<std::string> inKeys(inputs.size());
    std::map<std::string, size_t> inputAt;  // the key of each input -> its first item
    // Of refused items too: they read nothing, but their files are the user's all the same.
    for (size_t k = 0; k < inputs.size(); ++k) {
        inKeys[k] = FileKey(inputs[k]);
        inputAt.emplace(inKeys[k], k);
    }
    // The key of each file that an item taken so far writes -> that item.
    std::map<std::string, size_t> written;
    for (size_t k = 0; k < inputs.size(); ++k) {
        if (!refusals[k].empty()) {
            continue;
        }
        const std::string out = FileKey(outputs[k]);
        auto sameOutput = written.find(out);
        auto inputThere = inputAt.find(out);
        if (inputThere != inputAt.end() && inKeys[inputThere->second] == inKeys[k]) {
            inputThere = inputAt.end();  // its own input: the conversion refuses it itself
        }
        if (sameOutput != written.end()) {
            const size_t j = sameOutput->second;
            refusals[k] = inputs[k] + ": " + outputs[k] + " leads to the file of " + outputs[j] +
                          ", the output of " + inputs[j] + "\n";
        } else if (inputThere != inputAt.end()) {
            refusals[k] = inputs[k] + ": " + outputs[k] + " leads to " +
                          inputs[inputThere->second] + ", an input of this batch\n";
        } else {
            written.emplace(out, k);
        }
    }
}

}  // namespace tabrel
