/*
 * Packs text and images into counted segment payloads and unpacks them again. Writers all end in
 * countedSegment, which puts the count in front; image writers first add the orientation byte.
 * Readers all start from countedBytes, which separates three outcomes: an error for a damaged
 * payload, nothing for an absent one, or the counted bytes. Content that is whole but does not
 * decode also comes back as nothing, so callers cannot tell it from absent content.
 */
#include "app/model/RawDataSystem.h"

#include "app/model/PayloadReader.h"

#include "kit/foundation/Bytes.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Text.h"

#include <type_traits>

namespace {

// The bytes after a payload's count, or none when there is no payload or the count is 0.
kit::Expected<std::optional<std::span<const std::uint8_t>>> countedBytes(std::span<const std::uint8_t> payload)
{
    // No bytes at all means absent, while 1 to 3 bytes fail the count read below as damaged.
    if (payload.empty())
        return std::nullopt;
    PayloadReader reader(payload);
    const auto count = reader.read<std::uint32_t>();
    if (!count)
        return tl::unexpected(count.error());
    if (*count == 0)
        return std::nullopt;
    // Only the counted run is returned: with count 3 in a 10-byte payload, that is bytes 4 to 6,
    // and the rest is ignored.
    const auto bytes = reader.bytes(*count);
    if (!bytes)
        return tl::unexpected(bytes.error());
    return *bytes;
}

// What `read` makes of a payload's counted bytes: none without them, and the payload's own fault
// when its count runs past its end.
template <typename Read>
auto readCounted(std::span<const std::uint8_t> payload, Read read)
    -> kit::Expected<std::invoke_result_t<Read, std::span<const std::uint8_t>>>
{
    const auto bytes = countedBytes(payload);
    if (!bytes)
        return tl::unexpected(bytes.error());
    // This converts to the result type because each callback returns an optional itself.
    if (!*bytes)
        return std::nullopt;
    return read(**bytes);
}

// A payload of a count and the bytes it counts: `head`, then `body`.
RawDataSegment countedSegment(
    std::uint8_t type, std::span<const std::uint8_t> head, std::span<const std::uint8_t> body = {})
{
    const std::size_t count = head.size() + body.size();
    // The 4 bytes are the count field, so the payload with its count still fits the segment's
    // 32-bit length.
    KIT_ASSERT(count <= UINT32_MAX - 4);
    kit::ByteWriter payload;
    payload.reserve(count + 4);
    payload.writeLittle(static_cast<std::uint32_t>(count));
    payload.writeBytes(head);
    payload.writeBytes(body);
    return RawDataSegment(type, payload.takeBytes());
}

// The stored pixels, unturned, with their orientation code in front; an image that is missing or
// does not encode keeps only the code.
template <typename Encode> RawDataSegment imageSegment(const std::optional<kit::Image>& image, Encode encode)
{
    const std::uint8_t orientation[]
        = { static_cast<std::uint8_t>(image ? image->orientation() : kit::ImageOrientation::up) };
    // Stays empty when encoding fails, which gives count 1; the code in front is still the image's
    // own.
    std::vector<std::uint8_t> encoded;
    if (image) {
        if (auto bytes = encode(*image))
            encoded = std::move(*bytes);
        else
            kit::logWarning("image not stored: " + bytes.error().message);
    }
    return countedSegment(segment_type::image, orientation, encoded);
}

} // namespace

RawDataSegment RawDataSystem::createRawDataSegmentWithString(std::string_view text)
{
    // An empty head gives count 0, which reads back as no text.
    if (text.empty())
        return countedSegment(segment_type::text, {});
    return countedSegment(segment_type::text, kit::utf32LittleEndianWithBom(text));
}

kit::Expected<std::optional<std::string>> RawDataSystem::stringFromRawDataInMemory(
    std::span<const std::uint8_t> payload)
{
    return readCounted(payload, [](auto bytes) -> std::optional<std::string> {
        auto text = kit::stringFromUtf32(bytes);
        return text ? std::optional<std::string>(std::move(*text)) : std::nullopt;
    });
}

RawDataSegment RawDataSystem::createRawDataSegmentWithImage(const std::optional<kit::Image>& image)
{
    return imageSegment(image, [](const kit::Image& stored) { return stored.jpegData(0.8); });
}

RawDataSegment RawDataSystem::createRawDataSegmentWithPNGImage(const std::optional<kit::Image>& image)
{
    return imageSegment(image, [](const kit::Image& stored) { return stored.pngData(); });
}

RawDataSegment RawDataSystem::createRawDataSegmentWithEncodedImage(std::span<const std::uint8_t> encoded)
{
    // The code is fixed at up; an orientation inside the encoded bytes is not looked at.
    const std::uint8_t orientation[] = { static_cast<std::uint8_t>(kit::ImageOrientation::up) };
    return countedSegment(segment_type::image, orientation, encoded);
}

kit::Expected<std::optional<kit::Image>> RawDataSystem::imageFromRawDataInMemory(
    std::span<const std::uint8_t> payload, int reduction)
{
    return readCounted(payload, [reduction](auto bytes) -> std::optional<kit::Image> {
        // The first counted byte is the orientation code. readCounted calls this only for a count
        // of at least 1, so subspan(1) stays in range; with count 1 the decoder gets an empty
        // span.
        auto image = kit::Image::decode(bytes.subspan(1), {}, reduction);
        return image ? std::optional<kit::Image>(std::move(*image)) : std::nullopt;
    });
}

kit::Expected<std::optional<kit::Size>> RawDataSystem::imageHeaderSizeFromRawDataInMemory(
    std::span<const std::uint8_t> payload)
{
    return readCounted(payload, [](auto bytes) { return kit::Image::headerDisplaySize(bytes.subspan(1)); });
}

kit::Expected<int> RawDataSystem::imageOrientationFromRawDataInMemory(std::span<const std::uint8_t> payload)
{
    const auto bytes = countedBytes(payload);
    if (!bytes)
        return tl::unexpected(bytes.error());
    // A non-empty result holds at least one byte, so index 0 exists. An answer of 0 can mean
    // either an upright image or none.
    return *bytes ? (**bytes)[0] : 0;
}
