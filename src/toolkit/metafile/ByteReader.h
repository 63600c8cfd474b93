// Bounds-checked little-endian reading from a metafile: every read says whether
// the bytes were there, and nothing is read past the end of the view.
#pragma once

#include <QByteArray>
#include <cstdint>
#include <cstring>

namespace metafile {

class ByteView
{
public:
    ByteView() = default;
    ByteView(const char* data, std::size_t size) : m_data(data), m_size(size) {}
    explicit ByteView(const QByteArray& bytes) : m_data(bytes.constData()), m_size(std::size_t(bytes.size())) {}

    std::size_t size() const { return m_size; }
    const char* data() const { return m_data; }
    // True when [offset, offset + length) lies inside the view (overflow-safe).
    bool has(std::size_t offset, std::size_t length) const
    {
        return offset <= m_size && length <= m_size - offset;
    }
    // The bytes [offset, offset + length), or an empty view when they are not all there.
    ByteView sub(std::size_t offset, std::size_t length) const
    {
        return has(offset, length) ? ByteView(m_data + offset, length) : ByteView();
    }

    bool u8(std::size_t offset, std::uint8_t& out) const { return read(offset, out); }
    bool u16(std::size_t offset, std::uint16_t& out) const { return read(offset, out); }
    bool i16(std::size_t offset, std::int16_t& out) const { return read(offset, out); }
    bool u32(std::size_t offset, std::uint32_t& out) const { return read(offset, out); }
    bool i32(std::size_t offset, std::int32_t& out) const { return read(offset, out); }
    bool f32(std::size_t offset, float& out) const { return read(offset, out); }

    // Convenience forms that give 0 for a field that is not there; only for
    // callers that have checked the record's length already.
    std::uint16_t u16(std::size_t offset) const { std::uint16_t v = 0; read(offset, v); return v; }
    std::int16_t i16(std::size_t offset) const { std::int16_t v = 0; read(offset, v); return v; }
    std::uint32_t u32(std::size_t offset) const { std::uint32_t v = 0; read(offset, v); return v; }
    std::int32_t i32(std::size_t offset) const { std::int32_t v = 0; read(offset, v); return v; }
    std::uint8_t u8(std::size_t offset) const { std::uint8_t v = 0; read(offset, v); return v; }
    float f32(std::size_t offset) const { float v = 0; read(offset, v); return v; }

private:
    template <typename T> bool read(std::size_t offset, T& out) const
    {
        if (!has(offset, sizeof(T)))
            return false;
        std::memcpy(&out, m_data + offset, sizeof(T)); // the build targets little-endian machines
        return true;
    }

    const char* m_data = nullptr;
    std::size_t m_size = 0;
};

} // namespace metafile
