// The named pipes of IPC$ (\PIPE\wkssvc and \PIPE\srvsvc): open, write and read, and TRANSACTION
// (TransactNmPipe). Each connection keeps its own pending answer per pipe.
#include "app/sharing/smb/SmbCommands.h"

#include "app/sharing/smb/SmbStatus.h"

namespace {

// One fixed handle number stands for each pipe, so a second open of the same pipe in a session
// lands on the same key in state.pipes and replaces what was kept there.
constexpr std::uint16_t kWkssvcFid = 0x1BEF;
constexpr std::uint16_t kSrvsvcFid = 0x1BF0;
constexpr std::uint16_t kTransactNmPipe = 0x0026;
constexpr std::uint16_t kPipeFlags2 = 0xC803;

// Anything that is not the wkssvc handle comes out as srvsvc, so callers first make sure that the
// handle is in state.pipes.
smb_pipe_rpc::Pipe pipeOf(std::uint16_t fid)
{
    return fid == kWkssvcFid ? smb_pipe_rpc::Pipe::wkssvc : smb_pipe_rpc::Pipe::srvsvc;
}

} // namespace

bool SmbCommands::isPipeFid(std::uint16_t fid)
{
    return fid == kWkssvcFid || fid == kSrvsvcFid;
}

// Built anew for each RPC packet, so the share list follows the current volumes and their
// read-only state.
std::vector<smb_pipe_rpc::Share> SmbCommands::shareList() const
{
    std::vector<smb_pipe_rpc::Share> shares;
    for (const auto& fileSystem : fileSystems) {
        std::string name = fileSystem->name();
        std::erase(name, ' ');
        shares.push_back({ name, false, fileSystem->isReadOnly("/") });
    }
    shares.push_back({ "IPC$", true, true });
    return shares;
}

SmbCommands::Frame SmbCommands::pipeOpen(const SmbRequest& request, const std::string& name, SmbSessionState& state)
{
    std::uint16_t fid = 0;
    if (name.find("wkssvc") != std::string::npos)
        fid = kWkssvcFid;
    else if (name.find("srvsvc") != std::string::npos)
        fid = kSrvsvcFid;
    else
        return SmbReply::status(request, smb_status::kObjectNameNotFound);
    // Opening resets the pipe: no answer is waiting, and a read that comes before any write gets
    // this ready-made bind acknowledgement for call 2.
    state.pipes[fid] = { {}, smb_pipe_rpc::bindAck(pipeOf(fid), 2) };
    SmbReply reply(request, smb_status::kSuccess);
    // The word count is stated by hand. The fields written below fill more than 42 words, so
    // deriving it from them would give another number.
    reply.setWordCount(42).andX();
    reply.byteWord(0).word(fid).dword(1);
    for (int time = 0; time < 4; ++time)
        reply.qword(0);
    reply.dword(0x80).qword(0).qword(0);
    reply.word(2).word(0x05FF).byteWord(0);
    for (int index = 0; index < 3; ++index)
        reply.qword(0); // VolumeGUID, FileId
    reply.dword(0x001F01FF).dword(0x0012019B);
    return reply.frame();
}

// Runs the RPC packet at once and keeps its answer for the pipeRead that follows; the reply to the
// write itself just confirms the byte count.
SmbCommands::Frame SmbCommands::pipeWrite(const SmbRequest& request, std::uint16_t fid, SmbSessionState& state)
{
    const auto pipe = state.pipes.find(fid);
    const auto length = request.word(20);
    const auto dataOffset = request.word(22);
    const auto data = length && dataOffset ? request.at(*dataOffset, *length) : std::nullopt;
    if (pipe == state.pipes.end())
        return SmbReply::status(request, smb_status::kInvalidHandle);
    if (!data)
        return SmbReply::status(request, smb_status::kInvalidParameter);
    auto answer = smb_pipe_rpc::answer(pipeOf(fid), *data, shareList(), smb_pipe_rpc::Carrier::read);
    // Byte 2 of an RPC packet is its type, and 12 is a bind acknowledgement. It is copied as the
    // fallback for pipeRead, which has to happen before the move below empties the answer.
    if (answer && answer->size() > 2 && (*answer)[2] == 12)
        pipe->second.bindAck = *answer;
    // A packet without an answer clears the pending one, so the next read cannot return the result
    // of an earlier call.
    pipe->second.pending = answer ? std::move(*answer) : std::vector<std::uint8_t>();
    SmbReply reply(request, smb_status::kSuccess);
    reply.andX().word(*length).word(0).word(0).word(0);
    return reply.frame();
}

SmbCommands::Frame SmbCommands::pipeRead(const SmbRequest& request, std::uint16_t fid, SmbSessionState& state)
{
    const auto pipe = state.pipes.find(fid);
    if (pipe == state.pipes.end())
        return SmbReply::status(request, smb_status::kInvalidHandle);
    // The exchange hands a pending answer out once. With nothing pending, the last bind
    // acknowledgement is sent again.
    const std::vector<std::uint8_t> answer
        = pipe->second.pending.empty() ? pipe->second.bindAck : std::exchange(pipe->second.pending, {});
    SmbReply reply(request, smb_status::kSuccess, kPipeFlags2);
    // The data starts at byte 59: 32 of header, 1 for the word count, 24 for the 12 words and 2
    // for the byte count.
    reply.andX().word(0).word(0).word(0).word(static_cast<std::uint16_t>(answer.size())).word(59);
    reply.word(0).dword(0).dword(0x04000000);
    return reply.data(answer).frame();
}

std::optional<SmbCommands::Frame> SmbCommands::transaction(const SmbRequest& request, SmbSessionState& state)
{
    const auto dataCount = request.word(22);
    const auto dataOffset = request.word(24);
    const auto setupCount = request.byte(26);
    const auto function = request.word(28);
    const auto fid = request.word(30);
    // An absent setup count or function compares as false, and fid is tested before it is
    // dereferenced. A pipe that this session has not opened also ends here.
    const bool namedPipe = setupCount >= 2 && function == kTransactNmPipe && fid && state.pipes.contains(*fid);
    if (!namedPipe)
        return SmbReply::status(request, smb_status::kNotSupported); // mailslots and LANMAN are not served
    const auto data = dataCount && dataOffset ? request.at(*dataOffset, *dataCount) : std::nullopt;
    if (!data)
        return SmbReply::status(request, smb_status::kInvalidParameter);
    const auto answer = smb_pipe_rpc::answer(pipeOf(*fid), *data, shareList(), smb_pipe_rpc::Carrier::transaction);
    if (!answer)
        return std::nullopt; // an RPC call not served gets no reply
    const auto size = static_cast<std::uint16_t>(answer->size());
    SmbReply reply(request, smb_status::kSuccess, kPipeFlags2);
    // Offset 56 is 32 header bytes, 1 for the word count, 20 for the 10 words, 2 for the byte
    // count and the zero byte put in front of the answer below.
    reply.word(0).word(size).word(0).word(0).word(56).word(0).word(size).word(56).word(0).byteWord(0).byteWord(0);
    std::vector<std::uint8_t> bytes = { 0 };
    bytes.insert(bytes.end(), answer->begin(), answer->end());
    return reply.data(bytes).frame();
}
