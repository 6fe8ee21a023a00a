// A second device of one cloud account for tests: a home (its $QUILLON_HOME) with a "Local"
// library and its cloud synchroniser signed in to the configured service, with no screen. It
// prints "ready" once signed in with its events sockets open ("failed" and ends when that does
// not happen), then works off command files that a test drops into
// "<home>/commands": "<n>.cmd" holds one command, fields separated by tabs; when it has been
// carried out "<n>.done" appears beside it. Commands, in catalogue paths under "Local":
//   add <folder> <file name> <bytes>      a new document, as the screen enters one
//   addfile <folder> <file name> <path>   the same with the bytes of a file on this machine (a
//                                         project, whose bytes hold tabs and line ends)
//   delete <folder> <file name>           the document deleted as the screen deletes it
//   rename <folder> <file name> <title>   the document renamed as the rename panel does
//   edit <folder> <file name> <bytes>     the document's new bytes handed back by the editor
//   pass                                  a full pass from the roots
//   save                                  the catalogue written to "Files.xml"
//   rest                                  done once the account is at rest: nothing queued or
//                                         running, no pass under way, no exchange open (at most
//                                         110 s, else "the account did not come to rest" is logged)
// The program ends when the commands folder is gone, after an hour, or on SIGTERM.
#include "app/cloud/CloudSynchroniser.h"
#include "app/library/CatalogueItems.h"
#include "app/library/DocumentLibrary.h"
#include "app/library/StoreOperations.h"

#include "kit/foundation/FileContents.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Timer.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/net/WebSocket.h"
#include "tests/support/Stage.h"
#include "tests/support/cloud/SynchroniserSupport.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

extern "C" const char* __lsan_default_options()
{
    return "suppressions=" QUILLON_SOURCE_TREE "/tests/lsan.supp:print_suppressions=0";
}

namespace {

namespace fs = std::filesystem;

std::vector<std::string> fieldsOf(const std::string& line)
{
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, '\t');)
        fields.push_back(field);
    return fields;
}

class Home final {
public:
    bool start()
    {
        auto created = DocumentLibrary::create(DocumentFolders::inHome());
        if (!created)
            return false;
        library = std::move(*created);
        store = &library->store();
        if (!store->getXMLTree().getLocalRootKey())
            store->getXMLTree().addRoot("Local");
        if (!store->fileManager().createDirectory("Documents/Local", false) || !store->writeXmlFile())
            return false;
        sync = std::make_unique<CloudSynchroniser>(*library);
        const char* root = std::getenv("QUILLON_HOME");
        if (!root || !*root)
            return false;
        commands = fs::path(root) / "commands";
        fs::create_directories(commands);
        return true;
    }

    bool signIn(const std::string& email, const std::string& password)
    {
        const auto waitFor = [](const std::function<bool()>& done) { return test::waitFor(done); };
        // Live changes reach this device once its events sockets are open.
        return test::cloud::signIn(*sync, email, password, waitFor)
            && test::waitFor([&] { return test::cloud::eventsSocketsOpen(*sync); });
    }

    // Carries out the next command file, when there is one.
    void poll()
    {
        if (!fs::exists(commands)) {
            kit::RunLoop::main().stop();
            return;
        }
        const fs::path next = commands / (std::to_string(done + 1) + ".cmd");
        const auto text = kit::readFileContents(next.string());
        if (!text)
            return;
        if (!restUntil)
            run(fieldsOf(*text));
        if (restUntil && !rested())
            return;
        ++done;
        std::ofstream(commands / (std::to_string(done) + ".done")) << "done\n";
    }

private:
    int folderKey(const std::string& path) const
    {
        const auto* folder = store->getXMLTree().getItemAtPath(path);
        return folder ? folder->intAttribute("key") : 0;
    }
    std::string documentPath(int folder, const std::string& name) const
    {
        return store->getXMLTree()
            .getFullPath(store->folders().userDataFolder() + "/Documents", folder, name)
            .value_or(std::string());
    }

    void run(const std::vector<std::string>& command)
    {
        if (command.empty())
            return;
        const std::string& verb = command[0];
        if (verb == "pass") {
            sync->pass.syncKoofrMountsAndActivities(true, true);
            return;
        }
        if (verb == "save") {
            static_cast<void>(store->writeXmlFile());
            return;
        }
        if (verb == "rest") {
            // Waited for by the polls: the network is served only by the outermost run.
            restUntil = std::chrono::steady_clock::now() + std::chrono::seconds(110);
            return;
        }
        if (verb == "addfile" && command.size() == 4) {
            if (const auto bytes = kit::readFileContents(command[3]))
                run({ "add", command[1], command[2], *bytes });
            return;
        }
        if (command.size() < 3)
            return;
        const int folder = folderKey(command[1]);
        const std::string& name = command[2];
        const auto* element = store->getXMLTree().getItemAtPath(command[1] + "/" + name);
        const int file = element ? element->intAttribute("key") : 0;
        if (verb == "add" && command.size() == 4 && folder) {
            const auto path = documentPath(folder, name);
            std::ofstream(path, std::ios::binary | std::ios::trunc) << command[3];
            CatalogueFileFields fields;
            fields.title = kit::deletingPathExtension(name);
            fields.file = name;
            fields.fileSize = command[3].size();
            static_cast<void>(store->getXMLTree().insertFileToFolder(folder, fields, 0));
        } else if (verb == "delete" && file) {
            StoreOperations operations(*store, {});
            static_cast<void>(operations.deleteFileWithKey(file, folder));
        } else if (verb == "edit" && command.size() == 4 && file) {
            std::ofstream(documentPath(folder, name), std::ios::binary | std::ios::trunc) << command[3];
            auto item = store->paths().getFileFromXMLWithKey(file, folder);
            if (!item)
                return;
            const std::string replaced = item->koofrHash;
            CatalogueFileFields fields = CatalogueFileFields::of(*item);
            fields.fileSize = command[3].size();
            fields.koofrHash = "";
            static_cast<void>(store->getXMLTree().updateFileWithKey(file, folder, fields));
            sync->queue.koofrUpdateFile(file, name, folder, true, replaced);
        } else if (verb == "rename" && command.size() == 4 && file) {
            const std::string newName = command[3] + "." + kit::pathExtension(name);
            fs::rename(documentPath(folder, name), documentPath(folder, newName));
            auto item = store->paths().getFileFromXMLWithKey(file, folder);
            if (!item)
                return;
            CatalogueFileFields fields = CatalogueFileFields::of(*item);
            fields.title = command[3];
            fields.file = newName;
            static_cast<void>(store->getXMLTree().updateFileWithKey(file, folder, fields));
        }
        static_cast<void>(store->writeXmlFile());
    }

    // Ends a "rest" once the account is at rest or the time is up.
    bool rested()
    {
        const bool atRest = test::cloud::atRest(*sync);
        if (!atRest && std::chrono::steady_clock::now() < *restUntil)
            return false;
        if (!atRest)
            std::fprintf(stderr, "the account did not come to rest\n");
        restUntil.reset();
        return true;
    }

    std::shared_ptr<DocumentLibrary> library;
    DocumentStore* store = nullptr; // the library's
    std::unique_ptr<CloudSynchroniser> sync;
    fs::path commands;
    int done = 0;
    std::optional<std::chrono::steady_clock::time_point> restUntil; // a "rest" under way
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: cloud-home <e-mail> <password>   (the home is $QUILLON_HOME)\n");
        return 2;
    }
    std::signal(SIGTERM, [](int) { std::_Exit(0); });
    Home home;
    if (!home.start() || !home.signIn(argv[1], argv[2])) {
        std::printf("failed\n");
        std::fflush(stdout);
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    const auto polling = kit::Timer::scheduledTimer(0.05, true, [&home](kit::Timer&) { home.poll(); });
    const auto limit = kit::Timer::scheduledTimer(3600, false, [](kit::Timer&) { kit::RunLoop::main().stop(); });
    kit::RunLoop::main().run();
    polling->invalidate();
    limit->invalidate();
    return 0;
}
