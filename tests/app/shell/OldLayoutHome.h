#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace test {

// A library as the oldest versions left it, built in the user-data folder of the current home:
// two folders titled "Walls" (keys 3 and 4) listing projects stored anywhere under the user-data
// folder with retina thumbnails, an unlisted project in "Documents/Folder0003", a directory the
// catalogue does not know ("Documents/Loose": a project and a text file), and an entry whose path
// leaves the user-data folder ("../outside.qlf").
class OldLayoutHome final {
public:
    explicit OldLayoutHome(std::filesystem::path userData);

    // The bytes each project and thumbnail must have after the migration, by path under the
    // user-data folder.
    std::map<std::string, std::string> expectedFiles() const;
    // "Files.xml" as the migration must leave it, given the thumbnail names it drew.
    std::string expectedCatalogue(const std::string& firstThumbnail, const std::string& secondThumbnail) const;
    // Every file under the user-data folder with its bytes (the store's own ".removing" left out).
    std::map<std::string, std::string> filesOnDisk() const;
    // Where the project outside the user-data folder lies.
    std::filesystem::path outside() const { return userData.parent_path() / "outside.qlf"; }

private:
    std::filesystem::path userData;
    std::map<std::string, std::string> adoptedDates; // "yyyy-MM-dd HH:mm" by original path
};

} // namespace test
