/*
 * Answers SMB1 requests by command code. handle() parses a message and splits the work:
 * TRANSACTION2 and the commands that open or change files get the route, through which their reply
 * may come later, and the others get theirs from answer() at once. A client normally passes
 * through negotiate(), then sessionSetup() twice, then treeConnect(), whose TID delegateForKey()
 * later turns back into a volume. What one request leaves for the next is kept in the connection's
 * SmbSessionState, here the challenge flag and the searches.
 */
#include "app/sharing/smb/SmbCommands.h"

#include "app/sharing/smb/SmbStatus.h"
#include "app/sharing/volume/VolumePaths.h"
#include "kit/foundation/Bytes.h"

#include <algorithm>

namespace {

// Command codes.
enum : std::uint8_t {
    kCreateDirectory = 0x00,
    kDeleteDirectory = 0x01,
    kClose = 0x04,
    kDelete = 0x06,
    kRename = 0x07,
    kWrite = 0x0B,
    kProcessExit = 0x11,
    kEcho = 0x2B,
    kReadAndX = 0x2E,
    kWriteAndX = 0x2F,
    kTransaction = 0x25,
    kTransaction2 = 0x32,
    kFindClose2 = 0x34,
    kTreeDisconnect = 0x71,
    kNegotiate = 0x72,
    kSessionSetupAndX = 0x73,
    kLogoffAndX = 0x74,
    kTreeConnectAndX = 0x75,
    kNtTransact = 0xA0,
    kNtCreateAndX = 0xA2,
    kNtCancel = 0xA4,
};

constexpr std::uint16_t kSessionUid = 100;
// Echo replies per request: each repeats the request's data, so a peer asking for thousands would
// make us buffer megabytes.
constexpr std::uint16_t kMostEchoes = 100;
// Its eight characters are counted into fixed lengths in sessionSetup() and in kChallengePrefix,
// so a name of another length needs those changed too.
const char* const kServerName = "ZEB-IPOD";

// SPNEGO NegTokenInit offering NTLMSSP, with the hint name "NONE".
constexpr std::uint8_t kNegotiateBlob[] = { 0x60, 0x28, 0x06, 0x06, 0x2B, 0x06, 0x01, 0x05, 0x05, 0x02, 0xA0, 0x1E,
    0x30, 0x1C, 0xA0, 0x0E, 0x30, 0x0C, 0x06, 0x0A, 0x2B, 0x06, 0x01, 0x04, 0x01, 0x82, 0x37, 0x02, 0x02, 0x0A, 0xA3,
    0x0A, 0x30, 0x08, 0xA0, 0x06, 0x1B, 0x04, 0x4E, 0x4F, 0x4E, 0x45 };
// SPNEGO NegTokenResp, accept-incomplete, NTLMSSP, and the header of a 116-byte response token.
constexpr std::uint8_t kChallengePrefix[] = { 0xA1, 0x81, 0x8E, 0x30, 0x81, 0x8B, 0xA0, 0x03, 0x0A, 0x01, 0x01, 0xA1,
    0x0C, 0x06, 0x0A, 0x2B, 0x06, 0x01, 0x04, 0x01, 0x82, 0x37, 0x02, 0x02, 0x0A, 0xA2, 0x76, 0x04, 0x74 };
// SPNEGO NegTokenResp, accept-completed.
constexpr std::uint8_t kAcceptedBlob[] = { 0xA1, 0x07, 0x30, 0x05, 0xA0, 0x03, 0x0A, 0x01, 0x00 };

// Both session setup replies end with these texts, in the order the protocol sets: operating
// system, LAN manager, primary domain.
std::vector<std::uint8_t> identityStrings()
{
    std::vector<std::uint8_t> bytes;
    for (const char* text : { "Unix", "Samba 3.5.15", "WORKGROUP" }) {
        const auto utf16 = smb_text::toUtf16(text, true);
        bytes.insert(bytes.end(), utf16.begin(), utf16.end());
    }
    return bytes;
}

// treeConnect() runs both the asked share and the volume names through this, so "My Files" and
// "MYFILES" match.
std::string upperWithoutSpaces(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        if (c != ' ')
            out.push_back(static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c));
    }
    return out;
}

} // namespace

std::optional<std::string> smb_detail::volumePath(std::string_view clientName)
{
    std::string path(clientName);
    std::replace(path.begin(), path.end(), '\\', '/');
    if (!isSafeVolumePath(path))
        return std::nullopt;
    return path.empty() ? "/" : path;
}

std::uint64_t smb_detail::fileTime(const timespec& time)
{
    constexpr std::uint64_t kFrom1601 = 116444736000000000ull;
    // A time before 1970 is negative and would wrap in the unsigned cast, so it is answered as
    // 1970 itself.
    if (time.tv_sec < 0)
        return kFrom1601;
    // Example: 2 s and 500 ns give 20000000 + 5 units on top of the offset between 1601 and 1970.
    return static_cast<std::uint64_t>(time.tv_sec) * 10000000ull + static_cast<std::uint64_t>(time.tv_nsec) / 100
        + kFrom1601;
}

SmbCommands::SmbCommands(
    const std::vector<std::unique_ptr<SmbFileSystem>>& fileSystems, LoopbackFileSystemDelegate& controller)
    : fileSystems(fileSystems)
    , controller(controller)
{
}

SmbFileSystem* SmbCommands::delegateForKey(std::int64_t tid) const
{
    // treeConnect() hands out index + 2, so TID 2 gives index 0. Only the low byte counts: 258
    // gives index 0 as well. The signed type lets TIDs 0 and 1 become -2 and -1, which the check
    // refuses.
    const std::int64_t index = (tid & 0xFF) - 2;
    if (index < 0 || index >= static_cast<std::int64_t>(fileSystems.size()))
        return nullptr;
    return fileSystems[static_cast<std::size_t>(index)].get();
}

std::optional<SmbCommands::Frame> SmbCommands::handle(std::span<const std::uint8_t> message, SmbSessionState& state)
{
    std::optional<Frame> reply;
    // `reply` is captured by reference, so the reply must be sent before this call returns. That
    // is why the route has no `resume` and no `disk`, which would put work off.
    handle(Frame(message.begin(), message.end()), state,
        Route { {}, [&](std::optional<Frame> sent) { reply = std::move(sent); }, {} });
    return reply;
}

bool SmbCommands::mayReadPast(std::span<const std::uint8_t> message)
{
    const auto request = SmbRequest::parse(message);
    return request && request->command == kWriteAndX;
}

void SmbCommands::handle(Frame message, SmbSessionState& state, Route route)
{
    // The request's spans point into the message's bytes, which stay where they are when the
    // message moves on to the disk thread.
    const auto request = SmbRequest::parse(message);
    if (!request) {
        // A computer that speaks only SMB2 or later opens with an SMB2 NEGOTIATE. It gets what any
        // server without one of its dialects answers, an SMB1 NEGOTIATE reply choosing none, and
        // so gives up at once with a negotiation error instead of waiting out its time-out.
        if (isSmb2Negotiate(message))
            return route.send(negotiate(SmbRequest { .command = kNegotiate }));
        return route.send(std::nullopt); // not SMB1: nothing can be answered
    }
    // The cases down to TRANSACTION2 send through `route` themselves, now or after the catalogue
    // or the disk answered; the default sends what answer() returns.
    switch (request->command) {
    case kNtCreateAndX:
        return ntCreate(*request, state, route);
    case kWriteAndX:
        return writeAndX(*request, std::move(message), state, route);
    case kClose:
        return close(*request, state, route);
    case kCreateDirectory:
        return createDirectory(*request, route);
    case kDeleteDirectory:
        return deleteDirectory(*request, route);
    case kDelete:
        return deleteFile(*request, route);
    case kRename:
        return rename(*request, route);
    case kTransaction2:
        return transaction2(*request, state, route);
    default:
        return route.send(answer(*request, state));
    }
}

std::optional<SmbCommands::Frame> SmbCommands::answer(const SmbRequest& request, SmbSessionState& state)
{
    switch (request.command) {
    case kNegotiate:
        return negotiate(request);
    case kSessionSetupAndX:
        return sessionSetup(request, state);
    case kTreeConnectAndX:
        return treeConnect(request);
    case kTreeDisconnect:
    case kProcessExit:
        return SmbReply::status(request, smb_status::kSuccess);
    case kLogoffAndX:
        return SmbReply(request, smb_status::kSuccess).andX().frame();
    case kEcho:
        return echo(request);
    case kWrite:
        return SmbReply(request, smb_status::kSuccess).word(0).frame();
    case kNtTransact:
        return SmbReply::status(request, smb_status::kNotSupported);
    case kNtCancel:
        return ntCancel(request);
    case kReadAndX:
        return readAndX(request, state);
    case kFindClose2:
        return findClose(request, state);
    case kTransaction:
        return transaction(request, state);
    default:
        return SmbReply::status(request, smb_status::kNotSupported);
    }
}

SmbRequest SmbCommands::replyHeader(const SmbRequest& request)
{
    SmbRequest header = request;
    header.message = {};
    header.words = {};
    header.bytes = {};
    return header;
}

SmbFileSystem::Done SmbCommands::statusReply(const SmbRequest& request, Route route, std::uint16_t successFlags2)
{
    // The handler can run after the request and the caller are gone, so it owns copies of the
    // header fields and the route. A failure goes out with 0xC803 whatever `successFlags2` is.
    return [header = replyHeader(request), route = std::move(route), successFlags2](int error) {
        route.send(SmbReply::status(header, smb_status::fromErrno(error), error == 0 ? successFlags2 : 0xC803));
    };
}

bool SmbCommands::isSmb2Negotiate(std::span<const std::uint8_t> message)
{
    // The SMB2 header: protocol "\xFESMB", its own size (64), credit charge, status, command.
    kit::ByteReader reader(message);
    const auto protocol = reader.readBig<std::uint32_t>();
    const auto headerSize = reader.readLittle<std::uint16_t>();
    // Six bytes are read by now; skipping the credit charge (2) and the status (4) puts the reader
    // at offset 12, where the command stands.
    if (!protocol || *protocol != 0xFE534D42 || !headerSize || *headerSize != 64 || !reader.skip(6))
        return false;
    const auto command = reader.readLittle<std::uint16_t>();
    return command && *command == 0 && message.size() >= *headerSize;
}

SmbCommands::Frame SmbCommands::negotiate(const SmbRequest& request)
{
    // The dialect list: each entry a 0x02 byte and a NUL-terminated name.
    std::optional<std::uint16_t> chosen;
    std::uint16_t index = 0;
    // `index` counts entries, since the reply names the dialect by its place in the client's list:
    // with "NT LM 0.12" as the third entry, `chosen` is 2. A byte other than 0x02 where an entry
    // should start ends the search, keeping what was found.
    for (std::size_t at = 0; at < request.bytes.size(); ++index) {
        if (request.bytes[at] != 0x02)
            break;
        const auto end = std::find(request.bytes.begin() + static_cast<std::ptrdiff_t>(at) + 1, request.bytes.end(), 0);
        const std::string dialect(request.bytes.begin() + static_cast<std::ptrdiff_t>(at) + 1, end);
        if (dialect == "NT LM 0.12" && !chosen)
            chosen = index;
        // Without a closing NUL `end` is the end of the bytes, so `at` passes the size and the
        // loop stops.
        at = static_cast<std::size_t>(end - request.bytes.begin()) + 1;
    }
    // 0xFFFF tells the client that none of its dialects was taken. handle() relies on this for
    // SMB2, passing a request without any dialect list.
    if (!chosen)
        return SmbReply(request, smb_status::kSuccess, 0xC843).word(0xFFFF).frame();
    SmbReply reply(request, smb_status::kSuccess, 0xC843);
    reply.setTid(0).setUid(0);
    reply.word(*chosen)
        .byteWord(0x03) // user security, encrypted passwords
        .word(50)
        .word(1)
        .dword(16644)
        .dword(65536)
        .dword(0x00000179)
        .dword(0x8000F3FD)
        .qword(0x01CF20DAF147AF00)
        .word(0xFFC4)
        .byteWord(0);
    std::vector<std::uint8_t> bytes = { 'z', 'e', 'b', '-', 'i', 'p', 'o', 'd' };
    bytes.resize(16, 0);
    bytes.insert(bytes.end(), std::begin(kNegotiateBlob), std::end(kNegotiateBlob));
    return reply.data(bytes).frame();
}

SmbCommands::Frame SmbCommands::sessionSetup(const SmbRequest& request, SmbSessionState& state)
{
    const auto strings = identityStrings();
    // Second round: the flag set by the challenge is cleared, so a further session setup on this
    // connection starts with a new challenge.
    if (state.challengeSent) {
        state.challengeSent = false;
        SmbReply reply(request, smb_status::kSuccess);
        reply.andX().word(0).word(sizeof kAcceptedBlob);
        return reply.data(kAcceptedBlob).data(strings).frame();
    }
    state.challengeSent = true;
    std::vector<std::uint8_t> token(std::begin(kChallengePrefix), std::end(kChallengePrefix));
    const auto name = smb_text::toUtf16(kServerName, false);
    // The length is given because the signature includes its closing NUL, which a view made from
    // the literal alone would drop.
    for (const char c : std::string_view("NTLMSSP\0", 8))
        token.push_back(static_cast<std::uint8_t>(c));
    // Offsets within the token: the fixed part is 48 bytes, the 16-byte name follows at 48 and the
    // target information at 64. That takes 52 bytes, two entries of 4 + 16 and three of 4, and 64
    // + 52 is the 116 bytes that kChallengePrefix announces.
    appendLittle(token, 2, 4);
    appendLittle(token, 16, 2);
    appendLittle(token, 16, 2);
    appendLittle(token, 48, 4);
    appendLittle(token, 0xE28A8215, 4);
    for (int index = 0; index < 8; ++index)
        token.push_back(static_cast<std::uint8_t>(random() & 0xFF));
    token.resize(token.size() + 8, 0);
    appendLittle(token, 52, 2);
    appendLittle(token, 52, 2);
    appendLittle(token, 64, 4);
    token.insert(token.end(), name.begin(), name.end());
    for (const std::uint16_t avId : { 2, 1 }) {
        appendLittle(token, avId, 2);
        appendLittle(token, name.size(), 2);
        token.insert(token.end(), name.begin(), name.end());
    }
    // The DNS domain and computer names are sent empty. Id 0 ends the list and must stay last.
    for (const std::uint16_t avId : { 4, 3, 0 }) {
        appendLittle(token, avId, 2);
        appendLittle(token, 0, 2);
    }
    SmbReply reply(request, smb_status::kMoreProcessingRequired);
    reply.setUid(kSessionUid).andX().word(0).word(static_cast<std::uint16_t>(token.size()));
    return reply.data(token).data(strings).frame();
}

SmbCommands::Frame SmbCommands::treeConnect(const SmbRequest& request)
{
    const auto passwordLength = request.word(6).value_or(0);
    const std::size_t pathOffset = request.bytesOffset() + passwordLength;
    const std::string path = smb_text::read(request, pathOffset, request.bytesOffset() + request.bytes.size());
    // \\SERVER\My Files gives "MYFILES"; a path without a backslash is taken whole as the share.
    const auto separator = path.find_last_of('\\');
    const std::string share = upperWithoutSpaces(separator == std::string::npos ? path : path.substr(separator + 1));
    std::optional<std::uint16_t> tid;
    if (share == "IPC$")
        tid = 1;
    // IPC$ is settled above, so a volume of that name is never reached. Of two volumes whose names
    // match alike, the first wins.
    for (std::size_t index = 0; index < fileSystems.size() && !tid; ++index) {
        if (upperWithoutSpaces(fileSystems[index]->name()) == share)
            tid = static_cast<std::uint16_t>(index + 2);
    }
    if (!tid)
        return SmbReply::status(request, smb_status::kBadNetworkName);
    SmbReply reply(request, smb_status::kSuccess);
    reply.setTid(*tid).andX().word(0x0001);
    if (*tid == 1) {
        reply.dword(0x000001FF).dword(0x000001FF);
        return reply.data(std::vector<std::uint8_t> { 'I', 'P', 'C', 0, 0, 0, 0 }).frame();
    }
    reply.dword(0x001F01FF).dword(0);
    std::vector<std::uint8_t> bytes = { 'A', ':', 0 };
    const auto fileSystem = smb_text::toUtf16("NTFS", true);
    bytes.insert(bytes.end(), fileSystem.begin(), fileSystem.end());
    return reply.data(bytes).frame();
}

// One reply per echo asked, numbered from 1, sent back to back; a client waits for all of them.
std::optional<SmbCommands::Frame> SmbCommands::echo(const SmbRequest& request)
{
    const auto count = std::min<std::uint16_t>(request.word(0).value_or(1), kMostEchoes);
    // A count of zero asks for no reply at all, while a request without a count was taken as
    // asking for one.
    if (count == 0)
        return std::nullopt;
    Frame replies;
    for (std::uint16_t sequence = 1; sequence <= count; ++sequence) {
        const auto reply = SmbReply(request, smb_status::kSuccess).word(sequence).data(request.bytes).frame();
        replies.insert(replies.end(), reply.begin(), reply.end());
    }
    return replies;
}

SmbCommands::Frame SmbCommands::ntCancel(const SmbRequest& request)
{
    SmbReply reply(request, smb_status::kCancelled);
    // The reply goes out as an NT_TRANSACT reply, with that command and its 18 words, instead of
    // under the code of the cancel.
    reply.setCommand(kNtTransact);
    for (int index = 0; index < 18; ++index)
        reply.word(0);
    return reply.frame();
}

SmbCommands::Frame SmbCommands::findClose(const SmbRequest& request, SmbSessionState& state)
{
    const auto sid = request.word(0);
    // erase() gives 0 for an unknown SID, so closing a search twice fails the second time.
    if (!sid || !state.searches.erase(*sid))
        return SmbReply::status(request, smb_status::kInvalidHandle);
    return SmbReply::status(request, smb_status::kSuccess);
}
