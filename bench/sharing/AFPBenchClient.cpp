/*
 * Speaks AFP to a server on loopback over one TCP connection, with every frame built by hand. Each
 * operation packs its request big-endian with put(), passes it to call(), which frames it and
 * blocks until the matching reply, and unpacks the answer with take(). login() has to succeed
 * first, because it stores the volume ID that the later requests carry; logout() comes last.
 * Failures surface as false or an empty optional, and a connection that could not be made shows up
 * at the first call.
 */
#include "bench/sharing/AFPBenchClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint64_t kPiece = 1 << 20; // the server's request quantum

// Appends the low `width` bytes of the value, most significant first: 0x0103 with width 2 gives 01
// 03. Higher bits are dropped without notice.
void put(Bytes& out, std::uint64_t value, int width)
{
    for (int i = width - 1; i >= 0; --i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Inverse of put(): the bytes 12 34 give 0x1234. It checks no bounds, so callers test the reply's
// size first.
std::uint64_t take(const std::uint8_t* bytes, int width)
{
    std::uint64_t value = 0;
    for (int i = 0; i < width; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

// A type byte, four bytes of encoding hint, a two-byte length and the name's bytes, so "Plan"
// takes 11 bytes. The empty name takes 7 and lets list() address the root itself.
Bytes pathname(const std::string& name)
{
    Bytes out { 3 };
    put(out, 0x08000103, 4);
    put(out, name.size(), 2);
    out.insert(out.end(), name.begin(), name.end());
    return out;
}

} // namespace

AFPBenchClient::AFPBenchClient(std::uint16_t port)
{
    descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(descriptor);
        // Marks the client as unconnected: call() then returns nothing and the destructor does not
        // close the descriptor twice.
        descriptor = -1;
    }
}

AFPBenchClient::~AFPBenchClient()
{
    if (descriptor >= 0)
        ::close(descriptor);
}

bool AFPBenchClient::sendAll(const std::uint8_t* bytes, std::size_t count)
{
    while (count > 0) {
        const ssize_t sent = ::send(descriptor, bytes, count, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        bytes += sent;
        count -= static_cast<std::size_t>(sent);
    }
    return true;
}

// Fails when the peer closes before `count` bytes came, even if some did. A count of zero succeeds
// without touching the socket, which replies with no payload depend on.
bool AFPBenchClient::readAll(std::uint8_t* bytes, std::size_t count)
{
    while (count > 0) {
        const ssize_t got = ::recv(descriptor, bytes, count, 0);
        if (got <= 0)
            return false;
        bytes += got;
        count -= static_cast<std::size_t>(got);
    }
    return true;
}

// Sends one frame, a 16-byte header followed by payload and data, then reads frames until the
// reply with its ID arrives. `writeOffset` tells the server where the data starts within what
// follows the header.
std::optional<AFPBenchClient::Reply> AFPBenchClient::call(
    std::uint8_t dsiCommand, const Bytes& payload, std::uint32_t writeOffset, const Bytes& data)
{
    if (descriptor < 0)
        return std::nullopt;
    // The counter wraps after 65535, which does no harm because only one request awaits its reply
    // at a time.
    const std::uint16_t id = ++requestID;
    Bytes header { 0, dsiCommand };
    put(header, id, 2);
    put(header, writeOffset, 4);
    put(header, payload.size() + data.size(), 4);
    put(header, 0, 4);
    // One send per frame, so no part of it waits for the server's acknowledgement of another.
    header.insert(header.end(), payload.begin(), payload.end());
    header.insert(header.end(), data.begin(), data.end());
    if (!sendAll(header.data(), header.size()))
        return std::nullopt;
    for (;;) {
        std::uint8_t frame[16];
        if (!readAll(frame, sizeof frame))
            return std::nullopt;
        Reply reply;
        // The cast restores the sign: FF FF EC 6F becomes -5009, the code download() looks for.
        reply.result = static_cast<std::int32_t>(take(frame + 4, 4));
        // The payload is read even for a frame that is then skipped, or the next header would be
        // read from the middle of it.
        reply.data.resize(take(frame + 8, 4));
        if (!readAll(reply.data.data(), reply.data.size()))
            return std::nullopt;
        if (frame[0] == 1 && take(frame + 2, 2) == id)
            return reply;
        // A tickle or an attention from the server: not an answer.
    }
}

// Opens the session, logs in as a guest and opens the volume; a step is sent only if the one
// before it was answered. Both strings and the volume name carry a one-byte length, so the name
// may have at most 255 bytes.
bool AFPBenchClient::login(const std::string& volumeName)
{
    const std::string version = "AFP3.2";
    const std::string method = "No User Authent";
    Bytes login { 18, static_cast<std::uint8_t>(version.size()) };
    login.insert(login.end(), version.begin(), version.end());
    login.push_back(static_cast<std::uint8_t>(method.size()));
    login.insert(login.end(), method.begin(), method.end());
    Bytes open { 24, 0, 0, 0x20, static_cast<std::uint8_t>(volumeName.size()) };
    open.insert(open.end(), volumeName.begin(), volumeName.end());
    const auto session = call(4, { 1, 4, 0, 0, 0, 0 });
    const auto logged = session ? call(2, login) : std::nullopt;
    const auto opened = logged && logged->result == 0 ? call(2, open) : std::nullopt;
    if (!opened || opened->result != 0 || opened->data.size() < 4)
        return false;
    // The ID follows a two-byte bitmap, hence the offset of 2 and the four bytes required above.
    volumeID = static_cast<std::uint16_t>(take(opened->data.data() + 2, 2));
    return true;
}

// Opens a file in the root of the volume from login(): download() asks for access mode 1, upload()
// for 3. The fork ID sits behind a two-byte bitmap in the reply.
std::optional<std::uint16_t> AFPBenchClient::openFork(const std::string& name, std::uint16_t accessMode)
{
    Bytes request { 26, 0 };
    put(request, volumeID, 2);
    put(request, 2, 4);
    put(request, 0, 2);
    put(request, accessMode, 2);
    const Bytes path = pathname(name);
    request.insert(request.end(), path.begin(), path.end());
    const auto opened = call(2, request);
    if (!opened || opened->result != 0 || opened->data.size() < 4)
        return std::nullopt;
    return static_cast<std::uint16_t>(take(opened->data.data() + 2, 2));
}

bool AFPBenchClient::logout()
{
    const auto loggedOut = call(2, { 20, 0 });
    if (!loggedOut || loggedOut->result != 0)
        return false;
    // DSICloseSession has no reply: the server closes the link.
    Bytes close { 0, 1 };
    put(close, ++requestID, 2);
    put(close, 0, 4); // no error code
    put(close, 0, 4); // no payload
    put(close, 0, 4);
    return sendAll(close.data(), close.size());
}

std::optional<std::uint16_t> AFPBenchClient::list()
{
    Bytes request { 68, 0 };
    put(request, volumeID, 2);
    put(request, 2, 4); // the root
    put(request, 0x2100, 2); // names and node IDs of files
    put(request, 0x2100, 2); // and of folders
    put(request, 100, 2); // entries at most
    put(request, 1, 4); // from the first
    put(request, kPiece, 4); // reply size at most
    const Bytes path = pathname("");
    request.insert(request.end(), path.begin(), path.end());
    const auto listed = call(2, request);
    if (!listed || listed->result != 0 || listed->data.size() < 6)
        return std::nullopt;
    // The count comes after two bitmaps of two bytes each, so it is bytes 4 and 5 of the reply.
    return static_cast<std::uint16_t>(take(listed->data.data() + 4, 2));
}

std::optional<std::uint64_t> AFPBenchClient::download(const std::string& name)
{
    const auto fork = openFork(name, 1);
    if (!fork)
        return std::nullopt;
    std::uint64_t done = 0;
    for (;;) {
        Bytes read { 60, 0 };
        put(read, *fork, 2);
        put(read, done, 8);
        put(read, kPiece, 8);
        const auto piece = call(2, read);
        // -5009 marks the end of the fork and is no failure. The bytes that came with it are added
        // before the loop ends, so a short last piece counts.
        if (!piece || (piece->result != 0 && piece->result != -5009))
            return std::nullopt;
        done += piece->data.size();
        if (piece->result != 0)
            break;
    }
    Bytes close { 4, 0 };
    put(close, *fork, 2);
    return call(2, close) ? std::optional(done) : std::nullopt;
}

// Every write carries a full kPiece, so `total` should be a multiple of it: 200 MB takes 200
// writes. A refused create ends the upload before a fork is opened.
bool AFPBenchClient::upload(const std::string& name, std::uint64_t total, bool remove)
{
    Bytes create { 7, 0 };
    put(create, volumeID, 2);
    put(create, 2, 4);
    const Bytes path = pathname(name);
    create.insert(create.end(), path.begin(), path.end());
    const auto created = call(2, create);
    const auto fork = created && created->result == 0 ? openFork(name, 3) : std::nullopt;
    if (!fork)
        return false;
    Bytes data(kPiece);
    // The pattern wraps at 256: 0, 31, 62 up to 248, then 23.
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i * 31);
    for (std::uint64_t done = 0; done < total; done += kPiece) {
        Bytes write { 61, 0 };
        put(write, *fork, 2);
        put(write, done, 8);
        put(write, kPiece, 8);
        // The request block is 20 bytes (1 + 1 + 2 + 8 + 8), so the data starts at offset 20 and
        // the frame announces 1,048,596 bytes.
        const auto written = call(6, write, static_cast<std::uint32_t>(write.size()), data);
        if (!written || written->result != 0)
            return false;
    }
    Bytes close { 4, 0 };
    put(close, *fork, 2);
    if (!call(2, close))
        return false;
    if (!remove)
        return true;
    Bytes erase { 8, 0 };
    put(erase, volumeID, 2);
    put(erase, 2, 4);
    erase.insert(erase.end(), path.begin(), path.end());
    const auto erased = call(2, erase);
    return erased && erased->result == 0;
}
