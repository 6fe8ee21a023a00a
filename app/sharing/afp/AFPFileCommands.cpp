// The file and directory commands of an AFPSession: parameters of files and folders, listing
// page by page, creating, deleting, renaming and moving. Each holds the volume's lock while it
// works on the node tree; a change's answer takes it anew when it comes back.
#include "app/sharing/afp/AFPSession.h"

#include "app/sharing/afp/AFPConnection.h"
#include "app/sharing/afp/AFPMessage.h"
#include "app/sharing/afp/AFPNode.h"
#include "app/sharing/afp/AFPOpenFork.h"
#include "app/sharing/afp/AFPParameters.h"
#include "app/sharing/afp/AFPResult.h"
#include "app/sharing/afp/AFPVolume.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kFPEnumerateExt = 66;

// The item's flag byte, its pad byte and its parameter block for the bitmap of its kind.
void appendItem(Bytes& out, AFPNode& item, std::uint16_t fileBitmap, std::uint16_t directoryBitmap)
{
    appendUInt8(out, item.isDirectory() ? 0x80 : 0x00);
    appendUInt8(out, 0);
    if (item.isDirectory())
        fillParameters(directoryBitmap, out, static_cast<AFPDirectory&>(item));
    else
        fillParameters(fileBitmap, out, static_cast<AFPFile&>(item));
}

bool badBitmaps(std::uint16_t fileBitmap, std::uint16_t directoryBitmap)
{
    return (fileBitmap & ~allFileBits) || (directoryBitmap & ~allDirectoryBits);
}

// A 4-byte field of FPEnumerateExt2 that FPEnumerateExt has in 2 bytes.
std::optional<std::uint32_t> readCount(kit::ByteReader& reader, bool wide)
{
    // The bytes 00 20 give 32 in the narrow form, while the wide form needs 00 00 00 20. A block
    // that ends too soon gives nullopt in both, which the caller answers with kFPParamErr.
    if (wide)
        return reader.readBig<std::uint32_t>();
    const auto narrow = reader.readBig<std::uint16_t>();
    return narrow ? std::optional<std::uint32_t>(*narrow) : std::nullopt;
}

} // namespace

// Describes one item, named by a node ID and a path below it; an empty path means the node of that
// ID itself, which may be a file.
void AFPSession::doGetFileDirParms(const std::shared_ptr<AFPMessage>& message)
{
    auto reader = message->parameters();
    const auto volumeID = reader.readBig<std::uint16_t>();
    const auto directoryID = reader.readBig<std::uint32_t>();
    const auto fileBitmap = reader.readBig<std::uint16_t>();
    const auto directoryBitmap = reader.readBig<std::uint16_t>();
    const auto path = stringWithPathnameString(reader);
    if (!volumeID || !directoryID || !fileBitmap || !directoryBitmap || !path)
        return reply(message, kFPParamErr);
    if (badBitmaps(*fileBitmap, *directoryBitmap))
        return reply(message, kFPBitmapErr);
    auto volume = openVolume(*volumeID);
    if (!volume)
        return reply(message, kFPParamErr);
    auto held = volume->lock();
    auto node = volume->getNodeForID(*directoryID);
    std::shared_ptr<AFPDirectory> base;
    // If the folder is gone or has turned into a file, base stays null: the Mac is told that the
    // directory changed, and any path below it ends in kFPObjectNotFound.
    if (node && node->isDirectory()) {
        auto validated = node->validateNode();
        if (validated && validated->isDirectory()) {
            base = std::static_pointer_cast<AFPDirectory>(validated);
        } else {
            volume->updateModificationDate();
            if (auto link = connection())
                link->sendAttention(kAttentionDirectoryChanged);
        }
    }
    if (!node)
        return reply(message, kFPDirNotFound);
    std::shared_ptr<AFPNode> item = node;
    if (!path->empty()) {
        item = base ? base->nodeForRelativePath(*path) : nullptr;
        item = item ? item->validateNode() : nullptr;
        if (!item)
            return reply(message, kFPObjectNotFound);
    }
    Bytes out;
    // The bitmaps go back ahead of the item, since they tell the reader which fields follow; the
    // item's flag byte tells which of the two applies.
    appendUInt16(out, *fileBitmap);
    appendUInt16(out, *directoryBitmap);
    appendItem(out, *item, *fileBitmap, *directoryBitmap);
    reply(message, kFPNoErr, std::move(out));
}

// Serves three commands, which afpCommand tells apart: 30 takes only files, 29 only folders and 35
// either.
void AFPSession::doSetFileDirParms(const std::shared_ptr<AFPMessage>& message)
{
    auto reader = message->parameters();
    const auto volumeID = reader.readBig<std::uint16_t>();
    const auto directoryID = reader.readBig<std::uint32_t>();
    const auto bitmap = reader.readBig<std::uint16_t>();
    const auto path = stringWithPathnameString(reader);
    if (!volumeID || !directoryID || !bitmap || !path)
        return reply(message, kFPParamErr);
    // If the path ends at an odd position, such as 13, one pad byte comes before the values, which
    // then start at 14. Without this step the values read later would be shifted by a byte.
    skipToEvenPosition(reader);
    const std::uint8_t command = message->afpCommand();
    // Command 35 may meet either kind of item, so it is held to the bits that files and folders
    // share.
    if (*bitmap == 0 || (command == 35 && (*bitmap & ~allCommonBits)))
        return reply(message, kFPBitmapErr);
    auto volume = openVolume(*volumeID);
    if (!volume)
        return reply(message, kFPParamErr);
    if (volume->isReadOnly())
        return reply(message, kFPVolLocked);
    auto held = volume->lock();
    auto folder = volume->directoryForID(*directoryID);
    if (!folder)
        return reply(message, kFPDirNotFound);
    std::shared_ptr<AFPNode> item = folder;
    if (!path->empty()) {
        item = folder->nodeForRelativePath(*path);
        if (!item)
            return reply(message, kFPObjectNotFound);
    } else if (command == 30) {
        return reply(message, kFPParamErr); // a file is always named
    }
    if ((command == 30 && item->isDirectory()) || (command == 29 && !item->isDirectory()))
        return reply(message, kFPObjectTypeErr);
    auto answer = replyLater(message);
    // Setting a file's parameters may change its version, which the session's tables remember for
    // replaced files, so the answer is wrapped before the change starts.
    if (!item->isDirectory())
        answer = keepingReplaceOf(*volume, item, item->path(), std::move(answer));
    item->setParameters(reader, *bitmap, resumeOn(volume), std::move(answer));
}

// Wraps an answer so that the session's records of a replaced file follow a change it makes
// itself. The version before the change is noted, and on success a record that matches it is moved
// on to the version after. With no handler or no version to start from, the answer comes back
// unwrapped.
AFPNode::Answer AFPSession::keepingReplaceOf(
    const AFPVolume& volume, std::shared_ptr<AFPNode> file, const std::string& path, AFPNode::Answer answer)
{
    MRFSOperations* handler = volume.operationHandler();
    auto before = handler ? handler->fileVersion(path) : nullptr;
    if (!before)
        return answer;
    // The session and the handler are held as plain pointers, so both must outlive the change; the
    // node is shared and stays alive.
    return [this, handler, file = std::move(file), path, before = std::move(before), answer = std::move(answer)](
               std::int32_t result) {
        const auto after = result == kFPNoErr ? handler->fileVersion(path) : nullptr;
        if (after) {
            std::lock_guard lock(tablesMutex);
            if (const auto replaced = tables.replacedFiles.find(file);
                replaced != tables.replacedFiles.end() && replaced->second->isSameAs(*before))
                replaced->second = after;
            for (const auto& [forkID, fork] : tables.forksByID) {
                if (fork->file() == file)
                    fork->replacedFileChangedBy(*before, after);
            }
        }
        // The tables' lock is released by now, so the answer is free to take it itself.
        answer(result);
    };
}

void AFPSession::doSetFileParms(const std::shared_ptr<AFPMessage>& message)
{
    doSetFileDirParms(message);
}

void AFPSession::doSetDirParms(const std::shared_ptr<AFPMessage>& message)
{
    doSetFileDirParms(message);
}

// Sends one page of a folder's listing. The Mac asks again with a higher start index until it gets
// kFPObjectNotFound, the answer for a page with nothing in it.
void AFPSession::doEnumerateExt2(const std::shared_ptr<AFPMessage>& message)
{
    const bool wide = message->afpCommand() != kFPEnumerateExt;
    auto reader = message->parameters();
    const auto volumeID = reader.readBig<std::uint16_t>();
    const auto directoryID = reader.readBig<std::uint32_t>();
    const auto fileBitmap = reader.readBig<std::uint16_t>();
    const auto directoryBitmap = reader.readBig<std::uint16_t>();
    const auto requestCount = reader.readBig<std::int16_t>();
    const auto startIndex = readCount(reader, wide);
    const auto maxReplySize = readCount(reader, wide);
    const auto path = stringWithPathnameString(reader);
    if (!volumeID || !directoryID || !fileBitmap || !directoryBitmap || !requestCount || !startIndex || !maxReplySize
        || !path)
        return reply(message, kFPParamErr);
    if (badBitmaps(*fileBitmap, *directoryBitmap))
        return reply(message, kFPBitmapErr);
    auto volume = openVolume(*volumeID);
    if (*startIndex == 0 || !volume)
        return reply(message, kFPParamErr);
    auto held = volume->lock();
    auto folder = volume->directoryForID(*directoryID);
    if (!folder)
        return reply(message, kFPDirNotFound);
    if (!path->empty()) {
        auto item = folder->nodeForRelativePath(*path);
        if (!item)
            return reply(message, kFPDirNotFound);
        if (!item->isDirectory())
            return reply(message, kFPObjectTypeErr);
        folder = std::static_pointer_cast<AFPDirectory>(item);
    }
    // Index 1 begins a listing, so only then is the folder read again; later pages go on from the
    // names already held, as a new list between pages could shift the indexes. A true result means
    // that known items vanished, which the Mac is told.
    if (*startIndex == 1 && folder->refreshOffspringNodes()) {
        volume->updateModificationDate();
        if (auto link = connection())
            link->sendAttention(kAttentionDirectoryChanged);
    }
    if (*fileBitmap == 0 && *directoryBitmap == 0)
        return reply(message, kFPParamErr);
    // A zero bitmap leaves its kind out of the listing altogether, and the indexes then count only
    // the kind that is left.
    const auto option = *fileBitmap == 0 ? AFPDirectory::kDirectoriesOnly
        : *directoryBitmap == 0          ? AFPDirectory::kFilesOnly
                                         : AFPDirectory::kAll;
    // The count is signed on the wire; a negative one becomes 0, which gives an empty page,
    // instead of wrapping to a huge size.
    const auto count = static_cast<std::size_t>(std::max<std::int16_t>(*requestCount, 0));
    // The start index counts from 1 and the range from 0: index 101 with a count of 50 asks for
    // positions 100 to 149.
    const auto page = folder->offspringNodesWithRange(*startIndex - 1, count, option);
    if (page.empty())
        return reply(message, kFPObjectNotFound);
    Bytes entries;
    std::uint16_t entryCount = 0;
    const std::size_t limit = std::min<std::size_t>(*maxReplySize, quantum());
    for (const auto& child : page) {
        // The two leading bytes are kept for the entry's length, known only once the item is
        // appended. It is big-endian and counts itself: 300 bytes give 01 2C.
        Bytes entry(2, 0);
        appendItem(entry, *child, *fileBitmap, *directoryBitmap);
        entry[0] = static_cast<std::uint8_t>(entry.size() >> 8);
        entry[1] = static_cast<std::uint8_t>(entry.size());
        // The 6 covers the two bitmaps and the entry count sent ahead of the entries. With a limit
        // of 1024 and 1000 bytes gathered, an entry of 20 makes 1026 and is left for the next
        // page.
        if (6 + entries.size() + entry.size() > limit)
            break;
        entries.insert(entries.end(), entry.begin(), entry.end());
        ++entryCount;
    }
    if (entryCount == 0)
        return reply(message, kFPParamErr);
    Bytes out;
    appendUInt16(out, *fileBitmap);
    appendUInt16(out, *directoryBitmap);
    appendUInt16(out, entryCount);
    out.insert(out.end(), entries.begin(), entries.end());
    reply(message, kFPNoErr, std::move(out));
}

void AFPSession::doCreateFile(const std::shared_ptr<AFPMessage>& message)
{
    // The flag is the byte right after the command byte; any value but zero asks for a hard
    // create, and a payload that ends before it counts as soft.
    const bool hardCreate = message->payload().size() > 1 && message->payload()[1] != 0;
    createInFolder(
        message, [&](AFPDirectory& folder, const std::string& name, const std::shared_ptr<AFPVolume>& volume) {
            // Asked before the create, since afterwards the replaced file can no longer be told
            // from the new one.
            const bool replacing = hardCreate && folder.offspringNodeOnDisk(name);
            folder.createFile(hardCreate, name, resumeOn(volume),
                [this, volume, replacing, answer = replyLater(message)](std::int32_t result,
                    const std::shared_ptr<AFPNode>& created, std::shared_ptr<const MRFSOperations::FileVersion> made) {
                    if (result == kFPNoErr && created && made) {
                        // On success this runs under the volume's lock, so the order is volume
                        // first, tables second; taking them the other way round elsewhere could
                        // deadlock.
                        std::lock_guard lock(tablesMutex);
                        tables.unwrittenFiles.push_back({ volume, created, made });
                        if (replacing)
                            tables.replacedFiles.insert_or_assign(created, std::move(made));
                    }
                    answer(result);
                });
        });
}

void AFPSession::doCreateDir(const std::shared_ptr<AFPMessage>& message)
{
    createInFolder(
        message, [&](AFPDirectory& folder, const std::string& name, const std::shared_ptr<AFPVolume>& volume) {
            folder.createDirectory(
                name, resumeOn(volume), [this, message](std::int32_t result, const std::shared_ptr<AFPNode>& created) {
                    // Success comes with a node, whose new ID is the whole reply; a failure comes
                    // with a null node.
                    if (result != kFPNoErr)
                        return reply(message, result);
                    Bytes out;
                    appendUInt32(out, created->nodeID());
                    reply(message, kFPNoErr, std::move(out));
                });
        });
}

// Does what both create commands share: reads the fields, finds the folder and answers each
// failure up to there itself. Once create is called, the answer is up to it. It runs under the
// volume's lock and before this returns, which is why the callers' lambdas may capture by
// reference.
void AFPSession::createInFolder(const std::shared_ptr<AFPMessage>& message,
    const std::function<void(AFPDirectory&, const std::string&, const std::shared_ptr<AFPVolume>&)>& create)
{
    auto reader = message->parameters();
    const auto volumeID = reader.readBig<std::uint16_t>();
    const auto directoryID = reader.readBig<std::uint32_t>();
    const auto name = stringWithPathnameString(reader);
    auto volume = volumeID && directoryID && name ? openVolume(*volumeID) : nullptr;
    if (!volume)
        return reply(message, kFPParamErr);
    auto held = volume->lock();
    auto folder = volume->directoryForID(*directoryID);
    if (!folder)
        return reply(message, kFPDirNotFound);
    if (name->empty())
        return reply(message, kFPParamErr);
    create(*folder, *name, volume);
}

void AFPSession::doDelete(const std::shared_ptr<AFPMessage>& message)
{
    auto reader = message->parameters();
    const auto volumeID = reader.readBig<std::uint16_t>();
    const auto directoryID = reader.readBig<std::uint32_t>();
    const auto path = stringWithPathnameString(reader);
    if (!volumeID || !directoryID || !path)
        return reply(message, kFPParamErr);
    auto volume = openVolume(*volumeID);
    if (volume && volume->isReadOnly())
        return reply(message, kFPVolLocked);
    if (!volume)
        return reply(message, kFPParamErr);
    auto held = volume->lock();
    auto folder = volume->directoryForID(*directoryID);
    if (!folder)
        return reply(message, kFPDirNotFound);
    // With an empty path the folder itself is deleted.
    std::shared_ptr<AFPNode> item = folder;
    if (!path->empty()) {
        item = folder->nodeForRelativePath(*path);
        if (!item)
            return reply(message, kFPObjectNotFound);
    }
    // A deleted copy is no copy left unwritten: its path may name another file by the session's end.
    item->deleteNode(resumeOn(volume), [this, item, answer = replyLater(message)](std::int32_t result) {
        // The closure shares ownership of item, so the node outlives its removal from the tree and
        // can still be handed to forgetUnwritten.
        if (result == kFPNoErr)
            forgetUnwritten(item);
        answer(result);
    });
}

void AFPSession::doRename(const std::shared_ptr<AFPMessage>& message)
{
    auto reader = message->parameters();
    const auto volumeID = reader.readBig<std::uint16_t>();
    const auto directoryID = reader.readBig<std::uint32_t>();
    const auto path = stringWithPathnameString(reader);
    const auto newName = stringWithPathnameString(reader);
    auto volume = volumeID && directoryID && path && newName ? openVolume(*volumeID) : nullptr;
    if (volume && volume->isReadOnly())
        return reply(message, kFPVolLocked);
    if (!volume || path->empty() || newName->empty())
        return reply(message, kFPParamErr);
    auto held = volume->lock();
    auto folder = volume->directoryForID(*directoryID);
    if (!folder)
        return reply(message, kFPDirNotFound);
    auto item = folder->nodeForRelativePath(*path);
    if (!item)
        return reply(message, kFPObjectNotFound);
    if (*newName == item->nodeName())
        return reply(message, kFPCantRename);
    // The null directory asks for no change of folder, only of name.
    item->moveNodeToDirectory(nullptr, *newName, resumeOn(volume), replyLater(message));
}

// Covers a move, a rename or both at once. An empty source path stands for the source folder
// itself, an empty destination path for the destination folder, and an empty new name keeps the
// old one.
void AFPSession::doMoveAndRename(const std::shared_ptr<AFPMessage>& message)
{
    auto reader = message->parameters();
    const auto volumeID = reader.readBig<std::uint16_t>();
    const auto sourceID = reader.readBig<std::uint32_t>();
    const auto destinationID = reader.readBig<std::uint32_t>();
    const auto sourcePath = stringWithPathnameString(reader);
    const auto destinationPath = stringWithPathnameString(reader);
    const auto newName = stringWithPathnameString(reader);
    auto volume = volumeID && sourceID && destinationID && sourcePath && destinationPath && newName
        ? openVolume(*volumeID)
        : nullptr;
    if (volume && volume->isReadOnly())
        return reply(message, kFPVolLocked);
    if (!volume)
        return reply(message, kFPParamErr);
    auto held = volume->lock();
    auto source = volume->directoryForID(*sourceID);
    if (!source)
        return reply(message, kFPDirNotFound);
    std::shared_ptr<AFPNode> item = source;
    if (!sourcePath->empty()) {
        item = source->nodeForRelativePath(*sourcePath);
        if (!item)
            return reply(message, kFPObjectNotFound);
    }
    auto destination = volume->directoryForID(*destinationID);
    if (!destination)
        return reply(message, kFPDirNotFound);
    if (!destinationPath->empty()) {
        auto found = destination->nodeForRelativePath(*destinationPath);
        if (!found)
            return reply(message, kFPObjectNotFound);
        if (!found->isDirectory())
            return reply(message, kFPObjectTypeErr);
        destination = std::static_pointer_cast<AFPDirectory>(found);
    }
    std::optional<std::string> name;
    if (!newName->empty() && *newName != item->nodeName())
        name = *newName;
    // Without a new name, a move to the folder the item is already in would change nothing. Moving
    // a from A to A as b passes as a rename, while moving it there as a is refused.
    if (!name && destination == item->parent())
        return reply(message, kFPCantMove);
    item->moveNodeToDirectory(destination, name, resumeOn(volume), replyLater(message));
}
