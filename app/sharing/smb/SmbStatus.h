/*
 * Gives the SMB handlers one shared set of 32-bit status values and a way to get one from errno.
 * Apart from kSuccess, the values begin with 0xC, the two top bits that mark an NT status as an
 * error.
 */
#pragma once

#include <cstdint>

// NT status codes the SMB1 server answers with.
namespace smb_status {
inline constexpr std::uint32_t kSuccess = 0x00000000;
inline constexpr std::uint32_t kInvalidHandle = 0xC0000008;
inline constexpr std::uint32_t kInvalidParameter = 0xC000000D;
// An error by its top bits, yet in a logon exchange it asks the client for the next step.
inline constexpr std::uint32_t kMoreProcessingRequired = 0xC0000016;
inline constexpr std::uint32_t kAccessDenied = 0xC0000022;
inline constexpr std::uint32_t kObjectNameInvalid = 0xC0000033;
inline constexpr std::uint32_t kObjectNameNotFound = 0xC0000034;
inline constexpr std::uint32_t kObjectNameCollision = 0xC0000035;
inline constexpr std::uint32_t kSharingViolation = 0xC0000043;
inline constexpr std::uint32_t kDiskFull = 0xC000007F;
inline constexpr std::uint32_t kMediaWriteProtected = 0xC00000A2;
inline constexpr std::uint32_t kFileIsADirectory = 0xC00000BA;
inline constexpr std::uint32_t kNotSupported = 0xC00000BB;
inline constexpr std::uint32_t kBadNetworkName = 0xC00000CC;
inline constexpr std::uint32_t kDirectoryNotEmpty = 0xC0000101;
inline constexpr std::uint32_t kNotADirectory = 0xC0000103;
inline constexpr std::uint32_t kCancelled = 0xC0000120;
// The answer to an information level that is not served, as opposed to kNotSupported for a whole
// subcommand.
inline constexpr std::uint32_t kInvalidLevel = 0xC0000148;
inline constexpr std::uint32_t kNotFound = 0xC0000225;

// The status matching a system error number; ACCESS_DENIED for numbers without a closer match.
std::uint32_t fromErrno(int number);
} // namespace smb_status
