#pragma once

#include "app/library/PackagerDelegate.h"
#include "tests/support/Commands.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace test {

// One entry of a hand-made archive: what the zip tool cannot be made to write (names that leave
// the target, link entries, headers that lie).
struct CraftedEntry {
    std::string name;
    std::string data;
    bool deflate = false;
    // When set, the headers claim these instead of the truth.
    std::optional<std::uint32_t> crc;
    std::optional<std::uint32_t> uncompressedSize;
    std::uint32_t externalAttributes = 0;
    std::uint16_t versionMadeBy = 20;
};

// The bytes of an archive of the entries, in order; `claimedEntries` replaces the end record's count.
std::string craftZip(const std::vector<CraftedEntry>& entries, std::optional<std::uint16_t> claimedEntries = {});
// A link entry as the zip tool on Unix stores one: its data is where it points.
CraftedEntry linkEntry(const std::string& name, const std::string& pointsTo);

// `bytes` pseudo-random bytes from `seed`: data that does not compress.
std::string noise(std::size_t bytes, std::uint32_t seed);
// Every regular file beneath `root` by its relative path, with its bytes.
std::vector<std::pair<std::string, std::string>> filesBeneath(const std::filesystem::path& root);

// Records every delegate report as one line, in order, and answers no question, so the
// wrapper's defaults hold.
class RecordingPackagerDelegate : public PackagerDelegate {
public:
    void errorMessage(const std::string& message) override { calls.push_back("error " + message); }
    void numFilesInZip(int count) override { calls.push_back("count " + std::to_string(count)); }
    void unzippedFile(const std::string& name) override { calls.push_back("file " + name); }
    void unzipFileComplete(Packager&) override { calls.push_back("complete"); }

    std::vector<std::string> calls;
};

} // namespace test
