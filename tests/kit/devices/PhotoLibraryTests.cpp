/*
 * Drives the shared photo library against a real folder of pictures written by each test, with the
 * folder chosen through an environment variable. A fixture points the library at a temporary home,
 * resets it and authorizes it, so the order of those steps matters. Answers to requests arrive as
 * posted work or timed steps on the test host's clock, so a test starts a request, runs the host
 * and then looks at what the callbacks recorded. Pictures under "cloud" are listed like the
 * others, but their full image has to be downloaded first.
 */
#include "kit/devices/PhotoLibrary.h"
#include "kit/host/TestHost.h"
#include "tests/kit/devices/PhotoFolder.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempHome.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

using kit::PhotoAsset;
using kit::PhotoAuthorizationStatus;
using kit::PhotoLibrary;

namespace {

// Wrapped in an optional so it compares directly with the data the library returns; an answer
// without data then counts as unequal.
std::optional<std::vector<std::uint8_t>> fileBytes(const std::filesystem::path& path)
{
    const std::string bytes = test::readFile(path);
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// A library folder in a temporary home, authorized, on the test host's manual clock.
class PhotoLibraryTest : public testing::Test {
protected:
    // Creating "cloud" creates the picture folder above it too. The reset comes before the
    // authorization, since a reset sets the status afresh.
    void SetUp() override
    {
        std::filesystem::create_directories(folder / "cloud");
        library.reset();
        library.setAuthorizationStatus(PhotoAuthorizationStatus::authorized);
    }
    // The library is one shared object, so its settings would otherwise carry over into the next
    // test.
    void TearDown() override { library.reset(); }

    std::vector<std::string> identifiers()
    {
        std::vector<std::string> names;
        for (const auto& asset : library.fetchAssets())
            names.push_back(asset.localIdentifier);
        return names;
    }

    struct DownloadRecord {
        std::vector<int> percents;
        std::optional<kit::Image> image;
        std::optional<kit::PhotoDownloadFailure> failure;
    };

    // Starts a download and returns at once with a record that is still empty; it fills as the
    // test runs the host. Both callbacks hold a share of the record, so it stays valid however
    // late they are called.
    std::shared_ptr<DownloadRecord> download(const PhotoAsset& asset)
    {
        auto record = std::make_shared<DownloadRecord>();
        library.requestImageDownload(
            asset, [record](double fraction) { record->percents.push_back(int(fraction * 100)); },
            [record](tl::expected<kit::Image, kit::PhotoDownloadFailure> result) {
                if (result)
                    record->image = *result;
                else
                    record->failure = result.error();
            });
        return record;
    }

    // The order of these members matters: the folder is built from the home, and the environment
    // variable from the folder.
    test::TempHome home;
    std::filesystem::path folder = home.path() / "Pictures";
    test::ScopedEnvironment libraryFolder { "QUILLON_PHOTO_LIBRARY", folder.c_str() };
    kit::TestHost host { "iphone-se" };
    PhotoLibrary& library = PhotoLibrary::shared();
};

} // namespace

TEST_F(PhotoLibraryTest, ListsDecodablePicturesOldestFirst)
{
    const auto red = test::solidPicture(8, 6, 255, 0, 0);
    // The file's modification time is in 2023, yet it must be listed under 2019: the EXIF date
    // wins.
    test::writePicture(folder / "b-exif-2019.jpg", red, "2019:05:01 10:00:00", 1'700'000'000);
    test::writePicture(folder / "a-modified-2018.png", red, "", 1'520'000'000);
    // Modified in 2017 by default but dated 2020 inside, so it sorts last only if the EXIF date is
    // used.
    test::writePicture(folder / "cloud" / "c-exif-2020.jpg", red, "2020:01:02 03:04:05");
    // Two files with equal times, written z before y. The list must give y first, so ties go by
    // name and not by order of writing.
    test::writePicture(folder / "same-time-z.png", red, "", 1'510'000'000);
    test::writePicture(folder / "same-time-y.png", red, "", 1'510'000'000);
    test::writePicture(folder / "picture-named-text.txt", red, "", 1'400'000'000); // judged by content
    ASSERT_TRUE(test::writeFile(folder / "notes.jpg", "not a picture"));
    ASSERT_TRUE(test::writeFile(folder / "drawing.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>"));
    std::filesystem::create_directories(folder / "holiday");
    // A proper picture, but in a subfolder other than "cloud", so it must not be listed.
    test::writePicture(folder / "holiday" / "in-a-subfolder.png", red, "");

    const std::vector<std::string> expected = { "picture-named-text.txt", "same-time-y.png", "same-time-z.png",
        "a-modified-2018.png", "b-exif-2019.jpg", "cloud/c-exif-2020.jpg" };
    EXPECT_EQ(identifiers(), expected);
    const auto assets = library.fetchAssets();
    ASSERT_FALSE(assets.empty());
    EXPECT_EQ(assets.front().pixelWidth, 8);
    EXPECT_EQ(assets.front().pixelHeight, 6);
    // 2020:01:02 03:04:05 read as UTC: 1,577,836,800 for the start of 2020, plus 86,400 for one
    // day, plus 11,045 for the time of day.
    EXPECT_EQ(assets.back().creationDate, 1'577'934'245);
    EXPECT_EQ(library.assetWithLocalIdentifier("b-exif-2019.jpg"), assets[4]);
    // The first of these resolves to a picture that is in the list. It must still find nothing,
    // because an identifier has to match the listed form and is not just a path to open.
    for (const char* outside : { "../Pictures/b-exif-2019.jpg", "/etc/passwd", "holiday/in-a-subfolder.png", "" }) {
        SCOPED_TRACE(outside);
        EXPECT_FALSE(library.assetWithLocalIdentifier(outside));
    }
}

TEST_F(PhotoLibraryTest, AuthorizationDecidesWhatIsListed)
{
    test::writePicture(folder / "one.png", test::solidPicture(4, 4, 0, 0, 255), "");
    struct Case {
        const char* name;
        PhotoAuthorizationStatus before;
        PhotoAuthorizationStatus answered;
        std::size_t listed;
    };
    const Case cases[] = {
        { "not determined: asking grants", PhotoAuthorizationStatus::notDetermined,
            PhotoAuthorizationStatus::authorized, 1 },
        { "denied stays denied", PhotoAuthorizationStatus::denied, PhotoAuthorizationStatus::denied, 0 },
    };
    // Each pass sets its own starting status, so the cases do not depend on each other. Neither
    // status lists anything before the question is asked.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        library.setAuthorizationStatus(c.before);
        EXPECT_TRUE(library.fetchAssets().empty());
        std::optional<PhotoAuthorizationStatus> answer;
        // The callback writes to a local of this pass, so the posted work has to run before the
        // pass ends.
        library.requestAuthorization([&](PhotoAuthorizationStatus status) { answer = status; });
        EXPECT_FALSE(answer); // answered later, on the main thread
        host.runPostedWork();
        EXPECT_EQ(answer, c.answered);
        EXPECT_EQ(library.authorizationStatus(), c.answered);
        EXPECT_EQ(library.fetchAssets().size(), c.listed);
    }

    // The variable is set before the reset, because the reset is what takes the status from it;
    // "2" gives denied.
    test::ScopedEnvironment deniedByUser { "QUILLON_PHOTO_AUTHORIZATION", "2" };
    library.reset();
    EXPECT_EQ(library.authorizationStatus(), PhotoAuthorizationStatus::denied);
}

TEST_F(PhotoLibraryTest, ThumbnailIsTheSquareAtTheOriginFittedExactly)
{
    // 3 x 2 units: the left 2 x 2 square red, the rest blue; a small PNG and a large JPEG, which
    // is decoded reduced.
    auto wide = [](int unit) {
        // Everything starts at 255, so the loop sets only blue, green and red and leaves the alpha
        // opaque.
        std::vector<std::uint8_t> pixels(std::size_t(unit) * 3 * std::size_t(unit) * 2 * 4, 255);
        for (std::size_t i = 0; i < pixels.size(); i += 4) {
            // i / 4 is the pixel's index and the remainder its column. With a unit of 100 a row
            // has 300 pixels: columns 0 to 199 are red, 200 to 299 blue.
            const bool left = (i / 4) % std::size_t(unit * 3) < std::size_t(unit * 2);
            pixels[i] = left ? 0 : 255;
            pixels[i + 1] = 0;
            pixels[i + 2] = left ? 255 : 0;
        }
        return kit::Image::fromPixels(unit * 3, unit * 2, std::move(pixels), 1, {}, true);
    };
    test::writePicture(folder / "cloud" / "wide.png", wide(100), "");
    test::writePicture(folder / "wide.jpg", wide(400), "2021:06:01 12:00:00");

    struct Case {
        const char* name;
        const char* identifier;
        kit::Size target;
        kit::Rect crop;
        int width, height;
    };
    // The sources are 300 x 200 and 1200 x 800. A crop of two thirds of the width leaves a square,
    // 200 x 200 of the small one, which fills 172 x 172. The whole small picture fitted to a width
    // of 172 is 114.67 high, rounded to 115; 258 x 172 is exactly 3 to 2.
    const Case cases[] = {
        { "square at the origin", "cloud/wide.png", { 172, 172 }, kit::Rect::make(0, 0, 2.0 / 3, 1), 172, 172 },
        { "whole picture fitted", "cloud/wide.png", { 172, 172 }, kit::Rect::make(0, 0, 1, 1), 172, 115 },
        { "square of a large jpeg", "wide.jpg", { 172, 172 }, kit::Rect::make(0, 0, 2.0 / 3, 1), 172, 172 },
        { "whole large jpeg", "wide.jpg", { 258, 172 }, kit::Rect::make(0, 0, 1, 1), 258, 172 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto asset = library.assetWithLocalIdentifier(c.identifier);
        ASSERT_TRUE(asset);
        const auto thumbnail = library.requestThumbnail(*asset, c.target, c.crop);
        ASSERT_TRUE(thumbnail);
        EXPECT_EQ(thumbnail->pixelWidth(), c.width);
        EXPECT_EQ(thumbnail->pixelHeight(), c.height);
        // The four bytes of the bottom right pixel: the start of the last row plus the last
        // column. Rows are stepped by bytesPerRow, which need not equal the width times four.
        const auto corner = thumbnail->pixels().subspan(
            std::size_t(thumbnail->bytesPerRow()) * (c.height - 1) + std::size_t(c.width - 1) * 4, 4);
        // Limits instead of exact values, since scaling and JPEG shift colours a little. Byte 2 is
        // red and byte 0 blue.
        const bool cornerIsRed = corner[2] > 200 && corner[0] < 50;
        // Only the cropped cases come out square. Their right edge still lies in the red part,
        // while the whole picture ends in blue.
        EXPECT_EQ(cornerIsRed, c.width == c.height);
    }
}

TEST_F(PhotoLibraryTest, CloudPictureComesOnlyThroughAPacedDownload)
{
    test::writePicture(folder / "cloud" / "far.png", test::solidPicture(40, 30, 0, 200, 0), "");
    test::writePicture(folder / "near.png", test::solidPicture(10, 10, 0, 0, 200), "");
    const auto far = library.assetWithLocalIdentifier("cloud/far.png");
    const auto near = library.assetWithLocalIdentifier("near.png");
    ASSERT_TRUE(far && near);
    EXPECT_TRUE(library.requestImage(*near).image);
    EXPECT_FALSE(library.requestImage(*near).inCloud);
    const auto nearBytes = library.requestImageData(*near);
    EXPECT_TRUE(nearBytes.data == fileBytes(folder / "near.png"));
    EXPECT_FALSE(nearBytes.inCloud);
    // Without a download the cloud picture gives no image and no bytes, only the mark that it is
    // in the cloud. A thumbnail of it is available all the same.
    const auto local = library.requestImage(*far);
    EXPECT_FALSE(local.image);
    EXPECT_TRUE(local.inCloud);
    const auto localBytes = library.requestImageData(*far);
    EXPECT_FALSE(localBytes.data);
    EXPECT_TRUE(localBytes.inCloud);
    EXPECT_TRUE(library.requestThumbnail(*far, { 10, 10 }, kit::Rect::make(0, 0, 1, 1)));

    const auto size = std::filesystem::file_size(folder / "cloud" / "far.png");
    // The rate is in bytes per second, so size / 0.4 makes the whole file take 0.4 s whatever the
    // PNG's size is.
    library.setDownloadRate(double(size) / 0.4); // four steps of 0.1 s
    auto record = download(*far);
    // Runs what is already due without moving the clock, so only the opening report of 0 has
    // arrived.
    host.runPostedWork();
    EXPECT_EQ(record->percents, std::vector<int> { 0 });
    // Each step reads a quarter, rounded up to whole bytes.
    auto expectQuarters = [&](std::size_t count) {
        ASSERT_EQ(record->percents.size(), count);
        for (std::size_t i = 0; i < count; ++i)
            EXPECT_NEAR(record->percents[i], 25 * int(i), 1) << i;
    };
    // At 0.25 s the steps at 0.1 and 0.2 have run. With the opening report that makes three: about
    // 0, 25 and 50.
    host.advance(0.25);
    expectQuarters(3);
    EXPECT_FALSE(record->image);
    // The clock is now at 0.45 s, past the steps at 0.3 and 0.4, so all five reports and the image
    // are there.
    host.advance(0.2);
    expectQuarters(5);
    EXPECT_EQ(record->percents.back(), 100);
    ASSERT_TRUE(record->image);
    EXPECT_EQ(record->image->pixelWidth(), 40);
    EXPECT_FALSE(record->failure);
    EXPECT_TRUE(library.requestImage(*far).image); // it stays local
    EXPECT_TRUE(library.requestImageData(*far).data == fileBytes(folder / "cloud" / "far.png"));
}

TEST_F(PhotoLibraryTest, DownloadFailsWithItsCause)
{
    test::writePicture(folder / "cloud" / "far.png", test::solidPicture(40, 30, 0, 200, 0), "");
    // Looked up once and used in both cases, so the asset has to stay usable across the resets
    // below.
    const auto far = library.assetWithLocalIdentifier("cloud/far.png");
    ASSERT_TRUE(far);
    struct Case {
        const char* name;
        bool networkOff;
        bool removeMidway;
        int cause;
    };
    const Case cases[] = {
        { "network off", true, false, PhotoLibrary::networkUnavailable },
        { "file gone while downloading", false, true, PhotoLibrary::fileMissing },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The reset goes first, so that it clears what the previous case set and does not undo the
        // settings made after it.
        library.reset();
        library.setAuthorizationStatus(PhotoAuthorizationStatus::authorized);
        library.setNetworkAvailable(!c.networkOff);
        // At 100 bytes per second only about 20 bytes pass in the 0.2 s below, less than any
        // complete PNG, so the download cannot finish before it fails.
        library.setDownloadRate(100);
        auto record = download(*far);
        host.advance(0.1);
        // Moved away and not deleted, so the same file can be put back at the end of the pass.
        if (c.removeMidway)
            std::filesystem::rename(folder / "cloud" / "far.png", folder / "elsewhere.png");
        host.advance(0.1);
        ASSERT_TRUE(record->failure);
        EXPECT_FALSE(record->image);
        EXPECT_EQ(record->failure->error.domain, PhotoLibrary::kErrorDomain);
        // Both cases give the same outer code; what went wrong is told only by the underlying
        // error.
        EXPECT_EQ(record->failure->error.code, PhotoLibrary::downloadFailed);
        EXPECT_EQ(record->failure->underlying.code, c.cause);
        EXPECT_FALSE(record->failure->underlying.message.empty());
        // A copy of the reports so far, to compare after another second in which a stray step
        // would show.
        const auto failedAt = record->percents;
        host.advance(1);
        EXPECT_EQ(record->percents, failedAt); // nothing after the failure
        if (c.removeMidway)
            std::filesystem::rename(folder / "elsewhere.png", folder / "cloud" / "far.png");
    }
}

namespace {

// What a save answered, once it has.
std::optional<kit::Expected<std::string>> saveAndWait(
    PhotoLibrary& library, kit::TestHost& host, const kit::Image& picture)
{
    // Two layers: the outer optional says whether an answer came, the inner value holds the new
    // identifier or the error. The callback refers to this local, so the posted work must run
    // before returning.
    std::optional<kit::Expected<std::string>> answer;
    library.saveImage(picture, [&](kit::Expected<std::string> saved) { answer = std::move(saved); });
    EXPECT_FALSE(answer); // answered later, on the main thread
    host.runPostedWork();
    return answer;
}

} // namespace

TEST_F(PhotoLibraryTest, SavedPicturesAreNewJpegsListedAsTheNewest)
{
    // Takes the first number, so the two saves must move on to 0002 and 0003 and leave its bytes
    // alone.
    test::writePicture(folder / "IMG_0001.jpg", test::solidPicture(8, 8, 200, 0, 0), "2020:01:02 03:04:05");
    const std::string before = test::readFile(folder / "IMG_0001.jpg");

    const auto first = saveAndWait(library, host, test::solidPicture(40, 30, 0, 160, 0));
    const auto second = saveAndWait(library, host, test::solidPicture(20, 50, 0, 0, 160));
    // Streams the error only if there is one; with no answer at all there is nothing to read a
    // message from.
    ASSERT_TRUE(first && *first) << (first && !*first ? first->error().message : "no answer");
    ASSERT_TRUE(second && *second);

    EXPECT_EQ(**first, "IMG_0002.jpg");
    EXPECT_EQ(**second, "IMG_0003.jpg");
    EXPECT_EQ(test::readFile(folder / "IMG_0001.jpg"), before); // never over a file
    const auto assets = library.fetchAssets();
    ASSERT_EQ(assets.size(), 3u);
    // Entry 0 is the picture dated 2020. The saved ones follow in the order they were saved.
    EXPECT_EQ(assets[1].localIdentifier, **first);
    EXPECT_EQ(assets[2].localIdentifier, **second);
    EXPECT_EQ(assets[1].pixelWidth, 40);
    EXPECT_EQ(assets[2].pixelHeight, 50);
    const std::string saved = test::readFile(folder / **second);
    ASSERT_GE(saved.size(), 3u);
    EXPECT_EQ(saved.substr(0, 3), "\xFF\xD8\xFF"); // a JPEG
}

TEST_F(PhotoLibraryTest, SaveAnswersAnErrorWhenItCannot)
{
    struct Case {
        const char* name;
        PhotoAuthorizationStatus status;
        bool folderIsAFile;
        int code;
    };
    const Case cases[] = {
        { "access denied", PhotoAuthorizationStatus::denied, false, PhotoLibrary::accessDenied },
        // A folder that cannot be written, even by the superuser the tests may run as.
        { "folder not writable", PhotoAuthorizationStatus::authorized, true, PhotoLibrary::saveFailed },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        library.setAuthorizationStatus(c.status);
        // A plain file where a folder is needed: "Pictures" cannot be created below it, whatever
        // the user's rights.
        const auto blocked = home.path() / "blocked";
        test::writeFile(blocked, "not a folder");
        test::ScopedEnvironment where { "QUILLON_PHOTO_LIBRARY",
            (c.folderIsAFile ? blocked / "Pictures" : folder).c_str() };
        const auto answer = saveAndWait(library, host, test::solidPicture(4, 4, 1, 2, 3));
        ASSERT_TRUE(answer);
        ASSERT_FALSE(*answer);
        EXPECT_EQ(answer->error().domain, PhotoLibrary::kErrorDomain);
        EXPECT_EQ(answer->error().code, c.code);
        // Neither failure may leave anything behind: the usual folder still holds just "cloud",
        // and that is empty.
        EXPECT_TRUE(std::filesystem::is_empty(folder / "cloud"));
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1); // only "cloud"
    }
}
