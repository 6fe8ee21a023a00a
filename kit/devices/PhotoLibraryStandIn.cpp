/*
 * Serves a plain folder of picture files as a photo library. An identifier is a path relative to
 * that folder; it is checked, joined to the folder and then read or decoded, and no index is kept.
 * Pictures in the cloud subfolder count as remote until a download succeeds, which is remembered
 * in a set in memory while the file stays where it is. Downloads run on the main thread, started
 * through dispatchMain and stepped by a timer, and callbacks come there too; the other work
 * happens on the caller's thread. One mutex covers the settings and that set, another the saving.
 */
#include "kit/devices/PhotoLibrary.h"

#include "kit/devices/SharingFolders.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/Timer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sys/stat.h>

namespace kit {

namespace {

    namespace fs = std::filesystem;

    // Both the subfolder's name on disk and, with a slash, the identifier prefix that marks a
    // cloud picture, so the two cannot drift apart.
    constexpr const char* kCloudFolder = "cloud";
    constexpr double kDownloadStep = 0.1; // seconds between the reads of a download
    constexpr double kDefaultDownloadRate = 1'000'000;
    // Enough for a JPEG's EXIF block and frame header, or any other format's header.
    constexpr std::size_t kHeaderBytes = 256 * 1024;
    constexpr double kSavedQuality = 0.92;
    // Used both to find the highest number and to name the new file; the numbering works because
    // the two agree.
    constexpr const char* kSavedPrefix = "IMG_";

    // The number after the highest "IMG_nnnn" file of the folder, so saved pictures sort by name
    // in the order they were saved.
    int nextPictureNumber(const std::string& root)
    {
        int highest = 0;
        std::error_code error;
        // With the error code overload a folder that cannot be opened yields no entries, so the
        // first number is then 1.
        for (const auto& entry : fs::directory_iterator(root, error)) {
            const std::string stem = entry.path().stem().string();
            // The extension plays no part: with IMG_0007.jpg and IMG_0012.png the answer is 13. A
            // stem with no digits after the prefix counts as 0 and changes nothing.
            if (stem.rfind(kSavedPrefix, 0) == 0)
                highest = std::max(highest, std::atoi(stem.c_str() + std::string_view(kSavedPrefix).size()));
        }
        return highest + 1;
    }

    // An unset variable and an empty one look the same to callers, which fall back to their
    // defaults for both.
    std::string environment(const char* name)
    {
        const char* value = std::getenv(name);
        return value ? value : "";
    }

    // XDG_PICTURES_DIR as the user-dirs file of the configuration folder sets it.
    std::string xdgPicturesFolder(const std::string& home)
    {
        std::string config = environment("XDG_CONFIG_HOME");
        if (config.empty())
            config = appendPathComponent(home, ".config");
        std::ifstream file(appendPathComponent(config, "user-dirs.dirs"));
        std::string line;
        while (std::getline(file, line)) {
            const std::string key = "XDG_PICTURES_DIR=\"";
            // The key ends with the opening quote, so the length test keeps that quote from
            // passing as the closing one and keeps the subtraction below from wrapping round.
            if (line.rfind(key, 0) != 0 || line.size() < key.size() + 1 || line.back() != '"')
                continue;
            std::string value = line.substr(key.size(), line.size() - key.size() - 1);
            // The file may write the home folder as a variable: $HOME/Photos with home /home/me
            // becomes /home/me/Photos. The 5 is the length of "$HOME".
            if (value.rfind("$HOME", 0) == 0)
                value = home + value.substr(5);
            // A relative path is passed over and the search goes on with later lines.
            if (!value.empty() && value.front() == '/')
                return value;
        }
        return "";
    }

    // Reads at most `limit` bytes from the start. The buffer takes the full limit first and is
    // then cut to what was read, so a shorter file gives its own length and a file that cannot be
    // opened gives no bytes.
    std::vector<std::uint8_t> readBytes(const std::string& path, std::size_t limit)
    {
        std::ifstream file(path, std::ios::binary);
        std::vector<std::uint8_t> bytes(limit);
        file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(limit));
        bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(file.gcount(), 0)));
        return bytes;
    }

    double modificationTime(const std::string& path)
    {
        struct stat info { };
        if (::stat(path.c_str(), &info) != 0)
            return 0;
        return double(info.st_mtim.tv_sec) + double(info.st_mtim.tv_nsec) / 1e9;
    }

    // "name" or "cloud/name": nothing else can name a picture of the library, so an identifier
    // from outside never reaches another folder.
    bool isLibraryIdentifier(const std::string& identifier)
    {
        std::string name = identifier;
        if (name.rfind(std::string(kCloudFolder) + "/", 0) == 0)
            name = name.substr(std::string(kCloudFolder).size() + 1);
        // After the prefix is taken off no slash may remain, so "cloud/a.jpg" passes while
        // "cloud/../a.jpg" and "other/a.jpg" do not. A null byte is refused because it would end
        // the path early in system calls.
        return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos
            && name.find('\0') == std::string::npos;
    }

    bool inCloudFolder(const std::string& identifier)
    {
        return identifier.rfind(std::string(kCloudFolder) + "/", 0) == 0;
    }

    Error photosError(int code, std::string message)
    {
        return Error { PhotoLibrary::kErrorDomain, code, std::move(message) };
    }

    // The outer code is the same for every failed download; callers tell the causes apart by the
    // code of the underlying error, which also carries the specific message.
    PhotoDownloadFailure downloadFailure(int cause, std::string message)
    {
        return { photosError(PhotoLibrary::downloadFailed, "The picture could not be downloaded."),
            photosError(cause, std::move(message)) };
    }

    // One download in progress; lives in its timer's handler. Thread: main.
    struct Download {
        std::string path;
        std::string identifier;
        // Copied when the download is requested, so a later change of the rate leaves this one
        // alone; the network switch, by contrast, is read at each step.
        double rate = kDefaultDownloadRate;
        std::ifstream file;
        std::vector<std::uint8_t> bytes;
        // The file's size at the start; progress and the end of the download are measured against
        // it.
        std::size_t total = 0;
        PhotoLibrary::DownloadProgress progress;
        PhotoLibrary::DownloadCompletion completion;
    };

    class PhotoLibraryStandIn final : public PhotoLibrary {
    public:
        PhotoLibraryStandIn() { readEnvironment(); }

        std::string folder() override
        {
            if (auto chosen = environment("QUILLON_PHOTO_LIBRARY"); !chosen.empty())
                return chosen;
            const std::string home = environment("HOME");
            if (auto pictures = xdgPicturesFolder(home); !pictures.empty())
                return pictures;
            return appendPathComponent(home, "Pictures");
        }

        PhotoAuthorizationStatus authorizationStatus() override
        {
            std::lock_guard lock(mutex);
            return status;
        }

        void requestAuthorization(AuthorizationHandler handler) override
        {
            PhotoAuthorizationStatus answer;
            {
                std::lock_guard lock(mutex);
                // Only an undecided status turns into a grant; denied and restricted are answered
                // as they stand.
                if (status == PhotoAuthorizationStatus::notDetermined)
                    status = PhotoAuthorizationStatus::authorized;
                answer = status;
            }
            // Posted after the lock is released, with the status as it was at the time of asking.
            dispatchMain([handler = std::move(handler), answer] { handler(answer); });
        }

        std::vector<PhotoAsset> fetchAssets() override
        {
            if (authorizationStatus() != PhotoAuthorizationStatus::authorized)
                return {};
            const std::string root = folder();
            std::vector<PhotoAsset> assets;
            // The prefix serves as the folder to list and as the start of each identifier. Listing
            // is not recursive, so other subfolders are ignored, and a missing cloud folder adds
            // nothing.
            for (const std::string& prefix : { std::string(), std::string(kCloudFolder) + "/" }) {
                std::error_code error;
                for (const auto& entry : fs::directory_iterator(appendPathComponent(root, prefix), error)) {
                    if (!entry.is_regular_file(error))
                        continue;
                    if (auto asset = assetAt(root, prefix + entry.path().filename().string()))
                        assets.push_back(std::move(*asset));
                }
            }
            std::sort(assets.begin(), assets.end(), [](const PhotoAsset& a, const PhotoAsset& b) {
                if (a.creationDate != b.creationDate)
                    return a.creationDate < b.creationDate;
                const std::string nameA = lastPathComponent(a.localIdentifier);
                const std::string nameB = lastPathComponent(b.localIdentifier);
                // The same file name may occur in both folders; the full identifier then decides,
                // "a.jpg" before "cloud/a.jpg", so the order does not depend on how the directory
                // is listed.
                return nameA != nameB ? nameA < nameB : a.localIdentifier < b.localIdentifier;
            });
            return assets;
        }

        std::optional<PhotoAsset> assetWithLocalIdentifier(const std::string& identifier) override
        {
            if (authorizationStatus() != PhotoAuthorizationStatus::authorized || !isLibraryIdentifier(identifier))
                return std::nullopt;
            return assetAt(folder(), identifier);
        }

        // Decodes at a reduced size, turns the picture upright, crops and then scales. The cloud
        // state is not consulted, which is why cloud pictures have thumbnails before any download.
        std::optional<Image> requestThumbnail(const PhotoAsset& asset, Size target, const Rect& crop) override
        {
            // The largest reduction that still leaves the cropped part at least the target's size.
            int reduction = 1;
            // For a whole 4000 by 3000 picture and a 600 by 450 target, halving gives 2000 and
            // then 1000 pixels across, both enough, but 500 is too few, so the reduction stays at
            // 4. It never exceeds 8.
            while (reduction < 8 && crop.width() * asset.pixelWidth / (reduction * 2) >= target.width
                && crop.height() * asset.pixelHeight / (reduction * 2) >= target.height)
                reduction *= 2;
            auto decoded = decodeAsset(asset, reduction);
            if (!decoded)
                return std::nullopt;
            const Image upright = decoded->upright();
            const double width = upright.pixelWidth();
            const double height = upright.pixelHeight();
            // The crop is given in fractions of the displayed picture, so it can be turned into
            // pixels only after the picture is upright.
            const auto part = upright.cropped(
                Rect::make(crop.minX() * width, crop.minY() * height, crop.width() * width, crop.height() * height));
            if (!part)
                return std::nullopt;
            // The smaller ratio keeps both sides within the target: a part of 1000 by 750 for a
            // target of 300 by 300 has ratios 0.3 and 0.4, and becomes 300 by 225.
            const double fit = std::min(target.width / part->pixelWidth(), target.height / part->pixelHeight());
            return part->scaled(
                int(std::lround(part->pixelWidth() * fit)), int(std::lround(part->pixelHeight() * fit)));
        }

        PhotoImageResult requestImage(const PhotoAsset& asset) override
        {
            // Tested before decoding, so that a caller can tell a picture that needs a download
            // from one that is gone or unreadable, which gives none and false.
            if (isOnlyInCloud(asset.localIdentifier))
                return { std::nullopt, true };
            auto decoded = decodeAsset(asset);
            return { decoded ? std::optional(std::move(*decoded)) : std::nullopt, false };
        }

        PhotoImageDataResult requestImageData(const PhotoAsset& asset) override
        {
            if (isOnlyInCloud(asset.localIdentifier))
                return { std::nullopt, true };
            if (!isLibraryIdentifier(asset.localIdentifier))
                return {};
            // Capped as a decode caps a file, so that no caller takes a picture the decoder refuses.
            const std::string path = appendPathComponent(folder(), asset.localIdentifier);
            std::error_code error;
            const auto size = fs::file_size(path, error);
            if (error || size > std::uintmax_t(ImageDecodeLimits {}.maxFileBytes))
                return {};
            auto bytes = readBytes(path, static_cast<std::size_t>(size));
            // A file that shrank between the size query and the read gives fewer bytes than
            // expected; a partial picture is not handed out.
            if (bytes.size() != size)
                return {};
            return { std::move(bytes), false };
        }

        void requestImageDownload(
            const PhotoAsset& asset, DownloadProgress progress, DownloadCompletion completion) override
        {
            auto download = std::make_shared<Download>();
            download->identifier = asset.localIdentifier;
            // An identifier that fails the check leaves the path empty, which startDownload
            // reports as a missing file. The failure thus reaches the completion on the main
            // thread like any other.
            download->path = isLibraryIdentifier(asset.localIdentifier)
                ? appendPathComponent(folder(), asset.localIdentifier)
                : std::string();
            download->progress = std::move(progress);
            download->completion = std::move(completion);
            {
                std::lock_guard lock(mutex);
                download->rate = rate;
            }
            // The shared pointer carries the request over to the main thread. Nothing checks that
            // the picture is in the cloud, so a local one goes through the same paced steps.
            dispatchMain([this, download] { startDownload(download); });
        }

        void saveImage(const Image& image, SaveCompletion completion) override
        {
            // Encoding and writing are finished before this call returns, so the image need not
            // outlive it; just the answer is posted.
            auto saved = save(image);
            dispatchMain([completion = std::move(completion), saved = std::move(saved)]() mutable {
                completion(std::move(saved));
            });
        }

        void setAuthorizationStatus(PhotoAuthorizationStatus newStatus) override
        {
            std::lock_guard lock(mutex);
            status = newStatus;
        }

        void setNetworkAvailable(bool available) override
        {
            std::lock_guard lock(mutex);
            network = available;
        }

        void setDownloadRate(double bytesPerSecond) override
        {
            std::lock_guard lock(mutex);
            // Zero or a negative rate restores the default, so the stored rate stays positive.
            rate = bytesPerSecond > 0 ? bytesPerSecond : kDefaultDownloadRate;
        }

        void reset() override { readEnvironment(); }

    private:
        void readEnvironment()
        {
            std::lock_guard lock(mutex);
            // Cloud pictures need a download again after this, since this set is the sole record
            // that they were fetched.
            downloaded.clear();
            const std::string chosen = environment("QUILLON_PHOTO_AUTHORIZATION");
            // Any text but "2" or "3" leaves the user undecided; restricted can be set through
            // setAuthorizationStatus but not from here.
            status = chosen == "2" ? PhotoAuthorizationStatus::denied
                : chosen == "3"    ? PhotoAuthorizationStatus::authorized
                                   : PhotoAuthorizationStatus::notDetermined;
            // On unless the variable is exactly "0", so also when it is unset.
            network = environment("QUILLON_PHOTO_NETWORK") != "0";
            const double chosenRate = std::atof(environment("QUILLON_PHOTO_DOWNLOAD_RATE").c_str());
            rate = chosenRate > 0 ? chosenRate : kDefaultDownloadRate;
        }

        // Builds an asset from the file's first bytes without decoding the picture. None when the
        // content is not a format Image takes or its size cannot be found; the file's extension is
        // not looked at.
        std::optional<PhotoAsset> assetAt(const std::string& root, const std::string& identifier)
        {
            const std::string path = appendPathComponent(root, identifier);
            auto header = readBytes(path, kHeaderBytes);
            if (!Image::isDecodable(header))
                return std::nullopt;
            auto size = Image::headerDisplaySize(header);
            // A header shorter than the limit was already the whole file, so reading on could add
            // nothing.
            if (!size && header.size() == kHeaderBytes) {
                // A TIFF may keep its directory at the end.
                header = readBytes(path, std::size_t(ImageDecodeLimits {}.maxFileBytes));
                size = Image::headerDisplaySize(header);
            }
            if (!size)
                return std::nullopt;
            const auto taken = Image::exifCreationTime(header);
            return PhotoAsset { identifier, taken ? *taken : modificationTime(path), int(size->width),
                int(size->height) };
        }

        Expected<std::string> save(const Image& image)
        {
            const auto access = authorizationStatus();
            // An undecided status does not stop a save; reading through fetchAssets, by contrast,
            // needs a full grant.
            if (access == PhotoAuthorizationStatus::denied || access == PhotoAuthorizationStatus::restricted)
                return tl::unexpected(photosError(accessDenied, "The photo library may not be changed."));
            auto jpeg = image.jpegData(kSavedQuality);
            if (!jpeg)
                return tl::unexpected(photosError(saveFailed, jpeg.error().message));
            // Taken after the encoding, which needs no shared state, and held from choosing the
            // number to writing the file, or two saves could choose the same number.
            std::lock_guard lock(saving);
            const std::string root = folder();
            char stem[32];
            // Padded to four digits, so 13 gives IMG_0013; larger numbers simply grow longer.
            std::snprintf(stem, sizeof stem, "%s%04d", kSavedPrefix, nextPictureNumber(root));
            auto written = writeNewFile(root, stem, "jpg", *jpeg);
            if (!written)
                return tl::unexpected(photosError(saveFailed, written.error().message));
            // Taken from the path actually written, not from the stem asked for. Without a cloud
            // prefix, the new picture counts as local.
            return lastPathComponent(*written);
        }

        // True for a cloud picture with no completed download since the set was last cleared.
        bool isOnlyInCloud(const std::string& identifier)
        {
            std::lock_guard lock(mutex);
            return inCloudFolder(identifier) && !downloaded.contains(identifier);
        }

        // Shared by the thumbnail and the full picture. A file that fails to decode is logged and
        // becomes none, so callers see no error object.
        std::optional<Image> decodeAsset(const PhotoAsset& asset, int reduction = 1)
        {
            if (!isLibraryIdentifier(asset.localIdentifier))
                return std::nullopt;
            auto image = Image::decodeFile(appendPathComponent(folder(), asset.localIdentifier), {}, reduction);
            if (!image) {
                logWarning("photo library: " + image.error().message);
                return std::nullopt;
            }
            // A library picture is never a dense-screen resource, whatever its name says.
            return image->withScaleAndOrientation(1, image->orientation());
        }

        bool networkAvailable()
        {
            std::lock_guard lock(mutex);
            return network;
        }

        // Thread: main.
        void startDownload(const std::shared_ptr<Download>& download)
        {
            std::error_code error;
            // Checked before any progress is reported, so a request for a missing picture gets its
            // completion alone.
            if (download->path.empty() || !fs::is_regular_file(download->path, error)) {
                download->completion(
                    tl::unexpected(downloadFailure(fileMissing, "The picture is no longer in the library.")));
                return;
            }
            download->total = static_cast<std::size_t>(fs::file_size(download->path, error));
            download->file.open(download->path, std::ios::binary);
            download->progress(0);
            // The first read comes one interval after progress 0. The handler holds the download's
            // state between steps, and a false answer from stepDownload stops the timer.
            Timer::scheduledTimer(kDownloadStep, true, [this, download](Timer& timer) {
                if (!stepDownload(*download))
                    timer.invalidate();
            });
        }

        // One paced read; false once the download has ended either way. Thread: main.
        bool stepDownload(Download& download)
        {
            std::error_code error;
            // Asked at each step, so turning the network off midway fails the download at its next
            // read. Each path that returns false has called the completion first.
            if (!networkAvailable()) {
                download.completion(
                    tl::unexpected(downloadFailure(networkUnavailable, "The network connection is off.")));
                return false;
            }
            // An open that failed, or an earlier read that came up short, leaves the stream in a
            // failed state and ends the download here.
            if (!fs::is_regular_file(download.path, error) || !download.file) {
                download.completion(
                    tl::unexpected(downloadFailure(fileMissing, "The picture is no longer in the library.")));
                return false;
            }
            // Rounded up (past the rounding noise of the product), so a rate of a quarter of the file
            // per step takes four steps.
            const auto chunk = static_cast<std::size_t>(std::max(1.0, std::ceil(download.rate * kDownloadStep - 1e-6)));
            const std::size_t start = download.bytes.size();
            download.bytes.resize(std::min(download.total, start + chunk));
            download.file.read(reinterpret_cast<char*>(download.bytes.data() + start),
                static_cast<std::streamsize>(download.bytes.size() - start));
            // An empty file would divide by zero; it skips the report and goes straight on to
            // finishDownload.
            if (download.total > 0)
                download.progress(double(download.bytes.size()) / double(download.total));
            if (download.bytes.size() < download.total)
                return true;
            finishDownload(download);
            return false;
        }

        void finishDownload(Download& download)
        {
            auto image = Image::decode(download.bytes);
            if (!image) {
                download.completion(tl::unexpected(downloadFailure(unreadable, image.error().message)));
                return;
            }
            {
                // Recorded before the completion runs, so requestImage called from it already
                // finds the picture local. The lock ends first because that call takes the same
                // mutex, which is not recursive. A picture that failed to decode is not recorded
                // and stays in the cloud.
                std::lock_guard lock(mutex);
                downloaded.insert(download.identifier);
            }
            download.completion(std::move(*image));
        }

        // Never held together with `saving`, so the two have no locking order to keep.
        std::mutex mutex; // guards the settings and `downloaded`
        std::mutex saving; // one save at a time picks its number and writes its file
        PhotoAuthorizationStatus status = PhotoAuthorizationStatus::notDetermined;
        bool network = true;
        double rate = kDefaultDownloadRate;
        std::set<std::string> downloaded;
    };

} // namespace

PhotoLibrary& PhotoLibrary::shared()
{
    // Created on the first call, which is when the environment is first read for the settings.
    static PhotoLibraryStandIn library;
    return library;
}

} // namespace kit
