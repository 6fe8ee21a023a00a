// Feeds arbitrary bytes to an AFP connection over a loopback TCP socket, as a client would send
// them: DSI frames in any state of repair carrying any AFP request. The connection must answer or
// close, and leak nothing, whatever arrives. The main run loop's clock is manual, so waits on the
// kit clock (tickles, session takeovers) never fire and every input ends with the client's close.
// Its seeds (seeds/dsi_frame_fuzzer) keep the inputs that once broke it.
#include "app/sharing/FileServer.h"
#include "app/sharing/afp/AFPConnection.h"
#include "app/sharing/afp/AFPListener.h"
#include "app/sharing/afp/MRFSServer.h"
#include "kit/foundation/Clock.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/RunLoop.h"
#include "kit/net/TcpListener.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <memory>

namespace {

class SilentDelegate final : public MRFSServerDelegate {
public:
    Consent canConnectToIp(const std::string&, const std::string&, SharingServer) override { return Consent::allow; }
    void messageReceived(const std::string&) override { }
    void tickleReceived(const std::string&) override { }
};

struct Harness {
    Harness()
    {
        kit::RunLoop::main().setClock(std::make_shared<kit::ManualClock>());
        listening = socket(AF_INET, SOCK_STREAM, 0);
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listening, 4) != 0
            || getsockname(listening, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            std::abort();
    }

    SilentDelegate delegate;
    MRFSServer facade { delegate, nullptr };
    int listening = -1;
    sockaddr_in address {};
};

// libFuzzer's time-out alarm interrupts blocking calls now and then: an interrupted call is the
// harness's business, never a finding.
template <typename Call> auto uninterrupted(Call call)
{
    auto result = call();
    while (result < 0 && errno == EINTR)
        result = call();
    return result;
}

// An interrupted connect goes on in the background: wait for its outcome instead of starting it again.
bool connectTo(int client, const sockaddr_in& address)
{
    if (connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return true;
    if (errno != EINTR)
        return false;
    pollfd writable { client, POLLOUT, 0 };
    if (uninterrupted([&] { return poll(&writable, 1, -1); }) != 1)
        return false;
    int error = 0;
    socklen_t length = sizeof error;
    return getsockopt(client, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const auto quiet = kit::setLogSink([](kit::LogLevel, std::string_view) {});
    static Harness harness;
    const int client = socket(AF_INET, SOCK_STREAM, 0);
    if (!connectTo(client, harness.address))
        std::abort();
    const int accepted = uninterrupted([] { return accept(harness.listening, nullptr, nullptr); });
    if (accepted < 0)
        std::abort();
    auto connection = AFPConnection::create(
        kit::net::AcceptedSocket(accepted, { "127.0.0.1", 50000 }, { "127.0.0.1", 548 }), harness.facade.listener());
    std::size_t sent = 0;
    while (sent < size) {
        const ssize_t count = uninterrupted([&] { return send(client, data + sent, size - sent, MSG_NOSIGNAL); });
        if (count <= 0)
            break;
        sent += static_cast<std::size_t>(count);
    }
    shutdown(client, SHUT_WR);
    std::uint8_t sink[4096];
    while (uninterrupted([&] { return recv(client, sink, sizeof sink, 0); }) > 0) { }
    kit::RunLoop::main().runUntil([&] { return connection->finished().isSignalled(); }, 30);
    harness.facade.stop(); // ends the sessions the connection parked
    harness.facade.awaitStopped();
    close(client);
    return 0;
}
