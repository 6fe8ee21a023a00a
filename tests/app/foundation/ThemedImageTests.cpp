/*
 * Checks how pictures, colours and fonts are picked for the device and the current theme. Lookups
 * run against a temporary resource folder through a library that notes each name it is asked for,
 * so the tests can compare the order of attempts as well as the picture found. A lookup tries the
 * size variants of one theme level, then goes down to the next level. The theme belongs to the
 * shared library and the device profile to the process, so tests that change them put them back
 * for those that follow.
 */
#include "app/foundation/FMSDCont.h"
#include "app/foundation/FileManagerTheme.h"
#include "app/foundation/ImageExtensions.h"
#include "kit/foundation/UserDefaults.h"
#include "tests/app/foundation/DeviceProfileFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempHome.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

// Looks pictures up in a temporary resource folder and records every file it was asked for.
class RecordingLibrary final : public FMSDCont {
public:
    explicit RecordingLibrary(std::filesystem::path folder)
        : folder(std::move(folder))
    {
    }

    std::string resourceFolder() override { return folder.string(); }
    // Notes the name before passing it on, so misses are recorded as well as hits, in the order
    // they were tried.
    std::string resourcePath(std::string_view name) override
    {
        tries.emplace_back(name);
        return FMSDCont::resourcePath(name);
    }

    std::filesystem::path folder;
    std::vector<std::string> tries;
};

// A picture whose pixel width tells the files apart.
void writePicture(const std::filesystem::path& path, int width)
{
    // One pixel high, four bytes per pixel. The tests read the width back to learn which file was
    // loaded.
    auto png = kit::Image::fromPixels(width, 1, std::vector<std::uint8_t>(width * 4, 0xff)).pngData();
    // ASSERT needs a function that returns void, and a failure leaves this helper, not the test
    // that called it.
    ASSERT_TRUE(png);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), png->size());
}

class ThemedImages : public testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directories(resources); }
    // The device profile outlives the test, so the default is put back here.
    void TearDown() override { useDeviceProfile(kit::Device::kDefaultProfile); }

    // Must stay above resources, whose initial value is built from this path; members are
    // initialised in the order they are declared.
    test::TempHome home;
    std::filesystem::path resources = home.path() / "resources";
};

} // namespace

TEST_F(ThemedImages, TriesSizeVariantsInTheDevicesOrder)
{
    struct Case {
        const char* profile;
        std::vector<std::string> tries;
    };
    // The device's own density comes first and others follow as a fallback: the older tablet tries
    // plain files before @2x, while the newer one starts with @2x. The tablets also look for ~ipad
    // names, and one phone begins with a -568 variant.
    const Case cases[] = {
        { "ipad", { "icon@2x~ipad.png", "icon@2x.png", "icon~ipad.png", "icon.png" } },
        { "ipad-2", { "icon~ipad.png", "icon.png", "icon@2x.png" } },
        { "iphone-8-plus", { "icon@3x.png", "icon@2x.png", "icon.png" } },
        { "iphone-se", { "icon-568@2x.png", "icon@2x.png", "icon.png" } },
        { "iphone-8", { "icon@2x.png", "icon.png" } },
        { "iphone-x", { "icon@2x.png", "icon.png" } },
        { "iphone-3gs", { "icon.png" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile);
        useDeviceProfile(c.profile);
        RecordingLibrary library(resources);
        test::LogCapture log;
        // Theme 1 uses the plain name without a number, so the recorded names cover one level and
        // show nothing but the size variants.
        EXPECT_EQ(library.imageNamed("icon.png", 1), std::nullopt);
        EXPECT_EQ(library.tries, c.tries);
        EXPECT_EQ(log.lines(),
            (std::vector<std::string> { "[staticDataContainer imageNamed:] file does not exist for image: icon.png" }));
    }
}

TEST_F(ThemedImages, FallsBackThroughLowerThemes)
{
    useDeviceProfile("iphone-8");
    writePicture(resources / "icon@2x.png", 7);
    RecordingLibrary library(resources);
    test::LogCapture log;

    auto image = library.imageNamed("icon.png", 3);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 7);
    EXPECT_EQ(image->scale(), 2);
    // Theme 3 tries both sizes of _3, then both of _2, then the plain name. The search ends at the
    // first file that exists, so icon.png is not asked for. The scale of 2 comes from the @2x
    // file.
    EXPECT_EQ(library.tries,
        (std::vector<std::string> { "icon_3@2x.png", "icon_3.png", "icon_2@2x.png", "icon_2.png", "icon@2x.png" }));
    // A fallback that ends in a picture is normal and logs nothing.
    EXPECT_TRUE(log.lines().empty());

    library.tries.clear();
    writePicture(resources / "icon_1.png", 3);
    // Theme 0 starts at _1 and finds the new file, so the width is 3 and the plain @2x picture, 7
    // wide, is not reached.
    EXPECT_EQ(library.imageNamed("icon.png", 0)->pixelWidth(), 3);
    EXPECT_EQ(library.tries, (std::vector<std::string> { "icon_1@2x.png", "icon_1.png" }));

    library.tries.clear();
    // The size suffix goes between the name and its extension. With no extension the dot is still
    // written, which gives names such as "plain@2x.".
    EXPECT_EQ(library.imageNamed("plain", 0), std::nullopt);
    EXPECT_EQ(library.tries, (std::vector<std::string> { "plain_1@2x.", "plain_1.", "plain@2x.", "plain." }));
}

TEST_F(ThemedImages, ReportsMissingPicturesOncePerThemeLevel)
{
    useDeviceProfile("iphone-8");
    RecordingLibrary library(resources);
    test::LogCapture log;
    // Three levels give three lines: the plain level reports the missing file, and levels 3 and 2
    // each add that nothing was loaded.
    EXPECT_EQ(library.imageNamed("fm_none.png", 3), std::nullopt);
    EXPECT_EQ(log.lines(),
        (std::vector<std::string> {
            "[staticDataContainer imageNamed:] file does not exist for image: fm_none.png",
            "[staticDataContainer imageNamed:] could not load image: fm_none.png",
            "[staticDataContainer imageNamed:] could not load image: fm_none.png",
        }));

    test::LogCapture unknownTheme;
    // Theme 7 has no level to search, so the log has no line about a missing file.
    EXPECT_EQ(library.imageNamed("fm_none.png", 7), std::nullopt);
    EXPECT_EQ(unknownTheme.lines(),
        (std::vector<std::string> { "[staticDataContainer imageNamed:] could not load image: fm_none.png" }));
}

TEST_F(ThemedImages, UndecodableFileEndsTheLookup)
{
    useDeviceProfile("iphone-8");
    // The file exists, so the lookup settles on it and then cannot decode it. The good plain
    // picture is not used: falling back depends on a file being absent, not on its being
    // unreadable.
    std::ofstream(resources / "broken_3.png") << "not a picture";
    writePicture(resources / "broken.png", 5);
    RecordingLibrary library(resources);
    test::LogCapture log;
    EXPECT_EQ(library.imageNamed("broken.png", 3), std::nullopt);
    EXPECT_EQ(log.lines(),
        (std::vector<std::string> { "[staticDataContainer imageNamed:] could not load image: broken.png" }));
}

TEST_F(ThemedImages, CachedLookupKeepsPicturesAndFallsBackQuietly)
{
    useDeviceProfile("iphone-8");
    // The expectations below assume an empty cache, so values left by earlier tests are cleared
    // first.
    FMSDCont::resetProcessValuesForTesting();
    writePicture(resources / "frame_2.png", 4);
    writePicture(resources / "frame@2x.png", 6);
    RecordingLibrary library(resources);
    test::LogCapture log;

    // There is no frame_3, so theme 3 goes down to frame_2, 4 wide. Themes 0 and 1 end at the
    // plain @2x file, 6 wide.
    EXPECT_EQ(library.imageNamedCached("frame.png", 3)->pixelWidth(), 4);
    EXPECT_EQ(library.imageNamedCached("frame.png", 0)->pixelWidth(), 6);
    EXPECT_EQ(library.imageNamedCached("frame.png", 1)->pixelWidth(), 6);
    EXPECT_EQ(library.imageNamedCached("other.png", 1), std::nullopt);

    std::filesystem::remove(resources / "frame_2.png");
    // Theme 2 was not asked for before, yet it gets the picture that was found for theme 3. The
    // file is gone, so it can only come from memory: what is kept belongs to the level where it
    // was found, not to the theme requested.
    EXPECT_EQ(library.imageNamedCached("frame.png", 2)->pixelWidth(), 4);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(ThemedImages, CacheLetsGoOnlyThePicturesNothingElseHolds)
{
    useDeviceProfile("iphone-8");
    FMSDCont::resetProcessValuesForTesting();
    writePicture(resources / "shown.png", 4);
    writePicture(resources / "closed.png", 6);
    RecordingLibrary library(resources);
    const auto shown = library.imageNamedCached("shown.png", 1);
    // The second result is a temporary that ends with this statement, so after it nothing outside
    // the cache holds that picture, while the first is still held by a local.
    ASSERT_TRUE(shown && library.imageNamedCached("closed.png", 1));

    library.forgetUnheldCachedImages();
    // With both files gone, a picture that is still returned must have been kept, and one that was
    // let go cannot be read again.
    std::filesystem::remove(resources / "shown.png");
    std::filesystem::remove(resources / "closed.png");
    EXPECT_EQ(library.imageNamedCached("shown.png", 1), shown) << "a picture still shown stays kept";
    EXPECT_EQ(library.imageNamedCached("closed.png", 1), std::nullopt) << "one nothing holds is read again";
}

TEST_F(ThemedImages, ThemeColoursPerTheme)
{
    auto& library = FMSDCont::shared();
    const auto white = kit::Color::white();
    // This is a function pointer, and default arguments do not carry over to calls through one, so
    // the table passes the alpha of 1 each time.
    const auto rgb = kit::Color::rgb255;
    struct Case {
        int theme;
        kit::Color theme_;
        kit::Color selection;
        kit::Color title;
        kit::Color action;
        kit::Color cancel;
    };
    // Theme 9 is unknown: it is stored as given but shows the colours of theme 0.
    const Case cases[] = {
        { 0, rgb(0, 122, 255, 1), rgb(0, 122, 255, 1), rgb(65, 65, 65, 1), rgb(0, 122, 255, 1), rgb(128, 128, 128, 1) },
        { 1, rgb(51, 162, 210, 1), rgb(51, 162, 210, 1), white, rgb(248, 249, 250, 1), rgb(248, 249, 250, 1) },
        { 2, rgb(39, 40, 45, 1), rgb(255, 204, 0, 1), white, white, rgb(39, 40, 45, 1) },
        { 3, rgb(39, 40, 45, 1), rgb(27, 131, 214, 1), white, white, rgb(39, 40, 45, 1) },
        { 9, rgb(0, 122, 255, 1), rgb(0, 122, 255, 1), rgb(65, 65, 65, 1), rgb(0, 122, 255, 1), rgb(128, 128, 128, 1) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.theme);
        library.setGUITheme(c.theme);
        EXPECT_EQ(library.guiTheme(), c.theme);
        EXPECT_EQ(library.defaultThemeColor(), c.theme_);
        EXPECT_EQ(library.defaultSelectionColor(), c.selection);
        EXPECT_EQ(library.titleColor(), c.title);
        EXPECT_EQ(library.actionButtonTitleColor(), c.action);
        EXPECT_EQ(library.cancelButtonTitleColor(), c.cancel);
    }
    library.setGUITheme(0);
}

TEST_F(ThemedImages, SelectionColourAsksTheReceiversThemeColour)
{
    // Theme 1 takes its selection colour from the overridable theme colour, so the override shows
    // through. Theme 3 has a selection colour of its own and ignores it. The theme is set on the
    // shared library and still applies to this separate object.
    struct Tinted final : FMSDCont {
        kit::Color defaultThemeColor() override { return kit::Color::rgb255(1, 2, 3); }
    } tinted;
    FMSDCont::shared().setGUITheme(1);
    EXPECT_EQ(tinted.defaultSelectionColor(), kit::Color::rgb255(1, 2, 3));
    FMSDCont::shared().setGUITheme(3);
    EXPECT_EQ(tinted.defaultSelectionColor(), kit::Color::rgb255(27, 131, 214));
    FMSDCont::shared().setGUITheme(0);
}

TEST_F(ThemedImages, FileManagerSetsTheStoredOrDefaultTheme)
{
    auto& library = FMSDCont::shared();
    // Nothing is stored yet, so the file manager's default of 3 applies. Once a value is stored,
    // it wins.
    setFileManagerGUITheme();
    EXPECT_EQ(library.guiTheme(), 3);
    kit::UserDefaults::standard()->setInteger("gui_theme", 2);
    setFileManagerGUITheme();
    EXPECT_EQ(library.guiTheme(), 2);
    library.setGUITheme(0);
}

TEST_F(ThemedImages, ThumbnailFramesExistInEveryTheme)
{
    useDeviceProfile("iphone-8");
    // The shared library reads the app's own resources, not the temporary folder, so this fails if
    // a theme's frames are missing there.
    auto& library = FMSDCont::shared();
    for (int theme : { 0, 1, 2, 3 }) {
        SCOPED_TRACE(theme);
        library.setGUITheme(theme);
        auto plain = library.getFrameFileImage(false, 1);
        ASSERT_TRUE(plain);
        EXPECT_EQ(plain->size(), (kit::Size { 20, 20 }));
        // The small plain frame carries cap insets, so it can stretch around a thumbnail with its
        // borders intact. The large and cloud frames must come back at a fixed size.
        EXPECT_EQ(plain->capInsets(), (kit::EdgeInsets { 8, 8, 11, 11 }));
        auto large = library.getFrameFileImage(false, 2);
        ASSERT_TRUE(large);
        EXPECT_EQ(large->size(), (kit::Size { 128, 108 }));
        EXPECT_FALSE(large->isResizable());
        auto cloud = library.getFrameFileImage(true, 1);
        ASSERT_TRUE(cloud);
        EXPECT_FALSE(cloud->isResizable());
        EXPECT_FALSE(*cloud == *large);
    }
    library.setGUITheme(0);
}

TEST_F(ThemedImages, ThemeFontsAreTheSameInEveryTheme)
{
    auto& library = FMSDCont::shared();
    for (int theme : { 0, 3 }) {
        SCOPED_TRACE(theme);
        library.setGUITheme(theme);
        EXPECT_EQ(library.titleFont(), *kit::Font::named("HelveticaNeue", 18));
        EXPECT_EQ(library.actionButtonFont(), *kit::Font::named("HelveticaNeue-Light", 16));
        EXPECT_EQ(library.cancelButtonFont(), *kit::Font::named("HelveticaNeue-Light", 16));
    }
    library.setGUITheme(0);
}

TEST_F(ThemedImages, PngByNameFallsBackToThePlainPicture)
{
    // Two devices of different density: the size in points has to be 20 by 20 on both, whichever
    // file was used.
    for (const char* profile : { "ipad", "iphone-3gs" }) {
        SCOPED_TRACE(profile);
        useDeviceProfile(profile);
        auto frame = imageNamedPng("fm_frameFileQL");
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->size(), (kit::Size { 20, 20 }));
    }
    EXPECT_EQ(imageNamedPng("fm_noSuchPicture"), std::nullopt);
}
