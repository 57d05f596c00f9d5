#include "platform/file.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace tabrel {
namespace {

constexpr size_t kBufferSize = 64 * 1024;

}  // namespace

FileError::FileError(std::string path, std::string reason)
    : std::runtime_error(path + ": " + reason),
      m_path(std::move(path)),
      m_reason(std::move(reason)) {}

FileIdentity IdentifyPath(const char* path) {
    FileIdentity identity;
    if (native::IdentifyPath(path, &identity) != 0) {
        return FileIdentity{};
    }
    return identity;
}

InputFile::~InputFile() {
    Close();
}

bool InputFile::Open(const char* path) {
    Close();
    NativeHandle handle = kInvalidNativeHandle;
    if (native::OpenForReading(path, &handle) != 0) {
        return false;
    }
    m_handle = handle;
    m_path = path;
    m_buffer.resize(kBufferSize);
    m_next = m_end = 0;
    m_position = 0;
    if (int error = native::FileSize(m_handle, &m_size); error != 0) {
        throw FileError(m_path, native::ErrorText(error));
    }
    if (int error = native::Identify(m_handle, &m_identity); error != 0) {
        throw FileError(m_path, native::ErrorText(error));
    }
    return true;
}

bool InputFile::Refill() {
    if (m_handle == kInvalidNativeHandle) {
        throw FileError(m_path, "read after close");
    }
    size_t got = 0;
    if (int error = native::ReadSome(m_handle, m_buffer.data(), m_buffer.size(), &got);
        error != 0) {
        throw FileError(m_path, native::ErrorText(error));
    }
    m_next = 0;
    m_end = got;
    m_position += got;
    return got != 0;
}

size_t InputFile::Read(void* dst, size_t n) {
    auto* out = static_cast<uint8_t*>(dst);
    size_t done = 0;
    while (done < n) {
        if (m_next == m_end && !Refill()) {
            break;
        }
        size_t take = std::min(n - done, m_end - m_next);
        std::memcpy(out + done, m_buffer.data() + m_next, take);
        m_next += take;
        done += take;
    }
    return done;
}

uint64_t InputFile::Skip(uint64_t n) {
    uint64_t done = 0;
    while (done < n) {
        if (m_next == m_end && !Refill()) {
            break;
        }
        size_t take = static_cast<size_t>(std::min<uint64_t>(n - done, m_end - m_next));
        m_next += take;
        done += take;
    }
    return done;
}

void InputFile::Close() {
    if (m_handle != kInvalidNativeHandle) {
        native::Close(m_handle);
        m_handle = kInvalidNativeHandle;
    }
    m_next = m_end = 0;
}

ReplacementFile::~ReplacementFile() {
    Discard();
}

bool ReplacementFile::Create(const char* targetPath) {
    Discard();
    std::string target = targetPath;
    if (target.empty() || native::ProbeWritable(target.c_str()) != 0) {
        return false;
    }
    NativeHandle handle = kInvalidNativeHandle;
    std::string temporary;
    if (native::CreateTemporaryBeside(target, &handle, &temporary) != 0) {
        return false;
    }
    m_handle = handle;
    m_target = std::move(target);
    m_temporary = std::move(temporary);
    m_buffer.clear();
    m_buffer.reserve(kBufferSize);
    return true;
}

void ReplacementFile::Write(const void* data, size_t n) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (m_buffer.size() + n > m_buffer.capacity()) {
        Flush();
        if (n >= m_buffer.capacity()) {
            if (int error = native::WriteAll(m_handle, bytes, n); error != 0) {
                throw FileError(m_target, native::ErrorText(error));
            }
            return;
        }
    }
    m_buffer.insert(m_buffer.end(), bytes, bytes + n);
}

void ReplacementFile::Flush() {
    if (m_handle == kInvalidNativeHandle) {
        throw FileError(m_target, "write to a closed file");
    }
    if (m_buffer.empty()) {
        return;
    }
    if (int error = native::WriteAll(m_handle, m_buffer.data(), m_buffer.size()); error != 0) {
        throw FileError(m_target, native::ErrorText(error));
    }
    m_buffer.clear();
}

void ReplacementFile::Commit() {
    Flush();
    if (int error = native::Sync(m_handle); error != 0) {
        throw FileError(m_target, native::ErrorText(error));
    }
    int closeError = native::Close(m_handle);
    m_handle = kInvalidNativeHandle;
    if (closeError != 0) {
        throw FileError(m_target, native::ErrorText(closeError));
    }
    if (int error = native::ReplaceWith(m_temporary, m_target); error != 0) {
        throw FileError(m_target, native::ErrorText(error));
    }
    m_temporary.clear();
}

void ReplacementFile::Discard() noexcept {
    if (m_handle != kInvalidNativeHandle) {
        native::Close(m_handle);
        m_handle = kInvalidNativeHandle;
    }
    if (!m_temporary.empty()) {
        native::Remove(m_temporary);
        m_temporary.clear();
    }
    m_buffer.clear();
}

}  // namespace tabrel
