#pragma once

#include "app/sharing/afp/MRFSOperations.h"
#include "kit/foundation/Bytes.h"

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

class AFPDirectory;
class AFPVolume;

// One file or folder of a shared volume under its node ID. Nodes come into being when a client
// names an item and carry its client name, their parent and the item's status, read through the
// volume's handler and kept for 2 seconds. Every change a client asks for goes to the handler on
// the node's path ("/" and the names below the root joined by "/"). Results are AFP result codes.
// A node holds its parent; a directory holds the children that have nodes.
// Thread: session threads, with the volume's lock held. Creating, deleting and moving send the
// change and answer later, on the session's thread through `resume`, once the catalogue heard of
// it; they then take the lock anew and read the tree again, which other sessions may have changed
// meanwhile. The caller keeps the volume until the answer came.
class AFPNode : public std::enable_shared_from_this<AFPNode> {
public:
    using Resume = MRFSOperations::Resume;
    // Where a change's AFP result goes.
    using Answer = std::function<void(std::int32_t result)>;

    // The owner, group, mode and access-rights words of the POSIX privileges.
    struct UnixPrivileges {
        std::uint32_t userID = 0;
        std::uint32_t groupID = 0;
        std::uint32_t mode = 0;
        std::uint32_t accessRights = 0;
    };

    // Where files keep their Finder information and their resource fork.
    static constexpr const char* kFinderInfoAttribute = "com.apple.FinderInfo";
    static constexpr const char* kResourceForkAttribute = "com.apple.ResourceFork";

    // The volume path of `name` inside the folder at `folder`.
    static std::string childPath(const std::string& folder, const std::string& name);

    AFPNode(std::uint32_t nodeID, AFPVolume& volume, const MRFSFileStat* stat);
    virtual ~AFPNode() = default;
    AFPNode(const AFPNode&) = delete;
    AFPNode& operator=(const AFPNode&) = delete;

    virtual bool isDirectory() const = 0;
    // The AFP attributes word.
    virtual std::uint16_t attribute() const = 0;
    // Sets what the AFP bitmap names from the packed parameters and answers the result, at once or,
    // for a change of structure it leads to, once that came back through `resume`.
    virtual void setParameters(kit::ByteReader& parameters, std::uint16_t bitmap, const Resume& resume, Answer answer)
        = 0;

    std::uint32_t nodeID() const { return mNodeID; }
    const std::string& nodeName() const { return mNodeName; }
    void setNodeName(std::string name) { mNodeName = std::move(name); }
    const std::shared_ptr<AFPDirectory>& parent() const { return mParent; }
    void setParent(std::shared_ptr<AFPDirectory> parent) { mParent = std::move(parent); }
    std::uint32_t parentID() const;
    AFPVolume& volume() const { return mVolume; }
    MRFSOperations* operationHandler() const;
    std::string path() const;

    // The handler's status; the held one when read within the last 2 seconds.
    int getFileStat(MRFSFileStat& stat);
    void setFileStat(const MRFSFileStat& stat);
    void invalidateFileStat();
    // This node, a node of the item's new kind, or none when the item is gone.
    std::shared_ptr<AFPNode> validateNode();

    // AFP dates.
    std::int32_t creationDate();
    std::int32_t modificationDate();
    std::array<std::uint8_t, 32> finderInfo();
    UnixPrivileges getUnixPrivileges();
    static std::uint32_t accessRightsFromMode(std::uint32_t mode, std::uint32_t userID);
    static std::uint32_t modeFromAccessRights(std::uint32_t rights);

    void deleteNode(Resume resume, Answer answer);
    // Into `target` (none: the same folder) under `newName` (none: the same name). Onto an
    // existing name: kFPObjectExists, before anything moves.
    void moveNodeToDirectory(const std::shared_ptr<AFPDirectory>& target, const std::optional<std::string>& newName,
        Resume resume, Answer answer);
    std::int32_t listExtendedAttributes(
        std::span<std::uint8_t> buffer, std::size_t& returnedSize, std::uint16_t bitmap);
    std::int32_t getExtendedAttribute(const std::string& name, std::span<std::uint8_t> buffer, std::uint64_t offset,
        std::size_t& returnedSize, std::uint16_t bitmap);
    std::int32_t setExtendedAttribute(
        const std::string& name, std::span<const std::uint8_t> data, std::uint64_t offset, std::uint16_t bitmap);
    std::int32_t removeExtendedAttribute(const std::string& name, std::uint16_t bitmap);

protected:
    // Steps shared by files and folders: the attributes, dates and Finder info fields (bits 0 to
    // 5) into `stat`/`marked`; the Finder info is handed to `finderInfoSet`, which answers the
    // result. kFPParamErr when the parameters end early.
    std::int32_t readCommonParameters(kit::ByteReader& parameters, std::uint16_t bitmap, MRFSFileStat& stat,
        std::uint32_t& marked, const std::function<std::int32_t(std::span<const std::uint8_t>)>& finderInfoSet);
    std::int32_t storeFinderInfo(std::span<const std::uint8_t> info);
    // The POSIX privileges field: owner, group and mode (the access-rights word is not read).
    static bool readPrivileges(kit::ByteReader& parameters, MRFSFileStat& stat, std::uint32_t& marked);
    // Hands the marked fields to the handler.
    std::int32_t applyParameters(const MRFSFileStat& stat, std::uint32_t marked);

private:
    const std::uint32_t mNodeID;
    AFPVolume& mVolume;
    std::shared_ptr<AFPDirectory> mParent;
    std::string mNodeName;
    MRFSFileStat mFileStat;
    double mFileStatTime = -std::numeric_limits<double>::infinity(); // kit clock
};

class AFPFile final : public AFPNode {
public:
    using AFPNode::AFPNode;

    bool isDirectory() const override { return false; }
    std::uint16_t attribute() const override { return 0x0002; }
    void setParameters(kit::ByteReader& parameters, std::uint16_t bitmap, const Resume& resume, Answer answer) override;

    std::uint32_t dataForkLen();
    std::uint32_t rsrcForkLen();
    std::uint64_t dataForkLenExt();
    std::uint64_t rsrcForkLenExt();
    // Links are not made on this server: the file that asked for one goes. The answer,
    // kFPCallNotSupported whatever the catalogue says of the removal, waits for the removal, so that
    // the client's next change lands after it.
    void makeSymbolicLink(const Resume& resume, Answer answer);

private:
    // The parameters a file takes itself; `linkAsked` is set, and nothing else, when the Finder
    // information asks for a symbolic link.
    std::int32_t setOwnParameters(kit::ByteReader& parameters, std::uint16_t bitmap, bool& linkAsked);
};

class AFPDirectory final : public AFPNode {
public:
    // Which children a page holds.
    enum Option { kAll = 0, kDirectoriesOnly = 1, kFilesOnly = 2 };

    using AFPNode::AFPNode;

    bool isDirectory() const override { return true; }
    std::uint16_t attribute() const override { return 0; }
    void setParameters(kit::ByteReader& parameters, std::uint16_t bitmap, const Resume& resume, Answer answer) override;

    std::uint32_t ownerID();
    std::uint32_t groupID();
    std::uint32_t accessRights();
    std::size_t offspringCount();

    std::shared_ptr<AFPNode> offspringNodeForName(const std::string& name);
    // The same as the disk holds the item now, its status read anew: whether a create or a move
    // finds the name taken.
    std::shared_ptr<AFPNode> offspringNodeOnDisk(const std::string& name);
    std::vector<std::shared_ptr<AFPNode>> offspringNodesWithRange(std::size_t start, std::size_t count, Option option);
    std::shared_ptr<AFPNode> nodeForRelativePath(const std::string& path);
    std::shared_ptr<AFPNode> getNodeForId(std::uint32_t nodeID);
    // The result and, when it is kFPNoErr, the new item's node.
    using Created = std::function<void(std::int32_t result, const std::shared_ptr<AFPNode>& created)>;
    void createDirectory(const std::string& name, Resume resume, Created created);
    // The same with the file made, as the handler's `createFile` gives it.
    using CreatedFile = std::function<void(std::int32_t result, const std::shared_ptr<AFPNode>& created,
        std::shared_ptr<const MRFSOperations::FileVersion> made)>;
    // A soft create of an existing name answers kFPObjectExists before the handler hears of it.
    void createFile(bool recreateIfExists, const std::string& name, Resume resume, CreatedFile created);

    std::shared_ptr<AFPNode> addOffspringNodeWithName(
        const std::string& name, bool isDirectory, const MRFSFileStat* stat);
    void removeOffspringNode(const std::shared_ptr<AFPNode>& node);
    void removeOffspringNodes();
    void moveOffspringNode(const std::shared_ptr<AFPNode>& node, const std::shared_ptr<AFPDirectory>& target,
        const std::optional<std::string>& newName);
    // Lists the folder again; true when children that had nodes vanished.
    bool refreshOffspringNodes();
    // Makes `root` the only child of this node (node 1).
    void setupRoot(const std::shared_ptr<AFPDirectory>& root);
    // Drops children and parent, so the volume's end frees the whole tree.
    void detach();

private:
    std::shared_ptr<AFPNode> childByMangledName(const std::string& name) const;
    std::int32_t setOwnParameters(kit::ByteReader& parameters, std::uint16_t bitmap);

    std::vector<std::string> mOffspringNames;
    std::map<std::string, std::shared_ptr<AFPNode>> mOffspringNodes;
    double mOffspringTime = -std::numeric_limits<double>::infinity(); // status-date unit
};
