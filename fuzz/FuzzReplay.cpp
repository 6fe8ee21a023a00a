// The main() of a harness built into the test configuration: it runs every file named on the command
// line, and every file of every folder named there, through the harness once, in name order, so a
// harness's saved seeds run under the test configuration's sanitizers without libFuzzer. A fault
// aborts with the sanitizer's report after the name of the input that caused it. Like libFuzzer, it
// checks for leaks after each input, while the harness's caches and threads are still alive.
// Usage: <harness>_replay <file or folder>...

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
// LeakSanitizer's check, present only in sanitizer builds: non-zero when it reported a leak.
extern "C" int __lsan_do_recoverable_leak_check() __attribute__((weak));

namespace {

namespace fs = std::filesystem;

// The files a path stands for: itself, or a folder's regular files in name order; nothing when it
// is neither, so a misspelt seed folder fails the run instead of replaying nothing.
std::optional<std::vector<fs::path>> inputsAt(const fs::path& path)
{
    std::error_code error;
    if (fs::is_regular_file(path, error))
        return std::vector { path };
    if (!fs::is_directory(path, error))
        return std::nullopt;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(path, error))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    if (error)
        return std::nullopt;
    std::ranges::sort(files);
    return files;
}

std::optional<std::vector<std::uint8_t>> bytesOf(const fs::path& path)
{
    std::error_code error;
    const auto size = fs::file_size(path, error);
    std::ifstream file(path, std::ios::binary);
    if (error || !file)
        return std::nullopt;
    std::vector<std::uint8_t> bytes(size);
    if (!file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size)))
        return std::nullopt;
    return bytes;
}

} // namespace

int main(int argc, char** argv)
{
    std::size_t replayed = 0;
    for (int index = 1; index < argc; ++index) {
        const auto inputs = inputsAt(argv[index]);
        if (!inputs) {
            std::fprintf(stderr, "replay: %s is neither a readable file nor a folder\n", argv[index]);
            return 1;
        }
        for (const auto& input : *inputs) {
            const auto bytes = bytesOf(input);
            if (!bytes) {
                std::fprintf(stderr, "replay: cannot read %s\n", input.c_str());
                return 1;
            }
            std::fprintf(stderr, "replay: %s (%zu bytes)\n", input.c_str(), bytes->size());
            LLVMFuzzerTestOneInput(bytes->data(), bytes->size());
            if (__lsan_do_recoverable_leak_check && __lsan_do_recoverable_leak_check() != 0) {
                std::fprintf(stderr, "replay: %s leaked\n", input.c_str());
                return 1;
            }
            ++replayed;
        }
    }
    if (replayed == 0) {
        std::fprintf(stderr, "replay: no input to run\n");
        return 1;
    }
    std::printf("replay: %zu inputs ran clean\n", replayed);
    return 0;
}
