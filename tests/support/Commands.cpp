/*
 * Runs a shell command through a pipe and collects its output until the stream ends.
 */
#include "tests/support/Commands.h"

#include <cstdio>
#include <memory>
#include <sys/wait.h>

namespace test {

std::optional<std::string> commandOutput(const std::string& command)
{
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe)
        return std::nullopt;
    std::string output;
    char buffer[4096];
    while (const auto count = std::fread(buffer, 1, sizeof buffer, pipe.get()))
        output.append(buffer, count);
    // Closed by hand to get the exit status; release() keeps the unique_ptr from closing it again.
    const int status = pclose(pipe.release());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return output;
}

} // namespace test
