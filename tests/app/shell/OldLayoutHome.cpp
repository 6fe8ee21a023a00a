/*
 * Plants a small tree of text files in a user-data folder and answers what must have become of it
 * after the migration. The constructor writes the tree and notes when the two unlisted projects
 * were created; the expected catalogue is built later from those dates and a fixture file. A test
 * makes the object first, lets the migration run, and then compares the files on disk with the
 * expected ones.
 */
#include "tests/app/shell/OldLayoutHome.h"

#include "kit/foundation/DateFormatter.h"
#include "kit/foundation/FileDates.h"
#include "tests/support/Files.h"

#include <cstdlib>

namespace fs = std::filesystem;

namespace test {

namespace {

    // The thumbnail attributes say "kitchen.png" and "hall.png", while the files the constructor
    // writes are "kitchen_2x.png" and "hall_2x.png".
    constexpr const char* kOldCatalogue = R"(<?xml version="1.0" encoding="UTF-8"?>
<XML>
  <Folder title="Walls" color="2" key="3">
    <File title="Kitchen" file="Documents/Folder0003/Kitchen.qlf" color="1" modified="2011-05-06 07:08" curlAngle="15" thumbnail="Thumbnails/kitchen.png"/>
    <File title="Escape" file="../outside.qlf" color="0" modified="2011-01-01 00:00" curlAngle="0" thumbnail=""/>
  </Folder>
  <Folder title="Walls" color="0" key="4">
    <File title="Hall" file="old/Hall.qlf" color="3" modified="2010-02-03 04:05" curlAngle="0" thumbnail="Thumbnails/hall.png"/>
  </Folder>
</XML>
)";

    // The search resumes behind the inserted value, so a value that contains the mark is not
    // replaced again. The mark must not be empty, or the loop would not end.
    void replaceAll(std::string& text, const std::string& mark, const std::string& value)
    {
        for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size()))
            text.replace(at, mark.size(), value);
    }

} // namespace

OldLayoutHome::OldLayoutHome(fs::path userDataFolder)
    : userData(std::move(userDataFolder))
{
    writeFile(userData / "Files.xml", kOldCatalogue);
    writeFile(userData / "Documents/Folder0003/Kitchen.qlf", "kitchen project");
    writeFile(userData / "Documents/Folder0003/Unlisted.qlf", "unlisted project");
    writeFile(userData / "Thumbnails/kitchen_2x.png", "kitchen picture");
    writeFile(userData / "old/Hall.qlf", "hall project");
    writeFile(userData / "Thumbnails/hall_2x.png", "hall picture");
    writeFile(userData / "Documents/Loose/Found.qlf", "found project");
    writeFile(userData / "Documents/Loose/notes.txt", "notes");
    writeFile(outside(), "outside project");

    // Adopted projects are dated by their files, in local time.
    kit::DateFormatter formatter("en_US_POSIX");
    formatter.setDateFormat("yyyy-MM-dd HH:mm");
    // The creation dates are read back from the files just written, so this loop has to follow the
    // writes above.
    for (const char* path : { "Documents/Folder0003/Unlisted.qlf", "Documents/Loose/Found.qlf" })
        adoptedDates[path] = formatter.stringFromDate(*kit::fileCreationDate((userData / path).string()));
}

std::map<std::string, std::string> OldLayoutHome::expectedFiles() const
{
    // The second "Walls" becomes "Walls 2", and the unlisted project takes the name of its folder.
    // The text file keeps its place, as it is no project.
    return {
        { "Documents/Local/Walls/Kitchen.qlf", "kitchen project" },
        { "Documents/Local/Walls/Walls.qlf", "unlisted project" },
        { "Documents/Local/Walls 2/Hall.qlf", "hall project" },
        { "Documents/Local/Folder/File.qlf", "found project" },
        { "Documents/Local/Loose/notes.txt", "notes" },
    };
}

std::string OldLayoutHome::expectedCatalogue(
    const std::string& firstThumbnail, const std::string& secondThumbnail) const
{
    const char* source = std::getenv("QUILLON_SOURCE_DIR");
    std::string catalogue = readFile(fs::path(source ? source : ".") / "tests/fixtures/shell/migrated-Files.xml");
    // One final newline of the fixture file is dropped, because the comparison is with a text that
    // ends without it.
    if (!catalogue.empty() && catalogue.back() == '\n')
        catalogue.pop_back();
    replaceAll(catalogue, "@THUMBNAIL_1@", firstThumbnail);
    replaceAll(catalogue, "@THUMBNAIL_2@", secondThumbnail);
    replaceAll(catalogue, "@UNLISTED_DATE@", adoptedDates.at("Documents/Folder0003/Unlisted.qlf"));
    replaceAll(catalogue, "@FOUND_DATE@", adoptedDates.at("Documents/Loose/Found.qlf"));
    return catalogue;
}

std::map<std::string, std::string> OldLayoutHome::filesOnDisk() const
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(userData)) {
        const auto relative = fs::relative(entry.path(), userData).string();
        // Directories are skipped, so an empty one left behind does not show in the result.
        if (entry.is_regular_file() && !relative.starts_with(".removing"))
            files[relative] = readFile(entry.path());
    }
    return files;
}

} // namespace test
