// Environment variables that a test changes, put back as they were when it ends.
#pragma once

#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tabrel::testing {

// Sets name to value, or unsets it when value is null.
inline void SetVariable(const char* name, const char* value) {
#ifdef _WIN32
    _putenv_s(name, value != nullptr ? value : "");  // an empty value unsets it
#else
    if (value != nullptr) {
        ::setenv(name, value, 1);
    } else {
        ::unsetenv(name);
    }
#endif
}

// Notes the variables' values when made and restores them when destroyed: each is set to its
// old value again, or unset when it was unset, whatever happened in between.
class SavedVariables {
public:
    explicit SavedVariables(std::initializer_list<const char*> names) {
        for (const char* name : names) {
            const char* value = std::getenv(name);
            m_saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    ~SavedVariables() {
        for (const auto& [name, value] : m_saved) {
            SetVariable(name.c_str(), value ? value->c_str() : nullptr);
        }
    }
    SavedVariables(const SavedVariables&) = delete;
    SavedVariables& operator=(const SavedVariables&) = delete;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

// Sets one variable while it lives, then puts it back as it was.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : m_saved{name} {
        SetVariable(name, value.c_str());
    }

private:
    SavedVariables m_saved;
};

}  // namespace tabrel::testing
