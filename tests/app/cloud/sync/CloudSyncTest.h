#pragma once

#include "tests/app/cloud/KoofrTestClient.h"

#include "app/canvas/ProjectFile.h"
#include "app/cloud/CloudRecordFields.h"
#include "app/cloud/CloudSynchroniser.h"
#include "app/library/DocumentLibrary.h"
#include "app/model/RawDataSystem.h"

#include "kit/foundation/FileContents.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/UserDefaults.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace test::cloud {

// The file manager screen as a test sees it: a files pane (open folder, loaded documents and
// subfolder items) that answers the synchroniser, and its place on the library's feed for the
// documents that arrive; every call written down as one line.
class RecordingScreen final : public CloudSyncScreen, public LibraryListener {
public:
    std::vector<std::string> calls;
    std::optional<int> openFolder;
    std::set<std::pair<int, int>> loadedFiles; // (file, folder)
    std::map<int, int> subfolderItems; // folder key → the subfolder item holding it

    // The calls starting with `prefix`.
    std::vector<std::string> callsTo(const std::string& prefix) const
    {
        std::vector<std::string> found;
        for (const auto& call : calls)
            if (call.starts_with(prefix))
                found.push_back(call);
        return found;
    }

    void didLoginToKoofr(const UserInfo& info) override
    {
        say("didLoginToKoofr", info.userName.value_or("-"), info.userEmail.value_or("-"),
            info.userProfilePicture ? "picture" : "-");
    }
    void showAlert(const std::string& title, const std::string& message, const std::string& button) override
    {
        say("showAlert", "[" + title + "]", message, button);
    }
    void showKoofrUserSettings() override { say("showKoofrUserSettings"); }
    void layoutFilesPane() override { say("layoutFilesPane"); }

    std::optional<int> openFolderKey() const override { return openFolder; }
    bool isFileLoaded(int file, int folder) const override { return loadedFiles.contains({ file, folder }); }
    std::optional<int> subfolderItemHolding(int folder) const override
    {
        const auto found = subfolderItems.find(folder);
        return found == subfolderItems.end() ? std::nullopt : std::optional<int>(found->second);
    }
    void insertArrivingFile(const FileItem& file, int folder) override
    {
        loadedFiles.insert({ file.xmlKey, folder });
        say("insertArrivingFile", file.xmlKey, folder, file.filePath);
    }
    void fileItemChanged(const FileItem& file, int folder) override
    {
        say("fileItemChanged", file.xmlKey, folder, file.filePath, file.title, file.koofrHash);
    }
    void setFileLocked(int file, int folder, bool on) override { say("setFileLocked", file, folder, on); }
    void setFileIsCopying(int file, int folder, bool on) override { say("setFileIsCopying", file, folder, on); }
    void setFileHasLink(int file, int folder, bool on) override { say("setFileHasLink", file, folder, on); }
    void showFileProgress(int file, int folder, const std::string& image) override
    {
        say("showFileProgress", file, folder, image);
    }
    void setFileProgress(int file, int folder, double percent) override
    {
        say("setFileProgress", file, folder, percent);
    }
    void hideFileProgress(int file, int folder) override { say("hideFileProgress", file, folder); }
    void showFolderProgress(int folder, const std::string& image) override { say("showFolderProgress", folder, image); }
    void setFolderProgress(int folder, double percent) override { say("setFolderProgress", folder, percent); }
    void hideFolderProgress(int folder) override { say("hideFolderProgress", folder); }
    void enableCloudButton(bool on) override { say("enableCloudButton", on); }
    void setCloudProgress(double percent) override { say("setCloudProgress", percent); }
    void updateCloudActivityPopup(bool upload, const std::string& path) override
    {
        say("updateCloudActivityPopup", upload, path);
    }
    void closeCloudActivityPopup() override { say("closeCloudActivityPopup"); }
    void fileOrDirChanged() override { say("fileOrDirChanged"); }
    void documentFileArrived(ChangeOrigin, int file, int folder, const std::string& path) override
    {
        say("documentFileArrived", file, folder, std::filesystem::path(path).filename().string());
    }
    void fileMoved(int file, int from, int newKey, int to) override { say("fileMoved", file, from, newKey, to); }
    void folderMoved(int folder, int from, int to) override { say("folderMoved", folder, from, to); }
    void folderArrived(int folder, int parent) override { say("folderArrived", folder, parent); }
    void folderItemChanged(const FolderItem& folder) override
    {
        say("folderItemChanged", folder.xmlKey, folder.title, folder.permissions);
    }
    void setFolderSharedByMe(int folder, bool on) override { say("setFolderSharedByMe", folder, on); }
    void setFolderHasLink(int folder, bool on) override { say("setFolderHasLink", folder, on); }
    void reloadSubFolders() override { say("reloadSubFolders"); }
    void addToSpotlightItemWithTitle(const std::string& title, const std::string& relativePath, const std::string&,
        int file, int folder, std::uint64_t size) override
    {
        say("addToSpotlight", title, relativePath, file, folder, size);
    }
    void removeFileFromSpotlightWithKey(int file, int folder) override { say("removeFileFromSpotlight", file, folder); }
    void removeFolderFromSpotlightWithKey(int folder, int) override { say("removeFolderFromSpotlight", folder); }
    void indexFilesToSpotlightForFolder(int folder) override { say("indexFilesToSpotlight", folder); }

private:
    template <typename... Parts> void say(const char* name, const Parts&... parts)
    {
        std::ostringstream line;
        line << name;
        ((line << ' ' << parts), ...);
        calls.push_back(line.str());
    }
};

// A home with a "Local" library, its synchroniser with a recording screen, and a client signed in
// to the stand-in account "ann@example.com" whose "/Quillon" folder holds the library in the cloud.
class CloudSyncTest : public KoofrClientTest {
protected:
    void SetUp() override
    {
        kit::UserDefaults::standard()->setBool(CloudSynchroniser::kLoginKey, true);
        startSynchroniser();
        local = xml().getLocalRootKey() ? xml().getLocalRootKey() : xml().addRoot("Local");
        ASSERT_TRUE(store->writeXmlFile());
        ASSERT_TRUE(store->fileManager().createDirectory("Documents/Local", false));
        put("/Quillon");
        connect();
    }
    // As the application's sign-in does, the client asks whose account it is in: what the home
    // keeps for that account is stored with its id.
    void knowAccount(KoofrManager& signedIn)
    {
        Answer<> user;
        signedIn.getUserInfoWithSuccess(user.done(), user.failure());
        ASSERT_TRUE(user.wait());
        ASSERT_TRUE(user.value) << user.errorDomain();
    }
    // A new synchroniser over a new library read from the home, as after a restart.
    void startSynchroniser()
    {
        if (store) {
            ASSERT_TRUE(store->writeXmlFile());
        }
        closeLibrary();
        screen = std::make_shared<RecordingScreen>();
        auto created = DocumentLibrary::create(DocumentFolders::inHome());
        ASSERT_TRUE(created);
        library = std::move(*created);
        library->setNoteReader(&ProjectFile::extractNotesFromFile);
        store = &library->store();
        if (asTheLibraryOpens)
            asTheLibraryOpens();
        sync = std::make_unique<CloudSynchroniser>(*library);
        sync->screen = screen;
        screenOnFeed = library->feed().subscribe(*screen);
    }
    // The synchroniser first: it listens to the library. Its client goes with it, as on a device,
    // taking the replies still on their way: none reaches a part of the synchroniser that went.
    void closeLibrary()
    {
        screenOnFeed = {};
        client.reset();
        sync.reset();
        store = nullptr;
        library.reset();
    }
    // A new client signed in to the account, its mounts loaded, given to the synchroniser.
    void connect()
    {
        client = newClient();
        signIn(*client);
        knowAccount(*client);
        loadMounts(*client);
        openGates();
    }
    // Runs `change` as the cloud's own, as the synchroniser makes its catalogue edits.
    void asCloudChange(const std::function<void()>& change) { library->feed().changeAs(ChangeOrigin::cloud, change); }
    void openGates()
    {
        sync->koofrManager = client;
        sync->koofrLogin = true;
        sync->internetReachable = true;
    }
    FMXml& xml() { return store->getXMLTree(); }

    // The bytes of a project file that holds a notes segment with `notes`.
    static std::string projectWithNotes(const std::string& notes)
    {
        auto segment = RawDataSystem::createRawDataSegmentWithString(notes);
        segment.setType(segment_type::projectNotes);
        std::ostringstream bytes;
        EXPECT_TRUE(segment.writeToFile(bytes));
        return bytes.str();
    }

    // A document file on disk and its catalogue entry, added as the screen adds one.
    int addDocument(const std::string& name, const std::string& bytes, int folder = 0)
    {
        folder = folder ? folder : local;
        writeDocument(name, bytes, folder);
        CatalogueFileFields fields;
        fields.title = kit::deletingPathExtension(name);
        fields.file = name;
        fields.fileSize = bytes.size();
        return xml().addFileToFolder(folder, fields);
    }
    std::string documentPath(const std::string& name, int folder = 0) const
    {
        return *store->getXMLTree().getFullPath(
            store->folders().userDataFolder() + "/Documents", folder ? folder : local, name);
    }
    void writeDocument(const std::string& name, const std::string& bytes, int folder = 0) const
    {
        const auto path = documentPath(name, folder);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }
    std::optional<std::string> documentBytes(const std::string& name, int folder = 0) const
    {
        return kit::readFileContents(documentPath(name, folder));
    }
    std::optional<FileItem> document(int key, int folder = 0) const
    {
        return store->paths().getFileFromXMLWithKey(key, folder ? folder : local);
    }

    // The queue in a line per record: its code and its path or name.
    std::vector<std::string> summary(const kit::Value::Array& records) const
    {
        std::vector<std::string> lines;
        for (const auto& value : records) {
            const auto& record = *value.dictionary();
            std::string line = std::to_string(::cloud::integerField(record, "action"));
            for (const char* key :
                { "filePath", "koofrFileName", "folderPath", "newFilePath", "newFolderPath", "folderName" })
                if (record.contains(key))
                    line += " " + ::cloud::textField(record, key);
            for (const char* key : { "fileKey", "folderKey", "recursive" })
                if (record.contains(key))
                    line += " " + std::to_string(::cloud::integerField(record, key));
            if (record.contains("replace"))
                line += " replace";
            if (record.contains("ignoreDuplicateCheck"))
                line += " !";
            lines.push_back(line);
        }
        return lines;
    }
    std::vector<std::string> queued() const { return summary(sync->queue.koofrQueue.value_or(kit::Value::Array {})); }
    void clearQueue() { sync->queue.koofrQueue = kit::Value::Array {}; }
    bool queueIdle() const
    {
        const auto manager = sync->getKoofrManager();
        return !sync->queue.koofrActionExecuting && (!sync->queue.koofrQueue || sync->queue.koofrQueue->empty())
            && sync->queue.batchesWriting == 0 && (!manager || manager->exchangesRunning() == 0);
    }
    void waitIdle()
    {
        ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return queueIdle(); }, 120)) << "the queue never emptied";
    }
    kit::Value::Array storedQueue() const
    {
        return kit::UserDefaults::standard()->arrayForKey(CloudActionQueue::kQueueKey).value_or(kit::Value::Array {});
    }

    static std::string queryPath(const std::string& path)
    {
        std::string encoded;
        for (const char c : path)
            encoded += c == ' ' ? std::string("%20") : std::string(1, c);
        return encoded;
    }
    // The bytes of a file in the account's "/Quillon" folder; none when it is not there.
    std::optional<std::string> cloudBytes(const std::string& path) const
    {
        const auto answer
            = standin.call("GET", "/api/v2/mounts/" + mountId + "/files/get?path=/Quillon/" + queryPath(path), token);
        if (answer.status != 200)
            return std::nullopt;
        return answer.body;
    }
    std::vector<std::string> cloudNames(const std::string& folder = "") const
    {
        const auto listed
            = standin.call("GET", "/api/v2/mounts/" + mountId + "/files/list?path=/Quillon" + folder, token).json();
        std::vector<std::string> names;
        if (listed.is_object() && listed.contains("files"))
            for (const auto& file : listed["files"])
                names.push_back(file["name"]);
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string cloudHash(const std::string& path) const
    {
        const auto info
            = standin.call("GET", "/api/v2/mounts/" + mountId + "/files/info?path=/Quillon/" + queryPath(path), token)
                  .json();
        return info.is_object() && info.contains("hash") ? info["hash"].get<std::string>() : std::string();
    }
    // Replies to the next content request of `operation` come slowly, so progress is reported more
    // than once even when the machine is busy.
    void slowNext(const std::string& operation, int pauseMs = 50, int pieceBytes = 4096) const
    {
        const std::string prefix = operation == "put" ? "/content/api/v2/mounts/" : "/api/v2/mounts/";
        standin.control("fault",
            { { "match", prefix + mountId + "/files/" + operation }, { "mode", "slow" }, { "pieceBytes", pieceBytes },
                { "pauseMs", pauseMs } });
    }
    // The next request to a files operation ("put", "get", "remove", "rename", "info") answers `status`.
    void failNext(const std::string& operation, int status = 500, int nth = 1) const
    {
        standin.control("fault",
            { { "match", filesOperation(operation) }, { "mode", "status" }, { "status", status }, { "nth", nth },
                { "body", { { "error", { { "code", "Broken" }, { "message", "broken" } } } } } });
    }
    // The next request to a files operation is carried out, but its reply stops halfway.
    void cutNext(const std::string& operation) const
    {
        standin.control("fault", { { "match", filesOperation(operation) }, { "mode", "cut" } });
    }
    std::string filesOperation(const std::string& operation) const
    {
        const std::string prefix = operation == "put" ? "/content/api/v2/mounts/" : "/api/v2/mounts/";
        return prefix + mountId + "/files/" + operation;
    }

    std::shared_ptr<RecordingScreen> screen;
    std::shared_ptr<DocumentLibrary> library;
    DocumentStore* store = nullptr; // the library's
    std::unique_ptr<CloudSynchroniser> sync;
    // Runs as a library opens, before the synchroniser is made on it.
    std::function<void()> asTheLibraryOpens;
    CatalogueFeed::Subscription screenOnFeed;
    std::shared_ptr<KoofrManager> client;
    int local = 0;
    std::string mountId = ann["mountId"];
    std::string token = tokenOf("ann@example.com");
};

} // namespace test::cloud
