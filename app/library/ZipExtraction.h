#pragma once

#include "app/library/ExtractionFolder.h"
#include "app/library/PackagerDelegate.h"
#include "app/library/ZipEntryName.h"

#include <cstdint>
#include <minizip/unzip.h>
#include <optional>
#include <string>

// How much one extraction may write. Sizes are counted as the bytes come out of the inflater,
// never taken from an entry's header, so an archive that lies about its sizes is held to them too.
struct ExtractionLimits {
    std::uint64_t entryBytes = std::uint64_t { 1 } << 30; // one entry
    std::uint64_t totalBytes = std::uint64_t { 4 } << 30; // all entries together
    std::uint64_t entries = 100'000;
    // An entry larger than this may inflate to at most `ratio` times its compressed size.
    std::uint64_t ratioFloorBytes = std::uint64_t { 1 } << 20;
    std::uint64_t ratio = 100; // above 0

    bool operator==(const ExtractionLimits&) const = default;
};

// One pass over an open archive that extracts every entry beneath a target folder, reporting to a
// delegate. The first refused or failed entry ends the pass: its partly written file is removed
// and its reason reported through `errorMessage`. Thread: the caller's.
class ZipExtraction final {
public:
    ZipExtraction(unzFile archive, PackagerDelegate& delegate, const ExtractionLimits& limits, std::string target,
        bool overWrite);

    // Extracts from the first entry on. True when it ran past the last entry or the delegate
    // stopped it; false when an entry could not be opened, read, checked or written.
    bool run(std::uint64_t entryCount);

private:
    // Whether the entry was extracted (false: the delegate kept an existing file); an error
    // carries the text to report.
    kit::Expected<bool> extractCurrent();
    kit::Expected<bool> writeFile(const unz_file_info64& info, const ZipEntryName& entry, const UniqueFd& folder);
    kit::Expected<void> copyData(const unz_file_info64& info, const UniqueFd& file);
    kit::Expected<void> checkLimits(std::uint64_t entryWritten, std::uint64_t compressedSize) const;
    kit::Expected<const ExtractionFolder*> targetFolder();
    void report(const std::string& message) { delegate.errorMessage(message); }

    unzFile archive;
    PackagerDelegate& delegate;
    const ExtractionLimits& limits;
    std::string target;
    bool overWrite;
    std::optional<ExtractionFolder> folder;
    std::uint64_t spaceLeft = 0;
    std::uint64_t totalWritten = 0;
    std::string currentName;
};
