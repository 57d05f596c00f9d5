// A fresh folder per test (or per program), removed with everything in it afterwards, and small
// file helpers for tests.
#pragma once

#include <string>
#include <vector>

namespace tabrel::testing {

class TempDir {
public:
    // Makes a folder named prefix-<random>-<n> in base, or in the system's temporary folder
    // ($TMPDIR, else /tmp) when base is empty. Throws std::runtime_error, naming the folder and
    // the reason, when base cannot hold a new folder after a bounded number of attempts.
    explicit TempDir(const std::string& base = {}, const std::string& prefix = "tabrel-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }
    // Returns the path of name inside the folder.
    std::string File(const std::string& name) const;
    // Names of the entries in the folder, sorted.
    std::vector<std::string> Entries() const;

private:
    std::string m_path;
};

// The file helpers come with tabrel_testing, as they fail the running test; TempDir alone is
// tabrel_temp_dir, for the fuzz checks and the benchmarks too.

// Writes bytes to path, replacing what was there.
void WriteFileBytes(const std::string& path, const std::string& bytes);
// Returns the bytes of path; fails the test when it cannot be read.
std::string ReadFileBytes(const std::string& path);
bool FileExists(const std::string& path);

// What a test puts at a conversion's target to find it again after a failure: a file of no form
// that the tool reads or writes (a NUL byte among its bytes), which no command of two names
// takes for a second input.
inline const std::string kOldTarget("old target\0", 11);

}  // namespace tabrel::testing
