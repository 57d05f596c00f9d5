/*
 * Makes a uniquely named folder in the constructor, keeps its path in m_path, and removes the tree
 * in the destructor. The name joins a random number with a counter that all objects of the process
 * share, and a taken name leads to another attempt.
 */
#include "tests/temp_dir.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <random>
#include <stdexcept>

namespace fs = std::filesystem;

namespace tabrel::testing {
namespace {

// Bounds the retries, so that a folder where each name seems taken ends in an exception, not an
// endless loop.
constexpr int kMaxAttempts = 100;

}  // namespace

TempDir::TempDir(const std::string& folder, const std::string& prefix) {
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    std::error_code error;
    fs::path base = folder.empty() ? fs::temp_directory_path(error) : fs::path(folder);
    if (error) {
        throw std::runtime_error("no temporary folder: " + error.message());
    }
    for (int attempt = 1;; ++attempt) {
        fs::path candidate =
            base / (prefix + "-" + std::to_string(random()) + "-" + std::to_string(counter++));
        // Returns false with error clear when a folder of that name exists already, so the code
        // below must handle a failure without an error.
        if (fs::create_directory(candidate, error)) {
            m_path = candidate.string();
            return;
        }
        // A name already taken is tried again under another; anything else, or too many
        // taken names, is the folder refusing (TMPDIR names one that cannot hold folders).
        if (attempt == kMaxAttempts || (error && error != std::errc::file_exists)) {
            throw std::runtime_error("cannot make a temporary folder in " + base.string() + " (" +
                                     std::to_string(attempt) + " attempts): " +
                                     (error ? error.message() : "every name taken") +
                                     "; set TMPDIR to a writable folder");
        }
    }
}

// Uses the overload that reports through error, since an exception leaving a destructor would end
// the program.
TempDir::~TempDir() {
    std::error_code error;
    fs::remove_all(m_path, error);
}

std::string TempDir::File(const std::string& name) const {
    return (fs::path(m_path) / name).string();
}

std::vector<std::string> TempDir::Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_path)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace tabrel::testing
