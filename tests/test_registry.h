// A registry of the test's own while the object lives. Natively the registry is a file store:
// TABREL_REGISTRY names a file in a fresh folder, and is put back as it was afterwards. Under
// Windows the registry is the real one, and the test removes what it wrote.
#pragma once

#include <string>

#include "tests/environment.h"
#include "tests/temp_dir.h"

namespace tabrel::testing {

class TestRegistry {
public:
    TestRegistry() {
#ifndef _WIN32
        SetVariable("TABREL_REGISTRY", m_dir.File("registry.reg").c_str());
#endif
    }
    TestRegistry(const TestRegistry&) = delete;
    TestRegistry& operator=(const TestRegistry&) = delete;

#ifndef _WIN32
    // The registry file; it does not exist until something is written.
    std::string path() const {
        return m_dir.File("registry.reg");
    }
#endif

private:
#ifndef _WIN32
    TempDir m_dir;
    SavedVariables m_saved{"TABREL_REGISTRY"};
#endif
};

}  // namespace tabrel::testing
