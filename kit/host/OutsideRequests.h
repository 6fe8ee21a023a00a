#pragma once

#include "kit/foundation/Error.h"
#include "kit/host/HostOptions.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

// What another program asks of Quillon: open a received file, start from a home-screen shortcut,
// perform a URL of the application's scheme, open an item picked from the system search.
struct OutsideRequest {
    enum class Kind { open, shortcut, url, searchItem };
    Kind kind = Kind::open;
    std::string value; // the file's absolute path, the shortcut's type, the URL, the item's identifier

    bool operator==(const OutsideRequest&) const = default;
};

// Outside requests reach one running Quillon per home: a process started with some
// (--open, --shortcut, --url, --search-item) hands them to the running one through the Unix socket
// "quillon.socket" in the home's "tmp" folder and exits. The socket is the user's alone (mode 0600),
// a peer of another user is refused, and a request is at most `kMaxRequestBytes`.
// The running one answers from a thread of its own, so a start is answered at once however busy
// the main thread is; the requests themselves reach the application on the main thread.
//
// A received file is never the application's to move or delete: it is copied into the home's
// "Documents/Inbox" under a free name, and the copy is what the application is handed.
// Thread: main.
class OutsideRequests final {
public:
    static constexpr std::size_t kMaxRequestBytes = 64 * 1024;

    // The command line's requests, in the order open, shortcut, URL, search item.
    static std::vector<OutsideRequest> fromOptions(const HostOptions& options);
    static std::string socketPath();

    enum class Handover {
        taken, // the running Quillon has the requests
        noneRunning, // nobody listens in this home: the caller starts itself
        refused, // one runs but did not take them (refused or no answer): starting a second would share its home
    };
    // Hands the requests to the Quillon running in this home.
    [[nodiscard]] static Handover deliverToRunning(const std::vector<OutsideRequest>& requests);
    // Hands one request to the running application, as the system would.
    static void deliver(const OutsideRequest& request);
    // A copy of the file in "Documents/Inbox" under a free name ("Plan.qlf", "Plan-1.qlf", ...).
    [[nodiscard]] static Expected<std::string> copyIntoInbox(const std::string& path);
    // The wire form of requests, and back; none for text that is no list of requests.
    static std::string encode(const std::vector<OutsideRequest>& requests);
    static std::optional<std::vector<OutsideRequest>> decode(std::string_view text);
};

class LoopThread;

// Takes the requests of later starts while the application runs: from `start` until it is
// destroyed it owns the socket. Connections are served on a thread of the listener's own; what
// arrives is delivered on the main thread, in the main loop's outermost run (as socket handlers
// run there), never inside a wait of the main thread's.
class OutsideRequestListener final {
public:
    OutsideRequestListener();
    ~OutsideRequestListener();
    OutsideRequestListener(const OutsideRequestListener&) = delete;
    OutsideRequestListener& operator=(const OutsideRequestListener&) = delete;

    // False (logged) when the socket cannot be made; the application then runs without it.
    bool start();

private:
    struct State;
    std::unique_ptr<LoopThread> thread;
    std::shared_ptr<State> state; // handlers on `thread` may hold it until the thread's loop is gone
};

} // namespace kit
