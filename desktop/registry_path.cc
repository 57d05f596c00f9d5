#include "desktop/registry_path.h"

#include <cstring>
#include <memory>
#include <vector>

#include "desktop/registry_backend.h"
#include "platform/byte_order.h"

namespace tabrel {
namespace {

// The path is copied into a buffer of this size before it is cut, so it holds at most
// kRegMaxPathLength characters.
constexpr size_t kPathBufferSize = kRegMaxPathLength + 1;
constexpr char kSeparator = '\\';
// Only this exact spelling selects the local-machine root; every other first component, other
// spellings of this one included, selects the current user.
constexpr char kLocalMachineName[] = "HKEY_LOCAL_MACHINE";

// A key path cut into its root and the key names below it, the way strtok cuts at "\": runs of
// separators count as one, and leading or trailing ones yield no empty name.
class KeyPath {
public:
    // Returns false, keeping nothing, when the path is null, has kPathBufferSize characters or
    // more, names no root, or has more than kRegMaxComponents names below the root.
    bool Split(const char* keyPath) {
        if (keyPath == nullptr) {
            return false;
        }
        size_t length = 0;
        while (length < kPathBufferSize && keyPath[length] != '\0') {
            ++length;
        }
        if (length == kPathBufferSize) {
            return false;
        }
        std::memcpy(m_buffer, keyPath, length + 1);

        char* next = m_buffer;
        const char* rootName = NextComponent(next);
        if (rootName == nullptr) {
            return false;
        }
        m_root = std::strcmp(rootName, kLocalMachineName) == 0 ? kRegRootLocalMachine
                                                               : kRegRootCurrentUser;
        m_count = 0;
        while (const char* name = NextComponent(next)) {
            if (m_count == kRegMaxComponents) {
                return false;
            }
            m_names[m_count++] = name;
        }
        return true;
    }

    RegKey root() const { return m_root; }
    size_t count() const { return m_count; }
    const char* name(size_t i) const { return m_names[i]; }

private:
    // Returns the component that starts at or after next, terminated in place, and moves next
    // behind it; null when only separators are left.
    static const char* NextComponent(char*& next) {
        while (*next == kSeparator) {
            ++next;
        }
        if (*next == '\0') {
            return nullptr;
        }
        char* start = next;
        while (*next != '\0' && *next != kSeparator) {
            ++next;
        }
        if (*next == kSeparator) {
            *next++ = '\0';
        }
        return start;
    }

    char m_buffer[kPathBufferSize];
    RegKey m_root = kRegRootCurrentUser;
    const char* m_names[kRegMaxComponents] = {};
    size_t m_count = 0;
};

// The keys a call opened, closed in reverse order when it ends, however it ends.
class OpenedKeys {
public:
    explicit OpenedKeys(RegistrySession& session) : m_session(session) {}
    ~OpenedKeys() { CloseAll(); }
    OpenedKeys(const OpenedKeys&) = delete;
    OpenedKeys& operator=(const OpenedKeys&) = delete;

    void Add(RegKey key) { m_keys[m_count++] = key; }
    void CloseAll() {
        while (m_count > 0) {
            m_session.CloseKey(m_keys[--m_count]);
        }
    }

private:
    RegistrySession& m_session;
    RegKey m_keys[kRegMaxComponents] = {};
    size_t m_count = 0;
};

// Reads the value into text, which holds capacity bytes. Whatever the value's type,
// its data is delivered as a terminated string: data with its own NUL as it is, data without
// one terminated behind it. Data that cannot be delivered terminated within the capacity
// (longer data, or a full capacity without a NUL) gives kRegMoreData. On any failure text
// stays empty. whole: the text's characters whole (QueryValueText), not in the ANSI code page.
int32_t ReadText(RegistrySession& session, RegKey key, const char* valueName, char* text,
                 uint32_t capacity = kRegReadCapacity, bool whole = false) {
    std::vector<unsigned char> data(capacity);
    uint32_t size = capacity;
    int32_t status = whole ? session.QueryValueText(key, valueName, data.data(), &size)
                           : session.QueryValue(key, valueName, data.data(), &size);
    text[0] = '\0';
    if (status != kRegSuccess) {
        return status;
    }
    if (size > capacity) {
        return kRegMoreData;  // a backend that reports success with a size it did not deliver
    }
    if (size == 0) {
        return kRegSuccess;
    }
    if (data[size - 1] != '\0' && size == capacity) {
        return kRegMoreData;
    }
    std::memcpy(text, data.data(), size);
    if (data[size - 1] != '\0') {
        text[size] = '\0';
    }
    return kRegSuccess;
}

// Walks the keys of path from its root, creating missing ones when create is set, else only
// opening them. Every key opened is added to opened. On success *key is the last key and
// *parent the one before it (both the root for a path of the root alone). Returns the status
// of the first call that failed.
int32_t WalkKeys(RegistrySession& session, const KeyPath& path, bool create, OpenedKeys& opened,
                 RegKey* parent, RegKey* key) {
    *parent = *key = path.root();
    for (size_t i = 0; i < path.count(); ++i) {
        RegKey next = 0;
        int32_t status = create ? session.CreateKey(*key, path.name(i), &next)
                                : session.OpenKey(*key, path.name(i), &next);
        if (status != kRegSuccess) {
            return status;
        }
        opened.Add(next);
        *parent = *key;
        *key = next;
    }
    return kRegSuccess;
}

// Runs the value operation chosen by number and text on the key reached.
int32_t ApplyValueOperation(RegistrySession& session, RegKey key, const char* valueName, char* text,
                            const uint32_t* number) {
    if (number != nullptr) {
        // REG_DWORD is little-endian whatever the processor.
        uint8_t bytes[kDwordSize];
        StoreLittleEndian32(bytes, *number);
        return session.SetValue(key, valueName, kRegTypeDword, bytes, kDwordSize);
    }
    if (text[0] != '\0') {
        size_t size = std::strlen(text) + 1;
        if (size > UINT32_MAX) {
            return kRegInvalidParameter;
        }
        return session.SetValue(key, valueName, kRegTypeString, text, static_cast<uint32_t>(size));
    }
    return ReadText(session, key, valueName, text);
}

// Runs one registry call on path: opens a session, walks the path's keys (creating missing ones
// when create is set), runs operation(session, parent, key) on the key reached, closes the keys
// and finishes the session. Keys created before a failure stay, as they would in the Win32
// registry, so the session is finished in every case. Returns the first failure's status.
template <typename Operation>
int32_t OnKeyOfPath(const KeyPath& path, bool create, Operation operation) {
    std::unique_ptr<RegistrySession> session = OpenRegistrySession();
    if (!session) {
        return kRegCantRead;
    }
    int32_t status = kRegSuccess;
    {
        OpenedKeys opened(*session);
        RegKey parent = 0;
        RegKey key = 0;
        status = WalkKeys(*session, path, create, opened, &parent, &key);
        if (status == kRegSuccess) {
            status = operation(*session, parent, key);
        }
    }
    int32_t finished = session->Finish();
    return status == kRegSuccess ? finished : status;
}

}  // namespace

int32_t RegPathValue(const char* keyPath, const char* valueName, char* text, uint32_t* number) {
    if (number == nullptr && text == nullptr) {
        return kRegInvalidParameter;
    }
    const bool reading = number == nullptr && text[0] == '\0';
    KeyPath path;
    int32_t status = kRegInvalidParameter;
    if (path.Split(keyPath)) {
        status = OnKeyOfPath(path, /*create=*/true,
                             [&](RegistrySession& session, RegKey /*parent*/, RegKey key) {
                                 return ApplyValueOperation(session, key, valueName, text, number);
                             });
    }
    if (reading && status != kRegSuccess) {
        text[0] = '\0';
    }
    return status;
}

namespace {

// The reads of RegPathReadText and RegPathReadLong: into text of capacity bytes, the keys of
// the path created; text stays empty on any failure.
int32_t ReadIntoText(const char* keyPath, const char* valueName, char* text, uint32_t capacity,
                     bool whole) {
    if (text == nullptr || capacity == 0) {
        return kRegInvalidParameter;
    }
    text[0] = '\0';
    KeyPath path;
    if (!path.Split(keyPath)) {
        return kRegInvalidParameter;
    }
    int32_t status =
        OnKeyOfPath(path, /*create=*/true, [&](RegistrySession& session, RegKey, RegKey key) {
            return ReadText(session, key, valueName, text, capacity, whole);
        });
    if (status != kRegSuccess) {
        text[0] = '\0';
    }
    return status;
}

}  // namespace

int32_t RegPathReadText(const char* keyPath, const char* valueName, char* text) {
    return ReadIntoText(keyPath, valueName, text, kRegReadCapacity, /*whole=*/true);
}

int32_t RegPathReadLong(const char* keyPath, const char* valueName, char* text, uint32_t capacity) {
    return ReadIntoText(keyPath, valueName, text, capacity, /*whole=*/false);
}

int32_t RegDeletePath(const char* keyPath) {
    KeyPath path;
    if (!path.Split(keyPath) || path.count() == 0) {
        return kRegInvalidParameter;
    }
    return OnKeyOfPath(path, /*create=*/false,
                       [&path](RegistrySession& session, RegKey parent, RegKey /*key*/) {
                           return session.DeleteKey(parent, path.name(path.count() - 1));
                       });
}

bool RegKeyExists(const char* keyPath) {
    KeyPath path;
    if (!path.Split(keyPath)) {
        return false;
    }
    return OnKeyOfPath(path, /*create=*/false,
                       [](RegistrySession& /*session*/, RegKey /*parent*/, RegKey /*key*/) {
                           return kRegSuccess;
                       }) == kRegSuccess;
}

}  // namespace tabrel
