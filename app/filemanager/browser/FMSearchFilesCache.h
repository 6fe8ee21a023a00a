#pragma once

#include "app/filemanager/browser/FMSearchFilesIndex.h"
#include "kit/graphics/Image.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// What searches keep for the next keystroke, which mostly walks the same catalogue and finds the
// same documents again: the index of the snapshot last searched (made again once the catalogue has
// changed) and the thumbnails the last finished search read (read again once their file has
// changed). A finished search's pictures replace those kept, and they are the ones its rows show, so
// the pixels are shared, not doubled; a stopped search's are added to them until the next finishes.
// Thread: one search at a time (the search queue); a search's picture readers look pictures up
// while nothing changes them.
class FMSearchFilesCache final {
public:
    // What a thumbnail file was when it was read.
    struct FileStamp {
        std::filesystem::file_time_type modified;
        std::uintmax_t size = 0;
        bool operator==(const FileStamp&) const = default;
    };
    struct KeptPicture {
        std::string path;
        FileStamp stamp;
        kit::Image image;
    };

    // None when the file cannot be looked at (it will not be read either).
    static std::optional<FileStamp> stampOf(const std::string& path);

    // The index of `snapshot`, made now unless it is the one last asked for.
    std::shared_ptr<const FMSearchFilesIndex> indexOf(const std::shared_ptr<const CatalogueTree>& snapshot);

    // The picture read from `path` when the file was as `stamp` says.
    std::optional<kit::Image> picture(const std::string& path, const FileStamp& stamp) const;
    // Keeps these pictures instead of those kept so far.
    void keepPictures(std::vector<KeptPicture> read);
    // Keeps these pictures beside those kept so far.
    void addPictures(std::vector<KeptPicture> read);
    void forgetPictures();
    // Forgets the index too, and with it the snapshot it holds.
    void forget();

private:
    std::shared_ptr<const FMSearchFilesIndex> index;
    std::unordered_map<std::string, KeptPicture> pictures;
};
