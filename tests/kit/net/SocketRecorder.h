#pragma once

#include "kit/foundation/RunLoop.h"
#include "kit/net/TcpSocket.h"
#include "tests/support/Stage.h"

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace test {

// A socket delegate that writes down what it hears, from whichever loop the socket is on, and
// lets the main thread wait for it.
class SocketRecorder final : public kit::net::TcpSocketDelegate {
public:
    struct ReadEvent {
        std::vector<std::uint8_t> data;
        long tag = 0;
    };
    struct TimeoutQuestion {
        long tag = 0;
        double elapsed = 0;
        std::size_t bytesDone = 0;
    };

    // Answers the time-out question; none: give up.
    std::function<double(const TimeoutQuestion&)> extension;

    void socketDidConnect(
        kit::net::TcpSocket&, const kit::net::Endpoint& peer, const kit::net::Endpoint& local) override
    {
        record([&] { connected.push_back({ peer, local }); });
    }
    void socketDidRead(kit::net::TcpSocket&, std::vector<std::uint8_t> data, long tag) override
    {
        record([&] { reads.push_back({ std::move(data), tag }); });
    }
    double socketShouldTimeoutRead(kit::net::TcpSocket&, long tag, double elapsed, std::size_t bytesDone) override
    {
        const TimeoutQuestion question { tag, elapsed, bytesDone };
        record([&] { questions.push_back(question); });
        return extension ? extension(question) : 0;
    }
    void socketDidWrite(kit::net::TcpSocket&, long tag) override
    {
        record([&] { writeTags.push_back(tag); });
    }
    void socketDidDisconnect(kit::net::TcpSocket&, const std::optional<kit::Error>& error) override
    {
        record([&] { disconnects.push_back(error); });
    }

    // Waits on the main loop (up to 10 s) until `predicate` holds over the recorder.
    bool waitFor(const std::function<bool(const SocketRecorder&)>& predicate)
    {
        return test::waitFor([&] {
            std::lock_guard lock(mutex);
            return predicate(*this);
        });
    }

    std::vector<std::pair<kit::net::Endpoint, kit::net::Endpoint>> connected;
    std::vector<ReadEvent> reads;
    std::vector<TimeoutQuestion> questions;
    std::vector<long> writeTags;
    std::vector<std::optional<kit::Error>> disconnects;

private:
    void record(const std::function<void()>& change)
    {
        {
            std::lock_guard lock(mutex);
            change();
        }
        kit::RunLoop::main().wakeUp();
    }

    std::mutex mutex; // guards the records, which sockets on other loops write
};

} // namespace test
