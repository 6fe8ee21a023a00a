/*
 * Reads and writes whole files in binary mode, so line endings pass unchanged.
 */
#include "tests/support/Files.h"

#include <fstream>
#include <sstream>

namespace test {

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

bool writeFile(const std::filesystem::path& path, std::string_view bytes)
{
    // Not checked: a bare file name has no folder to create, and a folder that is really missing
    // makes the open fail.
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

} // namespace test
