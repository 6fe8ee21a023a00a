#pragma once

#include "kit/foundation/Error.h"
#include "kit/graphics/Geometry.h"
#include "kit/graphics/Image.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kit {

// Whether the user lets the application read the photo library, numbered as the platform does.
enum class PhotoAuthorizationStatus : int { notDetermined = 0, restricted = 1, denied = 2, authorized = 3 };

// One still picture of the library. A value: the identifier finds it again.
struct PhotoAsset {
    std::string localIdentifier;
    double creationDate = 0; // seconds since 1970
    int pixelWidth = 0; // as displayed, the orientation applied
    int pixelHeight = 0;

    bool operator==(const PhotoAsset&) const = default;
};

// What the local request for a full picture gives: the picture, or none, and then whether only a
// cloud copy exists.
struct PhotoImageResult {
    std::optional<Image> image;
    bool inCloud = false;
};

// What the local request for a full picture's bytes gives: the file as stored (encoded, its EXIF
// block and all), or none, and then whether only a cloud copy exists.
struct PhotoImageDataResult {
    std::optional<std::vector<std::uint8_t>> data;
    bool inCloud = false;
};

// A failed download: the request's own error and the underlying cause (network off, file gone),
// whose message is meant for the user.
struct PhotoDownloadFailure {
    Error error;
    Error underlying;
};

// The device photo library. The Linux stand-in is a folder (see `folder`) into which only
// `saveImage` writes; its assets are the files `Image` decodes (judged by content), sorted by creation date (the
// EXIF date, else the modification time), ties by file name. Pictures in its subfolder "cloud"
// are held in the cloud: thumbnails come at once, the full picture only through a download, which
// reads the file in steps paced by the main run loop's clock and stays local once done.
// Thread: any; locked inside. Callbacks come on the main thread.
class PhotoLibrary {
public:
    static constexpr const char* kErrorDomain = "kit.photos";
    enum ErrorCode : int {
        downloadFailed = 1,
        networkUnavailable = 2,
        fileMissing = 3,
        unreadable = 4,
        accessDenied = 5,
        saveFailed = 6,
    };

    using AuthorizationHandler = std::function<void(PhotoAuthorizationStatus)>;
    using DownloadProgress = std::function<void(double fraction)>;
    using DownloadCompletion = std::function<void(tl::expected<Image, PhotoDownloadFailure>)>;
    using SaveCompletion = std::function<void(Expected<std::string> localIdentifier)>;

    static PhotoLibrary& shared();
    virtual ~PhotoLibrary() = default;

    // $QUILLON_PHOTO_LIBRARY when set, else the user's XDG pictures folder, else ~/Pictures; read
    // on every call.
    virtual std::string folder() = 0;

    virtual PhotoAuthorizationStatus authorizationStatus() = 0;
    // Asks the user when not yet determined (the stand-in's user grants), then answers the status
    // on the main thread, later.
    virtual void requestAuthorization(AuthorizationHandler handler) = 0;

    // Every still picture, oldest first; none unless authorized.
    virtual std::vector<PhotoAsset> fetchAssets() = 0;
    virtual std::optional<PhotoAsset> assetWithLocalIdentifier(const std::string& identifier) = 0;

    // Synchronous. The part `normalizedCrop` (fractions of the displayed picture) fitted inside
    // `targetPixels` exactly, aspect kept; upright, scale 1. Cloud pictures too. None when the
    // file is gone or unreadable.
    virtual std::optional<Image> requestThumbnail(
        const PhotoAsset& asset, Size targetPixels, const Rect& normalizedCrop)
        = 0;
    // Synchronous, without network: the full picture when a local copy exists.
    virtual PhotoImageResult requestImage(const PhotoAsset& asset) = 0;
    // The same, without decoding: the picture's bytes as stored, for a caller that keeps them as
    // they are or decodes only as much of them as it needs.
    virtual PhotoImageDataResult requestImageData(const PhotoAsset& asset) = 0;
    // With network: reports progress 0 to 1 and then the picture, or fails. Any thread may ask;
    // progress and completion come on the main thread.
    virtual void requestImageDownload(const PhotoAsset& asset, DownloadProgress progress, DownloadCompletion completion)
        = 0;

    // Adds the picture to the library as a new JPEG file in its folder, never over a file, and
    // answers its identifier on the main thread, later; or an error when access is denied or
    // restricted, or the folder cannot be written. Any thread may ask.
    virtual void saveImage(const Image& image, SaveCompletion completion) = 0;

    // Settings a user or a test may change; their first values come from the environment:
    // QUILLON_PHOTO_AUTHORIZATION (0, 2 or 3), QUILLON_PHOTO_NETWORK (0 or 1) and
    // QUILLON_PHOTO_DOWNLOAD_RATE (bytes per second).
    virtual void setAuthorizationStatus(PhotoAuthorizationStatus status) = 0;
    virtual void setNetworkAvailable(bool available) = 0;
    virtual void setDownloadRate(double bytesPerSecond) = 0;
    // Forgets the downloads and takes the settings from the environment again: for tests.
    virtual void reset() = 0;
};

} // namespace kit
