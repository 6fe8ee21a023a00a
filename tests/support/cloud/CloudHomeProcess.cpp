/*
 * Runs a second program as a child process and drives it through numbered files in a commands
 * folder under its home. The constructor blocks until the child prints its first line; after that
 * each run() drops one command file and waits for the done file of the same number. Numbers start
 * at 1 and rise by one, in step with the child's own count. Documents, catalogue and log are read
 * straight from the home's files.
 */
#include "tests/support/cloud/CloudHomeProcess.h"

#include "kit/foundation/FileContents.h"
#include "tests/support/LoopWaker.h"
#include "tests/support/Stage.h"
#include "tests/support/cloud/StandinProcess.h"

#include <fstream>

namespace test::cloud {

namespace fs = std::filesystem;

namespace {

    fs::path userData(const fs::path& home)
    {
        return home / "Library/Application Support";
    }

} // namespace

CloudHomeProcess::CloudHomeProcess(fs::path home, const std::string& email, const std::string& password)
    : folder(std::move(home))
{
    fs::create_directories(folder);
    // exec puts the program in the shell's place, and its standard error is appended to the file
    // that log() reads.
    process = std::make_unique<ChildProcess>("QUILLON_HOME=" + shellQuoted(folder.string()) + " exec "
        + shellQuoted(CLOUD_HOME) + " " + shellQuoted(email) + " " + shellQuoted(password) + " 2>>"
        + shellQuoted((folder / "device.log").string()));
    started = process->readLine() == "ready";
}

CloudHomeProcess::~CloudHomeProcess()
{
    std::error_code ignored;
    fs::remove_all(folder / "commands", ignored);
}

bool CloudHomeProcess::run(const std::string& command)
{
    const fs::path commandsFolder = folder / "commands";
    const std::string number = std::to_string(++commands);
    // Written aside and renamed, so the program never reads half a command.
    {
        // The inner block closes the stream, and so flushes it, before the rename.
        std::ofstream out(commandsFolder / "next.tmp", std::ios::trunc);
        out << command;
    }
    fs::rename(commandsFolder / "next.tmp", commandsFolder / (number + ".cmd"));
    const fs::path done = commandsFolder / (number + ".done");
    return waitFor([&] { return fs::exists(done); });
}

bool CloudHomeProcess::waitFor(const std::function<bool()>& condition, double seconds) const
{
    const LoopWaker waker;
    return test::waitFor(condition, seconds);
}

std::optional<std::string> CloudHomeProcess::document(const std::string& pathUnderDocuments) const
{
    return kit::readFileContents((userData(folder) / "Documents" / pathUnderDocuments).string());
}

std::optional<std::string> CloudHomeProcess::catalogue()
{
    // The child keeps its catalogue in memory, so it has to write the file before it is read.
    if (!run("save"))
        return std::nullopt;
    return kit::readFileContents((userData(folder) / "Files.xml").string());
}

std::string CloudHomeProcess::log() const
{
    return kit::readFileContents((folder / "device.log").string()).value_or(std::string());
}

} // namespace test::cloud
