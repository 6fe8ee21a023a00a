// cloud-standin --state FOLDER [--port PORT]: serves the cloud stand-in until SIGINT or SIGTERM.
// Prints "address https://localhost:PORT" and "config PATH" (the client's configuration file).

#include "tests/support/cloud/CloudStandin.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    std::filesystem::path state;
    std::uint16_t port = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--state") == 0)
            state = argv[i + 1];
        else if (std::strcmp(argv[i], "--port") == 0)
            port = static_cast<std::uint16_t>(std::stoi(argv[i + 1]));
    }
    if (state.empty()) {
        std::cerr << "usage: cloud-standin --state FOLDER [--port PORT]\n";
        return 2;
    }
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr); // before any thread starts, so all inherit it
    std::signal(SIGPIPE, SIG_IGN);
    test::cloud::CloudStandin standin(std::filesystem::absolute(state), port);
    std::cout << "address https://" << standin.host() << "\nconfig " << standin.configFile().string() << std::endl;
    int received = 0;
    sigwait(&stopSignals, &received);
    return 0;
}
