#include "app/model/RawDataSegment.h"

#include "kit/foundation/Log.h"

#include <array>
#include <istream>
#include <optional>
#include <ostream>

namespace {

// True when the stream delivered all of `bytes`; a short read is the end of the file or a fault,
// and either way the bytes that did arrive are not used.
bool readExactly(std::istream& stream, std::span<std::uint8_t> bytes)
{
    stream.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return stream.gcount() == static_cast<std::streamsize>(bytes.size());
}

// The bytes from the stream's position to its end, or none for a stream that cannot seek.
std::optional<std::streamoff> bytesLeft(std::istream& stream)
{
    const auto here = stream.tellg();
    if (here < 0)
        return std::nullopt;
    stream.seekg(0, std::ios::end);
    const auto end = stream.tellg();
    stream.seekg(here);
    if (end < here || !stream)
        return std::nullopt;
    return end - here;
}

kit::Expected<void> writeAll(std::ostream& stream, std::span<const std::uint8_t> bytes)
{
    stream.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!stream)
        return kit::fail(kSegmentErrorDomain, segmentWriteFailed, "the stream refused a segment's bytes");
    return {};
}

} // namespace

kit::Unexpected damagedSegment(std::string message)
{
    return kit::fail(kSegmentErrorDomain, segmentDamaged, "damaged segment: " + std::move(message));
}

RawDataSegment::RawDataSegment(std::uint8_t type, std::vector<std::uint8_t> payload)
    : segmentType(type)
    , payloadLength(static_cast<std::uint32_t>(payload.size()))
    , payload(std::move(payload))
{
    KIT_ASSERT(this->payload.size() <= UINT32_MAX);
}

void RawDataSegment::clear()
{
    segmentType = kEmptyType;
    payloadLength = 0;
    payload = {};
}

void RawDataSegment::serializeToMemory(kit::ByteWriter& destination) const
{
    KIT_ASSERT(hasWholePayload());
    destination.writeLittle(segmentType);
    destination.writeLittle(payloadLength);
    destination.writeBytes(payload);
}

kit::Expected<void> RawDataSegment::loadFromMemory(std::span<const std::uint8_t> bytes)
{
    clear();
    kit::ByteReader reader(bytes);
    const auto type = reader.readLittle<std::uint8_t>();
    const auto length = reader.readLittle<std::uint32_t>();
    if (!type || !length)
        return damagedSegment("header cut short");
    const auto body = reader.readBytes(*length);
    if (!body)
        return damagedSegment("payload reaches past the bytes that hold it");
    segmentType = *type;
    payloadLength = *length;
    payload.assign(body->begin(), body->end());
    return {};
}

kit::Expected<void> RawDataSegment::writeToFile(std::ostream& stream) const
{
    KIT_ASSERT(hasWholePayload());
    kit::ByteWriter header;
    header.writeLittle(segmentType);
    header.writeLittle(payloadLength);
    if (auto written = writeAll(stream, header.bytes()); !written)
        return written;
    return writeAll(stream, payload);
}

kit::Expected<void> RawDataSegment::readHeaderFromFile(std::istream& stream)
{
    clear();
    std::array<std::uint8_t, 1> typeByte {};
    if (!readExactly(stream, typeByte))
        return {}; // the end of the file reads as the empty segment
    if (typeByte[0] > kEmptyType)
        return {};
    std::array<std::uint8_t, 4> lengthBytes {};
    if (!readExactly(stream, lengthBytes))
        return damagedSegment("header cut short");
    segmentType = typeByte[0];
    payloadLength = kit::ByteReader(lengthBytes).readLittle<std::uint32_t>().value_or(0);
    return {};
}

kit::Expected<void> RawDataSegment::loadFromFile(std::istream& stream)
{
    if (auto header = readHeaderFromFile(stream); !header)
        return header;
    if (payloadLength > kMaxFileLength) {
        // Skipping keeps the oversized payload's bytes from being read as the next header.
        auto skipped = skipPayloadInFile(stream);
        if (!skipped)
            clear();
        return skipped;
    }
    // A large stated length is checked against what the file still holds before it is allocated,
    // so a file cut short costs no more memory than it has bytes. Small payloads skip the check:
    // its seeks would cost more than the allocation they guard.
    constexpr std::uint32_t kCheckedLength = 1 << 20;
    const auto left = payloadLength > kCheckedLength ? bytesLeft(stream) : std::nullopt;
    if (left && *left < static_cast<std::streamoff>(payloadLength)) {
        clear();
        return damagedSegment("payload cut short");
    }
    std::vector<std::uint8_t> bytes(payloadLength);
    if (!readExactly(stream, bytes)) {
        clear();
        return damagedSegment("payload cut short");
    }
    payload = std::move(bytes);
    return {};
}

kit::Expected<void> RawDataSegment::skipPayloadInFile(std::istream& stream) const
{
    const auto left = bytesLeft(stream);
    if (!left || *left < static_cast<std::streamoff>(payloadLength))
        return damagedSegment("payload cut short");
    stream.seekg(static_cast<std::streamoff>(payloadLength), std::ios::cur);
    if (!stream)
        return damagedSegment("payload cannot be skipped");
    return {};
}

kit::Expected<void> RawDataSegment::seekBackOverHeader(std::istream& stream)
{
    stream.seekg(-static_cast<std::streamoff>(kHeaderSize), std::ios::cur);
    if (!stream)
        return damagedSegment("cannot move back over a header");
    return {};
}

kit::Expected<void> closeWrittenFile(std::ofstream& stream)
{
    stream.flush();
    const bool flushed = static_cast<bool>(stream);
    stream.close();
    if (!flushed || stream.fail())
        return kit::fail(kSegmentErrorDomain, segmentWriteFailed, "the project file could not be completed");
    return {};
}
