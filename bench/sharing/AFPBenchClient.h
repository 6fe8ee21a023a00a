#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A blocking AFP-over-DSI client for the benchmarks, with its own byte layouts: it logs in, opens
// a volume and moves a document's bytes with FPReadExt and FPWriteExt in pieces of the request
// quantum. Nothing is kept of what passed. Thread: one caller.
class AFPBenchClient final {
public:
    explicit AFPBenchClient(std::uint16_t port);
    ~AFPBenchClient();
    AFPBenchClient(const AFPBenchClient&) = delete;
    AFPBenchClient& operator=(const AFPBenchClient&) = delete;

    // False when a step failed.
    bool login(const std::string& volumeName);
    // Leaves as a client does: FPLogout, then DSICloseSession. False when a step failed.
    bool logout();
    // Lists the root's first page of names (FPEnumerateExt2); how many it holds, or none.
    std::optional<std::uint16_t> list();
    // Reads the whole data fork of `name` (in the root); the bytes read, or none.
    std::optional<std::uint64_t> download(const std::string& name);
    // Creates `name` and writes `total` bytes into it; then deletes it again when `remove`.
    bool upload(const std::string& name, std::uint64_t total, bool remove);

private:
    struct Reply {
        std::int32_t result = 0;
        std::vector<std::uint8_t> data;
    };
    std::optional<Reply> call(std::uint8_t dsiCommand, const std::vector<std::uint8_t>& payload,
        std::uint32_t writeOffset = 0, const std::vector<std::uint8_t>& data = {});
    std::optional<std::uint16_t> openFork(const std::string& name, std::uint16_t accessMode);
    bool sendAll(const std::uint8_t* bytes, std::size_t count);
    bool readAll(std::uint8_t* bytes, std::size_t count);

    int descriptor = -1;
    std::uint16_t requestID = 0;
    std::uint16_t volumeID = 0;
};
