// Feeds arbitrary bytes to the project-file readers: as a file stream (segment after segment, each
// payload to the reader of its type) and as one payload holding nested segments. Whatever reads
// whole must write back and read again to the same thing.

#include "app/model/FractionedString.h"
#include "app/model/PayloadReader.h"
#include "app/model/RawDataSegment.h"
#include "app/model/RawDataSystem.h"
#include "app/model/TypedLength.h"
#include "fuzz/FuzzCheck.h"

#include <sstream>
#include <string>

namespace {

// Runs each input twice, as a stream of segments and as a single payload that may nest others.
// Both routes end in readPayload, which tries the text, orientation and typed-value readers on the
// payload whatever its type, then copies the segment through memory. What a reader accepts is
// written, read again and compared, and a mismatch aborts; a refusal is a normal result.
void readTypedValue(const RawDataSegment& segment, std::int64_t metricIndex)
{
    TypedLength length;
    length.metricIndex = metricIndex;
    if (!length.fractionedString.loadFromRawDataSegment(segment))
        return;
    const auto stored = length.fractionedString.createRawDataSegment();
    FractionedString again;
    fuzz::require(again.loadFromRawDataSegment(stored).has_value());
    fuzz::require(again.createRawDataSegment() == stored);

    (void)length.text();
    (void)length.unitText();
    length.setWithUniversalValue(length.universalValue());
    (void)length.fractionedString.copy();
    // Must come to an end: a backspace that kept answering true would hang the run.
    while (length.fractionedString.backspace()) { }
}

void readPayload(const RawDataSegment& segment, std::int64_t metricIndex)
{
    if (auto text = RawDataSystem::stringFromRawDataInMemory(segment.data()); text && *text) {
        const auto stored = RawDataSystem::createRawDataSegmentWithString(**text);
        const auto again = RawDataSystem::stringFromRawDataInMemory(stored.data());
        fuzz::require(again.has_value());
        // An empty text comes back as no text at all, so it is checked apart from the others.
        fuzz::require((**text).empty() ? !*again : *again == **text);
    }
    (void)RawDataSystem::imageOrientationFromRawDataInMemory(segment.data());
    readTypedValue(segment, metricIndex);

    kit::ByteWriter writer;
    segment.serializeToMemory(writer);
    RawDataSegment copy;
    fuzz::require(copy.loadFromMemory(writer.bytes()).has_value());
    fuzz::require(copy == segment);
}

void readAsStream(std::span<const std::uint8_t> bytes, std::int64_t metricIndex)
{
    std::istringstream stream(std::string(bytes.begin(), bytes.end()), std::ios::binary);
    RawDataSegment header;
    if (header.readHeaderFromFile(stream) && header.type() != segment_type::empty)
        fuzz::require(RawDataSegment::seekBackOverHeader(stream).has_value());
    // The header read may have left the stream failed, and seekg does nothing on a failed stream.
    stream.clear();
    stream.seekg(0);
    while (stream.peek() != std::char_traits<char>::eof()) {
        RawDataSegment segment;
        if (!segment.loadFromFile(stream))
            return;
        // A segment cut short is passed over, and the walk goes on to the next.
        if (segment.hasWholePayload())
            readPayload(segment, metricIndex);
    }
}

void readAsPayload(std::span<const std::uint8_t> bytes, std::int64_t metricIndex)
{
    readPayload(RawDataSegment(segment_type::typedValue, std::vector<std::uint8_t>(bytes.begin(), bytes.end())),
        metricIndex);
    PayloadReader reader(bytes);
    while (auto nested = reader.nestedSegment())
        readPayload(*nested, metricIndex);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    // Gives -1 to 16: a first byte of 0 or 18 gives -1, and 17 gives 16. The byte is still read as
    // part of the input too.
    const std::int64_t metricIndex = size > 0 ? data[0] % 18 - 1 : 0; // every unit and one on each side
    readAsStream(bytes, metricIndex);
    readAsPayload(bytes, metricIndex);
    return 0;
}
