/*
 * Serialises what nodes and volumes report into AFP parameter blocks. The bitmap is walked from
 * its lowest bit up and a field is appended for a set bit, so bit order is also the layout. A name
 * has no fixed length, so its bit reserves room for an offset, which is filled in once the fixed
 * fields are complete and the name follows them. Files and directories handle their own bits and
 * pass the rest to appendCommon, then end in finish; volumes use a separate set of bits and count
 * the name's offset from after the leading bitmap.
 */
#include "app/sharing/afp/AFPParameters.h"

#include "app/sharing/afp/AFPNode.h"
#include "app/sharing/afp/AFPVolume.h"
#include "app/sharing/afp/AFPWire.h"

#include <algorithm>
#include <optional>

namespace {

// A block under construction: fixed fields, then the name in a tail, whose offset (from the
// block's start) a placeholder gets once the fixed fields are all there.
class Block {
public:
    // The vector may already hold earlier reply bytes, so offsets and padding are measured from
    // where this block starts.
    explicit Block(std::vector<std::uint8_t>& out)
        : out(out)
        , start(out.size())
    {
    }
    // Of the reserved bytes patchNameOffset fills the first two; with a width of 6 the other four
    // stay zero.
    void nameOffsetPlaceholder(std::size_t width)
    {
        placeholder = out.size();
        out.insert(out.end(), width, 0);
    }
    std::size_t fixedLength() const { return out.size() - start; }
    // Writes the offset high byte first, so 0x0123 becomes 01 23. Call it after hasName has said
    // yes, since it dereferences the placeholder.
    void patchNameOffset(std::size_t offset)
    {
        out[*placeholder] = static_cast<std::uint8_t>(offset >> 8);
        out[*placeholder + 1] = static_cast<std::uint8_t>(offset);
    }
    bool hasName() const { return placeholder.has_value(); }
    std::size_t length() const { return out.size() - start; }

    // Borrowed from the caller, so the vector must outlive the block.
    std::vector<std::uint8_t>& out;

private:
    std::size_t start;
    // Kept as an index, because appending can reallocate the vector and would invalidate a pointer
    // or iterator.
    std::optional<std::size_t> placeholder;
};

// Bits 0 to 5 and 8, the same for both kinds.
void appendCommon(std::uint16_t bit, std::vector<std::uint8_t>& out, AFPNode& node)
{
    switch (bit) {
    case 0x0001:
        appendUInt16(out, node.attribute());
        break;
    case 0x0002:
        appendUInt32(out, node.parentID());
        break;
    case 0x0004:
        appendUInt32(out, static_cast<std::uint32_t>(node.creationDate()));
        break;
    case 0x0008:
        appendUInt32(out, static_cast<std::uint32_t>(node.modificationDate()));
        break;
    case 0x0010:
        // Not read from the node: the same constant goes out for files, directories and, below,
        // volumes.
        appendUInt32(out, AFPVolume::kNeverBackedUp);
        break;
    case 0x0020: {
        const auto info = node.finderInfo();
        out.insert(out.end(), info.begin(), info.end());
        break;
    }
    case 0x0100:
        appendUInt32(out, node.nodeID());
        break;
    // A bit without a case adds no bytes, and a client that asked for it would misread the fields
    // after it. Callers therefore keep the bitmap within the allowed bits.
    default:
        break;
    }
}

// Four 32-bit values in this fixed order, 16 bytes in all.
void appendPrivileges(std::vector<std::uint8_t>& out, AFPNode& node)
{
    const auto privileges = node.getUnixPrivileges();
    appendUInt32(out, privileges.userID);
    appendUInt32(out, privileges.groupID);
    appendUInt32(out, privileges.mode);
    appendUInt32(out, privileges.accessRights);
}

void finish(Block& block, AFPNode& node)
{
    if (block.hasName()) {
        // The offset must be taken before the name is appended, as fixedLength measures the
        // growing vector. For bitmap 0x2100 the node ID takes 4 bytes and the placeholder 6, so
        // the name is at offset 10.
        block.patchNameOffset(block.fixedLength());
        appendHintedString(block.out, node.nodeName());
    }
    // The parity is that of the block and not of the whole vector, which may have been odd when
    // the block began.
    if (block.length() % 2)
        block.out.push_back(0);
}

} // namespace

void fillParameters(
    std::uint16_t bitmap, std::vector<std::uint8_t>& out, AFPFile& file, std::optional<std::uint64_t> dataForkLength)
{
    Block block(out);
    // Shifting 0x8000 left gives 0x10000, which the cast cuts to 0, and that ends the loop after
    // the top bit.
    for (std::uint16_t bit = 1; bit != 0; bit = static_cast<std::uint16_t>(bit << 1)) {
        if (!(bitmap & bit))
            continue;
        switch (bit) {
        case 0x0200:
            // The 32-bit field saturates rather than wraps: a fork length of 0x140000000 is sent
            // as 0xFFFFFFFF, while bit 0x0800 carries it in full.
            appendUInt32(out,
                dataForkLength ? static_cast<std::uint32_t>(std::min<std::uint64_t>(*dataForkLength, 0xFFFFFFFF))
                               : file.dataForkLen());
            break;
        case 0x0400:
            appendUInt32(out, file.rsrcForkLen());
            break;
        case 0x0800:
            appendUInt64(out, dataForkLength.value_or(file.dataForkLenExt()));
            break;
        case 0x2000:
            block.nameOffsetPlaceholder(6);
            break;
        case 0x4000:
            appendUInt64(out, file.rsrcForkLenExt());
            break;
        case 0x8000:
            appendPrivileges(out, file);
            break;
        default:
            appendCommon(bit, out, file);
        }
    }
    finish(block, file);
}

void fillParameters(std::uint16_t bitmap, std::vector<std::uint8_t>& out, AFPDirectory& directory)
{
    Block block(out);
    for (std::uint16_t bit = 1; bit != 0; bit = static_cast<std::uint16_t>(bit << 1)) {
        if (!(bitmap & bit))
            continue;
        switch (bit) {
        case 0x0200:
            // Refreshed first so that the count below is current. A count of 70000 goes out as
            // 65535.
            directory.refreshOffspringNodes();
            appendUInt16(out, static_cast<std::uint16_t>(std::min<std::size_t>(directory.offspringCount(), 0xFFFF)));
            break;
        case 0x0400:
            appendUInt32(out, directory.ownerID());
            break;
        case 0x0800:
            appendUInt32(out, directory.groupID());
            break;
        case 0x1000:
            appendUInt32(out, directory.accessRights());
            break;
        case 0x2000:
            block.nameOffsetPlaceholder(6);
            break;
        case 0x8000:
            appendPrivileges(out, directory);
            break;
        default:
            appendCommon(bit, out, directory);
        }
    }
    finish(block, directory);
}

std::vector<std::uint8_t> volumeParameters(std::uint16_t bitmap, AFPVolume& volume)
{
    std::vector<std::uint8_t> out;
    // The bitmap is echoed as given while the loop stops at 0x0800, so a higher bit would be
    // announced without a field.
    appendUInt16(out, bitmap);
    std::optional<std::size_t> placeholder;
    for (std::uint16_t bit = 1; bit <= 0x0800; bit = static_cast<std::uint16_t>(bit << 1)) {
        if (!(bitmap & bit))
            continue;
        switch (bit) {
        case 0x0001:
            appendUInt16(out, volume.attribute());
            break;
        case 0x0002:
            appendUInt16(out, 2); // fixed directory IDs
            break;
        case 0x0004:
            appendUInt32(out, static_cast<std::uint32_t>(volume.creationDate()));
            break;
        case 0x0008:
            appendUInt32(out, static_cast<std::uint32_t>(volume.modificationDate()));
            break;
        case 0x0010:
            appendUInt32(out, AFPVolume::kNeverBackedUp);
            break;
        case 0x0020:
            appendUInt16(out, volume.volumeID());
            break;
        case 0x0040:
            appendUInt32(out, volume.freeBytes());
            break;
        case 0x0080:
            appendUInt32(out, volume.totalBytes());
            break;
        case 0x0100:
            // Two bytes here, against six for a file or directory.
            placeholder = out.size();
            appendUInt16(out, 0);
            break;
        case 0x0200:
            appendUInt64(out, volume.freeBytesExt());
            break;
        case 0x0400:
            appendUInt64(out, volume.totalBytesExt());
            break;
        // Only 0x0800 is left to arrive here.
        default:
            appendUInt32(out, volume.blockSize());
        }
    }
    if (placeholder) {
        // Taken before the name is appended. For bitmap 0x0120 the vector holds the bitmap, the
        // volume ID and the placeholder, 6 bytes, so the offset is 4.
        const std::size_t offset = out.size() - 2; // from the first byte after the bitmap
        out[*placeholder] = static_cast<std::uint8_t>(offset >> 8);
        out[*placeholder + 1] = static_cast<std::uint8_t>(offset);
        appendPascalString(out, volume.volumeName(), 255);
    }
    return out;
}
