// Feeds arbitrary AFP requests to a session whose volume is a temporary folder, the way a logged-in
// client's commands reach it: the volume is opened first, then each request of the input runs in
// turn (a 2-byte length, then the request's bytes; a first byte of 61 comes as a DSIWrite). Every
// request must be answered without a crash or a leak, and nothing outside the folder may change.
// The session's replies go nowhere: it has no connection.
#include "app/sharing/FileServer.h"
#include "app/sharing/afp/AFPMessage.h"
#include "app/sharing/afp/AFPServer.h"
#include "app/sharing/afp/AFPSession.h"
#include "app/sharing/afp/MRFSServer.h"
#include "app/sharing/volume/LoopbackFileSystem.h"
#include "app/sharing/volume/VolumePaths.h"
#include "fuzz/FuzzCheck.h"
#include "kit/foundation/Clock.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/RunLoop.h"

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class SilentDelegate final : public MRFSServerDelegate {
public:
    Consent canConnectToIp(const std::string&, const std::string&, SharingServer) override { return Consent::allow; }
    void messageReceived(const std::string&) override { }
    void tickleReceived(const std::string&) override { }
};

// The sharing controller's part without a volume map: display names are the disk names.
class DiskDelegate final : public LoopbackFileSystemDelegate {
public:
    explicit DiskDelegate(fs::path root)
        : root(std::move(root))
    {
    }
    // Dropping the leading slash matters, since joining an absolute path would replace root:
    // "/Folder/a" becomes root/Folder/a. Any ".." is kept, so callers test isSafeVolumePath first.
    fs::path disk(const std::string& path) const { return root / fs::path(path).relative_path(); }

    bool hasAvailableSpace() override { return true; }
    std::uint64_t availableSpace() override { return 1 << 30; }
    std::uint64_t totalSpace() override { return 1ull << 32; }
    // A refusal is reported twice, by the empty result and by errno.
    std::optional<std::string> translatePath(const std::string& path, std::int64_t) override
    {
        if (!isSafeVolumePath(path)) {
            errno = EACCES;
            return std::nullopt;
        }
        return path;
    }
    bool isAssetResource(const std::string&, std::int64_t) override { return false; }
    bool isAssetVolume(std::int64_t) override { return false; }
    std::vector<std::string> getContentsOfDirectoryAtPath(const std::string& path, std::int64_t) override
    {
        std::vector<std::string> names;
        std::error_code error;
        // Listing a link would list the folder it points to, perhaps outside the volume, so a link
        // shows as empty.
        if (!isSafeVolumePath(path) || fs::is_symlink(disk(path), error))
            return names;
        for (const auto& entry : fs::directory_iterator(disk(path), error))
            names.push_back(entry.path().filename().string());
        return names;
    }
    void writeFileAtPath(const std::string&) override { }
    void readFileAtPath(const std::string&) override { }
    // The catalogue here lives on the session's thread: every change answers at once.
    void createFileAtPath(const std::string& path, std::int64_t, Resume, Created created) override
    {
        // Only the path is judged; nothing is created on disk here.
        created(isSafeVolumePath(path) ? 0 : EACCES, nullptr);
    }
    void closeFileAtPath(const std::string&, std::int64_t, bool, OpenedFile, Resume, Done done) override { done(0); }
    bool isFileInUse(const std::string&, std::int64_t) override { return false; }
    void fileWriteFailed(const std::string& path, std::int64_t, OpenedFile, Resume, Done done) override
    {
        // The outcome is dropped on purpose: a file that is already gone still ends in success.
        static_cast<void>(removed(path));
        done(0);
    }
    std::optional<WritingGuard> startWritingFile(const DocumentWriters::FileIdentity&) override
    {
        return WritingGuard();
    }
    void copyLeftUnwritten(const std::string& path, std::int64_t, OpenedFile) override
    {
        static_cast<void>(removed(path));
    }
    void removeFileAtPath(const std::string& path, std::int64_t, std::optional<OwnOpen>, Resume, Done done) override
    {
        done(removed(path));
    }
    void createDirectoryAtPath(const std::string& path, std::int64_t, Resume, Done done) override
    {
        std::error_code error;
        // create_directory also answers false for a folder that exists, so a duplicate gets
        // EACCES, as an unsafe path does.
        done(isSafeVolumePath(path) && fs::create_directory(disk(path), error) ? 0 : EACCES);
    }
    void removeDirectoryAtPath(const std::string& path, std::int64_t, Resume, Done done) override
    {
        done(removed(path));
    }
    void moveItemAtPath(const std::string&, const std::string&, std::int64_t, Resume, Done done) override { done(0); }
    void showWarningMessage(const std::string&) override { }
    bool canCreateFile(const std::string&, std::int64_t) override { return true; }
    bool canMoveFile(const std::string&, const std::string& toPath, std::int64_t) override
    {
        std::error_code error;
        // symlink_status looks at the link itself, so a link whose target is missing still counts
        // as a taken name.
        return isSafeVolumePath(toPath) && !fs::exists(fs::symlink_status(disk(toPath), error));
    }
    void setFileSizeForItemAtPath(const std::string&, std::int64_t, std::uint64_t) override { }
    std::uint64_t getFileSizeForItemAtPath(const std::string&, std::int64_t) override { return 0; }
    bool isFolderAtPath(const std::string&, std::int64_t) override { return false; }

private:
    // Gives 0 or an error number. An unsafe path and a missing file both leave error unset and
    // become ENOENT; a folder that isn't empty gives the system's own error. A link is removed
    // without touching its target.
    int removed(const std::string& path)
    {
        std::error_code error;
        if (isSafeVolumePath(path) && fs::remove(disk(path), error))
            return 0;
        return error ? error.value() : ENOENT;
    }

    fs::path root;
};

// Member order matters: volume and outside are built from home, disk from volume, and facade from
// delegate. The adapter is made last, in the constructor body, and destroyed first, while the
// facade and disk it was given still exist.
struct Harness {
    Harness()
    {
        kit::RunLoop::main().setClock(std::make_shared<kit::ManualClock>());
        fs::create_directories(volume);
        std::ofstream(outside) << "keep";
        adapter = *LoopbackFileSystem::create("Fuzz", volume.string(), facade, disk, 1);
    }

    // The process id keeps fuzzers running side by side out of each other's folders.
    fs::path home = fs::temp_directory_path() / ("afp-session-fuzz-" + std::to_string(getpid()));
    fs::path volume = home / "volume";
    fs::path outside = home / "outside.txt"; // a planted link points here
    SilentDelegate delegate;
    DiskDelegate disk { volume };
    MRFSServer facade { delegate, nullptr };
    std::unique_ptr<LoopbackFileSystem> adapter;
    // Carries on from one input to the next and wraps to 0 after 65535.
    std::uint16_t requestID = 0;
};

std::shared_ptr<AFPMessage> request(Harness& harness, std::vector<std::uint8_t> payload)
{
    DSIHeader header;
    header.command = !payload.empty() && payload[0] == 61 ? kDSIWrite : kDSICommand;
    header.requestID = ++harness.requestID;
    // In DSI this field of a write request holds the offset of the data. It is 20 even when the
    // payload is shorter, so the session meets that case as well.
    header.errorCode = header.command == kDSIWrite ? 20 : 0;
    header.totalDataLength = static_cast<std::uint32_t>(payload.size());
    return std::make_shared<AFPMessage>(header, std::move(payload));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Declared before the harness, so that messages logged while it is being built are dropped
    // too.
    static const auto quiet = kit::setLogSink([](kit::LogLevel, std::string_view) {});
    static Harness harness;
    std::error_code error;
    // Earlier inputs may have changed or removed anything in the volume, so it is emptied and both
    // entries are made again. remove_all deletes the link, not the file behind it.
    for (const auto& entry : fs::directory_iterator(harness.volume, error))
        fs::remove_all(entry.path(), error);
    fs::create_directory(harness.volume / "Folder", error);
    fs::create_symlink(harness.outside, harness.volume / "Link", error);
    {
        // The block ends the session before the folder is checked.
        AFPSession session(harness.facade.listener().server());
        // The name, with its length 4 in front, must match the one the adapter was created with.
        session.handleMessage(request(harness, { 24, 0, 0x0F, 0xFF, 4, 'F', 'u', 'z', 'z' }));
        std::size_t at = 0;
        while (at + 2 <= size) {
            // The length is big-endian and cut to what is left: 01 00 asks for 256 bytes, but with
            // 10 remaining it takes 10. A length of 0 sends an empty request and still moves on by
            // 2, so the loop ends; a single last byte is ignored.
            const std::size_t length = std::min<std::size_t>(size - at - 2, data[at] << 8 | data[at + 1]);
            session.handleMessage(request(harness, std::vector<std::uint8_t>(data + at + 2, data + at + 2 + length)));
            at += 2 + length;
        }
        session.stop();
    }
    std::ifstream kept(harness.outside);
    const std::string content((std::istreambuf_iterator<char>(kept)), {});
    fuzz::require(content == "keep");
    // The two entries are the volume and outside.txt.
    fuzz::require(std::distance(fs::directory_iterator(harness.home), {}) == 2);
    return 0;
}
