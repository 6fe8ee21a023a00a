/*
 * Runs PhotoLibraryPicker::getResourceForDict on files in a temporary photo folder and checks how
 * each fetch ends. A shared record collects what the progress, success and failure callbacks
 * deliver, and the tests wait on it before checking. Files under "cloud" go through a simulated
 * download, which moves on as the test advances the host's clock. Local files skip that stage and
 * report no progress.
 */
#include "kit/foundation/Dispatch.h"
#include "tests/app/capture/PickerFixture.h"
#include "tests/support/Stage.h"

#include <algorithm>
#include <optional>

namespace {

// What one fetch reported, in order.
struct FetchRecord {
    std::vector<int> percents;
    std::optional<kit::Image> picture;
    bool succeeded = false;
    // Kept apart from data so that a test can tell whether bytes were handed over without looking
    // at them.
    bool dataGiven = false;
    std::optional<std::vector<std::uint8_t>> data;
    std::optional<kit::Error> error;
    // Starts true and is combined with each new check, so a single callback on another thread
    // leaves it false for good.
    bool onMainThread = true;

    bool ended() const { return succeeded || error; }
};

class PhotoLibraryPickerFetch : public PickerTest {
protected:
    void SetUp() override { start("iphone-se"); }

    // Returns at once, possibly before the fetch has ended. The callbacks each hold the record by
    // shared pointer, so it stays valid however late they run; callers wait for ended() before
    // they read it.
    std::shared_ptr<FetchRecord> fetch(
        const std::string& identifier, PhotoLibraryPicker::Form form = PhotoLibraryPicker::Form::picture)
    {
        auto record = std::make_shared<FetchRecord>();
        PhotoLibraryPicker::getResourceForDict(
            kit::Value::Dictionary { { PhotoLibraryPicker::kPickedAssetKey, identifier } },
            [record](int percent) {
                record->onMainThread = record->onMainThread && kit::isMainThread();
                record->percents.push_back(percent);
            },
            [record](std::optional<kit::Image> picture, std::optional<std::vector<std::uint8_t>> data) {
                record->onMainThread = record->onMainThread && kit::isMainThread();
                record->succeeded = true;
                record->picture = std::move(picture);
                record->dataGiven = data.has_value();
                record->data = std::move(data);
            },
            [record](const kit::Error& error) {
                record->onMainThread = record->onMainThread && kit::isMainThread();
                record->error = error;
            },
            form);
        return record;
    }
};

} // namespace

TEST_F(PhotoLibraryPickerFetch, LocalPictureArrivesAtOnce)
{
    test::writePicture(folder / "near.png", test::solidPicture(64, 48, 10, 20, 30), "");
    auto record = fetch("near.png");
    ASSERT_TRUE(test::waitFor([&] { return record->ended(); }));
    EXPECT_TRUE(record->succeeded);
    ASSERT_TRUE(record->picture);
    EXPECT_EQ(record->picture->pixelWidth(), 64);
    // A fetch in the picture form gives the decoded image and no bytes; the stored-bytes form does
    // the reverse.
    EXPECT_FALSE(record->dataGiven);
    EXPECT_TRUE(record->percents.empty());
    EXPECT_TRUE(record->onMainThread);
}

TEST_F(PhotoLibraryPickerFetch, LocalPictureArrivesAsItsStoredBytesWhenAskedSo)
{
    test::writePicture(folder / "near.jpg", test::solidPicture(64, 48, 10, 20, 30), "2024:05:06 07:08:09");
    auto record = fetch("near.jpg", PhotoLibraryPicker::Form::storedBytes);
    ASSERT_TRUE(test::waitFor([&] { return record->ended(); }));
    EXPECT_TRUE(record->succeeded);
    EXPECT_FALSE(record->picture);
    const std::string stored = test::readFile(folder / "near.jpg");
    ASSERT_TRUE(record->data);
    // The bytes must equal the file exactly, so a picture that was decoded and encoded again would
    // not pass. Comparing inside EXPECT_TRUE keeps a failure from printing both arrays.
    EXPECT_TRUE(*record->data == std::vector<std::uint8_t>(stored.begin(), stored.end()));
    EXPECT_TRUE(record->percents.empty());
    EXPECT_TRUE(record->onMainThread);
}

TEST_F(PhotoLibraryPickerFetch, CloudPictureReportsProgressThenArrives)
{
    test::writePicture(folder / "cloud" / "far.png", test::solidPicture(64, 48, 10, 20, 30), "");
    // The rate is the file's size divided by 0.4, so the download takes 0.4 seconds whatever size
    // the PNG encoder produces.
    kit::PhotoLibrary::shared().setDownloadRate(double(std::filesystem::file_size(folder / "cloud" / "far.png")) / 0.4);
    auto record = fetch("cloud/far.png");
    ASSERT_TRUE(test::waitFor([&] { return !record->percents.empty(); }));
    // The clock has not been advanced since the fetch began, so the opening 0 is the only report.
    EXPECT_EQ(record->percents, std::vector<int> { 0 });
    for (int step = 0; step < 4; ++step)
        host->advance(0.1);
    ASSERT_TRUE(record->succeeded);
    // One opening report and one for each of the four steps of 0.1 make five, the last of them at
    // 100.
    EXPECT_EQ(record->percents.size(), 5u);
    EXPECT_EQ(record->percents.back(), 100);
    EXPECT_TRUE(std::is_sorted(record->percents.begin(), record->percents.end()));
    ASSERT_TRUE(record->picture);
    EXPECT_EQ(record->picture->pixelHeight(), 48);
    EXPECT_FALSE(test::shownAlert());
    EXPECT_TRUE(record->onMainThread);

    // Downloaded once, it stays local.
    auto again = fetch("cloud/far.png");
    ASSERT_TRUE(test::waitFor([&] { return again->ended(); }));
    EXPECT_TRUE(again->picture);
    // The slow rate is still set and the clock is not advanced, so a second download would show
    // progress and could not finish.
    EXPECT_TRUE(again->percents.empty());
}

TEST_F(PhotoLibraryPickerFetch, FailedDownloadShowsTheAlertThenFails)
{
    test::writePicture(folder / "cloud" / "far.png", test::solidPicture(64, 48, 10, 20, 30), "");
    kit::PhotoLibrary::shared().setNetworkAvailable(false);
    auto record = fetch("cloud/far.png");
    // Even with the network off, the opening progress report comes first; the failure follows once
    // the clock moves.
    ASSERT_TRUE(test::waitFor([&] { return !record->percents.empty(); }));
    host->advance(0.1);
    ASSERT_TRUE(record->error);
    EXPECT_FALSE(record->succeeded);
    EXPECT_EQ(record->error->domain, kit::PhotoLibrary::kErrorDomain);
    EXPECT_EQ(record->error->code, kit::PhotoLibrary::downloadFailed);
    auto alert = test::shownAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Unable to download photo from iCloud");
    EXPECT_EQ(alert->message(), "The network connection is off.");
    ASSERT_EQ(alert->numberOfButtons(), 1);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "OK");
}

TEST_F(PhotoLibraryPickerFetch, ItemWithoutAPictureFails)
{
    test::writePicture(folder / "gone.png", test::solidPicture(8, 8, 0, 0, 0), "");
    // The file starts with the PNG signature but holds no image after it, so it is found and then
    // fails to decode.
    ASSERT_TRUE(test::writeFile(folder / "broken.png", "\x89PNG\r\n\x1a\n but nothing after"));
    struct Case {
        const char* name;
        kit::Value item;
    };
    std::filesystem::remove(folder / "gone.png");
    // Four different causes must end in the same noPicture error: a file deleted before the fetch,
    // one that cannot be decoded, an item without the key, and a path that climbs out of the
    // library folder.
    const Case cases[] = {
        { "file gone", kit::Value::Dictionary { { PhotoLibraryPicker::kPickedAssetKey, "gone.png" } } },
        { "unreadable picture", kit::Value::Dictionary { { PhotoLibraryPicker::kPickedAssetKey, "broken.png" } } },
        { "no identifier", kit::Value::Dictionary {} },
        { "outside the library", kit::Value::Dictionary { { PhotoLibraryPicker::kPickedAssetKey, "../x.png" } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto record = std::make_shared<FetchRecord>();
        PhotoLibraryPicker::getResourceForDict(
            c.item, [](int) {}, [record](auto, auto) { record->succeeded = true; },
            [record](const kit::Error& error) { record->error = error; });
        ASSERT_TRUE(test::waitFor([&] { return record->ended(); }));
        EXPECT_FALSE(record->succeeded);
        ASSERT_TRUE(record->error);
        EXPECT_EQ(record->error->code, PhotoLibraryPicker::noPicture);
    }
}
