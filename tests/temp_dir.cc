#include "tests/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace fs = std::filesystem;

namespace tabrel::testing {
namespace {

constexpr int kMaxAttempts = 100;

}  // namespace

TempDir::TempDir() {
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    std::error_code error;
    fs::path base = fs::temp_directory_path(error);
    if (error) {
        throw std::runtime_error("no temporary folder for the tests: " + error.message());
    }
    for (int attempt = 1;; ++attempt) {
        fs::path candidate =
            base / ("tabrel-test-" + std::to_string(random()) + "-" + std::to_string(counter++));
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

void WriteFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << "cannot write " << path;
}

std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << "cannot read " << path;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool FileExists(const std::string& path) {
    return fs::exists(path);
}

}  // namespace tabrel::testing
