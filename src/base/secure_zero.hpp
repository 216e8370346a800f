// Overwrites memory that held a secret in a way the optimiser may not remove.
// Included wherever an API key passes through a buffer of our own.
#pragma once

#include <cstddef>
#include <string>

namespace zt {

inline void secure_zero(void* data, std::size_t size) {
    volatile unsigned char* p = static_cast<volatile unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i)
        p[i] = 0;
}

inline void secure_zero(std::string& s) {
    secure_zero(s.data(), s.size());
    s.clear();
}

// A string that wipes its bytes when it goes away. For buffers that hold an
// encoded secret on their way to or from the credential store.
class SecretBytes {
public:
    SecretBytes() = default;
    explicit SecretBytes(std::string bytes) : m_bytes(std::move(bytes)) {}
    SecretBytes(SecretBytes&& other) noexcept : m_bytes(std::move(other.m_bytes)) { other.wipe(); }
    SecretBytes& operator=(SecretBytes&& other) noexcept {
        if (this != &other) {
            wipe();
            m_bytes = std::move(other.m_bytes);
            other.wipe();
        }
        return *this;
    }
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;
    ~SecretBytes() { wipe(); }

    const std::string& bytes() const { return m_bytes; }
    std::size_t size() const { return m_bytes.size(); }

private:
    void wipe() {
        // Wipe the whole capacity: a moved-from or shrunk string may keep old bytes.
        m_bytes.resize(m_bytes.capacity());
        secure_zero(m_bytes.data(), m_bytes.size());
        m_bytes.clear();
    }
    std::string m_bytes;
};

}  // namespace zt
