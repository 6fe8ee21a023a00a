/*
 * Checks how a document item turns its stored values into what the user sees: date and size
 * labels, note sticker, progress display, title and picture. The tests push a value through a
 * setter, then read back both the stored value and the view that shows it. Display type 0 is the
 * grid and 1 the list; after a switch the tests run a layout pass before they look at frames or
 * alphas. The wording of dates is also tested on its own, against a fixed present moment.
 */
#include "app/filemanager/browser/ModifiedDateText.h"
#include "kit/foundation/DateFormatter.h"
#include "kit/foundation/UserDefaults.h"
#include "tests/app/filemanager/browser/BrowserTestSupport.h"

#include <algorithm>
#include <ranges>

namespace {

using FileItem_ = BrowserTest;

// The text must match the pattern, because value() is called on the result with no check for a
// failed parse.
kit::Date deviceDate(const char* text)
{
    kit::DateFormatter formatter;
    formatter.setDateFormat("yyyy-MM-dd HH:mm");
    return formatter.dateFromString(text).value();
}

// Expected text for dates outside the relative range. It comes from a formatter rather than a
// literal, so the test does not depend on how the device's locale writes a date.
std::string mediumDateAndShortTime(const char* text)
{
    kit::DateFormatter formatter;
    formatter.setDateStyle(kit::DateFormatter::Style::medium);
    formatter.setTimeStyle(kit::DateFormatter::Style::shortStyle);
    return formatter.stringFromDate(deviceDate(text));
}

// Compares contents, not identity. Two absent images count as different, so a picture that failed
// to load cannot make a check pass.
bool samePixels(const std::optional<kit::Image>& a, const std::optional<kit::Image>& b)
{
    return a && b && std::ranges::equal(a->pixels(), b->pixels());
}

} // namespace

TEST_F(FileItem_, ModifiedDatesReadRelativeToNow)
{
    const kit::Date now = deviceDate("2026-06-10 14:00"); // a Wednesday
    struct Case {
        const char* stored;
        std::string shown;
    };
    // Days are counted by the calendar, not in blocks of 24 hours: 18:30 on the 9th is only 19.5
    // hours before now and still reads "Yesterday". Weekday names stop at six days back, since
    // seven days back would be a Wednesday again and look like today's name. Text that is not a
    // date comes back unchanged.
    const Case cases[] = {
        { "2026-06-10 09:05", "Today 09:05" },
        { "2026-06-09 18:30", "Yesterday 18:30" },
        { "2026-06-11 08:00", "Tomorrow 08:00" },
        { "2026-06-07 10:15", "Sunday 10:15" }, // three days back
        { "2026-06-04 23:59", "Thursday 23:59" }, // six days back
        { "2026-06-03 10:00", mediumDateAndShortTime("2026-06-03 10:00") }, // seven days back
        { "2026-06-12 09:00", mediumDateAndShortTime("2026-06-12 09:00") }, // the day after tomorrow
        { "last week", "last week" },
        { "", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(modifiedDateText(c.stored, now), c.shown);
    }
}

TEST_F(FileItem_, ItemShowsItsModifiedDateAndSize)
{
    kit::DateFormatter formatter;
    formatter.setDateFormat("yyyy-MM-dd HH:mm");
    const std::string justNow = formatter.stringFromDate(kit::Date::now());
    auto file = addFile("Kitchen");
    file->setModifiedDate(justNow);
    EXPECT_EQ(file->modifiedDate(), justNow);
    // Ten characters of date and one space come before the time, so substr(11) leaves the "HH:mm"
    // part.
    EXPECT_EQ(file->modifiedDateLabel().text(), "Today " + justNow.substr(11));

    struct Case {
        std::uint64_t bytes;
        const char* shown;
    };
    // The unit changes just above 1024: 1025 / 1024 is 1.001, shown as "1.00 KB". A full 1048576
    // bytes still reads in KB, as 1048576 / 1024 = 1024.00.
    const Case cases[] = { { 1024, "1024 bytes" }, { 1025, "1.00 KB" }, { 1048576, "1024.00 KB" } };
    for (const auto& c : cases) {
        file->setFileSize(c.bytes);
        EXPECT_EQ(file->fileSize(), c.bytes);
        EXPECT_EQ(file->fileSizeLabel().text(), c.shown);
    }
}

TEST_F(FileItem_, NoteStickerComesStaysAndGoes)
{
    auto file = addFile("Kitchen");
    EXPECT_EQ(file->getNoteView(), nullptr);
    EXPECT_EQ(file->getNoteViewCopy(), nullptr);
    file->setNote("Buy tiles");
    ASSERT_NE(file->getNoteView(), nullptr);
    EXPECT_EQ(file->note(), "Buy tiles");
    EXPECT_EQ(file->getNoteView()->superview(), file.get());
    file->layoutSubviewsForGrid();
    EXPECT_EQ(file->getNoteView()->center(), (kit::Point { 37.5, 27 }));
    // The copy is a separate sticker with the same text and no superview, so a caller can place it
    // elsewhere while the original stays on the item.
    auto copy = file->getNoteViewCopy();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->text(), "Buy tiles");
    EXPECT_EQ(copy->superview(), nullptr);

    // A single space is still a note and keeps its sticker. The empty string is what removes the
    // sticker, and the record is cleared with it.
    file->setNote(" ");
    ASSERT_NE(file->getNoteView(), nullptr);
    EXPECT_EQ(file->note(), " ");
    file->setNote("");
    EXPECT_EQ(file->getNoteView(), nullptr);
    EXPECT_EQ(file->note(), "");
    EXPECT_EQ(file->record().note, "");
}

TEST_F(FileItem_, ProgressShowsWholePercentsAndEndsUnshaded)
{
    auto file = addFile("Kitchen");
    file->setProgress(40); // before the display exists: only stored
    EXPECT_EQ(file->progress(), 40);
    EXPECT_FALSE(file->progressViews().shown());
    file->showProgressWithImage(FMSDCont::shared().imageNamedCached("fm_cloudDownloadIcon.png"));
    ASSERT_TRUE(file->progressViews().shown());
    // The display starts at 0% even though 40 was stored before it was shown; the label moves with
    // the next setProgress().
    EXPECT_EQ(file->progressViews().percentLabel()->text(), "0%");
    EXPECT_EQ(file->pictureView().alpha(), 0.5);
    // The label drops the fraction instead of rounding, so 99.9 does not read as 100% before the
    // work is done.
    file->setProgress(99.9);
    EXPECT_EQ(file->progressViews().percentLabel()->text(), "99%");
    const kit::Rect thumbnail = file->pictureView().frame();
    const kit::Rect ring = file->progressViews().ringView()->frame();
    EXPECT_NEAR(ring.size.width, 0.75 * thumbnail.size.width, 1e-9);
    EXPECT_NEAR(ring.midX(), thumbnail.midX(), 1e-9);
    // The list bar already exists in the grid but is transparent; the ring and the bar trade
    // places when the display type changes.
    EXPECT_EQ(file->progressViews().listBar()->alpha(), 0);

    container->setDistplayType(1);
    container->layoutItemsIfNeeded(false);
    // The bar uses the unrounded progress: 99.9 gives 0.999 of the item's width, although the
    // label says 99%.
    EXPECT_NEAR(file->progressViews().listBar()->frame().size.width, 0.999 * file->bounds().size.width, 1e-9);
    EXPECT_EQ(file->progressViews().ringView()->alpha(), 0);

    // Selected first, to show that hiding the progress restores full opacity without dropping the
    // selection. The stored progress value survives as well.
    file->setSelected(true);
    file->hideProgress();
    EXPECT_TRUE(file->selected());
    EXPECT_EQ(file->pictureView().alpha(), 1);
    EXPECT_EQ(file->titleView().alpha(), 1);
    EXPECT_FALSE(file->progressViews().shown());
    EXPECT_EQ(file->progress(), 99.9);
}

TEST_F(FileItem_, ListHidesTheSizeInEditMode)
{
    auto file = addFile("Kitchen");
    container->setDistplayType(1);
    container->layoutItemsIfNeeded(false);
    EXPECT_EQ(file->fileSizeLabel().alpha(), 1);
    // The first wobble() puts the item into edit mode, where the check mark appears and the size
    // gives way.
    file->wobble();
    EXPECT_EQ(file->fileSizeLabel().alpha(), 0);
    ASSERT_NE(file->checkMark(), nullptr);
    EXPECT_EQ(file->checkMark()->frame().origin, (kit::Point { 2, 18 }));
    // A layout pass during edit mode must not bring the size label back.
    container->layoutItemsIfNeeded(false);
    EXPECT_EQ(file->fileSizeLabel().alpha(), 0);
    file->stopWobble();
    EXPECT_EQ(file->fileSizeLabel().alpha(), 1);
    EXPECT_EQ(file->checkMark(), nullptr);
    container->setDistplayType(0);
    container->layoutItemsIfNeeded(false);
    // In the grid the size label stays hidden outside edit mode too.
    EXPECT_EQ(file->fileSizeLabel().alpha(), 0);
}

TEST_F(FileItem_, TitleShowsTheExtensionWhenAsked)
{
    struct Case {
        bool showExtensions;
        const char* title;
        const char* shown;
    };
    // The extension comes from the file path, not the title: "kitchen-1.qlf" and "Kitchen" give
    // "Kitchen.qlf". An empty title shows the substitute name without an extension, while title()
    // still returns the empty string.
    const Case cases[] = {
        { true, "Kitchen", "Kitchen.qlf" },
        { false, "Kitchen", "Kitchen" },
        { true, "", "Untitled" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        kit::UserDefaults::standard()->setBool("showPathExtensions", c.showExtensions);
        auto file = FMFileView::create(container);
        file->setFilePath("kitchen-1.qlf");
        file->setTitle(c.title);
        EXPECT_EQ(file->titleView().text(), c.shown);
        EXPECT_EQ(file->title(), c.title);
    }
    // The standard defaults are shared by the whole process, so the setting is put back for the
    // tests that follow.
    kit::UserDefaults::standard()->setBool("showPathExtensions", false);
}

TEST_F(FileItem_, MissingPictureShowsTheGenericIcon)
{
    auto file = addFile("Kitchen");
    const auto generic = FMSDCont::shared().imageNamedCached("fm_unknownIcon.png");
    ASSERT_TRUE(generic);
    EXPECT_TRUE(samePixels(file->image(), generic));
    const auto note = FMSDCont::shared().imageNamedCached("fm_note.png");
    file->setImage(note);
    EXPECT_TRUE(samePixels(file->image(), note));
    // Clearing the picture goes back to the generic icon, not to the note picture set just before.
    file->setImage(std::nullopt);
    EXPECT_TRUE(samePixels(file->image(), generic));
}

TEST_F(FileItem_, OutsideTitlesStayOnOneLineInsideTheirLabel)
{
    const std::string longName(400, 'W');
    std::string combining;
    // Sixty letters with two combining marks each: 180 code points that take the width of about 60
    // letters.
    for (int i = 0; i < 60; ++i)
        combining += "e\u0301\u0323";
    // Titles that could break a one-line label: one far too wide, right-to-left text, stacked
    // marks, control characters and line separators, invalid UTF-8, and joined emoji. The c_str()
    // pointers need longName and combining to stay alive and unchanged.
    const char* const titles[] = {
        longName.c_str(),
        "\u05D3\u05D9\u05E8\u05D4 \u05D1\u05EA\u05DC \u05D0\u05D1\u05D9\u05D1 \u05E7\u05D5\u05DE\u05D4 "
        "\u05E9\u05DC\u05D9\u05E9\u05D9\u05EA "
        "\u05E2\u05DD \u05DE\u05E8\u05E4\u05E1\u05EA \u05D2\u05D3\u05D5\u05DC\u05D4",
        combining.c_str(),
        "Line one\nLine two\rthree\u2028four\tfive\x01six",
        "\xFF\xFE broken \xC3",
        "\U0001F469\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466 family \U0001F1F8\U0001F1EE flags repeated many "
        "times over \U0001F469\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466",
    };
    auto file = addFile("Kitchen");
    for (const int displayType : { 0, 1 }) {
        container->setDistplayType(displayType);
        for (const char* title : titles) {
            SCOPED_TRACE(std::string(displayType == 0 ? "grid: " : "list: ") + title);
            file->setTitle(title);
            container->layoutItemsIfNeeded(false);
            const kit::Label& label = file->titleView();
            // Control characters are kept out of the label's text, while title() must still return
            // the title exactly as it was set.
            EXPECT_EQ(label.text().find_first_of("\n\r\t\x01"), std::string::npos);
            const kit::Rect text = label.textRect();
            EXPECT_LE(text.size.width, label.bounds().size.width + 0.5);
            // The height limit is one line plus a point of tolerance, so a title that wraps fails
            // here even when its width fits.
            EXPECT_LE(text.size.height, label.font().lineHeight() + 1);
            EXPECT_EQ(file->title(), title);
        }
    }
}
