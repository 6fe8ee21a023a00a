/*
 * Edits a value made of several text parts and converts it to and from a segment. The count
 * decides which slots matter: keypad edits act on the part at count - 1, and slots from the count
 * up may hold leftover text. Typing goes through append, fraction opens the next part, and
 * backspace takes characters and parts away again. Loading fills a separate object and replaces
 * this one only after each part was read.
 */
#include "app/model/FractionedString.h"

#include "app/model/PayloadReader.h"
#include "app/model/RawDataSystem.h"

#include "kit/foundation/Bytes.h"
#include "kit/foundation/Log.h"

#include <algorithm>
#include <vector>

namespace {

constexpr std::int64_t kEditableParts = 4;

std::size_t slot(std::int64_t index)
{
    KIT_ASSERT(index >= 0 && index < FractionedString::kSlotCount);
    return static_cast<std::size_t>(index);
}

bool isEmpty(const std::optional<std::string>& part) { return !part || part->empty(); }

// The number of Unicode scalar values in UTF-8 text: every byte but continuation bytes.
std::size_t characterCount(std::string_view text)
{
    std::size_t characters = 0;
    for (const char byte : text)
        characters += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    return characters;
}

// Continuation bytes go first and then the lead byte, so é (C3 A9) is removed whole, without
// leaving half a character.
void removeLastCharacter(std::string& text)
{
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80)
        text.pop_back();
    if (!text.empty())
        text.pop_back();
}

} // namespace

void FractionedString::clear()
{
    fractionStrings = {};
    count = 0;
}

std::optional<std::string>& FractionedString::lastPart()
{
    KIT_ASSERT(count > 0);
    return fractionStrings[slot(count - 1)];
}

void FractionedString::append(std::optional<std::string_view> text)
{
    // With no parts the first slot is overwritten, not appended to, because setString may have
    // left text there. A null text still opens a first part.
    if (count == 0) {
        fractionStrings[0] = text ? std::optional<std::string>(*text) : std::nullopt;
        count = 1;
        return;
    }
    auto& last = lastPart();
    if (!last)
        last = text ? std::optional<std::string>(*text) : std::nullopt;
    else if (text)
        last->append(*text);
}

bool FractionedString::fraction()
{
    if (count == 0) {
        fractionStrings[0] = std::string("0");
        count = 1;
    } else if (isEmpty(lastPart())) {
        lastPart() = std::string("0");
    }
    // An empty last part has already become "0" here, so a call refused at four parts can still
    // change the value.
    if (count >= kEditableParts)
        return false;
    ++count;
    lastPart().reset();
    return true;
}

// Parts "5" and "7" take four calls to empty: the 7 goes and leaves its part absent, the absent
// part is dropped, "5" becomes "?", and "?" gives way to count 0. A fifth call returns false.
bool FractionedString::backspace()
{
    if (count == 0)
        return false;
    auto& last = lastPart();
    const std::size_t characters = last ? characterCount(*last) : 0;
    if (characters >= 2) {
        removeLastCharacter(*last);
    } else if (characters == 1 && count >= 2) {
        last.reset();
    } else if (characters == 1 && *last != "?") {
        last = std::string("?");
    } else if (characters == 1) {
        last.reset();
        count = 0;
    } else {
        --count;
    }
    return true;
}

// The reference points into the slot itself, so later edits of that part show through it.
const std::optional<std::string>& FractionedString::stringForFractionIndex(std::int64_t index) const
{
    return fractionStrings[slot(index)];
}

void FractionedString::setString(std::optional<std::string> text, std::int64_t index)
{
    fractionStrings[slot(index)] = std::move(text);
}

RawDataSegment FractionedString::createRawDataSegment() const
{
    // The nested segments are built before the payload so that its full size can be reserved; the
    // starting 2 is for the 16-bit count.
    std::vector<RawDataSegment> parts;
    std::size_t size = 2;
    for (std::int64_t i = 0; i < count; ++i) {
        const auto& part = fractionStrings[slot(i)];
        parts.push_back(RawDataSystem::createRawDataSegmentWithString(part ? std::string_view(*part) : ""));
        size += parts.back().serializedSize();
    }
    kit::ByteWriter payload;
    payload.reserve(size);
    payload.writeLittle(static_cast<std::uint16_t>(count));
    for (const auto& part : parts)
        part.serializeToMemory(payload);
    return RawDataSegment(segment_type::typedValue, payload.takeBytes());
}

kit::Expected<void> FractionedString::loadFromRawDataSegment(const RawDataSegment& segment)
{
    if (!segment.hasWholePayload())
        return damagedSegment("typed value without its payload");
    PayloadReader reader(segment.data());
    const auto storedCount = reader.read<std::uint16_t>();
    if (!storedCount)
        return tl::unexpected(storedCount.error());
    FractionedString loaded;
    loaded.count = std::min<std::int64_t>(*storedCount, kSlotCount);
    for (std::int64_t i = 0; i < loaded.count; ++i) {
        const auto nested = reader.nestedSegment();
        if (!nested)
            return tl::unexpected(nested.error());
        auto text = RawDataSystem::stringFromRawDataInMemory(nested->data());
        if (!text)
            return tl::unexpected(text.error());
        if (*text && !(*text)->empty())
            loaded.fractionStrings[slot(i)] = std::move(**text);
    }
    *this = std::move(loaded);
    return {};
}

// Replays the parts through append and fraction, and it is fraction that fills the gaps: "3",
// absent, "1" comes out as "3", "0", "1". An absent last part stays absent, as no fraction call
// follows it.
FractionedString FractionedString::copy() const
{
    FractionedString copied;
    for (std::int64_t i = 0; i < count; ++i) {
        if (i > 0)
            copied.fraction();
        const auto& part = fractionStrings[slot(i)];
        copied.append(part ? std::optional<std::string_view>(*part) : std::nullopt);
    }
    return copied;
}
