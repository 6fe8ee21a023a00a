// Feeds arbitrary bytes as a DSI stream, in pieces the input chooses, and reads every AFP string
// form from each payload the way request handlers do.
#include "app/filemanager/sharing/DSIFrameReader.h"
#include "kit/foundation/Log.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const auto quiet = kit::setLogSink([](kit::LogLevel, std::string_view) {});
    DSIFrameReader reader(0x100000 + DSIFrameReader::kParameterMargin);
    const auto readStrings = [](const std::shared_ptr<AFPMessage>& message) {
        for (std::size_t start = 0; start < message->payload().size(); ++start) {
            const auto from = message->payload().subspan(start);
            kit::ByteReader pascal(from), ps(from), typed(from), path(from);
            (void)stringWithPascalString(pascal);
            (void)stringWithPSUTF8String(ps);
            (void)stringWithTypedString(typed);
            (void)stringWithPathnameString(path);
        }
    };
    std::span<const std::uint8_t> rest(data, size);
    while (!rest.empty()) {
        const std::size_t piece = std::min<std::size_t>(rest.size(), 1 + rest[0] % 32);
        if (!reader.read(rest.first(piece), readStrings))
            break;
        rest = rest.subspan(piece);
    }
    return 0;
}
