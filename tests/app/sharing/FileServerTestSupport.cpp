/*
 * Sets up a file server on loopback and drives it from tests, either through real smbclient
 * processes or by calling its operations directly. The fixture makes the volume folder, then
 * starts the server on a map naming it. Shell clients block on their own threads while the calling
 * thread turns the main run loop. The direct calls instead need their callback to run before the
 * operation returns, and hand back its error number.
 */
#include "tests/app/sharing/FileServerTestSupport.h"

#include "app/library/DocumentFolders.h"
#include "app/sharing/smb/smb1server.h"
#include "kit/foundation/RunLoop.h"
#include "tests/support/net/ChildProcess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

namespace test {

// Member initializers have already made the home, delegate and DNS-SD fake. The server is given
// the delegate only as weak pointers, so the fixture's shared pointer must keep it alive.
SharingFixture::SharingFixture(const std::string& volumeContent)
{
    std::filesystem::create_directories(volume);
    delegate->diskRoot = volume;
    server = startedOnLoopback(delegate, delegate, mapText(volumeContent), dnsSd);
}

std::shared_ptr<DocumentLibrary> libraryWithLocalRoot()
{
    auto created = DocumentLibrary::create(DocumentFolders::inHome());
    EXPECT_TRUE(created);
    // EXPECT_TRUE records the failure but carries on, so this return is what prevents
    // dereferencing an empty result.
    if (!created)
        return nullptr;
    auto library = std::move(*created);
    auto& xml = library->catalogue();
    if (!xml.getLocalRootKey())
        xml.addRoot("Local");
    const bool folderMade = library->store().fileManager().createDirectory("Documents/Local", false);
    EXPECT_TRUE(folderMade);
    return folderMade ? library : nullptr;
}

std::unique_ptr<FileServer> startedOnLoopback(std::weak_ptr<FileServerDelegate> delegate,
    std::weak_ptr<FileServerCatalogue> catalogue, const std::string& xmlString, std::shared_ptr<FakeDnsSd> dnsSd)
{
    SharingSettings settings;
    settings.smbPort = 0;
    settings.netbiosNamePort = 0;
    settings.netbiosDatagramPort = 0;
    settings.bindAddress = "127.0.0.1";
    auto server = std::make_unique<FileServer>(
        std::move(delegate), std::move(catalogue), xmlString, settings, std::move(dnsSd));
    server->startServer();
    return server;
}

std::string SharingFixture::mapText(const std::string& content) const
{
    // The content goes in unescaped, so it must already be well-formed XML. Key 1 is the volume
    // number the direct calls below pass.
    return "<XML><Volume key=\"1\" volumeName=\"Quillon\" fullPath=\"" + volume.string()
        + "\" useXmlForFileStrucure=\"YES\">" + content + "</Volume></XML>";
}

std::vector<std::string> peers(
    FileServer& server, ManualClockScope& time, const std::vector<std::string>& commands, NameWait nameWait)
{
    // Sized up front so that each thread writes its own element without a lock or a reallocation.
    std::vector<std::string> outputs(commands.size());
    std::atomic<std::size_t> done = 0;
    std::vector<std::jthread> clients;
    for (std::size_t index = 0; index < commands.size(); ++index) {
        clients.emplace_back([&, index] {
            ChildProcess process(commands[index] + " 2>&1; echo \"exit=$?\"");
            outputs[index] = process.readAll();
            // Counted only after the output is stored, then the loop is woken so that it tests the
            // count again.
            ++done;
            kit::RunLoop::main().wakeUp();
        });
    }
    // Measured in real time, since the manual clock moves only when stepped.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (done < commands.size() && std::chrono::steady_clock::now() < deadline) {
        if (nameWait == NameWait::stepped && server.smbServer()->heldConnectionCount() > 0)
            time.clock().advance(smb1server::kNameLookupSeconds);
        kit::RunLoop::main().runUntil([&] { return done == commands.size(); }, 0.02);
    }
    // Joins the threads before the outputs are returned, even after the deadline, so commands must
    // end by themselves.
    clients.clear();
    return outputs;
}

std::string nt1Options(FileServer& server)
{
    return " -p " + std::to_string(server.smbServer()->port())
        + " -N --option='client min protocol=NT1' --option='client max protocol=NT1'";
}

std::string smbclient(
    FileServer& server, ManualClockScope& time, const std::string& commands, const std::filesystem::path& localFolder)
{
    // The commands sit inside single quotes, so they cannot contain one; "ls; get a" reaches
    // smbclient whole.
    return peers(server, time,
        { "cd '" + localFolder.string() + "' && timeout 30 smbclient //127.0.0.1/Quillon" + nt1Options(server) + " -c '"
            + commands + "'" })[0];
}

std::future<std::string> smbclientAside(
    FileServer& server, const std::string& commands, const std::filesystem::path& localFolder)
{
    // The strings are copied because the task outlives this call, but the server is a reference
    // and must outlive the task.
    return std::async(std::launch::async, [&server, commands, localFolder] {
        ChildProcess process("cd '" + localFolder.string() + "' && timeout 30 smbclient //127.0.0.1/Quillon"
            + nt1Options(server) + " -c '" + commands + "' 2>&1; echo \"exit=$?\"");
        return process.readAll();
    });
}

namespace {

    // Gives -1, plus a test failure, when no answer came during the call.
    int atOnce(const std::function<void(const FileServer::Done&)>& operation)
    {
        std::optional<int> error;
        operation([&](int result) { error = result; });
        EXPECT_TRUE(error) << "not answered at once";
        return error.value_or(-1);
    }

} // namespace

int createFileAtOnce(FileServer& server, const std::string& path)
{
    return atOnce([&](const FileServer::Done& done) {
        server.createFileAtPath(
            path, 1, {}, [&](int error, const std::shared_ptr<const FileDescriptor>&) { done(error); });
    });
}

int closeFileAtOnce(FileServer& server, const std::string& path, bool forceCreateThumbnail)
{
    return atOnce([&](const FileServer::Done& done) {
        server.closeFileAtPath(path, 1, forceCreateThumbnail, std::nullopt, {}, done);
    });
}

int createDirectoryAtOnce(FileServer& server, const std::string& path)
{
    return atOnce([&](const FileServer::Done& done) { server.createDirectoryAtPath(path, 1, {}, done); });
}

// The flag alone picks the operation; the path is not examined.
int removeAtOnce(FileServer& server, const std::string& path, bool folder)
{
    return atOnce([&](const FileServer::Done& done) {
        if (folder)
            server.removeDirectoryAtPath(path, 1, {}, done);
        else
            server.removeFileAtPath(path, 1, std::nullopt, {}, done);
    });
}

int moveAtOnce(FileServer& server, const std::string& fromPath, const std::string& toPath)
{
    return atOnce([&](const FileServer::Done& done) { server.moveItemAtPath(fromPath, toPath, 1, {}, done); });
}

} // namespace test
