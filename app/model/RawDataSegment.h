#pragma once

#include "kit/foundation/Bytes.h"
#include "kit/foundation/Error.h"

#include <cstdint>
#include <fstream>
#include <iosfwd>
#include <span>
#include <string>
#include <vector>

// Errors of project-file segments, domain "model.segment".
inline constexpr const char* kSegmentErrorDomain = "model.segment";
enum SegmentErrorCode : int {
    // Cut short, or a field or nested segment reaching past the end of what holds it.
    segmentDamaged = 1,
    // The stream refused bytes (disk full, closed stream): the file on disk is incomplete.
    segmentWriteFailed = 2,
};
kit::Unexpected damagedSegment(std::string message);

// The segment types of project files. Types 9 to 99 read like any other and are passed over by
// readers that do not know them.
namespace segment_type {
inline constexpr std::uint8_t picture = 0;
inline constexpr std::uint8_t dimensionLine = 1;
inline constexpr std::uint8_t angleArc = 2;
inline constexpr std::uint8_t textLabel = 3;
inline constexpr std::uint8_t text = 4;
inline constexpr std::uint8_t typedValue = 5;
inline constexpr std::uint8_t framedLabel = 6;
inline constexpr std::uint8_t image = 7;
inline constexpr std::uint8_t projectNotes = 8;
inline constexpr std::uint8_t empty = 100;
}

// One project-file segment: a type byte, a 32-bit length and a payload of that many bytes, stored
// as type, little-endian length, payload (5 + length bytes, no alignment) both in files and nested
// inside other payloads. A new segment is the empty segment (type 100, length 0, no payload).
//
// Reading a file stream (`loadFromFile`, `readHeaderFromFile`):
// - At the end of the stream the segment is the empty segment; that is not an error.
// - A type byte above 100 makes the empty segment, and only that byte is consumed.
// - A stated length above `kMaxFileLength` is not allocated: the payload is skipped, and the
//   segment keeps its type and stated length without payload (`hasWholePayload` is false). Such a
//   segment is never written, serialised or handed to a payload reader.
// - A header or payload that the stream cuts short is a damaged segment: an error, and the
//   segment is left empty, never half filled.
// Reading memory (`loadFromMemory`) takes the bytes as stored, with no type rule and no size
// limit, but never reads past the span it is given: a segment reaching past it is damaged.
// Writes report a stream that refused bytes, so a caller can keep the old file.
//
// A segment is a value: copies own their payload. Thread: any; one thread at a time.
class RawDataSegment final {
public:
    static constexpr std::uint8_t kEmptyType = segment_type::empty;
    static constexpr std::uint32_t kMaxFileLength = 30'000'000;
    static constexpr std::uint32_t kHeaderSize = 5;

    RawDataSegment() = default;
    // A segment holding `payload` whole; its length is the payload's size.
    RawDataSegment(std::uint8_t type, std::vector<std::uint8_t> payload);

    std::uint8_t type() const { return segmentType; }
    void setType(std::uint8_t type) { segmentType = type; }
    std::uint32_t length() const { return payloadLength; }
    std::span<const std::uint8_t> data() const { return payload; }
    // False only for a file segment whose stated length was over the limit.
    bool hasWholePayload() const { return payload.size() == payloadLength; }
    bool isNotImage() const { return segmentType != segment_type::image; }

    std::uint32_t serializedSize() const { return payloadLength + kHeaderSize; }
    // Appends the serialised segment, as placed inside an enclosing payload.
    void serializeToMemory(kit::ByteWriter& destination) const;
    // Reads the segment at the start of `bytes`; later bytes are left alone.
    [[nodiscard]] kit::Expected<void> loadFromMemory(std::span<const std::uint8_t> bytes);

    [[nodiscard]] kit::Expected<void> writeToFile(std::ostream& stream) const;
    [[nodiscard]] kit::Expected<void> loadFromFile(std::istream& stream);
    // Type and length only; the stream then stands at the payload's first byte.
    [[nodiscard]] kit::Expected<void> readHeaderFromFile(std::istream& stream);
    // After `readHeaderFromFile`: moves past the payload; damaged when the stream ends first.
    [[nodiscard]] kit::Expected<void> skipPayloadInFile(std::istream& stream) const;
    // Moves back over a header just read, so the next read reads it again.
    [[nodiscard]] static kit::Expected<void> seekBackOverHeader(std::istream& stream);

    bool operator==(const RawDataSegment&) const = default;

private:
    void clear();

    std::uint8_t segmentType = kEmptyType;
    std::uint32_t payloadLength = 0;
    std::vector<std::uint8_t> payload;
};

// Flushes and closes a project file written with `writeToFile`; a failure of either (the last
// buffered bytes refused) is reported, so the caller keeps the old file.
[[nodiscard]] kit::Expected<void> closeWrittenFile(std::ofstream& stream);
