#pragma once

#include "app/sharing/CoalescedReport.h"
#include "app/sharing/FileServerCatalogue.h"
#include "app/sharing/FileServerDelegate.h"
#include "app/sharing/connections/MRFSServerDelegate.h"
#include "app/sharing/connections/SharingSettings.h"
#include "app/sharing/netbios/NbnsDelegate.h"
#include "app/sharing/volume/FileServerXML.h"
#include "app/sharing/volume/LoopbackFileSystemDelegate.h"
#include "app/sharing/volume/VolumeFiles.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

class FSResolveNames;
class LoopbackFileSystem;
class Nbns;
class smb1server;
class MRFSServer;
namespace kit {
class LoopThread;
}
namespace kit::net {
class DnsSd;
}

// The one object through which the document library is shared with computers on the local
// network. It starts and stops the servers, asks the user (through the delegate) before a computer
// is let in, translates the display paths computers see into disk names through the volume map,
// keeps the map in step with what computers create, remove and move, and takes every such change to
// the catalogue, which makes its disk step with it; what the catalogue does not keep (a computer's
// bookkeeping files) is made and moved on disk here. Paths from computers are outside input: a
// ".", ".." or NUL component is refused.
//
// Thread: the owner's calls and consent on the main thread; the adapter callbacks on the servers'
// threads (SMB and AFP connection threads). The map, the copies cut off by a stop and the consent table
// are guarded by `stateMutex`, which is never held across a call to the delegate or the catalogue.
// Every change of a session or connection is posted to the catalogue; the map learns the answer on
// the catalogue's thread as it is given, also when the asking session ended meanwhile, and the
// reply goes back on the session's thread. The catalogue's thread is the one the controller is
// made and destroyed on (main), or the asking thread itself.
class FileServer final : public LoopbackFileSystemDelegate, public MRFSServerDelegate, public NbnsDelegate {
public:
    // Without `dnsSd` the system's DNS-SD service is used once sharing starts.
    FileServer(std::weak_ptr<FileServerDelegate> delegate, std::weak_ptr<FileServerCatalogue> catalogue,
        std::string_view xmlString, SharingSettings settings = SharingSettings::current(),
        std::shared_ptr<kit::net::DnsSd> dnsSd = nullptr);
    ~FileServer() override;
    FileServer(const FileServer&) = delete;
    FileServer& operator=(const FileServer&) = delete;

    const SharingSettings& settings() const { return sharingSettings; }
    // The peer names and consent table; none before the first start.
    const FSResolveNames* peerNames() const { return nameResolver.get(); }
    // The SMB server; none before the first start.
    smb1server* smbServer() const { return SMBSrv.get(); }
    // The AFP facade; none before the first start.
    MRFSServer* afpServer() const { return mServer.get(); }
    // The NetBIOS name service; none before the first start.
    const Nbns* netbiosNameService() const { return NBNSsrv.get(); }

    // Screen side. Thread: main.
    // Builds what is not built yet, then starts the servers; nothing when sharing is switched off.
    void startServer();
    void stopServer();
    // Replaces the map whole; the servers and adapters stay as they are.
    void setXmlString(std::string_view text);
    // The user's answers for an address.
    void allowConnectionToIp(const std::string& ip);
    void denyConnectionToIp(const std::string& ip);

    // Server side. An address seen for the first time is marked as asked and the user is asked once
    // (by `deviceName`, else its DNS-SD name); it is held until the answer comes.
    Consent canConnectToIp(const std::string& ip, const std::string& deviceName, SharingServer server) override;
    void messageReceived(const std::string& server) override;
    void tickleReceived(const std::string& server) override;
    bool isAllowedIp(const std::string& ip) override;
    // Once no connection from `ip` waits on either server any more, the computer has given up: an
    // address still asked about goes back to unknown, and the delegate withdraws its question.
    void heldConnectionClosed(const std::string& ip) override;
    // Asks the computer for its NetBIOS name on the name service's thread, so that the asking
    // connection never waits for the main thread; the answer comes as `nameResolved`, which takes
    // it to the main thread, where it becomes the name the address is shown by.
    void resolveIPToName(const std::string& ip) override;
    void nameResolved(const std::string& ip, const std::string& name) override;

    // Adapter callbacks.
    bool hasAvailableSpace() override;
    std::uint64_t availableSpace() override;
    std::uint64_t totalSpace() override;
    std::optional<std::string> translatePath(const std::string& path, std::int64_t volumeKey) override;
    bool isAssetResource(const std::string& path, std::int64_t volumeKey) override;
    bool isAssetVolume(std::int64_t volumeKey) override;
    std::vector<std::string> getContentsOfDirectoryAtPath(const std::string& path, std::int64_t volumeKey) override;
    void writeFileAtPath(const std::string& path) override;
    void readFileAtPath(const std::string& path) override;
    void createFileAtPath(const std::string& path, std::int64_t volumeKey, Resume resume, Created created) override;
    void closeFileAtPath(const std::string& path, std::int64_t volumeKey, bool forceCreateThumbnail, OpenedFile file,
        Resume resume, Done done) override;
    void fileWriteFailed(
        const std::string& path, std::int64_t volumeKey, OpenedFile file, Resume resume, Done done) override;
    void copyLeftUnwritten(const std::string& path, std::int64_t volumeKey, OpenedFile file) override;
    void removeFileAtPath(const std::string& path, std::int64_t volumeKey, std::optional<OwnOpen> open, Resume resume,
        Done done) override;
    void createDirectoryAtPath(const std::string& path, std::int64_t volumeKey, Resume resume, Done done) override;
    void removeDirectoryAtPath(const std::string& path, std::int64_t volumeKey, Resume resume, Done done) override;
    void moveItemAtPath(const std::string& fromPath, const std::string& toPath, std::int64_t volumeKey, Resume resume,
        Done done) override;
    void showWarningMessage(const std::string& text) override;
    bool canCreateFile(const std::string& path, std::int64_t volumeKey) override;
    bool canMoveFile(const std::string& fromPath, const std::string& toPath, std::int64_t volumeKey) override;
    void setFileSizeForItemAtPath(const std::string& path, std::int64_t volumeKey, std::uint64_t fileSize) override;
    std::uint64_t getFileSizeForItemAtPath(const std::string& path, std::int64_t volumeKey) override;
    bool isFolderAtPath(const std::string& path, std::int64_t volumeKey) override;
    bool isFileInUse(const std::string& path, std::int64_t volumeKey) override;
    std::optional<WritingGuard> startWritingFile(const DocumentWriters::FileIdentity& file) override;

private:
    // Keys of an item and of the folder holding it (0 for the volume's root), read under the lock.
    struct ItemKeys {
        int itemKey = 0;
        int folderKey = 0;
    };
    // The catalogue's answer for a new file or folder: its key (below 1: refused), disk name and, for
    // a file, the file it made.
    struct NewEntry {
        int key = 0;
        std::string systemName;
        std::shared_ptr<const FileDescriptor> file;
    };

    // Calls `tell` with the delegate, while there is one. On a server thread the reference taken
    // for the call goes back to the main thread to be let go: the screen may have let its own go
    // meanwhile, and the delegate (with this controller) must never be destroyed on a thread of
    // the controller's own.
    void tellDelegate(const std::function<void(FileServerDelegate&)>& tell) const;
    // A report passed to the delegate's `report`, while there is a delegate.
    CoalescedReport::Deliver toDelegate(void (FileServerDelegate::*report)(const std::string&));
    std::shared_ptr<FileServerCatalogue> catalogueRef() const { return catalogue.lock(); }
    // Stops the SMB and AFP servers, which end every connection and session and wait for them;
    // then what the sessions asked before they ended lands, the copies they cut off leave disk and
    // catalogue, and the catalogue refuses the changes posted later, so that none lands once stopped.
    void endSessions();
    // Puts `question` to the catalogue, has the map `learn` its answer (`refused` when the catalogue
    // is gone) and hands it to `then`: all at once on this thread when `resume` is empty, else
    // `question` and `learn` on the catalogue's thread and `then` back through `resume`.
    template <typename Answer>
    void askCatalogue(const Resume& resume, std::function<Answer(FileServerCatalogue&)> question, Answer refused,
        std::function<void(const Answer&)> learn, std::function<void(Answer)> then);
    // Has the catalogue take the document at `path` out (`takeOut`, answering 0 or why it refused),
    // and the map forget it once taken.
    void takeFileOut(const std::string& path, std::int64_t volumeKey, int itemKey,
        std::function<int(FileServerCatalogue&)> takeOut, const Resume& resume, Done done);
    // Has the catalogue `abandon` the document that is `file`, found wherever it moved since the
    // computer knew it at `path`, and the map forget it by the keys that left; nothing for a file no
    // entry names, or none known.
    using Abandon = bool (FileServerCatalogue::*)(int fileKey, int folderKey);
    void abandonFile(const std::string& path, std::int64_t volumeKey, OpenedFile file, Abandon abandon,
        const Resume& resume, Done done);
    // With the lock held.
    std::optional<ItemKeys> itemKeys(const std::string& path, std::int64_t volumeKey) const;
    // The keys of the document the map names at `path`, taking the lock.
    std::optional<FileServerCatalogue::DocumentKeys> mappedDocument(
        const std::string& path, std::int64_t volumeKey) const;
    std::optional<int> folderKey(const std::string& folderPath, std::int64_t volumeKey) const;
    // `folderKey`, taking the lock.
    std::optional<int> lockedFolderKey(const std::string& folderPath, std::int64_t volumeKey) const;
    // The volume's folder on disk, and its files, which the map names.
    std::string volumeFolder(std::int64_t volumeKey) const;
    kit::Expected<VolumeFiles> volumeFiles(std::int64_t volumeKey) const;
    bool existsOnDisk(const std::string& path, std::int64_t volumeKey);
    // The disk steps of items the catalogue does not keep: the error number, 0 when done; a file
    // made is opened to read and write.
    kit::Expected<FileDescriptor> createOnDisk(const std::string& path, std::int64_t volumeKey);
    int renameOnDisk(const std::string& fromPath, const std::string& toPath, std::int64_t volumeKey);
    // With the lock held: the map learns an item its parent folder now holds.
    void addMapChild(const std::string& parentPath, std::int64_t volumeKey, const char* element, int key,
        const std::string& name, const std::string& systemName);
    void forgetMapChild(const std::string& parentPath, std::int64_t volumeKey, const char* element, int key);
    // The document the catalogue took out by these keys, wherever it is in the volume: not the name
    // a computer knew it by, which may be another document's by now.
    void forgetMapDocument(xmlNode* volume, FileServerCatalogue::DocumentKeys keys);
    void moveMapFolder(const std::string& fromPath, const std::string& toParentPath, const std::string& newName,
        std::int64_t volumeKey);
    void buildSmbServer();
    void buildAfpVolumes();
    // Key, name and folder of each Volume of the map as it is now.
    std::vector<std::tuple<std::int64_t, std::string, std::string>> mapVolumes() const;

    std::weak_ptr<FileServerDelegate> delegate;
    std::weak_ptr<FileServerCatalogue> catalogue;
    SharingSettings sharingSettings;
    std::shared_ptr<kit::net::DnsSd> dnsSd;
    bool serverInitialized = false;
    std::unique_ptr<FSResolveNames> nameResolver;

    // Guards xml, cuttingOff, cutOffCopies and the check-and-ask of the consent table.
    mutable std::mutex stateMutex;
    std::unique_ptr<FileServerXML> xml;
    // While the servers stop: the copies into documents their sessions left unfinished, taken out
    // once they stopped.
    struct CutOffCopy {
        std::string path;
        std::int64_t volumeKey = 0;
        OpenedFile file;
    };
    bool cuttingOff = false;
    std::vector<CutOffCopy> cutOffCopies;

    // Held weakly by work posted to the main thread, so that none runs once the controller is gone.
    std::shared_ptr<int> lifetime = std::make_shared<int>(0);
    // Traffic reports for the screen from the servers' threads, coalesced so that a fast copy does
    // not flood the main loop with the screen's posts.
    CoalescedReport messageReports { toDelegate(&FileServerDelegate::messageReceived) };
    CoalescedReport tickleReports { toDelegate(&FileServerDelegate::tickleReceived) };
    CoalescedReport readReports { toDelegate(&FileServerDelegate::readingFileAtPath) };
    CoalescedReport writeReports { toDelegate(&FileServerDelegate::writingFileAtPath) };
    bool SMBserverInitialized = false;
    // Last: the servers' adapters and connections call back into the controller, so they stop
    // and go before the rest. The name service lives on a thread of its own (made with it, ended
    // before it goes); the SMB connections ask it for names, so they stop before it.
    std::unique_ptr<smb1server> SMBSrv;
    std::unique_ptr<MRFSServer> mServer;
    std::unique_ptr<kit::LoopThread> nameServiceThread;
    std::unique_ptr<Nbns> NBNSsrv;
    // After the facade, so its volumes go first; emptied once the facade stopped its sessions.
    std::vector<std::unique_ptr<LoopbackFileSystem>> afpFileSystems;
};
