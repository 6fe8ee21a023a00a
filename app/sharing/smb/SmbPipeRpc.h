#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The DCE/RPC calls the server answers on its two named pipes, without a general RPC layer: binds,
// and the srvsvc calls NetShareEnumAll (share list), NetShareGetInfo, NetSrvGetInfo and the wkssvc
// call NetWkstaGetInfo. Packets are read within their own length; every answer carries the call
// identifier of its request.
// Thread: any.
namespace smb_pipe_rpc {

using Bytes = std::vector<std::uint8_t>;

enum class Pipe { wkssvc, srvsvc };

// Where an answer travels: the allocation hint of the share list differs between the two.
enum class Carrier { transaction, read };

// One share as the share list shows it: its name without spaces, IPC$ last. A read-only share is
// remarked "(Read Only)"; one that takes writes has no remark.
struct Share {
    std::string name;
    bool ipc = false;
    bool readOnly = false;
};

// The answer to one RPC packet written to `pipe`; none for a packet that is not a bind or a
// request for one of the served calls on that pipe.
std::optional<Bytes> answer(
    Pipe pipe, std::span<const std::uint8_t> packet, const std::vector<Share>& shares, Carrier carrier);
// The bind acknowledgement for call identifier `callId` with NDR accepted for the first context.
Bytes bindAck(Pipe pipe, std::uint32_t callId, std::uint16_t contextCount = 1);

} // namespace smb_pipe_rpc
