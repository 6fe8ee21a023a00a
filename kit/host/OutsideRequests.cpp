/*
 * Passes the requests of a new start to a process that already runs, over a Unix domain socket,
 * and carries them out there. The sender connects, writes the requests as JSON, closes its writing
 * side and waits for a short reply. The listener accepts and reads on a thread of its own, decodes
 * the whole text and posts the requests to the main loop, where `deliver` hands them to the
 * application. HostLoop also calls `deliver` and `copyIntoInbox` directly for its own command
 * line.
 */
#include "kit/host/OutsideRequests.h"

#include "kit/foundation/Log.h"
#include "kit/foundation/LoopThread.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/Url.h"
#include "kit/net/CloseOnExec.h"
#include "kit/ui/Application.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <nlohmann/json.hpp>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>

namespace kit {

namespace {

    namespace fs = std::filesystem;
    using Protocol = boost::asio::local::stream_protocol;

    constexpr const char* kSocketName = "quillon.socket";
    // The sender compares the whole reply with this text, so both sides must change together.
    constexpr const char* kAccepted = "ok\n";
    // The running one answers from a thread that does nothing else; this long only on a machine
    // that is all but stalled.
    constexpr int kReplySeconds = 30;

    // `encode` and `decode` both read this table, which keeps the names on the two sides equal. A
    // kind without a row here would be left out by `encode` without any error.
    const std::array<std::pair<OutsideRequest::Kind, const char*>, 4> kKindNames { {
        { OutsideRequest::Kind::open, "open" },
        { OutsideRequest::Kind::shortcut, "shortcut" },
        { OutsideRequest::Kind::url, "url" },
        { OutsideRequest::Kind::searchItem, "searchItem" },
    } };

    // Strictly less, because the path needs room for its terminating zero: where sun_path holds
    // 108 bytes, 107 is the longest that fits.
    bool fitsSocketAddress(const std::string& path)
    {
        return path.size() < sizeof(sockaddr_un::sun_path);
    }

    // The socket and its peer belong to the same user.
    bool peerIsThisUser(int descriptor)
    {
        ucred peer {};
        socklen_t length = sizeof(peer);
        // The kernel supplies the peer's user, not the peer itself. When it cannot be read, the
        // peer counts as another user.
        return getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == getuid();
    }

    // A connection to the socket, or -1 when nobody listens there.
    int connectToSocket(const std::string& path)
    {
        if (!fitsSocketAddress(path))
            return -1;
        // Close-on-exec keeps programs started meanwhile from inheriting the connection.
        const int descriptor = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (descriptor < 0)
            return -1;
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        // `copy` writes no terminating zero; the zeroed `address` and the length check above
        // provide it.
        path.copy(address.sun_path, path.size());
        // Fails both when no socket file exists and when one was left behind by a process that
        // ended, so a leftover file does not look like a running application.
        if (connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
            close(descriptor);
            return -1;
        }
        return descriptor;
    }

    bool writeAll(int descriptor, std::string_view bytes)
    {
        while (!bytes.empty()) {
            // `send` may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a
            // vanished peer into an error; otherwise SIGPIPE could end this process.
            const auto written = send(descriptor, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (written <= 0)
                return false;
            bytes.remove_prefix(static_cast<std::size_t>(written));
        }
        return true;
    }

} // namespace

// The order here is the order of delivery: document, shortcut, URL, search pick. `searchText` is
// no request and is left out.
std::vector<OutsideRequest> OutsideRequests::fromOptions(const HostOptions& options)
{
    std::vector<OutsideRequest> requests;
    if (!options.openFile.empty())
        requests.push_back({ OutsideRequest::Kind::open, options.openFile });
    if (!options.shortcut.empty())
        requests.push_back({ OutsideRequest::Kind::shortcut, options.shortcut });
    if (!options.url.empty())
        requests.push_back({ OutsideRequest::Kind::url, options.url });
    if (!options.searchItem.empty())
        requests.push_back({ OutsideRequest::Kind::searchItem, options.searchItem });
    return requests;
}

std::string OutsideRequests::socketPath()
{
    return appendPathComponent(temporaryFolder(), kSocketName);
}

std::string OutsideRequests::encode(const std::vector<OutsideRequest>& requests)
{
    nlohmann::json list = nlohmann::json::array();
    for (const auto& request : requests)
        for (const auto& [kind, name] : kKindNames)
            if (kind == request.kind)
                list.push_back({ { "kind", name }, { "value", request.value } });
    return list.dump();
}

// All or nothing: a single malformed record or unknown kind rejects the whole text, so a request
// list is never carried out in part.
std::optional<std::vector<OutsideRequest>> OutsideRequests::decode(std::string_view text)
{
    // The last argument turns exceptions off; unreadable text comes back as a discarded value.
    const auto list = nlohmann::json::parse(text, nullptr, false);
    if (list.is_discarded() || !list.is_array())
        return std::nullopt;
    std::vector<OutsideRequest> requests;
    for (const auto& record : list) {
        if (!record.is_object() || !record.contains("kind") || !record["kind"].is_string() || !record.contains("value")
            || !record["value"].is_string())
            return std::nullopt;
        const auto name = record["kind"].get<std::string>();
        const auto found = std::find_if(
            kKindNames.begin(), kKindNames.end(), [&](const auto& entry) { return name == entry.second; });
        if (found == kKindNames.end())
            return std::nullopt;
        requests.push_back({ found->first, record["value"].get<std::string>() });
    }
    return requests;
}

OutsideRequests::Handover OutsideRequests::deliverToRunning(const std::vector<OutsideRequest>& requests)
{
    // `noneRunning` is answered only when no connection was made. Once connected, every failure
    // counts as `refused`, including a reply that does not come in time.
    const int descriptor = connectToSocket(socketPath());
    if (descriptor < 0)
        return Handover::noneRunning;
    const timeval timeout { kReplySeconds, 0 };
    // The limit applies to each `recv`, not to the exchange as a whole.
    setsockopt(descriptor, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    std::string reply;
    // The user is checked before anything is written, so the requests do not go to another user's
    // process. Shutting down the writing side is what marks the end of the text: the listener
    // answers only at end of stream, and without it both sides would wait for each other.
    if (peerIsThisUser(descriptor) && writeAll(descriptor, encode(requests)) && shutdown(descriptor, SHUT_WR) == 0) {
        std::array<char, 16> buffer {};
        ssize_t got = 0;
        // The reply may arrive in pieces, so reading goes on until the peer closes, an error or
        // timeout comes, or 16 bytes are reached, already more than the accepted reply has.
        while (reply.size() < buffer.size() && (got = recv(descriptor, buffer.data(), buffer.size(), 0)) > 0)
            reply.append(buffer.data(), static_cast<std::size_t>(got));
    }
    close(descriptor);
    return reply == kAccepted ? Handover::taken : Handover::refused;
}

Expected<std::string> OutsideRequests::copyIntoInbox(const std::string& path)
{
    std::error_code error;
    if (!fs::is_regular_file(path, error))
        return fail("kit.host", 2, "not a file: " + path);
    const fs::path inbox = fs::path(documentsFolder()) / "Inbox";
    // A failure here is not looked at, as the copy below then fails and reports it.
    fs::create_directories(inbox, error);
    // The name comes from outside: one path component that stays in the Inbox.
    const std::string name = safePathComponent(lastPathComponent(path), "received");
    const std::string stem = deletingPathExtension(name);
    const std::string extension = pathExtension(name);
    // The plain name is tried first, then numbered ones: "plan.pdf", "plan-1.pdf", "plan-2.pdf";
    // without an extension "plan", "plan-1".
    for (int number = 0; number < 10000; ++number) {
        const std::string candidate = number == 0 ? name
            : extension.empty()                   ? format("%@-%d", stem, number)
                                                  : format("%@-%d.%@", stem, number, extension);
        const fs::path target = inbox / candidate;
        // Looks at the entry itself and does not follow links, so a link whose target is missing
        // also counts as a taken name.
        if (fs::exists(fs::symlink_status(target, error)))
            continue;
        // With `none` an existing target is an error, so a file that appeared since the check is
        // not overwritten.
        if (!fs::copy_file(path, target, fs::copy_options::none, error))
            return fail("kit.host", 3, format("cannot copy %@ into the inbox: %@", path, error.message()));
        return target.string();
    }
    return fail("kit.host", 4, "no free name in the inbox for " + name);
}

void OutsideRequests::deliver(const OutsideRequest& request)
{
    auto& application = Application::shared();
    switch (request.kind) {
    case OutsideRequest::Kind::open:
        // The application gets the URL of the copy. When copying fails the request is logged and
        // dropped.
        if (auto copy = copyIntoInbox(request.value))
            application.handleOpenURL(fileUrlWithPath(*copy));
        else
            logWarning("outside request: " + copy.error().message);
        break;
    case OutsideRequest::Kind::shortcut:
        application.performActionForShortcutItem(request.value);
        break;
    case OutsideRequest::Kind::url:
        // Files come only through `open`, which hands over a copy.
        if (lowercased(request.value).starts_with("quillon:"))
            application.handleOpenURL(request.value);
        else
            logWarning("outside request: not a quillon URL, refused: " + request.value);
        break;
    case OutsideRequest::Kind::searchItem:
        application.continueUserActivity(UserActivity { kSearchableItemActionType,
            Value(Value::Dictionary { { kSearchableItemActivityIdentifier, Value(request.value) } }) });
        break;
    }
}

// Lives on the listener's thread: every handler below runs there.
struct OutsideRequestListener::State : std::enable_shared_from_this<State> {
    explicit State(boost::asio::io_context& io)
        : acceptor(io)
    {
    }

    void accept()
    {
        // Waits only until a connection is ready and leaves the accepting to `acceptCloseOnExec`.
        // The captured `self` keeps the State alive while the wait is pending.
        acceptor.async_wait(
            Protocol::acceptor::wait_read, [self = shared_from_this()](const boost::system::error_code& error) {
                if (error)
                    return; // closed
                auto peer = std::make_shared<Protocol::socket>(self->acceptor.get_executor());
                boost::system::error_code taken;
                net::acceptCloseOnExec(self->acceptor, *peer, taken);
                // A connection given up before it was taken leaves nothing to serve: wait for the next.
                if (!taken) {
                    if (peerIsThisUser(peer->native_handle()))
                        self->read(peer, std::make_shared<std::string>());
                    else
                        logWarning("outside request: a peer of another user refused");
                }
                // Some accept errors end the listening for good. After the others, as after a
                // success, the wait is armed again, so further connections are taken while earlier
                // ones are still being read.
                if (!net::acceptMayGoOn(taken)) {
                    logWarning("outside requests: no longer taken: " + taken.message());
                    return;
                }
                self->accept();
            });
    }

    // Collects the text piece by piece, calling itself until the stream ends. The handler holds
    // the socket, the text and the buffer, as nothing else keeps them alive between reads.
    void read(std::shared_ptr<Protocol::socket> peer, std::shared_ptr<std::string> received)
    {
        auto buffer = std::make_shared<std::array<char, 4096>>();
        peer->async_read_some(boost::asio::buffer(*buffer),
            [self = shared_from_this(), peer, received, buffer](const boost::system::error_code& error, std::size_t n) {
                received->append(buffer->data(), n);
                // Checked after each piece, so a sender that never stops can exceed the limit by
                // at most one buffer of 4096 bytes.
                if (received->size() > OutsideRequests::kMaxRequestBytes) {
                    logWarning("outside request: too long, refused");
                    return; // the connection closes with the last reference
                }
                if (!error) {
                    self->read(peer, received);
                    return;
                }
                // Only an orderly end of stream means the text is complete; after any other error
                // what came so far is dropped.
                if (error != boost::asio::error::eof)
                    return;
                self->answer(peer, *received);
            });
    }

    void answer(const std::shared_ptr<Protocol::socket>& peer, const std::string& text)
    {
        if (text.empty())
            return; // a start that only looked whether Quillon runs
        auto requests = OutsideRequests::decode(text);
        if (!requests) {
            logWarning("outside request: unreadable, refused");
            return;
        }
        // Socket handlers of the main loop run only in its outermost run: a request never lands in
        // the middle of work that waits on the main thread.
        boost::asio::post(RunLoop::main().ioContext(), [requests = std::move(*requests)] {
            for (const auto& request : requests)
                OutsideRequests::deliver(request);
        });
        // The reply says that the requests were queued for the main loop, not that they were
        // carried out. A sender that has gone by now changes nothing, so the write error is
        // ignored.
        boost::system::error_code ignored;
        boost::asio::write(*peer, boost::asio::buffer(std::string_view(kAccepted)), ignored);
    }

    Protocol::acceptor acceptor;
    // The final name of the socket, kept for the destructor to remove.
    std::string path;
};

OutsideRequestListener::OutsideRequestListener() = default;

OutsideRequestListener::~OutsideRequestListener()
{
    // Without a successful `start` there is nothing to undo, and the socket at that path may
    // belong to another running process, so it must not be removed.
    if (!state)
        return;
    // With the thread ended nothing else touches the acceptor.
    thread->stop();
    boost::system::error_code ignored;
    state->acceptor.close(ignored);
    std::error_code removed;
    fs::remove(state->path, removed);
}

// Claims the socket path for this process, or returns false and leaves the listener without state.
// The members are set only at the very end, so a set `state` means that the thread runs and the
// socket is in place.
bool OutsideRequestListener::start()
{
    const std::string path = OutsideRequests::socketPath();
    if (!fitsSocketAddress(path)) {
        logWarning("outside requests: the socket path is too long: " + path);
        return false;
    }
    // The probe connects and closes without sending; the other side sees an empty text and ignores
    // it. It has to come before the removal below, which would otherwise take the path from a
    // running process.
    if (const int running = connectToSocket(path); running >= 0) {
        close(running);
        logWarning("outside requests: another Quillon answers at " + path);
        return false;
    }
    std::error_code error;
    fs::create_directories(deletingLastPathComponent(path), error);
    fs::remove(path, error); // left by a process that ended without cleaning up
    // Made under a name of its own and renamed once it is private: nobody connects to it earlier.
    const std::string making = format("%@.%d", path, static_cast<int>(getpid()));
    // An earlier process with the same id may have left this name behind, and `bind` fails on an
    // existing file.
    fs::remove(making, error);
    auto serving = std::make_unique<LoopThread>("outside requests");
    // Declared after `serving`, so on a failed return the acceptor is destroyed before the io
    // context it uses.
    auto made = std::make_shared<State>(serving->ioContext());
    boost::system::error_code bindError;
    net::openCloseOnExec(made->acceptor, Protocol(), bindError);
    if (!bindError)
        made->acceptor.bind(Protocol::endpoint(making), bindError);
    // Leaves access to the owner alone, and comes before `listen`, until which no connection can
    // succeed.
    if (!bindError && chmod(making.c_str(), S_IRUSR | S_IWUSR) != 0)
        bindError = boost::system::error_code(errno, boost::system::system_category());
    if (!bindError)
        made->acceptor.listen(boost::asio::socket_base::max_listen_connections, bindError);
    // The bound socket stays reachable under its new name, and the rename puts it there in one
    // step, already listening.
    if (!bindError && rename(making.c_str(), path.c_str()) != 0)
        bindError = boost::system::error_code(errno, boost::system::system_category());
    if (bindError) {
        fs::remove(making, error);
        logWarning(format("outside requests: no socket at %@: %@", path, bindError.message()));
        return false;
    }
    made->path = path;
    // Posted so that `accept` first runs on the listener's thread, like the handlers after it.
    // `path` is set before this.
    serving->post([made] { made->accept(); });
    thread = std::move(serving);
    state = std::move(made);
    return true;
}

} // namespace kit
