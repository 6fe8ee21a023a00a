// Feeds arbitrary bytes to the SMB1 server as one request message, on a connection that has a file
// and both named pipes open, and checks that every reply is made of whole, well-framed NetBIOS
// messages and that nothing appeared outside the shared folder.
#include "app/sharing/FileServer.h"
#include "app/sharing/smb/SmbCommands.h"
#include "fuzz/FuzzCheck.h"
#include "kit/foundation/Log.h"

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct Volume {
    fs::path root = fs::temp_directory_path() / ("quillon-smb-fuzz-" + std::to_string(::getpid()));
    fs::path shared = root / "volume";
    std::unique_ptr<FileServer> controller;
    std::vector<std::unique_ptr<SmbFileSystem>> adapters;
    std::unique_ptr<SmbCommands> commands;

    Volume()
    {
        fs::create_directories(shared / "A");
        std::ofstream(shared / "Plan.qlf") << "plan";
        fs::create_symlink(root, shared / "link");
        controller
            = std::make_unique<FileServer>(std::weak_ptr<FileServerDelegate>(), std::weak_ptr<FileServerCatalogue>(),
                "<XML><Volume key=\"1\" volumeName=\"Quillon\" fullPath=\"" + shared.string()
                    + "\" useXmlForFileStrucure=\"YES\"><File key=\"1\" name=\"Plan.qlf\" systemName=\"Plan.qlf\"/>"
                      "<Folder key=\"2\" name=\"A\" systemName=\"A\"/></Volume></XML>");
        adapters.push_back(std::move(*SmbFileSystem::create("Quillon", shared.string(), 1, *controller)));
        commands = std::make_unique<SmbCommands>(adapters, *controller);
    }

    std::size_t entriesOutside() const
    {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(root), {}));
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const auto quiet = kit::setLogSink([](kit::LogLevel, std::string_view) {});
    static Volume volume;
    SmbSessionState state;
    state.files[0x30A1] = { "/Plan.qlf", 2, false, std::nullopt, false, false };
    state.searches[9] = { "/", "*", 2, 0 };
    state.pipes[0x1BEF] = {}; // both named pipes open, so pipe writes, reads and transactions are reached
    state.pipes[0x1BF0] = {};
    const auto reply = volume.commands->handle(std::span(data, size), state);
    // An ECHO is answered once per echo asked, so a reply may be several messages back to back.
    for (std::span<const std::uint8_t> rest = reply ? *reply : std::span<const std::uint8_t>(); !rest.empty();) {
        fuzz::require(rest.size() >= 4 + 35);
        const std::size_t length = (static_cast<std::size_t>(rest[1] & 1) << 16) | (rest[2] << 8) | rest[3];
        fuzz::require(length >= 35 && length <= rest.size() - 4);
        rest = rest.subspan(4 + length);
    }
    fuzz::require(!reply || !reply->empty());
    fuzz::require(volume.entriesOutside() == 1);
    return 0;
}
