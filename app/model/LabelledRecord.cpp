/*
 * Serialises and parses the four nested segments that end a labelled record. Sizing and writing
 * both go through one list of segments, which fixes their order. Reading must take them in that
 * same order, from a reader already standing at the tail.
 */
#include "app/model/LabelledRecord.h"

#include "app/model/RawDataSystem.h"

#include <array>

namespace {

// Builds the segments anew on each call, the label as a copy, so sizing and then writing does this
// work twice.
std::array<RawDataSegment, 4> nestedOf(const LabelledRecord& tail)
{
    return { RawDataSystem::createRawDataSegmentWithString(tail.prefixText),
        RawDataSystem::createRawDataSegmentWithString(tail.sufixText), tail.fractionedString.createRawDataSegment(),
        tail.label };
}

kit::Expected<std::string> readText(PayloadReader& reader)
{
    const auto nested = reader.nestedSegment();
    if (!nested)
        return tl::unexpected(nested.error());
    auto text = RawDataSystem::stringFromRawDataInMemory(nested->data());
    if (!text)
        return tl::unexpected(text.error());
    return text->value_or(std::string());
}

} // namespace

std::size_t LabelledRecord::tailSize() const
{
    std::size_t size = 0;
    for (const auto& segment : nestedOf(*this))
        size += segment.serializedSize();
    return size;
}

void LabelledRecord::writeTail(kit::ByteWriter& payload) const
{
    for (const auto& segment : nestedOf(*this))
        segment.serializeToMemory(payload);
}

kit::Expected<void> LabelledRecord::readTail(PayloadReader& reader)
{
    // Each part goes into a local first, so an error in a later segment leaves the record's
    // members as they were.
    auto prefix = readText(reader);
    if (!prefix)
        return tl::unexpected(prefix.error());
    auto suffix = readText(reader);
    if (!suffix)
        return tl::unexpected(suffix.error());
    const auto value = reader.nestedSegment();
    if (!value)
        return tl::unexpected(value.error());
    FractionedString fractions;
    if (auto loaded = fractions.loadFromRawDataSegment(*value); !loaded)
        return tl::unexpected(loaded.error());
    auto labelSegment = reader.nestedSegment();
    if (!labelSegment)
        return tl::unexpected(labelSegment.error());
    prefixText = std::move(*prefix);
    sufixText = std::move(*suffix);
    fractionedString = std::move(fractions);
    label = std::move(*labelSegment);
    return {};
}
