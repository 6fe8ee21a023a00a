#include "kit/foundation/FileContents.h"

#include <fstream>
#include <sstream>

namespace kit {

std::optional<std::string> readFileContents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream contents;
    contents << in.rdbuf();
    if (in.bad())
        return std::nullopt;
    return std::move(contents).str();
}

} // namespace kit
