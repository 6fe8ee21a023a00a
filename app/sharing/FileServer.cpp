/*
 * Serves volumes over AFP and SMB from an XML map, while a catalogue does the real creating,
 * moving and removing of documents. A request arrives as a path and a volume key; the map, read
 * under `stateMutex`, turns them into item keys, the catalogue is asked, and its answer changes
 * the map before the asker hears of it. Requests with a `Resume` are asked on the catalogue's
 * thread, those without one on the spot. Computers are let in by address, through the name
 * resolver and the delegate. Starting brings up the name service before SMB; stopping ends the
 * sessions, then clears away the copies they left half written.
 */
#include "app/sharing/FileServer.h"

#include "app/foundation/FMSDCont.h"
#include "app/sharing/BrivolaEvents.h"
#include "app/sharing/FSResolveNames.h"
#include "app/sharing/afp/MRFSServer.h"
#include "app/sharing/netbios/Nbns.h"
#include "app/sharing/smb/smb1server.h"
#include "app/sharing/volume/LoopbackFileSystem.h"
#include "app/sharing/volume/MapElement.h"
#include "app/sharing/volume/VolumeFiles.h"
#include "app/sharing/volume/VolumePaths.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/LoopThread.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/net/AvahiDnsSd.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>

namespace {

// Changes only the bytes A to Z, whatever the locale, so the bytes of a UTF-8 sequence pass
// through untouched: "Report.PDF" becomes "report.pdf".
std::string asciiLowercased(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
        [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return lower;
}

// Names a computer's system makes for its own bookkeeping, which never enter the catalogue.
bool isBookkeepingFile(std::string_view name)
{
    // The case does not matter here: ".DS_Store" has to match as a whole name, while "spotlight"
    // counts anywhere in it, as in ".Spotlight-V100".
    const std::string lower = asciiLowercased(name);
    return lower.find("spotlight") != std::string::npos || lower == ".ds_store";
}

// Whether a file a computer had open, no longer named where it opened it, may be a document that
// moved since: a bookkeeping file never is, and is not looked for.
bool isFollowed(const std::string& path, const LoopbackFileSystemDelegate::OpenedFile& file)
{
    return file && !isBookkeepingFile(lastVolumePathComponent(path));
}

void sendEvent(std::string_view action, std::string_view label)
{
    FMSDCont::shared().tEvent("fileServer", action, label);
}

// The folder key of a map element holding items: 0 for the Volume itself.
int containerKey(const xmlNode* element)
{
    return isMapElement(element, "Volume") ? 0 : static_cast<int>(mapKey(element));
}

// The two elements that can hold items. Listings, folder keys and additions to the map give up on
// anything else, so no item is ever hung below a File.
bool isContainer(const xmlNode* element)
{
    return isMapElement(element, "Volume") || isMapElement(element, "Folder");
}

// The Folder element under `container`, at any depth, whose key is `key`.
xmlNode* mapFolderWithKey(const xmlNode* container, int key)
{
    // Searches depth first, looking at a folder's own key before going below it. Elements other
    // than Folder are passed over, so a File that bears the same number is not taken for the
    // folder.
    for (xmlNode* child : mapChildren(container)) {
        if (!isMapElement(child, "Folder"))
            continue;
        if (mapKey(child) == key)
            return child;
        if (xmlNode* found = mapFolderWithKey(child, key))
            return found;
    }
    return nullptr;
}

// Unlinks the `element` child of `parent` whose key is `key`, if it holds one.
void removeMapChild(xmlNode* parent, const char* element, int key)
{
    // Element name and key must both match, since a File and a Folder may bear the same number.
    // The node is unlinked first because `xmlFreeNode` does not detach it from its parent, and the
    // loop ends at once because the freed node can no longer lead to its sibling.
    for (xmlNode* child : mapChildren(parent)) {
        if (isMapElement(child, element) && mapKey(child) == key) {
            xmlUnlinkNode(child);
            xmlFreeNode(child);
            return;
        }
    }
}

// The error number of a catalogue's refusal of a key: the reason it names, else EACCES.
int refusal(int key)
{
    // Callers come here with a key below 1. A key of -28 gives error 28; a key of 0 names no
    // reason and gives EACCES.
    return key < 0 ? -key : EACCES;
}

} // namespace

// Only parses the map and hooks into the catalogue; the servers are built on the first start.
// `dnsSd` may be null, in which case `startServer` makes an Avahi one.
FileServer::FileServer(std::weak_ptr<FileServerDelegate> delegate, std::weak_ptr<FileServerCatalogue> catalogue,
    std::string_view xmlString, SharingSettings settings, std::shared_ptr<kit::net::DnsSd> dnsSd)
    : delegate(std::move(delegate))
    , catalogue(std::move(catalogue))
    , sharingSettings(std::move(settings))
    , dnsSd(std::move(dnsSd))
    , xml(std::make_unique<FileServerXML>(xmlString))
{
    // The catalogue's thread is the one this controller goes on, so `alive` cannot change under it.
    if (auto owner = catalogueRef())
        owner->whenTakenOut([this, alive = std::weak_ptr(lifetime)](FileServerCatalogue::DocumentKeys keys) {
            // The catalogue may keep this callback longer than the controller lives. Once
            // `lifetime` is gone the lock fails, and `this` is not touched.
            if (!alive.lock())
                return;
            std::lock_guard lock(stateMutex);
            xmlDoc* document = xml->xmlDocument();
            // The keys come without a volume, so each Volume of the map is searched for the
            // document.
            for (xmlNode* volume : mapChildren(document ? xmlDocGetRootElement(document) : nullptr)) {
                if (isMapElement(volume, "Volume"))
                    forgetMapDocument(volume, keys);
            }
        });
}

FileServer::~FileServer()
{
    // No session may reach an adapter while the adapters go. The SMB connections ask the name
    // service, whose thread then ends before the service goes.
    endSessions();
    afpFileSystems.clear();
    if (nameServiceThread)
        nameServiceThread->stop();
    NBNSsrv.reset();
}

// Can be called again after `stopServer`: the resolver, the servers and the name service are built
// once and then only started. The adapters are therefore made from the map as it stood at the
// first start. With sharing switched off nothing is built at all.
void FileServer::startServer()
{
    if (!sharingSettings.sharingEnabled) {
        kit::logInfo("Sharing is switched off: no server started");
        return;
    }
    if (!serverInitialized) {
        if (!dnsSd)
            dnsSd = std::make_shared<kit::net::AvahiDnsSd>();
        serverInitialized = true;
        nameResolver = std::make_unique<FSResolveNames>(dnsSd);
        mServer = std::make_unique<MRFSServer>(*this, dnsSd);
        mServer->setServerName(FMSDCont::shared().fileServerDriveName());
        mServer->setStatisticsMonitoringEnabled(true);
        buildAfpVolumes();
    }
    // The catalogue hears of the start before either server runs, as it hears of the stop only
    // after both have ended.
    if (auto owner = catalogueRef())
        owner->serversStarting();
    // The name service is there before the SMB connections that ask it for names.
    if (!NBNSsrv) {
        nameServiceThread = std::make_unique<kit::LoopThread>("NetBIOS");
        NBNSsrv = std::make_unique<Nbns>(sharingSettings,
            kit::UserDefaults::standard()->stringForKey("windowsWorkgroup").value_or("WORKGROUP"),
            kit::net::SocketLoop::of(*nameServiceThread));
        NBNSsrv->setFSDelegate(this);
    }
    // The service is started on its own thread. The raw pointer in the task stays valid because
    // the destructor stops that thread before it resets the service.
    nameServiceThread->post([service = NBNSsrv.get()] { service->start(); });
    if (!SMBserverInitialized) {
        buildSmbServer();
        SMBserverInitialized = true;
    }
    SMBSrv->start();
    // An AFP server that fails to start is only logged, and SMB, started just before, goes on
    // serving.
    if (const auto started = mServer->start(sharingSettings.afpPort, sharingSettings); !started)
        kit::logError(kit::format("Error: %@", started.error().message));
    kit::logInfo("Server started");
}

// Copies key, name and folder of each volume out of the map, so that the adapters can be built
// from the list without holding `stateMutex` or pointers into the tree.
std::vector<std::tuple<std::int64_t, std::string, std::string>> FileServer::mapVolumes() const
{
    std::vector<std::tuple<std::int64_t, std::string, std::string>> volumes;
    std::lock_guard lock(stateMutex);
    if (xmlDoc* document = xml->xmlDocument()) {
        for (const xmlNode* volume : mapChildren(xmlDocGetRootElement(document))) {
            if (isMapElement(volume, "Volume"))
                volumes.emplace_back(
                    mapKey(volume), mapAttribute(volume, "volumeName"), mapAttribute(volume, "fullPath"));
        }
    }
    return volumes;
}

// One AFP adapter per Volume of the map as it is now; later maps keep these names and folders.
void FileServer::buildAfpVolumes()
{
    // A volume whose adapter cannot be made is logged and left out; the others are still shared.
    for (const auto& [key, name, fullPath] : mapVolumes()) {
        auto adapter = LoopbackFileSystem::create(name, fullPath, *mServer, *this, key);
        if (adapter)
            afpFileSystems.push_back(std::move(*adapter));
        else
            kit::logError("Volume " + name + " not shared over AFP: " + adapter.error().message);
    }
}

// One SMB adapter per Volume of the map as it is now; later maps keep these names and folders.
void FileServer::buildSmbServer()
{
    std::vector<std::unique_ptr<SmbFileSystem>> adapters;
    for (const auto& [key, name, fullPath] : mapVolumes()) {
        auto adapter = SmbFileSystem::create(name, fullPath, key, *this);
        if (adapter)
            adapters.push_back(std::move(*adapter));
        else
            kit::logError("Volume " + name + " not shared: " + adapter.error().message);
    }
    // The server gets its adapters before `startServer` starts it, so no computer meets it without
    // its volumes.
    SMBSrv = std::make_unique<smb1server>(*this, *this, sharingSettings);
    SMBSrv->setFileSystems(std::move(adapters));
}

// Shared by `stopServer` and the destructor, and to be called on the catalogue's thread. The order
// matters: raise the flag, end both servers, let the questions already posted run, take out the
// copies cut off, and only then tell the catalogue that the servers are stopping.
void FileServer::endSessions()
{
    {
        // From here on `fileWriteFailed` notes a copy in `cutOffCopies` instead of asking the
        // catalogue. The lock is let go before the servers are stopped, because the sessions that
        // are ending need it to read the flag.
        std::lock_guard lock(stateMutex);
        cuttingOff = true;
    }
    if (SMBSrv)
        SMBSrv->stop();
    if (mServer) {
        mServer->stop();
        mServer->awaitStopped();
    }
    // This is the catalogue's thread. What the sessions asked before they ended (a close, a
    // connection's end) lands first: a close may have finished the very copy another open cut off.
    if (auto owner = catalogueRef())
        owner->answerPostedQuestions();
    std::vector<CutOffCopy> cutOff;
    {
        // The flag must be down before the loop below, or `fileWriteFailed` would put each copy
        // back on the list and take none out. The exchange leaves the list empty for the next
        // stop. The loop passes an empty `Resume`, so each question is asked right here and is
        // done when the loop ends.
        std::lock_guard lock(stateMutex);
        cuttingOff = false;
        cutOff = std::exchange(cutOffCopies, {});
    }
    // The copies the stop cut off leave disk and catalogue now, before the catalogue refuses the
    // questions posted from now on.
    for (const auto& copy : cutOff)
        fileWriteFailed(copy.path, copy.volumeKey, copy.file, {}, [](int) {});
    if (auto owner = catalogueRef())
        owner->serversStopping();
}

// Keeps the servers, the adapters and the name service's thread, so that `startServer` can start
// them again.
void FileServer::stopServer()
{
    endSessions();
    // Comes after the sessions have ended, since the SMB connections ask this service for names.
    if (NBNSsrv)
        nameServiceThread->post([service = NBNSsrv.get()] { service->stop(); });
    kit::logInfo("Server stopped");
}

// The text is parsed before the lock is taken, so sessions wait only for the swap. The swap frees
// the old tree with all its nodes: a node pointer taken from the map must not be kept once the
// lock is released, which is why the methods here carry keys and paths across a question instead.
void FileServer::setXmlString(std::string_view text)
{
    auto parsed = std::make_unique<FileServerXML>(text);
    std::lock_guard lock(stateMutex);
    xml = std::move(parsed);
}

// The resolver is told first, so a connection that comes in while the servers are still being told
// already gets the new answer from `canConnectToIp`. The lock is released before the servers are
// called.
void FileServer::allowConnectionToIp(const std::string& ip)
{
    sendEvent("connectedToComputerAllowed", "");
    {
        std::lock_guard lock(stateMutex);
        if (nameResolver)
            nameResolver->allowConnectionToIp(ip);
    }
    if (SMBSrv)
        SMBSrv->allowConnectionToIp(ip);
    if (mServer)
        mServer->allowConnectionToIp(ip);
}

// Keeps the order used for allowing: the resolver's record changes first, under the lock, then
// each server that exists is told without it.
void FileServer::denyConnectionToIp(const std::string& ip)
{
    sendEvent("connectedToComputerDenied", "");
    {
        std::lock_guard lock(stateMutex);
        if (nameResolver)
            nameResolver->denyConnectionToIp(ip);
    }
    if (SMBSrv)
        SMBSrv->denyConnectionToIp(ip);
    if (mServer)
        mServer->denyConnectionToIp(ip);
}

void FileServer::resolveIPToName(const std::string& ip)
{
    // The address is copied into the task, as the caller's string may be gone by the time the name
    // service's thread runs it.
    if (NBNSsrv)
        nameServiceThread->post([service = NBNSsrv.get(), ip] { service->setIPtoName(ip); });
}

void FileServer::nameResolved(const std::string& ip, const std::string& name)
{
    // May be called on any thread; off the main thread it posts itself there with copies of both
    // strings. The controller may go before the task runs, hence the look at `alive`.
    if (!kit::isMainThread()) {
        kit::dispatchMain([this, alive = std::weak_ptr(lifetime), ip, name] {
            if (alive.lock())
                nameResolved(ip, name);
        });
        return;
    }
    {
        std::lock_guard lock(stateMutex);
        if (nameResolver)
            nameResolver->addPairWithIp(ip, name);
    }
    if (SMBSrv)
        SMBSrv->nameFound(ip, name);
}

// Only looks the address up: unlike `canConnectToIp` it puts no question to the delegate. An
// address without a record, or one asked about before the first start, is not allowed.
bool FileServer::isAllowedIp(const std::string& ip)
{
    std::lock_guard lock(stateMutex);
    const auto record = nameResolver ? nameResolver->getDictForIp(ip) : std::nullopt;
    return record && record->status == FSResolveNames::kAllowed;
}

// Answers from the address's status where there is one. An unknown address is marked as asked, the
// delegate is told, and the connection is held. A second connection from that address before the
// answer finds `kAsked` and is held too, without a second question.
Consent FileServer::canConnectToIp(const std::string& ip, const std::string& deviceName, SharingServer server)
{
    std::string name;
    {
        std::lock_guard lock(stateMutex);
        if (!nameResolver)
            return Consent::deny; // not started
        switch (nameResolver->canConnectToIp(ip)) {
        case FSResolveNames::kAllowed:
            return Consent::allow;
        case FSResolveNames::kAsked:
            return Consent::hold;
        case FSResolveNames::kUnknown:
            break;
        default:
            return Consent::deny;
        }
        // Set under the same lock as the look at the status, so when two connections from one
        // address arrive together on different threads, only one finds it unknown and asks.
        nameResolver->setStatusForIp(ip, FSResolveNames::kAsked);
        name = deviceName.empty() ? nameResolver->getNameForIp(ip) : deviceName;
    }
    const bool afp = server == SharingServer::afp;
    sendEvent("connectedToComputer", afp ? "AFP" : "SMB");
    brivolaEvents()->brivolaEvent("fileServer", afp ? "connectedToMac" : "connectedToWindows", "");
    // Called with the lock released, because the delegate may answer straight away through
    // `allowConnectionToIp`, which takes `stateMutex` itself.
    tellDelegate([&](FileServerDelegate& owner) { owner.canConnectToIp(ip, name); });
    return Consent::hold;
}

// Withdraws the question about an address once neither server holds a connection from it. The
// status goes back to unknown, so the next connection asks afresh, and the delegate learns that
// the computer gave up.
void FileServer::heldConnectionClosed(const std::string& ip)
{
    // Each server drops its connection before it reports, so of two last ones closing at once on
    // the two servers' threads, at least one sees neither left; the status makes a second report
    // change nothing.
    if ((SMBSrv && SMBSrv->isHolding(ip)) || (mServer && mServer->isHolding(ip)))
        return;
    {
        std::lock_guard lock(stateMutex);
        const auto record = nameResolver ? nameResolver->getDictForIp(ip) : std::nullopt;
        if (!record || record->status != FSResolveNames::kAsked)
            return; // answered meanwhile: the answer stands
        nameResolver->setStatusForIp(ip, FSResolveNames::kUnknown);
    }
    tellDelegate([&](FileServerDelegate& owner) { owner.computerGaveUp(ip); });
}

// Holds the delegate for the length of the call, and does nothing if it has gone. The reference is
// handed to the main thread to be dropped: were it the last one, the delegate would otherwise be
// destroyed on whichever thread made the call.
void FileServer::tellDelegate(const std::function<void(FileServerDelegate&)>& tell) const
{
    auto owner = delegate.lock();
    if (!owner)
        return;
    tell(*owner);
    kit::releaseOnMain(std::move(owner));
}

// Wraps a delegate method that takes one string as a report's deliver function. The result holds a
// bare `this`, so it must not be called after the controller is gone.
CoalescedReport::Deliver FileServer::toDelegate(void (FileServerDelegate::*report)(const std::string&))
{
    return [this, report](
               const std::string& text) { tellDelegate([&](FileServerDelegate& owner) { (owner.*report)(text); }); };
}

void FileServer::messageReceived(const std::string& server)
{
    messageReports.report(server);
}

void FileServer::tickleReceived(const std::string& server)
{
    tickleReports.report(server);
}

// Without a catalogue there is no space to offer: false here, and 0 bytes from the two methods
// that follow.
bool FileServer::hasAvailableSpace()
{
    auto owner = catalogueRef();
    return owner && owner->hasAvailableSpace();
}

std::uint64_t FileServer::availableSpace()
{
    auto owner = catalogueRef();
    return owner ? owner->getRealAvailableStorageSpace() : 0;
}

std::uint64_t FileServer::totalSpace()
{
    auto owner = catalogueRef();
    return owner ? owner->getTotalStorageSpace() : 0;
}

// Turns a path as computers see it into the one on disk. The root, and any path on a volume that
// does not take its structure from the map, comes back unchanged. Otherwise each name gives way to
// its `systemName`, without a leading slash: "/Work/Plan.txt" becomes "12/7.txt" if those two
// elements are called "12" and "7.txt" on disk. A refused path gives no value and sets `errno` to
// EACCES. Takes `stateMutex` itself.
std::optional<std::string> FileServer::translatePath(const std::string& path, std::int64_t volumeKey)
{
    if (!isSafeVolumePath(path)) {
        errno = EACCES;
        return std::nullopt;
    }
    if (path == "/")
        return path;
    std::lock_guard lock(stateMutex);
    const xmlNode* current = xml->getVolumeByKey(volumeKey);
    if (!current || mapAttribute(current, "useXmlForFileStrucure") != "YES")
        return path;
    std::string translated;
    for (const auto component : volumePathComponents(path)) {
        // A component missing from the map stays as it is, and the walk stays where it is.
        std::string diskName(component);
        // This is what lets a file be placed that the map does not know yet: with Work stored as
        // "12", "/Work/New.txt" becomes "12/New.txt".
        if (const xmlNode* child = FileServerXML::childNamed(current, component)) {
            diskName = mapAttribute(child, "systemName");
            current = child;
        }
        // A name from the map was not part of the path checked at the top, so it is checked in its
        // own right. One bad or empty name refuses the whole path.
        if (!isSafeComponent(diskName) || diskName.empty()) {
            errno = EACCES;
            return std::nullopt;
        }
        if (!translated.empty())
            translated += '/';
        translated += diskName;
    }
    return translated.empty() ? path : translated;
}

bool FileServer::isAssetResource(const std::string& path, std::int64_t volumeKey)
{
    std::lock_guard lock(stateMutex);
    const xmlNode* item = xml->getItemAtPath(path, volumeKey);
    return item && mapAttribute(item, "isAssetResource") == "YES";
}

bool FileServer::isAssetVolume(std::int64_t volumeKey)
{
    std::lock_guard lock(stateMutex);
    const xmlNode* volume = xml->getVolumeByKey(volumeKey);
    return volume && mapAttribute(volume, "isAssetVolume") == "YES";
}

// Lists what the map holds, not what is on disk, in the order of its elements. A path that leads
// to no container gives an empty list.
std::vector<std::string> FileServer::getContentsOfDirectoryAtPath(const std::string& path, std::int64_t volumeKey)
{
    if (auto owner = catalogueRef())
        (void)owner->canAccessVolumeWithKey(volumeKey);
    std::lock_guard lock(stateMutex);
    std::vector<std::string> names;
    const xmlNode* folder = xml->getItemAtPath(path, volumeKey);
    if (!isContainer(folder))
        return names;
    for (const xmlNode* child : mapChildren(folder))
        names.push_back(mapAttribute(child, "name"));
    return names;
}

// The caller must hold `stateMutex`; `lockedFolderKey` is the variant that takes it. No value
// means no such folder, which 0 could not say, being the key of the Volume itself.
std::optional<int> FileServer::folderKey(const std::string& folderPath, std::int64_t volumeKey) const
{
    const xmlNode* folder = xml->getItemAtPath(folderPath, volumeKey);
    if (!isContainer(folder))
        return std::nullopt;
    return containerKey(folder);
}

// The caller must hold `stateMutex`. A file with key 7 in folder 12 gives {7, 12}, and the same
// file at the top of the volume gives {7, 0}. A Volume has no folder around it and so gives
// nothing.
std::optional<FileServer::ItemKeys> FileServer::itemKeys(const std::string& path, std::int64_t volumeKey) const
{
    const xmlNode* item = xml->getItemAtPath(path, volumeKey);
    const auto parentKey = folderKey(parentVolumePath(path), volumeKey);
    if (!item || isMapElement(item, "Volume") || !parentKey)
        return std::nullopt;
    return ItemKeys { static_cast<int>(mapKey(item)), *parentKey };
}

// Takes the lock itself and returns keys, which stay usable after the lock is released, as a node
// pointer would not. Folders give nothing.
std::optional<FileServerCatalogue::DocumentKeys> FileServer::mappedDocument(
    const std::string& path, std::int64_t volumeKey) const
{
    std::lock_guard lock(stateMutex);
    const auto keys
        = isMapElement(xml->getItemAtPath(path, volumeKey), "File") ? itemKeys(path, volumeKey) : std::nullopt;
    return keys ? std::optional(FileServerCatalogue::DocumentKeys { keys->itemKey, keys->folderKey }) : std::nullopt;
}

std::optional<int> FileServer::lockedFolderKey(const std::string& folderPath, std::int64_t volumeKey) const
{
    std::lock_guard lock(stateMutex);
    return folderKey(folderPath, volumeKey);
}

// The caller must hold `stateMutex`. The parent is looked up again by its path because the map may
// have changed while the catalogue worked; if the path no longer leads to a container, nothing is
// added.
void FileServer::addMapChild(const std::string& parentPath, std::int64_t volumeKey, const char* element, int key,
    const std::string& name, const std::string& systemName)
{
    if (xmlNode* parent = xml->getItemAtPath(parentPath, volumeKey); isContainer(parent))
        appendMapElement(
            parent, element, { { "key", std::to_string(key) }, { "name", name }, { "systemName", systemName } });
}

// The caller must hold `stateMutex`. The child is found by key and not by name, so another item
// that took the name meanwhile is left alone.
void FileServer::forgetMapChild(const std::string& parentPath, std::int64_t volumeKey, const char* element, int key)
{
    removeMapChild(xml->getItemAtPath(parentPath, volumeKey), element, key);
}

// The caller must hold `stateMutex`. Folder key 0 stands for the Volume itself; any other folder
// is searched for at every depth, so a document is found even if its folder has moved since it was
// opened.
void FileServer::forgetMapDocument(xmlNode* volume, FileServerCatalogue::DocumentKeys keys)
{
    removeMapChild(keys.folderKey == 0 ? volume : mapFolderWithKey(volume, keys.folderKey), "File", keys.fileKey);
}

// The one way by which requests reach the catalogue to change it. `question` asks, `learn` brings
// the map up to date, and `then` answers the asker, in that order. `refused` is the answer used
// when the catalogue is gone. `then` may run after the controller has ended, so it must not touch
// it; `learn` may.
template <typename Answer>
void FileServer::askCatalogue(const Resume& resume, std::function<Answer(FileServerCatalogue&)> question,
    Answer refused, std::function<void(const Answer&)> learn, std::function<void(Answer)> then)
{
    auto owner = catalogueRef();
    // Without a `Resume` all three steps run here, before the call returns; `endSessions` relies
    // on that for its clean-up. `then` is also called directly if there is no catalogue to post
    // to.
    if (!resume || !owner) {
        Answer answer = owner ? question(*owner) : std::move(refused);
        learn(answer);
        then(std::move(answer));
        return;
    }
    // The map learns the answer where it is given, not on the asking session's thread: a session
    // that ended meanwhile never runs its reply, and the other computers must still see the change.
    // The catalogue's thread is the one this controller goes on, so `alive` cannot change under it.
    owner->onCatalogueThread(
        [weak = catalogue, alive = std::weak_ptr(lifetime), question = std::move(question),
            refused = std::move(refused), learn = std::move(learn), resume, then = std::move(then)]() mutable {
            // The posted task holds the catalogue weakly, so a waiting question does not keep it
            // alive. If it has gone by now, the asker still gets `refused`.
            auto owner = weak.lock();
            Answer answer = owner ? question(*owner) : std::move(refused);
            // `learn` reaches into the controller's map and is skipped if the controller is gone.
            // The asker is answered either way.
            if (alive.lock())
                learn(answer);
            resume([then = std::move(then), answer = std::move(answer)]() mutable { then(std::move(answer)); });
        });
}

// Bookkeeping files are made straight on disk and stay out of map and catalogue. For any other
// name the parent folder must be in the map, else the answer is ENOENT; the catalogue then opens
// the file and chooses its name on disk. `created` gets an error number and, on 0, the open file.
void FileServer::createFileAtPath(const std::string& path, std::int64_t volumeKey, Resume resume, Created created)
{
    const std::string name = lastVolumePathComponent(path);
    if (!isSafeVolumePath(path) || name.empty())
        return created(EACCES, nullptr);
    if (isBookkeepingFile(name)) {
        auto made = createOnDisk(path, volumeKey);
        if (!made)
            return created(VolumeFiles::errorNumber(made.error(), EACCES), nullptr);
        return created(0, std::make_shared<const FileDescriptor>(std::move(*made)));
    }
    const std::string parentPath = parentVolumePath(path);
    const std::optional<int> parentKey = lockedFolderKey(parentPath, volumeKey);
    if (!parentKey)
        return created(ENOENT, nullptr);
    sendEvent("createFile", asciiLowercased(kit::pathExtension(name)));
    if (!catalogueRef())
        return created(EACCES, nullptr);
    askCatalogue<NewEntry>(
        resume,
        [name, parentKey = *parentKey](FileServerCatalogue& owner) {
            NewEntry entry;
            FileDescriptor file;
            entry.key = owner.fileServerCreateFileStart(name, parentKey, entry.systemName, &file);
            if (entry.key > 0 && file.valid())
                entry.file = std::make_shared<const FileDescriptor>(std::move(file));
            return entry;
        },
        {},
        [this, volumeKey, name, parentPath](const NewEntry& entry) {
            // A key below 1 is a refusal, for instance -28, and adds nothing to the map; the last
            // step turns it into error 28.
            if (entry.key < 1)
                return;
            std::lock_guard lock(stateMutex);
            addMapChild(parentPath, volumeKey, "File", entry.key, name, entry.systemName);
        },
        [created = std::move(created)](NewEntry entry) {
            if (entry.key < 1)
                return created(refusal(entry.key), nullptr);
            // A valid key without an open file is answered with EIO. The document has its key by
            // then and is in the map.
            const int error = entry.file ? 0 : EIO;
            created(error, std::move(entry.file));
        });
}

void FileServer::writeFileAtPath(const std::string& path)
{
    writeReports.report(path);
}

void FileServer::readFileAtPath(const std::string& path)
{
    readReports.report(path);
}

// `forceCreateThumbnail` is what marks a close after writing; any other close is answered at once
// with 0.
void FileServer::closeFileAtPath(const std::string& path, std::int64_t volumeKey, bool forceCreateThumbnail,
    OpenedFile file, Resume resume, Done done)
{
    // A close that wrote nothing finishes nothing: a file created but not yet written stays arriving.
    if (!forceCreateThumbnail)
        return done(0);
    // The keys found by name are only a first hint for `documentOfFile`. If the document was
    // renamed while it was open they may be missing, and the open file alone can still lead to it.
    const auto named = mappedDocument(path, volumeKey);
    if (!(named || isFollowed(path, file)) || !catalogueRef())
        return done(0);
    // The close is answered once the catalogue finished the document, new or written over (the
    // library's register of writers tells which, by the file, whatever its name now): a stop or a
    // clean-up after the answer finds it finished. The document is the file the computer wrote, found
    // where it is now, not whatever took the name it was opened by.
    askCatalogue<bool>(
        resume,
        [named, file](FileServerCatalogue& catalogue) {
            if (const auto keys = catalogue.documentOfFile(file, named))
                catalogue.fileServerCreateFileComplete(keys->fileKey, keys->folderKey);
            return true;
        },
        false, [](bool) {}, [done = std::move(done)](bool) { done(0); });
}

// Takes out a copy whose writing broke off. Normally this happens now, through `abandonFile`;
// during a stop the copy is only noted, and `done` is not called.
void FileServer::fileWriteFailed(
    const std::string& path, std::int64_t volumeKey, OpenedFile file, Resume resume, Done done)
{
    {
        // Flag and list are handled under one lock, so a failure either gets onto the list before
        // `endSessions` empties it or sees the flag down and takes the usual way. No copy falls
        // between the two.
        std::lock_guard lock(stateMutex);
        if (cuttingOff) {
            // The servers are stopping, which the catalogue's thread waits for: the copy is taken
            // out once they stopped, and its asker is gone by then.
            cutOffCopies.push_back({ path, volumeKey, file });
            return;
        }
    }
    abandonFile(path, volumeKey, file, &FileServerCatalogue::fileServerAbandonFile, resume, std::move(done));
}

// Differs from `fileWriteFailed` in the catalogue method it uses and in that nobody waits for the
// outcome, which is dropped.
void FileServer::copyLeftUnwritten(const std::string& path, std::int64_t volumeKey, OpenedFile file)
{
    {
        // The lock covers only the look at the flag, since `abandonFile` takes it again to look up
        // the name.
        std::lock_guard lock(stateMutex);
        // A stop takes out every copy still arriving once its sessions ended.
        if (cuttingOff)
            return;
    }
    abandonFile(path, volumeKey, file, &FileServerCatalogue::fileServerAbandonUnwrittenFile, noAsker(), [](int) {});
}

// `abandon` is the catalogue method that the two callers choose between. The document is found
// from the open file, abandoned, and dropped from the map. `done` gets 0 if it was taken out or if
// there was nothing to follow, and EEXIST if the catalogue kept it.
void FileServer::abandonFile(
    const std::string& path, std::int64_t volumeKey, OpenedFile file, Abandon abandon, const Resume& resume, Done done)
{
    // Without the file the computer had, nothing shows which document was its copy: the name it knew
    // may be another computer's copy by now.
    if (!isFollowed(path, file) || !catalogueRef())
        return done(0);
    using Left = std::optional<FileServerCatalogue::DocumentKeys>;
    const auto named = mappedDocument(path, volumeKey);
    askCatalogue<Left>(
        resume,
        [named, file, abandon](FileServerCatalogue& owner) {
            // Keys come back only if the document was found and `abandon` agreed, so the map keeps
            // the element of a document that the catalogue kept.
            const auto keys = owner.documentOfFile(file, named);
            return keys && (owner.*abandon)(keys->fileKey, keys->folderKey) ? keys : std::nullopt;
        },
        std::nullopt,
        [this, volumeKey](const Left& left) {
            if (!left)
                return;
            // Uses the keys the catalogue found, not the path, because the document may lie in
            // another folder by now.
            std::lock_guard lock(stateMutex);
            forgetMapDocument(xml->getVolumeByKey(volumeKey), *left);
        },
        [done = std::move(done)](Left left) { done(left ? 0 : EEXIST); });
}

// Runs `takeOut` on the catalogue and, when it returns 0, drops the File element with that key.
// Any other result leaves the map as it was and goes to `done` as the error number.
void FileServer::takeFileOut(const std::string& path, std::int64_t volumeKey, int itemKey,
    std::function<int(FileServerCatalogue&)> takeOut, const Resume& resume, Done done)
{
    askCatalogue<int>(
        resume, std::move(takeOut), 0,
        [this, path, volumeKey, itemKey](const int& error) {
            if (error != 0)
                return;
            std::lock_guard lock(stateMutex);
            forgetMapChild(parentVolumePath(path), volumeKey, "File", itemKey);
        },
        std::move(done));
}

// `open` is set when the asking computer has the file open itself. The removal then goes ahead
// only if that open file is still the document the path named, and a file open for writing is
// removed by a catalogue method of its own. A path that leads to no File in the map gives ENOENT.
void FileServer::removeFileAtPath(
    const std::string& path, std::int64_t volumeKey, std::optional<OwnOpen> open, Resume resume, Done done)
{
    sendEvent("deleteFile", asciiLowercased(kit::pathExtension(path)));
    const auto named = mappedDocument(path, volumeKey);
    if (!named || !catalogueRef())
        return done(ENOENT);
    takeFileOut(
        path, volumeKey, named->fileKey,
        [named = *named, open](FileServerCatalogue& owner) {
            if (!open)
                return owner.fileServerRemoveFile(named.fileKey, named.folderKey);
            // Asked where the renames land, so that none comes between the look and the removal.
            if (owner.documentOfFile(open->file, named) != named)
                return ENOENT;
            return open->writing ? owner.fileServerRemoveWrittenFile(named.fileKey, named.folderKey)
                                 : owner.fileServerRemoveFile(named.fileKey, named.folderKey);
        },
        resume, std::move(done));
}

// ".TemporaryItems" is refused in any mix of case, like an unusable path, with EACCES. A parent
// that the map does not hold gives ENOENT.
void FileServer::createDirectoryAtPath(const std::string& path, std::int64_t volumeKey, Resume resume, Done done)
{
    const std::string name = lastVolumePathComponent(path);
    if (!isSafeVolumePath(path) || name.empty() || asciiLowercased(name) == ".temporaryitems")
        return done(EACCES);
    const std::string parentPath = parentVolumePath(path);
    const std::optional<int> parentKey = lockedFolderKey(parentPath, volumeKey);
    if (!parentKey || !catalogueRef())
        return done(ENOENT);
    sendEvent("createDirectory", "");
    askCatalogue<NewEntry>(
        resume,
        [name, parentKey = *parentKey](FileServerCatalogue& owner) {
            NewEntry entry;
            entry.key = owner.fileServerCreateFolderStart(name, parentKey, entry.systemName);
            return entry;
        },
        {},
        [this, volumeKey, name, parentPath](const NewEntry& entry) {
            if (entry.key < 1)
                return;
            std::lock_guard lock(stateMutex);
            // If the catalogue gives no name on disk, the folder's own name is stored for both. An
            // empty `systemName` would make `translatePath` refuse everything below the folder.
            addMapChild(
                parentPath, volumeKey, "Folder", entry.key, name, entry.systemName.empty() ? name : entry.systemName);
        },
        [done = std::move(done)](NewEntry entry) { done(entry.key < 1 ? refusal(entry.key) : 0); });
}

// Only a Folder of the map can be removed here: a file's path or the volume's root is answered
// with ENOENT.
void FileServer::removeDirectoryAtPath(const std::string& path, std::int64_t volumeKey, Resume resume, Done done)
{
    std::optional<ItemKeys> keys;
    {
        std::lock_guard lock(stateMutex);
        if (isMapElement(xml->getItemAtPath(path, volumeKey), "Folder"))
            keys = itemKeys(path, volumeKey);
    }
    if (!keys || !catalogueRef())
        return done(ENOENT);
    sendEvent("deleteDirectory", "");
    askCatalogue<int>(
        resume,
        [folderKey = keys->itemKey](FileServerCatalogue& owner) { return owner.fileServerRemoveFolder(folderKey); },
        EACCES,
        [this, path, volumeKey, itemKey = keys->itemKey](const int& error) {
            if (error != 0)
                return;
            std::lock_guard lock(stateMutex);
            // Freeing the element frees all it holds, so what lay in the folder leaves the map
            // with it.
            forgetMapChild(parentVolumePath(path), volumeKey, "Folder", itemKey);
        },
        std::move(done));
}

// Three cases: an item the map does not hold is renamed on disk alone, a file is moved by the
// catalogue and gets a new element, and a folder is moved by the catalogue and keeps its element
// with everything in it. Renaming is a move within the same parent.
void FileServer::moveItemAtPath(
    const std::string& fromPath, const std::string& toPath, std::int64_t volumeKey, Resume resume, Done done)
{
    const std::string newName = lastVolumePathComponent(toPath);
    const std::string toParentPath = parentVolumePath(toPath);
    if (!isSafeVolumePath(fromPath) || !isSafeVolumePath(toPath) || newName.empty())
        return done(EACCES);
    std::optional<ItemKeys> keys;
    std::optional<int> toFolderKey;
    bool isFile = false;
    bool intoItself = false;
    {
        // Everything the decisions below need is read under one lock, so the keys, the target
        // folder and the ancestry all belong to the same state of the map.
        std::lock_guard lock(stateMutex);
        keys = itemKeys(fromPath, volumeKey);
        toFolderKey = folderKey(toParentPath, volumeKey);
        const xmlNode* item = xml->getItemAtPath(fromPath, volumeKey);
        isFile = isMapElement(item, "File");
        // Climbs from the target folder to the root, looking for the moved item. Moving "/A" to
        // "/A/B/C" starts at B, then meets A, and is refused with EINVAL.
        for (const xmlNode* above = xml->getItemAtPath(toParentPath, volumeKey); above && item; above = above->parent)
            intoItself = intoItself || above == item;
    }
    // A folder cannot move into itself or below itself.
    if (intoItself)
        return done(EINVAL);
    // An item the map does not hold (a computer's bookkeeping file) moves on disk alone, never onto
    // the name a writer holds (the editor's new project, which has no file yet).
    if (!keys)
        return done(isFileInUse(toPath, volumeKey) ? ETXTBSY : renameOnDisk(fromPath, toPath, volumeKey));
    if (!toFolderKey || !catalogueRef())
        return done(ENOENT);
    if (isFile) {
        askCatalogue<int>(
            resume,
            [keys = *keys, toFolderKey = *toFolderKey, newName](FileServerCatalogue& owner) {
                return owner.fileServerMoveFile(keys.itemKey, keys.folderKey, toFolderKey, newName);
            },
            0,
            [this, fromPath, toParentPath, newName, volumeKey, itemKey = keys->itemKey](const int& newKey) {
                if (newKey < 1)
                    return;
                // The move may give the file a new key, so the old element goes by its old key and
                // another is added. Both changes happen under one lock, and no listing shows the
                // file twice or not at all.
                std::lock_guard lock(stateMutex);
                forgetMapChild(parentVolumePath(fromPath), volumeKey, "File", itemKey);
                // The new name is stored as the name on disk as well, so `translatePath` then
                // gives it back unchanged.
                addMapChild(toParentPath, volumeKey, "File", newKey, newName, newName);
            },
            [done = std::move(done)](int newKey) { done(newKey < 1 ? refusal(newKey) : 0); });
        return;
    }
    askCatalogue<int>(
        resume,
        [keys = *keys, toFolderKey = *toFolderKey, newName](FileServerCatalogue& owner) {
            return owner.fileServerMoveFolder(keys.itemKey, keys.folderKey, toFolderKey, newName);
        },
        0,
        [this, fromPath, toParentPath, newName, volumeKey](const int& moved) {
            if (moved < 1)
                return;
            std::lock_guard lock(stateMutex);
            // The catalogue's answer only says whether the folder moved. Its element is moved
            // instead of replaced, so the items in it keep their keys and names.
            moveMapFolder(fromPath, toParentPath, newName, volumeKey);
        },
        [done = std::move(done)](int moved) { done(moved < 1 ? refusal(moved) : 0); });
}

// With the lock held: the folder's map element goes to the top of its new parent, under its new name.
void FileServer::moveMapFolder(
    const std::string& fromPath, const std::string& toParentPath, const std::string& newName, std::int64_t volumeKey)
{
    xmlNode* folder = xml->getItemAtPath(fromPath, volumeKey);
    xmlNode* parent = xml->getItemAtPath(toParentPath, volumeKey);
    if (!isMapElement(folder, "Folder") || !isContainer(parent))
        return;
    // Checked again here because the map may have changed since `moveItemAtPath` looked. A folder
    // hung below itself would turn the tree into a loop.
    for (const xmlNode* above = parent; above; above = above->parent) {
        if (above == folder)
            return;
    }
    xmlUnlinkNode(folder);
    // Read after the unlinking: when a folder is renamed in place it may itself have been the
    // parent's first child. A parent left empty has no sibling to go before, so the folder is
    // simply added.
    if (xmlNode* first = parent->children)
        xmlAddPrevSibling(first, folder);
    else
        xmlAddChild(parent, folder);
    setMapAttribute(folder, "name", newName);
    setMapAttribute(folder, "systemName", newName);
}

void FileServer::showWarningMessage(const std::string& text)
{
    tellDelegate([&](FileServerDelegate& owner) { owner.showWarningMessage(text); });
}

bool FileServer::canCreateFile(const std::string& path, std::int64_t)
{
    auto owner = catalogueRef();
    return owner && owner->canCreateFile(path);
}

// Returns a copy, so the caller can work on the disk without holding the lock.
std::string FileServer::volumeFolder(std::int64_t volumeKey) const
{
    std::lock_guard lock(stateMutex);
    return mapAttribute(xml->getVolumeByKey(volumeKey), "fullPath");
}

// Opens the volume's folder anew for each use, after the lock is released, so a slow disk does not
// hold up the other sessions.
kit::Expected<VolumeFiles> FileServer::volumeFiles(std::int64_t volumeKey) const
{
    return VolumeFiles::open(volumeFolder(volumeKey));
}

// False also when the path is refused or the volume's folder cannot be opened; the reason is not
// passed on. Takes `stateMutex` by way of `translatePath`, so callers release it first.
bool FileServer::existsOnDisk(const std::string& path, std::int64_t volumeKey)
{
    const auto translated = translatePath(path, volumeKey);
    auto files = volumeFiles(volumeKey);
    return translated && files && files->status(*translated).has_value();
}

kit::Expected<FileDescriptor> FileServer::createOnDisk(const std::string& path, std::int64_t volumeKey)
{
    const auto disk = translatePath(path, volumeKey);
    auto files = volumeFiles(volumeKey);
    if (!disk || !files)
        return kit::Unexpected(VolumeFiles::posixError(EACCES));
    // `O_EXCL` makes the call fail if the name is taken, so an existing file is neither opened nor
    // emptied.
    return files->openFile(*disk, O_RDWR | O_CREAT | O_EXCL);
}

// Returns 0 or an error number. Both names go through `translatePath`: with Work stored as "12",
// moving "/Work/._a" to "/Work/._b" renames "12/._a" to "12/._b".
int FileServer::renameOnDisk(const std::string& fromPath, const std::string& toPath, std::int64_t volumeKey)
{
    const auto from = translatePath(fromPath, volumeKey);
    const auto to = translatePath(toPath, volumeKey);
    auto files = volumeFiles(volumeKey);
    if (!from || !to || !files)
        return EACCES;
    auto moved = files->rename(*from, *to);
    return moved ? 0 : VolumeFiles::errorNumber(moved.error(), EACCES);
}

// Looks at the map first, then at the disk, which may hold files the map does not know. Only a
// mapped file on a volume that takes its structure from the map is also put to the catalogue;
// anything else may move once the target is free.
bool FileServer::canMoveFile(const std::string& fromPath, const std::string& toPath, std::int64_t volumeKey)
{
    bool mapped = false;
    bool sourceIsFile = false;
    {
        std::lock_guard lock(stateMutex);
        const xmlNode* volume = xml->getVolumeByKey(volumeKey);
        mapped = volume && mapAttribute(volume, "useXmlForFileStrucure") == "YES";
        if (xml->getItemAtPath(toPath, volumeKey))
            return false; // never onto an existing item
        sourceIsFile = isMapElement(xml->getItemAtPath(fromPath, volumeKey), "File");
    }
    // Comes after the block that holds the lock, because `existsOnDisk` takes it again.
    if (existsOnDisk(toPath, volumeKey))
        return false;
    if (!mapped || !sourceIsFile)
        return true;
    auto owner = catalogueRef();
    return owner && owner->canMoveFile(fromPath, toPath);
}

// The size is kept as decimal text on the item's element. An item that the map does not hold is
// passed over, and its size later reads as 0.
void FileServer::setFileSizeForItemAtPath(const std::string& path, std::int64_t volumeKey, std::uint64_t fileSize)
{
    std::lock_guard lock(stateMutex);
    if (xmlNode* item = xml->getItemAtPath(path, volumeKey))
        setMapAttribute(item, "fileSize", std::to_string(fileSize));
}

std::uint64_t FileServer::getFileSizeForItemAtPath(const std::string& path, std::int64_t volumeKey)
{
    std::lock_guard lock(stateMutex);
    const xmlNode* item = xml->getItemAtPath(path, volumeKey);
    if (!item || !hasMapAttribute(item, "fileSize"))
        return 0;
    const std::string text = mapAttribute(item, "fileSize");
    // With base 0, "1024" and "0x400" both give 1024, while a leading zero means octal, so "010"
    // gives 8. Text without a number gives 0.
    return std::strtoull(text.c_str(), nullptr, 0); // base from the text, as written by hand or by us
}

bool FileServer::isFolderAtPath(const std::string& path, std::int64_t volumeKey)
{
    std::lock_guard lock(stateMutex);
    return isMapElement(xml->getItemAtPath(path, volumeKey), "Folder");
}

// With no catalogue there is nobody to register the writer with, and the caller gets an empty
// guard, which is not the same as no guard. Otherwise the catalogue's answer is passed on as it
// is.
std::optional<LoopbackFileSystemDelegate::WritingGuard> FileServer::startWritingFile(
    const DocumentWriters::FileIdentity& file)
{
    auto owner = catalogueRef();
    if (!owner)
        return WritingGuard();
    return owner->computerStartsWritingFile(file);
}

// `moveItemAtPath` asks this about the target of a rename on disk. The catalogue is asked by the
// full path there: folder "/srv/v" and name "12/7.txt" give "/srv/v/12/7.txt". A path that cannot
// be translated counts as not in use.
bool FileServer::isFileInUse(const std::string& path, std::int64_t volumeKey)
{
    auto owner = catalogueRef();
    const auto disk = translatePath(path, volumeKey);
    if (!owner || !disk)
        return false;
    return owner->isDocumentInUse(volumeFolder(volumeKey) + "/" + *disk);
}
