#pragma once

#include "app/sharing/FileServerCatalogue.h"
#include "app/sharing/ServerCatalogueObserver.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

class DocumentLibrary;

// The file servers' road into the document library: what a computer creates, finishes, removes
// and moves changes the disk and the catalogue as the network's change, whether or not a screen
// shows the library. Each change makes its disk step and its catalogue step here, in one request,
// the disk first: it is whole or refused even when the asking session ended before the answer
// came back. An observer (the file manager screen, while open) is told each change after
// it, to move its tiles.
//
// Thread: the library's (main). A server thread posts its request there with `onCatalogueThread`,
// as a message carrying its inputs, and has the answer posted back; the calls below answer on the
// main thread only. Requests still posted when the servers stop are refused. Made and owned on the
// main thread; `library` outlives it.
class ServerCatalogue final : public FileServerCatalogue, public std::enable_shared_from_this<ServerCatalogue> {
public:
    // Reads the note stored in a project document at a full path; none when it has none. Thread: any.
    using NoteReader = std::function<std::optional<std::string>(const std::string& fullPath)>;

    static std::shared_ptr<ServerCatalogue> create(DocumentLibrary& library, NoteReader readNote = {});
    ~ServerCatalogue() override;
    ServerCatalogue(const ServerCatalogue&) = delete;
    ServerCatalogue& operator=(const ServerCatalogue&) = delete;

    void setObserver(std::weak_ptr<ServerCatalogueObserver> value) { observer = std::move(value); }

    std::optional<DocumentKeys> documentOfFile(
        const std::optional<DocumentWriters::FileIdentity>& file, std::optional<DocumentKeys> named) override;
    bool hasAvailableSpace() override { return true; }
    std::uint64_t getRealAvailableStorageSpace() override;
    std::uint64_t getTotalStorageSpace() override;
    int fileServerCreateFileStart(
        const std::string& fileName, int folderKey, std::string& systemName, FileDescriptor* opened = nullptr) override;
    void fileServerCreateFileComplete(int fileKey, int folderKey) override;
    int fileServerRemoveFile(int fileKey, int folderKey) override;
    int fileServerRemoveWrittenFile(int fileKey, int folderKey) override;
    int fileServerCreateFolderStart(const std::string& folderName, int parentKey, std::string& systemName) override;
    int fileServerRemoveFolder(int folderKey) override;
    int fileServerMoveFile(int fileKey, int fromFolderKey, int toFolderKey, const std::string& newFileName) override;
    int fileServerMoveFolder(
        int folderKey, int fromFolderKey, int toFolderKey, const std::string& newFolderName) override;
    bool canCreateFile(const std::string& path) override;
    bool canMoveFile(const std::string& fromPath, const std::string& toPath) override;
    bool canAccessVolumeWithKey(std::int64_t) override { return true; }
    bool isDocumentInUse(const std::string& documentPath) override;
    std::optional<WritingGuard> computerStartsWritingFile(const DocumentWriters::FileIdentity& file) override;
    bool fileServerAbandonFile(int fileKey, int folderKey) override;
    bool fileServerAbandonUnwrittenFile(int fileKey, int folderKey) override;
    void whenTakenOut(TakenOut forget) override { takenOut = std::move(forget); }
    void onCatalogueThread(std::function<void()> work) override;
    void answerPostedQuestions() override;
    void serversStopping() override;
    void serversStarting() override;

private:
    struct Token { };
    // A new document's disk name and key, key below 1 when refused (see FileServerCatalogue), and its
    // file opened to read and write in the step that made it.
    struct NewItem {
        std::string name;
        int key = 0;
        FileDescriptor file;
    };

public:
    ServerCatalogue(Token, DocumentLibrary& library, NoteReader readNote);

private:
    // Runs `work` as the network's change and answers what it answers; `refused` while the servers
    // stop.
    template <typename Result> Result ask(std::function<Result(ServerCatalogue&)> work, Result refused);
    // The same for work that answers nothing.
    void tell(std::function<void(ServerCatalogue&)> work);

    // The library-thread halves.
    NewItem createFile(const std::string& fileName, int folderKey);
    // The computer finished writing the document: it made it (a copy arriving until now) or wrote
    // over it. Its entry takes its size, the cloud hears of it, and its note follows once read.
    void completeFile(int fileKey, int folderKey);
    void readNoteAside(const FileItem& item, int folderKey, const std::string& fullPath);
    void takeNote(const FileItem& item, int folderKey, const std::string& note);
    bool abandonFile(int fileKey, int folderKey);
    bool abandonUnwrittenFile(int fileKey, int folderKey);
    // `askerWrites`: the asking computer writes the document itself, which is no other writer.
    int removeFile(int fileKey, int folderKey, bool askerWrites);
    NewItem createFolder(const std::string& folderName, int parentKey);
    int removeFolder(int folderKey);
    int moveFile(int fileKey, int fromFolderKey, int toFolderKey, const std::string& newFileName);
    int moveFolder(int folderKey, int fromFolderKey, int toFolderKey, const std::string& newFolderName);
    void moveFolderThumbnails(int folderKey, const std::optional<std::string>& oldThumbnailFolder);

    // Folder key 0 stands for the "Local" root.
    int folderOrLocalRoot(int folderKey) const;
    // Whether the folder lies in the cloud container's root rather than the user-data one.
    bool isCloudFolder(int folderKey) const;
    // Whether the editor has the folder's document open.
    bool isOpenInEditor(int fileKey, int folderKey) const;
    // Whether the editor holds the name `systemName` in the folder: its open project's, or the one a
    // new project's first save will take before the catalogue names it. A computer's create, rename
    // or move onto it, of a document or a folder, would be written over by the editor's saves or
    // stand in their way.
    bool editorHoldsName(const std::string& systemName, int folderKey) const;
    // Whether the editor's document, saved or new, lies in the folder at any depth.
    bool holdsEditorsDocument(int folderKey) const;
    // The document's file on disk.
    std::optional<std::string> fullPathOf(int fileKey, int folderKey) const;
    // The (folder key, file key) of the entry whose file is at the full path.
    std::optional<std::pair<int, int>> keysOf(const std::string& fullPath) const;
    // The (folder key, file key) of the entry whose file is `file`: the one at the full path, where
    // it still is, else wherever the catalogue names it now.
    std::optional<std::pair<int, int>> keysOfFile(
        const std::string& fullPath, const DocumentWriters::FileIdentity& file) const;
    // The keys the servers know an entry by, given as (folder key, file key): the "Local" root is 0.
    DocumentKeys sharedKeys(std::pair<int, int> keys) const;
    // The (folder key, file key) of the first entry whose file's full path `isWanted` takes.
    std::optional<std::pair<int, int>> keysWhere(const std::function<bool(const std::string&)>& isWanted) const;
    // The copies still arriving changed: the user defaults keep them, each by its file, so that a
    // run that ends mid-copy leaves the next start what to take out, and nothing that took its place.
    void rememberArriving() const;
    void takeOutLeftArriving();
    // The guard of a computer's write into `file`, which the register took (none: refused).
    std::optional<WritingGuard> writingGuard(std::optional<DocumentWriters::FileIdentity> file);
    // The copy cut off that is `file` goes, while no writer has it open or changed it since.
    void takeOutForsaken(const DocumentWriters::FileIdentity& file);
    // The copy cut off at the (folder key, file key) leaves disk and catalogue as `abandonFile` takes
    // it out, with the servers' names for it.
    void takeOutCutOff(std::pair<int, int> keys);
    // A document the catalogue took out of its own accord, not as its answer to a server (a copy cut
    // off, one an earlier run left arriving), is forgotten by the names the servers resolve at once:
    // the next document may take its key.
    void tellTakenOut(std::pair<int, int> keys) const;
    // Runs `work` on the catalogue's thread later, in order with the servers' questions, also when
    // asked there: a writer's let-go may come in the middle of a change.
    void post(std::function<void()> work);
    void saveCatalogue();
    std::shared_ptr<ServerCatalogueObserver> watcher() const { return observer.lock(); }

    // The servers' questions posted to the main thread and not run yet, in the order posted. Each
    // post runs what is waiting; a stop runs it at once. Shared with the posts, which run a question
    // also once the catalogue is gone (it then answers refused).
    class PostedQuestions {
    public:
        void add(std::function<void()> question);
        void runAll();

    private:
        std::mutex mutex; // guards `waiting`
        std::deque<std::function<void()>> waiting;
    };

    DocumentLibrary& library;
    NoteReader readNote;
    std::shared_ptr<PostedQuestions> posted = std::make_shared<PostedQuestions>();
    std::weak_ptr<ServerCatalogueObserver> observer;
    TakenOut takenOut;
    bool refusing = false;
};
