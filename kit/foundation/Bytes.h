#pragma once

#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

namespace kit {

// A fixed-width field of a binary format: an integer of any width or an IEEE 754 float. Fields are
// read and written byte by byte in the order the format states, never by casting memory, so
// neither the host's byte order nor a struct layout leaks into a file or onto the wire.
template <typename T>
concept ByteField = (std::integral<T> || std::floating_point<T>) && !std::same_as<T, bool>
    && (sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8);

namespace bytes_detail {
    // The unsigned integer with the same width as a field, which holds its bytes while they move.
    template <typename T>
    using BitsOf = std::conditional_t<sizeof(T) == 1, std::uint8_t,
        std::conditional_t<sizeof(T) == 2, std::uint16_t,
            std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>>;
}

// Reads fields from the front of a borrowed byte span and never past its end. A read that does not
// fit in the bytes remaining fails (no value) and leaves the position where it was, so a short or
// hostile buffer can make a parser give up but never overrun. The bytes must outlive the reader.
// Thread: any; one reader per thread.
class ByteReader final {
public:
    explicit ByteReader(std::span<const std::uint8_t> bytes)
        : buffer(bytes)
    {
    }

    std::size_t position() const { return offset; }
    std::size_t remaining() const { return buffer.size() - offset; }
    // The bytes not yet read.
    std::span<const std::uint8_t> rest() const { return buffer.subspan(offset); }

    template <ByteField T> std::optional<T> readLittle() { return read<T>(std::endian::little); }
    template <ByteField T> std::optional<T> readBig() { return read<T>(std::endian::big); }

    // The next `count` bytes, borrowed from the buffer.
    std::optional<std::span<const std::uint8_t>> readBytes(std::size_t count)
    {
        if (count > remaining())
            return std::nullopt;
        const auto bytes = buffer.subspan(offset, count);
        offset += count;
        return bytes;
    }

    // Moves on by `count` bytes; false (and no move) when fewer remain.
    bool skip(std::size_t count) { return readBytes(count).has_value(); }

private:
    template <ByteField T> std::optional<T> read(std::endian order)
    {
        const auto bytes = readBytes(sizeof(T));
        if (!bytes)
            return std::nullopt;
        using Bits = bytes_detail::BitsOf<T>;
        Bits bits = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i) {
            const std::size_t shift = order == std::endian::little ? i : sizeof(T) - 1 - i;
            bits |= static_cast<Bits>(static_cast<Bits>((*bytes)[i]) << (8 * shift));
        }
        return std::bit_cast<T>(bits);
    }

    std::span<const std::uint8_t> buffer;
    std::size_t offset = 0;
};

// Appends fields to a byte buffer it owns; `takeBytes` hands the buffer over.
// Thread: any; one writer per thread.
class ByteWriter final {
public:
    void reserve(std::size_t capacity) { buffer.reserve(capacity); }
    std::size_t size() const { return buffer.size(); }
    const std::vector<std::uint8_t>& bytes() const { return buffer; }
    std::vector<std::uint8_t> takeBytes() { return std::exchange(buffer, {}); }

    template <ByteField T> void writeLittle(T value) { write(value, std::endian::little); }
    template <ByteField T> void writeBig(T value) { write(value, std::endian::big); }
    void writeBytes(std::span<const std::uint8_t> bytes) { buffer.insert(buffer.end(), bytes.begin(), bytes.end()); }

private:
    template <ByteField T> void write(T value, std::endian order)
    {
        using Bits = bytes_detail::BitsOf<T>;
        const auto bits = std::bit_cast<Bits>(value);
        for (std::size_t i = 0; i < sizeof(T); ++i) {
            const std::size_t shift = order == std::endian::little ? i : sizeof(T) - 1 - i;
            buffer.push_back(static_cast<std::uint8_t>(bits >> (8 * shift)));
        }
    }

    std::vector<std::uint8_t> buffer;
};

} // namespace kit
