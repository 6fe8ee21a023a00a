#pragma once

#include "app/library/DocumentWriters.h"
#include "app/sharing/volume/FileDescriptor.h"
#include "app/sharing/volume/WritingHold.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// What the sharing controller asks of the document library: storage figures, which documents may
// come in, and every file and folder a computer creates, changes, moves or removes. Keys are
// catalogue keys, folder key 0 standing for the shared root; paths are volume-relative display
// paths.
//
// Thread: the catalogue's. A server thread never calls these itself nor waits for them: it posts
// its question, with its inputs, through `onCatalogueThread` and has the answer posted back. The
// controller holds none of its locks during these calls.
class FileServerCatalogue {
public:
    virtual ~FileServerCatalogue() = default;

    // Runs `work` on the catalogue's thread, where the calls below answer without waiting: posted
    // there as a message when that is another thread, at once otherwise. A catalogue living on
    // every caller's thread runs it at once (the default). `work` carries its inputs and posts its
    // answers on; it may run after the servers stopped, when the calls below refuse. Thread: any.
    virtual void onCatalogueThread(std::function<void()> work) { work(); }

    // A document by its catalogue keys, its own and its folder's.
    struct DocumentKeys {
        int fileKey = 0;
        int folderKey = 0;
        bool operator==(const DocumentKeys&) const = default;
    };
    // The document a computer wrote through `file`, the file it had open, wherever that file is now:
    // another computer, the user or the cloud may have renamed or moved it since, and another document
    // may have taken its old name. `named` are the keys of the name the computer knew it by, taken
    // as they are where no file was open, and by a catalogue that does not tell files apart (the
    // default). None when no entry names the file any more.
    virtual std::optional<DocumentKeys> documentOfFile(
        const std::optional<DocumentWriters::FileIdentity>&, std::optional<DocumentKeys> named)
    {
        return named;
    }

    virtual bool hasAvailableSpace() = 0;
    virtual std::uint64_t getRealAvailableStorageSpace() = 0;
    virtual std::uint64_t getTotalStorageSpace() = 0;
    // A change below that touches the disk makes that step here too, in the same request, so that
    // disk and catalogue never part whatever becomes of the asking session.
    // A refusal below may tell why as a negative system error number: -EEXIST for a name the folder
    // already holds, -ETXTBSY for a document open in the editor or a name a new project in the editor
    // will take.
    // Creates the new document named `fileName` in folder `folderKey`, empty on disk and in the
    // catalogue; returns its key (below 1: refused) and sets `systemName` to its disk name. Checking
    // the name and entering it are one step, so two computers creating one name make one document.
    // With `opened`, the new file is opened there to read and write, in the step that made it: the
    // computer's copy is that file from its create, wherever another computer moves it, or puts
    // another under its name, before the answer reaches it.
    virtual int fileServerCreateFileStart(
        const std::string& fileName, int folderKey, std::string& systemName, FileDescriptor* opened = nullptr)
        = 0;
    // A close after the computer wrote the document, new or written over: a new one is no longer
    // arriving, and either takes its size, the cloud its content and a thumbnail. The close is
    // answered once this ran, so that no stop or clean-up later takes the document for unfinished.
    virtual void fileServerCreateFileComplete(int fileKey, int folderKey) = 0;
    // 0, or why it refused: ETXTBSY for a document a writer has open (the editor, a computer writing
    // it, a download), which stays.
    virtual int fileServerRemoveFile(int fileKey, int folderKey) = 0;
    // The same for a computer removing the document it writes in place itself (a copy it gives up):
    // its own hold is no other writer's, and it keeps it until the answer, so that no one takes the
    // document in between.
    virtual int fileServerRemoveWrittenFile(int fileKey, int folderKey)
    {
        return fileServerRemoveFile(fileKey, folderKey);
    }
    // Creates the folder on disk and in the catalogue; returns its key (below 1: refused; -ETXTBSY
    // for the name a new project in the editor will take) and sets `systemName` to the title the
    // catalogue gave it, which is also its name on disk.
    virtual int fileServerCreateFolderStart(const std::string& folderName, int parentKey, std::string& systemName) = 0;
    // Removes an empty folder from disk and catalogue: 0, or why it refused: ENOTEMPTY while the
    // catalogue holds anything in it, ETXTBSY while the editor's project lies in it.
    virtual int fileServerRemoveFolder(int folderKey) = 0;
    // Moves or renames a document, `newFileName` being its disk name too; returns its new key (below
    // 1: refused; -ETXTBSY while the editor has it open or holds the new name).
    virtual int fileServerMoveFile(int fileKey, int fromFolderKey, int toFolderKey, const std::string& newFileName) = 0;
    // Moves or renames a folder with its documents directory: 1 when done, below 1 when refused
    // (-ETXTBSY while the editor's project lies in it, at any depth, or onto the name a new project
    // in the editor will take).
    virtual int fileServerMoveFolder(
        int folderKey, int fromFolderKey, int toFolderKey, const std::string& newFolderName)
        = 0;
    virtual bool canCreateFile(const std::string& path) = 0;
    virtual bool canMoveFile(const std::string& fromPath, const std::string& toPath) = 0;
    // Asked before every listing; the answer is not used.
    virtual bool canAccessVolumeWithKey(std::int64_t volumeKey) = 0;
    // Whether a writer has the document at the full path `documentPath` open (the editor, a computer
    // writing it, a download): computers may then read it, but not replace or delete it; the editor's
    // they neither write nor rename either. Thread: any.
    virtual bool isDocumentInUse(const std::string&) { return false; }
    // A computer writes into the file it has open (the copy it made, a document it opened), wherever
    // that file was moved since: none (refused) while the editor has the document open; else a
    // guard on that file, never on one taking its name, kept while the computer may write, for which
    // nothing replaces the file and the editor does not open it; the computer tells it when it
    // changes the file through it (null: nothing held). Thread: any.
    using WritingGuard = std::shared_ptr<WritingHold>;
    virtual std::optional<WritingGuard> computerStartsWritingFile(const DocumentWriters::FileIdentity&)
    {
        return WritingGuard();
    }
    // A computer's write into the document failed (a write error, or the computer went before its
    // close). A copy still arriving was never a document: it leaves disk and catalogue, and the cloud
    // hears nothing of it; unless another writer has it open now, whose copy it is once it changes
    // it, and which leaves when the last such writer goes without a change. A document that already
    // was one (written in place, or a copy another writer finished meanwhile) stays with what was
    // written, and is finished as written over. Whether it left.
    virtual bool fileServerAbandonFile(int fileKey, int folderKey) = 0;
    // Has `forget` told of each document the catalogue takes out of its own accord, not as its answer
    // to the servers (a copy cut off that its last other writer left unchanged, one the servers' stop
    // cut off, one an earlier run left arriving that their start takes out), as it goes: the
    // names the servers resolve must not outlive it, for the next document takes its key. Set by the
    // servers; a later call replaces it. Thread: the catalogue's, also for `forget`.
    using TakenOut = std::function<void(DocumentKeys)>;
    virtual void whenTakenOut(TakenOut) { }
    // A computer made the document and went without writing it: it leaves disk and catalogue only
    // while it is still that copy, arriving and empty, not one another writer finished or wrote
    // since. Whether it left.
    virtual bool fileServerAbandonUnwrittenFile(int fileKey, int folderKey)
    {
        return fileServerAbandonFile(fileKey, folderKey);
    }
    // The questions posted through `onCatalogueThread` that have not run yet run here and now, in the
    // order posted: the servers' stop takes what its sessions asked (a close, a connection's end)
    // before it refuses new questions. Thread: the catalogue's.
    virtual void answerPostedQuestions() { }
    // The servers ended every session and their posted questions were answered: a document still
    // arriving (no close finished it) was cut off and leaves disk and catalogue, then the questions
    // posted later are refused (a removal with an error), so that no change lands once they stopped.
    // Thread: the catalogue's.
    virtual void serversStopping() { }
    // Also takes out the documents an earlier run left arriving (it ended mid-copy).
    virtual void serversStarting() { }
};
