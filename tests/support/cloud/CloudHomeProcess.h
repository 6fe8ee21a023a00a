#pragma once

#include "tests/support/net/ChildProcess.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace test::cloud {

// A second device of a cloud account beside the one under test: the cloud-home program (see
// CloudHome.cpp) on a home of its own, signed in to the service that `$QUILLON_CLOUD_CONFIG`
// names. Its commands are carried out while this process's main run loop keeps turning, so the
// device under test goes on answering its own events meanwhile.
class CloudHomeProcess final {
public:
    CloudHomeProcess(std::filesystem::path home, const std::string& email, const std::string& password);
    // Removes the commands folder, which ends the program; the process group goes with it.
    ~CloudHomeProcess();
    CloudHomeProcess(const CloudHomeProcess&) = delete;
    CloudHomeProcess& operator=(const CloudHomeProcess&) = delete;

    // Whether the program signed in with its events sockets open.
    bool ready() const { return started; }
    // One command, fields separated by tabs; true once the program has carried it out (120 s).
    bool run(const std::string& command);
    // The device's copy of a document, by its path under "Documents" ("Local/Plan.qlf").
    std::optional<std::string> document(const std::string& pathUnderDocuments) const;
    // The device's catalogue as the program has just written it.
    std::optional<std::string> catalogue();
    // Turns this process's main run loop until `condition` holds (true) or `seconds` of real time
    // have passed: for what the program does to its own files, which nothing in this process
    // reports, so the loop is woken often to look again.
    bool waitFor(const std::function<bool()>& condition, double seconds = 120) const;
    // What the program wrote to its standard error, for a failure's message.
    std::string log() const;

    const std::filesystem::path& home() const { return folder; }

private:
    std::filesystem::path folder;
    std::unique_ptr<ChildProcess> process;
    bool started = false;
    int commands = 0;
};

} // namespace test::cloud
