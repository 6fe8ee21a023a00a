/*
 * Holds one index and a map of pictures by file path between searches, and checks both when asked:
 * the index by its snapshot, a picture by its file's time and size.
 */
#include "app/filemanager/browser/FMSearchFilesCache.h"

std::optional<FMSearchFilesCache::FileStamp> FMSearchFilesCache::stampOf(const std::string& path)
{
    // With an error code these calls do not throw, so a file that vanishes between them simply
    // gives none.
    std::error_code error;
    const auto modified = std::filesystem::last_write_time(path, error);
    if (error)
        return std::nullopt;
    const auto size = std::filesystem::file_size(path, error);
    if (error)
        return std::nullopt;
    return FileStamp { modified, size };
}

std::shared_ptr<const FMSearchFilesIndex> FMSearchFilesCache::indexOf(
    const std::shared_ptr<const CatalogueTree>& snapshot)
{
    // Compares pointers, not contents: an equal catalogue in another snapshot gets a new index.
    if (!index || index->snapshot() != snapshot)
        index = std::make_shared<const FMSearchFilesIndex>(snapshot);
    return index;
}

std::optional<kit::Image> FMSearchFilesCache::picture(const std::string& path, const FileStamp& stamp) const
{
    const auto kept = pictures.find(path);
    if (kept == pictures.end() || kept->second.stamp != stamp)
        return std::nullopt;
    return kept->second.image;
}

void FMSearchFilesCache::keepPictures(std::vector<KeptPicture> read)
{
    pictures.clear();
    addPictures(std::move(read));
}

void FMSearchFilesCache::addPictures(std::vector<KeptPicture> read)
{
    for (auto& kept : read) {
        // The key is a copy, as moving kept.path out would leave the stored picture without its
        // path.
        auto path = kept.path;
        pictures.insert_or_assign(std::move(path), std::move(kept));
    }
}

void FMSearchFilesCache::forgetPictures()
{
    pictures.clear();
}

void FMSearchFilesCache::forget()
{
    forgetPictures();
    index.reset();
}
