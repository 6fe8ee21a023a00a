/*
 * Keeps a folder's part of the node tree and carries out changes made in it. Two tables hold the
 * state: the names of the items, and the nodes made for some of them, which come into being when a
 * name is first looked up. Path, page and ID searches all use that lookup, so each can add nodes
 * or strike names that are gone. Creating hands the work to the operation handler and enters the
 * node only in its answer, under the volume's lock taken anew.
 */
#include "app/sharing/afp/AFPNode.h"

#include "app/sharing/afp/AFPResult.h"
#include "app/sharing/afp/AFPTime.h"
#include "app/sharing/afp/AFPVolume.h"
#include "app/sharing/afp/AFPWire.h"
#include "kit/foundation/Text.h"

#include <algorithm>
#include <cerrno>

namespace {

std::int32_t createResult(int error, bool hardCreate)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return kFPObjectNotFound;
    case EACCES:
        return kFPAccessDenied;
    // A hard create would have replaced a file, so here it gets the refusal that createFile gives
    // for a folder in the way.
    case EEXIST:
        return hardCreate ? kFPCallNotSupported : kFPObjectExists;
    case ETXTBSY: // a hard create over the editor's project, which computers may only read
        return kFPFileBusy;
    case ENOSPC:
        return kFPDiskFull;
    case EROFS:
        return kFPVolLocked;
    case ENAMETOOLONG:
        return kFPParamErr;
    case EDQUOT:
        return kFPDiskQuotaExceeded;
    default:
        return kFPMiscErr;
    }
}

// Files the Mac leaves behind for its own bookkeeping; they go at each listing.
bool isJunk(const std::string& name)
{
    std::string lower = name;
    // std::tolower is undefined for negative values, so the bytes of non-ASCII names must arrive
    // as unsigned char.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower == ".ds_store" || lower.find("spotlight") != std::string::npos;
}

// The slash-separated components, empty ones skipped.
std::vector<std::string> components(const std::string& path)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        // With no slash left find gives npos, which min cuts to the path's length. For a//b/ the
        // ends are 1, 2, 4 and 5: the first and third yield a and b, the others equal their start
        // and yield nothing.
        const std::size_t end = std::min(path.find('/', start), path.size());
        if (end > start)
            parts.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

} // namespace

// A folder's parameters are applied at once, so the answer runs before this returns and while the
// caller still holds its lock.
void AFPDirectory::setParameters(kit::ByteReader& parameters, std::uint16_t bitmap, const Resume&, Answer answer)
{
    answer(setOwnParameters(parameters, bitmap));
}

// Reads the values in the order of their bits, because the block carries no tags and each read
// starts where the last one ended. Values collect in stat, marked notes which of them count, and
// applyParameters gets both only after the last field.
std::int32_t AFPDirectory::setOwnParameters(kit::ByteReader& parameters, std::uint16_t bitmap)
{
    MRFSFileStat stat;
    std::uint32_t marked = 0;
    const auto finderInfoSet = [this](std::span<const std::uint8_t> info) { return storeFinderInfo(info); };
    if (const std::int32_t result = readCommonParameters(parameters, bitmap, stat, marked, finderInfoSet))
        return result;
    if (bitmap & 0x03C0)
        return kFPBitmapErr; // names, node ID and offspring count are not set here
    for (const auto& [bit, field] : { std::pair { 0x0400, kMRFSSetUserID }, { 0x0800, kMRFSSetGroupID } }) {
        if (!(bitmap & bit))
            continue;
        const auto id = parameters.readBig<std::uint32_t>();
        if (!id)
            return kFPParamErr;
        (field == kMRFSSetUserID ? stat.userID : stat.groupID) = *id;
        marked |= field;
    }
    if (bitmap & 0x1000) {
        const auto rights = parameters.readBig<std::uint32_t>();
        if (!rights)
            return kFPParamErr;
        stat.mode = modeFromAccessRights(*rights);
        marked |= kMRFSSetMode;
    }
    if (bitmap & 0x2000)
        return kFPBitmapErr;
    // The POSIX privileges override owner, group and access rights.
    if ((bitmap & 0x8000) && !readPrivileges(parameters, stat, marked))
        return kFPParamErr;
    return applyParameters(stat, marked);
}

std::uint32_t AFPDirectory::ownerID()
{
    return getUnixPrivileges().userID;
}

std::uint32_t AFPDirectory::groupID()
{
    return getUnixPrivileges().groupID;
}

std::uint32_t AFPDirectory::accessRights()
{
    return getUnixPrivileges().accessRights;
}

std::size_t AFPDirectory::offspringCount()
{
    return mOffspringNames.size();
}

// A node already made is returned without a look at the disk. Otherwise the item's status decides
// which kind of node is made, and a name whose status cannot be read is struck from the list. As
// this can change mOffspringNames, callers that walk the names walk a copy.
std::shared_ptr<AFPNode> AFPDirectory::offspringNodeForName(const std::string& name)
{
    if (const auto found = mOffspringNodes.find(name); found != mOffspringNodes.end())
        return found->second;
    MRFSOperations* handler = operationHandler();
    MRFSFileStat stat;
    if (handler && handler->getFileStat(stat, childPath(path(), name)) == 0)
        return addOffspringNodeWithName(name, stat.isDir, &stat);
    std::erase(mOffspringNames, name);
    return nullptr;
}

std::shared_ptr<AFPNode> AFPDirectory::offspringNodeOnDisk(const std::string& name)
{
    // Another computer may have removed the item, renamed it away or put one of another kind under
    // its name since its node was made, and the node's status was read.
    const auto node = offspringNodeForName(name);
    if (!node)
        return nullptr;
    node->invalidateFileStat();
    return node->validateNode();
}

std::shared_ptr<AFPNode> AFPDirectory::addOffspringNodeWithName(
    const std::string& name, bool isDirectory, const MRFSFileStat* stat)
{
    const std::uint32_t id = volume().nextNodeID();
    std::shared_ptr<AFPNode> node;
    if (isDirectory)
        node = std::make_shared<AFPDirectory>(id, volume(), stat);
    else
        node = std::make_shared<AFPFile>(id, volume(), stat);
    volume().addNode(node);
    // The old node must go first: its removal also strikes the name from mOffspringNames, and the
    // search below then puts the name back at the end.
    if (const auto old = mOffspringNodes.find(name); old != mOffspringNodes.end())
        removeOffspringNode(old->second);
    mOffspringNodes[name] = node;
    node->setNodeName(name);
    node->setParent(std::static_pointer_cast<AFPDirectory>(shared_from_this()));
    if (std::find(mOffspringNames.begin(), mOffspringNames.end(), name) == mOffspringNames.end())
        mOffspringNames.push_back(name);
    return node;
}

void AFPDirectory::removeOffspringNode(const std::shared_ptr<AFPNode>& node)
{
    if (node->isDirectory())
        std::static_pointer_cast<AFPDirectory>(node)->removeOffspringNodes();
    volume().removeNode(*node);
    std::erase(mOffspringNames, node->nodeName());
    const auto held = mOffspringNodes.find(node->nodeName());
    // The name may by now belong to another node, which has to stay. The argument can be a
    // reference to this very map entry, as in addOffspringNodeWithName, so erasing comes last and
    // node must not be read afterwards.
    if (held != mOffspringNodes.end() && held->second == node)
        mOffspringNodes.erase(held);
}

// Descendants leave the volume before the folder that holds them. Both tables are emptied only
// after the loop, which must not erase from the map it walks.
void AFPDirectory::removeOffspringNodes()
{
    for (const auto& [name, child] : mOffspringNodes) {
        if (child->isDirectory())
            std::static_pointer_cast<AFPDirectory>(child)->removeOffspringNodes();
        volume().removeNode(*child);
    }
    mOffspringNodes.clear();
    mOffspringNames.clear();
}

// Moves only the entries in the folders' tables; the node's own name and parent are not changed
// here. It must still bear its old name, as that is the key it is found under. A null target means
// this folder, an absent new name the old one.
void AFPDirectory::moveOffspringNode(const std::shared_ptr<AFPNode>& node, const std::shared_ptr<AFPDirectory>& target,
    const std::optional<std::string>& newName)
{
    const auto destination = target ? target : std::static_pointer_cast<AFPDirectory>(shared_from_this());
    const std::string name = newName.value_or(node->nodeName());
    if (destination.get() == this && name == node->nodeName())
        return;
    const std::string oldName = node->nodeName();
    mOffspringNodes.erase(oldName);
    std::erase(mOffspringNames, oldName);
    // A node another session made for the name while the move was under way names what was replaced.
    if (const auto clash = destination->mOffspringNodes.find(name);
        clash != destination->mOffspringNodes.end() && clash->second != node)
        destination->removeOffspringNode(clash->second);
    destination->mOffspringNodes[name] = node;
    if (std::find(destination->mOffspringNames.begin(), destination->mOffspringNames.end(), name)
        == destination->mOffspringNames.end())
        destination->mOffspringNames.push_back(name);
}

// Lists the folder on disk again and drops the nodes of items that are gone. True means that at
// least one node other than junk vanished; newly listed names do not count.
bool AFPDirectory::refreshOffspringNodes()
{
    MRFSFileStat stat;
    if (getFileStat(stat) != 0)
        return false;
    if (static_cast<double>(stat.modificationDate) == mOffspringTime)
        return false;
    mOffspringTime = stat.modificationDate;
    MRFSOperations* handler = operationHandler();
    std::vector<std::string> names;
    if (!handler || handler->getOffspringNames(names, path()) != 0) {
        removeOffspringNodes();
        return false;
    }
    // Nodes are gathered first because removeOffspringNode erases from the map being walked.
    std::vector<std::shared_ptr<AFPNode>> junk;
    std::vector<std::shared_ptr<AFPNode>> vanished;
    for (const auto& [name, node] : mOffspringNodes) {
        if (isJunk(name))
            junk.push_back(node);
        else if (std::find(names.begin(), names.end(), name) == names.end())
            vanished.push_back(node);
    }
    // The new list goes in before the removals, since removeOffspringNode strikes the node's name
    // from it: a junk name just listed goes with its node.
    mOffspringNames = std::move(names);
    for (const auto& node : junk)
        removeOffspringNode(node);
    for (const auto& node : vanished)
        removeOffspringNode(node);
    mOffspringTime = statNow();
    return !vanished.empty();
}

// The start counts from zero. With kAll just the names of the page need nodes; for a single kind
// each name must be looked up first, since only the node tells files from folders.
std::vector<std::shared_ptr<AFPNode>> AFPDirectory::offspringNodesWithRange(
    std::size_t start, std::size_t count, Option option)
{
    std::vector<std::shared_ptr<AFPNode>> page;
    if (option == kAll) {
        if (start >= mOffspringNames.size())
            return page;
        // Capping count at the list's size keeps the sum from overflowing. With 5 names, start 3
        // and count 10, the end is min(5, 3 + 5) = 5 and the page has two names.
        const std::size_t end = std::min(mOffspringNames.size(), start + std::min(count, mOffspringNames.size()));
        const std::vector<std::string> names(mOffspringNames.begin() + static_cast<std::ptrdiff_t>(start),
            mOffspringNames.begin() + static_cast<std::ptrdiff_t>(end));
        for (const auto& name : names) {
            if (auto node = offspringNodeForName(name))
                page.push_back(std::move(node));
        }
        return page;
    }
    const std::vector<std::string> names = mOffspringNames;
    std::vector<std::shared_ptr<AFPNode>> kind;
    for (const auto& name : names) {
        auto node = offspringNodeForName(name);
        if (node && node->isDirectory() == (option == kDirectoriesOnly))
            kind.push_back(std::move(node));
    }
    if (start >= kind.size())
        return page;
    const std::size_t end = std::min(kind.size(), start + std::min(count, kind.size()));
    page.assign(kind.begin() + static_cast<std::ptrdiff_t>(start), kind.begin() + static_cast<std::ptrdiff_t>(end));
    return page;
}

// The node ID, the prefix and the suffix must all fit, so an ID alone is not enough. Only nodes
// already made are searched; the disk is not asked.
std::shared_ptr<AFPNode> AFPDirectory::childByMangledName(const std::string& name) const
{
    const auto mangled = demangleFilenamePrefix(name);
    if (!mangled)
        return nullptr;
    for (const auto& [childName, child] : mOffspringNodes) {
        if (child->nodeID() == mangled->nodeID && childName.starts_with(mangled->prefix)
            && childName.ends_with(mangled->suffix))
            return child;
    }
    return nullptr;
}

// Walks one component at a time from this folder, so an empty path gives the folder itself and
// a/../b gives b if a exists. Null answers a missing item, a name looked up below a file, or a
// step above a node with no parent.
std::shared_ptr<AFPNode> AFPDirectory::nodeForRelativePath(const std::string& path)
{
    std::shared_ptr<AFPNode> current = shared_from_this();
    for (const auto& component : components(path)) {
        if (component == ".")
            continue;
        if (component == "..") {
            current = current->parent();
            if (!current)
                return nullptr;
            continue;
        }
        if (!current->isDirectory())
            return nullptr;
        auto directory = std::static_pointer_cast<AFPDirectory>(current);
        // A real name wins over a mangled one, which is tried only when no item bears the name as
        // written.
        current = directory->offspringNodeForName(component);
        if (!current)
            current = directory->childByMangledName(component);
        if (!current)
            return nullptr;
    }
    return current;
}

// Searches depth first through the known names, making nodes on the way, but lists no folder from
// disk. This folder's own ID is not compared.
std::shared_ptr<AFPNode> AFPDirectory::getNodeForId(std::uint32_t nodeID)
{
    const std::vector<std::string> names = mOffspringNames;
    for (const auto& name : names) {
        auto node = offspringNodeForName(name);
        if (!node)
            continue;
        if (node->nodeID() == nodeID)
            return node;
        if (node->isDirectory()) {
            if (auto found = std::static_pointer_cast<AFPDirectory>(node)->getNodeForId(nodeID))
                return found;
        }
    }
    return nullptr;
}

void AFPDirectory::createDirectory(const std::string& name, Resume resume, Created created)
{
    if (volume().isReadOnly())
        return created(kFPVolLocked, nullptr);
    MRFSOperations* handler = operationHandler();
    if (!handler)
        return created(kFPMiscErr, nullptr);
    handler->createDirectory(childPath(path(), name), std::move(resume),
        [self = std::static_pointer_cast<AFPDirectory>(shared_from_this()), name, created = std::move(created)](
            int status) {
            if (status)
                return created(createResult(status, false), nullptr);
            // The node is entered and created runs under this one lock, so the tree cannot change
            // between the two.
            auto held = self->volume().lock();
            created(kFPNoErr, self->addOffspringNodeWithName(name, true, nullptr));
        });
}

void AFPDirectory::createFile(bool recreateIfExists, const std::string& name, Resume resume, CreatedFile created)
{
    if (volume().isReadOnly())
        return created(kFPVolLocked, nullptr, nullptr);
    MRFSOperations* handler = operationHandler();
    if (!handler)
        return created(kFPMiscErr, nullptr, nullptr);
    // The disk is asked, not just the node, so a file that another computer removed does not block
    // a soft create.
    auto existing = offspringNodeOnDisk(name);
    if (existing && !recreateIfExists)
        return created(kFPObjectExists, nullptr, nullptr);
    if (existing && existing->isDirectory())
        return created(kFPCallNotSupported, nullptr, nullptr); // a hard create does not replace a folder
    handler->createFile(childPath(path(), name), std::move(resume),
        [self = std::static_pointer_cast<AFPDirectory>(shared_from_this()), name, recreateIfExists,
            created = std::move(created)](int status, std::shared_ptr<const MRFSOperations::FileVersion> made) {
            if (status)
                return created(createResult(status, recreateIfExists), nullptr, nullptr);
            auto held = self->volume().lock();
            // Other sessions may have named or removed the item while the catalogue answered.
            const auto named = self->mOffspringNodes.find(name);
            const auto current = named == self->mOffspringNodes.end() ? nullptr : named->second;
            if (current && !current->isDirectory()) {
                // The node is kept, and with it the ID the Mac knows, but its status may still
                // describe the replaced file.
                current->invalidateFileStat();
                return created(kFPNoErr, current, std::move(made));
            }
            created(kFPNoErr, self->addOffspringNodeWithName(name, false, nullptr), std::move(made));
        });
}

void AFPDirectory::setupRoot(const std::shared_ptr<AFPDirectory>& root)
{
    mOffspringNodes = { { root->nodeName(), root } };
    mOffspringNames = { root->nodeName() };
    root->setParent(std::static_pointer_cast<AFPDirectory>(shared_from_this()));
}

// Cuts the links to children and parent. Unlike removeOffspringNodes it neither descends into
// subfolders nor takes nodes off the volume.
void AFPDirectory::detach()
{
    mOffspringNodes.clear();
    mOffspringNames.clear();
    setParent(nullptr);
}
