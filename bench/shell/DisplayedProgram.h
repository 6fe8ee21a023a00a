#pragma once

// A program started on the display with the present probe (PresentProbe.cpp) loaded, so that the
// benchmark sees when it first shows a picture without the program knowing it is measured; and
// the display itself, a virtual one when the run has none.

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace bench {

class DisplayedProgram final {
public:
    // Starts `command` with the probe loaded; its output goes nowhere.
    explicit DisplayedProgram(const std::vector<std::string>& command)
    {
        int channel[2];
        if (::pipe2(channel, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, channel[1], kProbeDescriptor);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        std::vector<std::string> environment { std::string("LD_PRELOAD=") + QUILLON_PRESENT_PROBE,
            "QUILLON_PRESENT_FD=" + std::to_string(kProbeDescriptor) };
        for (char** entry = environ; *entry; ++entry)
            if (!std::string_view(*entry).starts_with("LD_PRELOAD="))
                environment.emplace_back(*entry);
        std::vector<char*> arguments;
        for (const auto& argument : command)
            arguments.push_back(const_cast<char*>(argument.c_str()));
        arguments.push_back(nullptr);
        std::vector<char*> variables;
        for (auto& variable : environment)
            variables.push_back(variable.data());
        variables.push_back(nullptr);

        started = Clock::now();
        if (::posix_spawn(&process, arguments[0], &actions, nullptr, arguments.data(), variables.data()) != 0)
            process = 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(channel[1]);
        probe = channel[0];
    }

    // Asks the program to end and waits for it; after a limit it is killed.
    ~DisplayedProgram()
    {
        if (probe >= 0)
            ::close(probe);
        if (process <= 0)
            return;
        ::kill(process, SIGTERM);
        const int handle = static_cast<int>(::syscall(SYS_pidfd_open, process, 0));
        if (handle >= 0) {
            pollfd ended { handle, POLLIN, 0 };
            if (::poll(&ended, 1, kExitLimitMs) != 1)
                ::kill(process, SIGKILL);
            ::close(handle);
        }
        int status = 0;
        ::waitpid(process, &status, 0);
    }

    DisplayedProgram(const DisplayedProgram&) = delete;
    DisplayedProgram& operator=(const DisplayedProgram&) = delete;

    // Seconds from the start until the first picture reached the display server, or a negative
    // number when none came within a minute.
    double secondsToFirstPicture()
    {
        if (process <= 0 || probe < 0)
            return -1;
        pollfd presented { probe, POLLIN, 0 };
        char byte = 0;
        if (::poll(&presented, 1, kFirstPictureLimitMs) != 1 || ::read(probe, &byte, 1) != 1)
            return -1;
        return std::chrono::duration<double>(Clock::now() - started).count();
    }

    // The processor time the program has used so far, all its threads, user and system, in
    // seconds; negative when it cannot be read (the program ended).
    double processorSeconds() const
    {
        const std::string path = "/proc/" + std::to_string(process) + "/stat";
        std::FILE* file = std::fopen(path.c_str(), "r");
        if (!file)
            return -1;
        char line[1024] = {};
        const bool read = std::fgets(line, sizeof line, file) != nullptr;
        std::fclose(file);
        // The command name, in parentheses, may hold spaces: the fields are counted after it.
        const char* const nameEnd = read ? std::strrchr(line, ')') : nullptr;
        unsigned long user = 0;
        unsigned long system = 0;
        if (!nameEnd
            || std::sscanf(nameEnd + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user, &system) != 2)
            return -1;
        return static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
    }

private:
    using Clock = std::chrono::steady_clock;
    // The descriptor the probe writes to in the started program.
    static constexpr int kProbeDescriptor = 100;
    static constexpr int kFirstPictureLimitMs = 60'000;
    static constexpr int kExitLimitMs = 30'000;

    pid_t process = 0;
    int probe = -1;
    Clock::time_point started;
};

// Without a display the run goes on under a virtual one of its own.
inline void runOnADisplay(int argc, char** argv)
{
    if (std::getenv("DISPLAY"))
        return;
    std::vector<char*> arguments { const_cast<char*>("xvfb-run"), const_cast<char*>("-a"), const_cast<char*>("-s"),
        const_cast<char*>("-screen 0 1280x1024x24") };
    for (int index = 0; index < argc; ++index)
        arguments.push_back(argv[index]);
    arguments.push_back(nullptr);
    ::execvp(arguments[0], arguments.data());
    std::perror("xvfb-run");
    std::exit(1);
}

} // namespace bench
