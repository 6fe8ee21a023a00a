#pragma once

#include "app/model/RawDataSegment.h"

#include "kit/foundation/Bytes.h"
#include "kit/foundation/Error.h"

#include <cstddef>
#include <cstdint>
#include <span>

// Reads one segment's payload front to back without ever leaving it: the one way every object
// reader takes its fixed fields and nested segments apart.
//
// Contract:
// - Fields are little-endian (`read<std::uint32_t>()`, `read<float>()` ...), in payload order.
// - A field, byte run or nested segment that does not lie wholly inside the bytes remaining fails
//   with the damaged-segment error (kSegmentErrorDomain, segmentDamaged) and the reader stays
//   where it was. So a payload shorter than its fixed fields, and a nested segment whose 5 + length
//   passes the end of its enclosing payload, are damaged segments, never a read outside the buffer.
// - A nested segment is read as stored: no type rule and no size limit (the enclosing payload
//   bounds it). Its payload is copied, so it outlives the reader.
// - An object reader propagates the first failure and leaves its object unchanged.
// Writers mirror it: fields go into a kit::ByteWriter with `writeLittle`, each nested segment with
// `serializeToMemory`, and the bytes become the outer segment through RawDataSegment(type, bytes).
// The payload must outlive the reader. Thread: any; one reader per thread.
class PayloadReader final {
public:
    explicit PayloadReader(std::span<const std::uint8_t> payload)
        : reader(payload)
    {
    }

    template <kit::ByteField T> [[nodiscard]] kit::Expected<T> read()
    {
        if (const auto value = reader.readLittle<T>())
            return *value;
        return damagedSegment("payload shorter than its fields");
    }

    // A float that is not finite fails too: no drawing holds one, and none may reach an object.
    [[nodiscard]] kit::Expected<float> readFinite();
    [[nodiscard]] kit::Expected<std::span<const std::uint8_t>> bytes(std::size_t count);
    [[nodiscard]] kit::Expected<RawDataSegment> nestedSegment();

    std::size_t remaining() const { return reader.remaining(); }
    std::span<const std::uint8_t> rest() const { return reader.rest(); }

private:
    kit::ByteReader reader;
};
