/*
 * Writes test pictures to a folder that is created on demand; a later picture of the same name
 * replaces the earlier one.
 */
#include "tests/support/Artefacts.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace test {

namespace {

    std::filesystem::path artefactFolder()
    {
        const char* resources = std::getenv("QUILLON_RESOURCES");
        // With QUILLON_RESOURCES at /build/resources, the pictures go to /build/artefacts.
        std::filesystem::path folder = resources ? std::filesystem::path(resources).parent_path() / "artefacts"
                                                 : std::filesystem::temp_directory_path() / "quillon-artefacts";
        std::filesystem::create_directories(folder);
        return folder;
    }

} // namespace

void keepArtefact(const std::vector<std::uint8_t>& png, const char* name)
{
    std::ofstream(artefactFolder() / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
}

} // namespace test
