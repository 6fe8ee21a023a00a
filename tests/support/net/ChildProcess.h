#pragma once

#include <string>
#include <sys/types.h>

namespace test {

// A shell command run in a process group of its own, its standard output read through a pipe.
// The destructor ends the whole group (SIGTERM) and reaps the shell. Commands bound their own
// run time (`timeout 10 …`), so reading the output always ends.
class ChildProcess final {
public:
    explicit ChildProcess(const std::string& command);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Everything the command writes until it closes its output; then its exit status.
    std::string readAll();
    // One line of output without its line end; empty when the output closed first.
    std::string readLine();
    // Sends `signal` to the whole group, as a crash (SIGKILL) or a stop would.
    void signal(int signal);
    int wait();

private:
    pid_t pid = -1;
    int output = -1;
    bool reaped = false;
    int status = -1;
};

} // namespace test
