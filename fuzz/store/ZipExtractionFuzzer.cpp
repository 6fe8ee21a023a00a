// Feeds arbitrary bytes to the wrapper as an archive file and extracts it, then checks that
// nothing was made outside the target folder, no symbolic link was made inside it, and no file
// there is larger than the limits allow.
#include "app/library/Packager.h"
#include "fuzz/FuzzCheck.h"
#include "kit/foundation/Log.h"

#include <filesystem>
#include <fstream>
#include <string_view>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Small limits, so a run that inflates far stops early.
constexpr ExtractionLimits kLimits {
    .entryBytes = 1 << 20, .totalBytes = 4 << 20, .entries = 1000, .ratioFloorBytes = 64 << 10, .ratio = 100
};

const fs::path& workFolder()
{
    static const fs::path folder = [] {
        auto path = fs::temp_directory_path() / ("quillon-zip-fuzz-" + std::to_string(::getpid()));
        fs::create_directories(path);
        return path;
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const auto quiet = kit::setLogSink([](kit::LogLevel, std::string_view) {});
    const auto archive = workFolder() / "input.zip";
    const auto target = workFolder() / "target";
    std::ofstream(archive, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    Packager packager(kLimits);
    if (packager.unzipOpenFile(archive.string())) {
        (void)packager.unzipFileTo(target.string(), true);
        fuzz::require(packager.unzipCloseFile());
    }

    for (const auto& entry : fs::directory_iterator(workFolder()))
        fuzz::require(entry.path() == archive || entry.path() == target);
    if (fs::exists(target)) {
        for (const auto& entry : fs::recursive_directory_iterator(target)) {
            fuzz::require(!entry.is_symlink());
            fuzz::require(entry.is_directory() || entry.file_size() <= kLimits.entryBytes);
        }
    }
    fs::remove_all(target);
    return 0;
}
