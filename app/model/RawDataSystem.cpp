#include "app/model/RawDataSystem.h"

#include "app/model/PayloadReader.h"

#include "kit/foundation/Bytes.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Text.h"

namespace {

// The bytes after a payload's count, or none when there is no payload or the count is 0.
kit::Expected<std::optional<std::span<const std::uint8_t>>> countedBytes(std::span<const std::uint8_t> payload)
{
    if (payload.empty())
        return std::nullopt;
    PayloadReader reader(payload);
    const auto count = reader.read<std::uint32_t>();
    if (!count)
        return tl::unexpected(count.error());
    if (*count == 0)
        return std::nullopt;
    const auto bytes = reader.bytes(*count);
    if (!bytes)
        return tl::unexpected(bytes.error());
    return *bytes;
}

RawDataSegment countedSegment(std::uint8_t type, std::span<const std::uint8_t> bytes)
{
    KIT_ASSERT(bytes.size() <= UINT32_MAX - 4);
    kit::ByteWriter payload;
    payload.reserve(bytes.size() + 4);
    payload.writeLittle(static_cast<std::uint32_t>(bytes.size()));
    payload.writeBytes(bytes);
    return RawDataSegment(type, payload.takeBytes());
}

} // namespace

RawDataSegment RawDataSystem::createRawDataSegmentWithString(std::string_view text)
{
    if (text.empty())
        return countedSegment(segment_type::text, {});
    return countedSegment(segment_type::text, kit::utf32LittleEndianWithBom(text));
}

kit::Expected<std::optional<std::string>> RawDataSystem::stringFromRawDataInMemory(
    std::span<const std::uint8_t> payload)
{
    const auto bytes = countedBytes(payload);
    if (!bytes)
        return tl::unexpected(bytes.error());
    if (!*bytes)
        return std::nullopt;
    auto text = kit::stringFromUtf32(**bytes);
    if (!text)
        return std::nullopt;
    return std::move(*text);
}
