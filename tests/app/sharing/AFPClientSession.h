#pragma once

#include "tests/app/sharing/AFPTestClient.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace test {

// An AFP test client logged in to the server with one volume open: requests of the file service
// built from their byte layouts, replies read by offset.
class AFPClientSession final {
public:
    using Bytes = std::vector<std::uint8_t>;

    AFPClientSession(std::uint16_t port, const std::string& volumeName);

    // A UTF-8 AFP pathname; "/" separates components (sent as NUL).
    static Bytes pathname(const std::string& path);
    static std::uint64_t big(const Bytes& bytes, std::size_t at, std::size_t width);

    // The whole request after the DSI header; the reply or none.
    std::optional<DSIFrameSeen> request(const Bytes& payload);
    std::optional<DSIFrameSeen> getFileDirParms(
        std::uint32_t directoryID, const std::string& path, std::uint16_t fileBitmap, std::uint16_t directoryBitmap);
    std::optional<DSIFrameSeen> enumerate(
        std::uint32_t directoryID, const std::string& path, std::uint32_t startIndex, std::uint32_t maxReplySize);
    std::optional<DSIFrameSeen> createFile(std::uint32_t directoryID, const std::string& name, bool hard = false);
    // The request alone, for a test that sends it and reads its reply apart.
    Bytes createFileRequest(std::uint32_t directoryID, const std::string& name, bool hard = false) const;
    std::optional<DSIFrameSeen> createDir(std::uint32_t directoryID, const std::string& name);
    std::optional<DSIFrameSeen> openFork(
        std::uint32_t directoryID, const std::string& path, bool resource, std::uint16_t accessMode);
    std::optional<DSIFrameSeen> writeExt(
        std::uint16_t forkID, std::uint64_t offset, const Bytes& data, bool fromEnd = false, std::uint64_t count = 0);
    std::optional<DSIFrameSeen> readExt(std::uint16_t forkID, std::uint64_t offset, std::uint64_t count);
    // FPSetForkParms of the data fork's length (the 64-bit one).
    std::optional<DSIFrameSeen> setForkLength(std::uint16_t forkID, std::uint64_t length);
    std::optional<DSIFrameSeen> closeFork(std::uint16_t forkID);
    std::optional<DSIFrameSeen> remove(std::uint32_t directoryID, const std::string& path);
    Bytes removeRequest(std::uint32_t directoryID, const std::string& path) const;
    std::optional<DSIFrameSeen> rename(std::uint32_t directoryID, const std::string& path, const std::string& newName);
    Bytes renameRequest(std::uint32_t directoryID, const std::string& path, const std::string& newName) const;
    std::optional<DSIFrameSeen> moveAndRename(std::uint32_t sourceID, const std::string& sourcePath,
        std::uint32_t destinationID, const std::string& destinationPath, const std::string& newName);
    Bytes moveAndRenameRequest(std::uint32_t sourceID, const std::string& sourcePath, std::uint32_t destinationID,
        const std::string& destinationPath, const std::string& newName) const;
    // FPSetFileParms of the Finder information alone.
    Bytes setFinderInfoRequest(std::uint32_t directoryID, const std::string& path, const Bytes& finderInfo) const;
    // FPSetFileParms of the modification date alone (seconds from 2000, AFP's epoch).
    Bytes setModificationDateRequest(std::uint32_t directoryID, const std::string& path, std::int32_t date) const;
    // Extended attributes of the item at `path` from the root.
    std::optional<DSIFrameSeen> setExtAttr(const std::string& path, const std::string& name, const Bytes& value);
    std::optional<DSIFrameSeen> getExtAttr(const std::string& path, const std::string& name, std::uint32_t maxSize);
    std::optional<DSIFrameSeen> listExtAttrs(const std::string& path, std::uint32_t maxSize);
    std::optional<DSIFrameSeen> removeExtAttr(const std::string& path, const std::string& name);
    // The node ID of the item at `path` from the root.
    std::uint32_t nodeID(const std::string& path);

    AFPTestClient client;
    std::uint16_t volumeID = 0;
    std::optional<DSIFrameSeen> opened; // the FPOpenVol reply
};

} // namespace test
