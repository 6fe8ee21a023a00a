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
    // Hands the requests to the Quillon running in this home; false when none answers (or it
    // refused them), and the caller starts itself.
    [[nodiscard]] static bool deliverToRunning(const std::vector<OutsideRequest>& requests);
    // Hands one request to the running application, as the system would.
    static void deliver(const OutsideRequest& request);
    // A copy of the file in "Documents/Inbox" under a free name ("Plan.qlf", "Plan-1.qlf", ...).
    [[nodiscard]] static Expected<std::string> copyIntoInbox(const std::string& path);
    // The wire form of requests, and back; none for text that is no list of requests.
    static std::string encode(const std::vector<OutsideRequest>& requests);
    static std::optional<std::vector<OutsideRequest>> decode(std::string_view text);
};

// Takes the requests of later starts while the application runs: from `start` until it is
// destroyed it owns the socket, and delivers what arrives on the main thread.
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
    std::shared_ptr<State> state;
};

} // namespace kit
