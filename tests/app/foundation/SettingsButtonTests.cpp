/*
 * Drives `FMSettingsButton`, a settings row whose numeric type decides which parts it is built
 * from, such as a check icon, a switch, a text field or a badge. The tests create rows through a
 * common fixture, then change, tap or type into them and compare parts, frames, rendered pixels
 * and the messages sent to a recording delegate. Changes made by code stay silent, while the
 * user's taps and typing reach the delegate. Position and rounding set how a row looks within its
 * group, and the colours come from the theme held by the shared `FMSDCont`, which rows pick up in
 * `updateTheme`.
 */
#include "app/foundation/FMSettingsButton.h"
#include "tests/app/foundation/PopupFixture.h"
#include "tests/kit/ui/Pixels.h"
#include "tests/support/Artefacts.h"
#include "tests/support/RectExpectations.h"

#include <algorithm>

using kit::Rect;

namespace {

// Turns every delegate call into a line of text, so that one comparison checks which messages
// came, with what content and in what order.
class RowOwner final : public FMSettingsButtonDelegate {
public:
    void toggledSwitchForButton(FMSettingsButton&, bool isOn) override
    {
        messages.push_back(std::string("switch ") + (isOn ? "on" : "off"));
    }
    void textFieldDidEndEditingForButton(FMSettingsButton&, const std::string& text) override
    {
        messages.push_back("ended " + text);
    }
    void textFieldShouldReturnForButton(FMSettingsButton&, const std::string& text) override
    {
        messages.push_back("return " + text);
    }
    std::vector<std::string> messages;
};

constexpr const char* kCheckIcon = "fm_settingsCheckIcon.png";

std::optional<std::string> iconFor(int type)
{
    switch (type) {
    case 1:
    case 7:
    case 9:
        return std::string("showSettingsIcon.png");
    case 2:
        return std::string(kCheckIcon);
    case 8:
        return std::string("fm_unknownIcon.png");
    default:
        // These types are created without an icon name, and the table of parts expects no icon
        // view for them.
        return std::nullopt;
    }
}

bool samePixels(const std::optional<kit::Image>& a, const std::optional<kit::Image>& b)
{
    // A missing image makes the result false, even when both are missing; otherwise two failed
    // image loads would count as a match.
    return a && b && std::ranges::equal(a->pixels(), b->pixels());
}

class SettingsRows : public PopupTest {
protected:
    std::shared_ptr<FMSettingsButton> row(
        int type, Rect frame = Rect::make(10, 40, 300, 44), const std::string& title = "Title", bool withOwner = true)
    {
        // The row is created 100 points wide and gets its real frame afterwards, so the expected
        // positions hold only if the layout follows the later frame. The owner is passed weakly;
        // an empty pointer makes a row without one.
        auto made = FMSettingsButton::create(Rect::make(0, 0, 100, 44), iconFor(type), title, type,
            withOwner ? std::weak_ptr<FMSettingsButtonDelegate>(rowOwner) : std::weak_ptr<FMSettingsButtonDelegate>());
        made->setFrame(frame);
        return show(made);
    }
    kit::Image picture(kit::View& view)
    {
        // Encoding and decoding again gives the pixels of this one view as rendered, with corners
        // cut by a mask left transparent.
        auto png = host->screenshot(view);
        EXPECT_TRUE(png);
        return kit::Image::decode(*png).value();
    }

    // Rows receive just a weak pointer to it, so the fixture has to keep the owner alive for the
    // whole test.
    std::shared_ptr<RowOwner> rowOwner = std::make_shared<RowOwner>();
};

} // namespace

TEST_F(SettingsRows, EachTypeHasItsOwnParts)
{
    struct Case {
        int type;
        bool icon, label, shade, arrow, toggle, field, info, badge;
    };
    // Types 4 and 6 have the same parts and differ in that 6 hides what is typed. The badge of
    // type 8 comes with both a button and a stars icon.
    const Case cases[] = {
        { 0, false, true, true, false, false, false, false, false },
        { 1, true, true, true, true, false, false, false, false },
        { 2, true, true, true, false, false, false, false, false },
        { 3, false, true, false, false, true, false, false, false },
        { 4, false, false, false, false, false, true, false, false },
        { 5, false, true, false, false, false, false, true, false },
        { 6, false, false, false, false, false, true, false, false },
        { 7, true, true, true, false, false, false, false, false },
        { 8, true, true, false, false, false, false, true, true },
        { 9, true, true, true, true, false, false, false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        auto r = row(c.type);
        EXPECT_EQ(r->type(), c.type);
        EXPECT_EQ(r->icon() != nullptr, c.icon);
        EXPECT_EQ(r->label() != nullptr, c.label);
        EXPECT_EQ(r->shade() != nullptr, c.shade);
        EXPECT_EQ(r->arrowIcon() != nullptr, c.arrow);
        EXPECT_EQ(r->switchButton() != nullptr, c.toggle);
        EXPECT_EQ(r->textField() != nullptr, c.field);
        EXPECT_EQ(r->textFieldDesc() != nullptr, c.field);
        EXPECT_EQ(r->infoLabel() != nullptr, c.info);
        EXPECT_EQ(r->freeButton() != nullptr, c.badge);
        EXPECT_EQ(r->starsIcon() != nullptr, c.badge);
        EXPECT_NE(r->separator(), nullptr);
        EXPECT_NE(r->topSeparator(), nullptr);
        if (c.field) {
            EXPECT_EQ(r->textFieldDesc()->text(), "Title");
            // The title given at creation serves as description and as initial text alike, until a
            // setter replaces one of them.
            EXPECT_EQ(r->getTextFieldText(), "Title");
            EXPECT_EQ(r->textField()->secureTextEntry(), c.type == 6);
        }
        // Messages for parts the type lacks change nothing.
        r->setTextFieldText("typed");
        r->setInfoText("value");
        r->setSelected(true);
        // Without a text field the getter returns an empty string, so callers need not check the
        // type before asking.
        EXPECT_EQ(r->getTextFieldText(), c.field ? "typed" : "");
        if (r->infoLabel()) {
            // For types 5 and 8 the call above must reach the label; for the others it has nothing
            // to change.
            EXPECT_EQ(r->infoLabel()->text(), "value");
        }
        EXPECT_FALSE(r->selected()) << "the button's own selected state never changes";
        // All rows of this loop share one frame, so the old one goes before the next is shown.
        r->removeFromSuperview();
    }
    // The texts and selections above were set by code, which must not be reported to the owner as
    // if the user had done it.
    EXPECT_TRUE(rowOwner->messages.empty());
}

TEST_F(SettingsRows, SelectedShowsTheCheckOrMovesTheSwitchSilently)
{
    auto check = row(2);
    // The check icon exists from the start and is shown or hidden through its alpha, so a
    // deselected row still has an icon view.
    EXPECT_EQ(check->icon()->alpha(), 0);
    check->setSelected(true);
    EXPECT_EQ(check->icon()->alpha(), 1);
    check->setSelected(false);
    EXPECT_EQ(check->icon()->alpha(), 0);
    EXPECT_FALSE(check->selected());

    auto toggle = row(3, Rect::make(10, 120, 300, 44));
    toggle->setSelected(true);
    EXPECT_TRUE(toggle->switchButton()->isOn());
    // Moving the switch from code sends nothing; the tap further down does, and is the single
    // message of this test.
    EXPECT_TRUE(rowOwner->messages.empty());
    // The switch ends 15 points before the right edge of the 300 point row, measured in the row's
    // own coordinates.
    EXPECT_EQ(toggle->switchButton()->frame().maxX(), 300 - 15);
    host->tap(*toggle->switchButton());
    EXPECT_FALSE(toggle->switchButton()->isOn());
    EXPECT_EQ(rowOwner->messages, std::vector<std::string> { "switch off" });
    EXPECT_FALSE(toggle->selected());
}

TEST_F(SettingsRows, ReturnEndsEditingFirstThenReportsTheSameText)
{
    for (int type : { 4, 6 }) {
        SCOPED_TRACE(type);
        // Both types report to the same owner, so the messages of the first pass must not count in
        // the second.
        rowOwner->messages.clear();
        auto r = row(type);
        // The field starts with the title as its text, which would otherwise mix with what is
        // typed.
        r->setTextFieldText("");
        ASSERT_TRUE(r->becomeFirstResponder());
        // The line break stands for the Return key. It ends editing before the return is reported,
        // so an owner that handles "return" finds the field already without focus.
        host->type("me@example.com\n");
        EXPECT_EQ(rowOwner->messages, (std::vector<std::string> { "ended me@example.com", "return me@example.com" }));
        EXPECT_FALSE(r->textField()->isFirstResponder());
        r->removeFromSuperview();
    }
    // Without an owner there is nobody to tell, yet Return must still end the editing.
    auto alone = row(4, Rect::make(10, 40, 300, 44), "E-mail", false);
    ASSERT_TRUE(alone->becomeFirstResponder());
    host->type("x\n");
    EXPECT_FALSE(alone->textField()->isFirstResponder());
}

TEST_F(SettingsRows, DescriptionWidthOnlyGrowsAndAlignsAGroup)
{
    auto r = row(4, Rect::make(10, 40, 300, 44), "E-mail");
    const kit::Font font = r->textFieldDesc()->font();
    // The width is cut to whole points, the same way the row stores it; a fractional value would
    // not compare equal.
    const int measured = static_cast<int>(FMSDCont::shared().sizeOfString("E-mail", font).width);
    EXPECT_EQ(r->minTextDescWidth(), measured);
    // A caller may widen the description beyond its measured text, which is how rows with
    // different descriptions get a common column.
    r->setMinTextDescWidth(measured + 40);
    EXPECT_EQ(r->minTextDescWidth(), measured + 40);
    r->setTextFieldDesc("A much longer description");
    const int wider = static_cast<int>(FMSDCont::shared().sizeOfString("A much longer description", font).width);
    ASSERT_GT(wider, measured + 40);
    EXPECT_EQ(r->minTextDescWidth(), wider);
    r->setTextFieldDesc("E");
    // The short "E" needs far less room, but the minimum keeps its largest value so far, so a
    // column once aligned does not move back.
    EXPECT_EQ(r->minTextDescWidth(), wider);
    // The label is 10 points wider than the stored minimum, and 40 points high with 2 above and
    // below in the 44 point row.
    EXPECT_EQ(r->textFieldDesc()->frame(), Rect::make(10, 2, wider + 10, 40));

    auto other = row(6, Rect::make(10, 84, 300, 44), "Password");
    // Taking the larger of both widths makes the fields start at the same x. Here `r` already
    // holds the larger one from the long description, so only `other` has to be set.
    other->setMinTextDescWidth(std::max(r->minTextDescWidth(), other->minTextDescWidth()));
    EXPECT_EQ(other->textField()->frame().origin.x, r->textField()->frame().origin.x);
    EXPECT_EQ(other->textField()->frame().maxX(), 300 - 10);
}

TEST_F(SettingsRows, GroupLookFollowsThePositionAndTheBounds)
{
    root->setBackgroundColor(kit::Color::rgb255(239, 239, 244));
    std::vector<std::shared_ptr<FMSettingsButton>> group;
    const int positions[] = { FMSettingsButton::kPositionFirst, FMSettingsButton::kPositionMiddle,
        FMSettingsButton::kPositionMiddle, FMSettingsButton::kPositionLast };
    for (int i = 0; i < 4; ++i) {
        // With a step of 44, equal to the row height, the four rows touch: 40, 84, 128 and 172.
        // They end at 216, which leaves a gap before the single row at 260.
        auto r = row(1, Rect::make(10, 40 + 44.0 * i, 300, 44));
        r->setPosition(positions[i]);
        r->setRounded(true);
        group.push_back(r);
    }
    auto single = row(3, Rect::make(10, 260, 300, 44));
    single->setPosition(FMSettingsButton::kPositionSingle);
    single->setRounded(true);
    // Runs what is still queued, so that the pictures below show the rows in their final look.
    host->runPostedWork();

    struct Corners {
        const char* name;
        FMSettingsButton* row;
        bool topRounded;
        bool bottomRounded;
    };
    const Corners cases[] = {
        { "first", group[0].get(), true, false },
        { "middle", group[1].get(), false, false },
        { "last", group[3].get(), false, true },
        { "single", single.get(), true, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const kit::Image image = picture(*c.row);
        const int right = image.pixelWidth() - 1;
        const int bottom = image.pixelHeight() - 1;
        // A transparent corner pixel means the mask cut it off. Each check compares two truth
        // values, so a corner that is rounded where it should be square fails too.
        EXPECT_EQ(test::pixelAt(image, 0, 0).alpha == 0, c.topRounded);
        EXPECT_EQ(test::pixelAt(image, right, 0).alpha == 0, c.topRounded);
        EXPECT_EQ(test::pixelAt(image, 0, bottom).alpha == 0, c.bottomRounded);
        EXPECT_EQ(test::pixelAt(image, right, bottom).alpha == 0, c.bottomRounded);
        // The inside of the row has to be opaque; without this check a wholly empty picture would
        // pass as rounded.
        EXPECT_EQ(test::pixelAt(image, 30, image.pixelHeight() / 2).alpha, 255);
        // A middle row has four square corners and therefore carries no mask at all, although
        // rounding is switched on for it.
        EXPECT_EQ(c.row->layer().mask().has_value(), c.topRounded || c.bottomRounded);
        EXPECT_EQ(c.row->topSeparator(), nullptr);
    }
    // The last and the single row have no neighbour below in their group, so under rounding their
    // line is removed and the pointer becomes null.
    EXPECT_EQ(single->separator(), nullptr);
    EXPECT_EQ(group[3]->separator(), nullptr);
    EXPECT_EQ(group[1]->separator()->frame().origin.x, group[1]->label()->frame().origin.x);
    EXPECT_EQ(group[1]->separator()->frame().origin.x, 55);

    group[0]->setFrame(Rect::make(10, 40, 200, 60));
    // The mask has its own size and is brought up to date by the layout. After the frame change it
    // must measure 200 by 60, or the row would be clipped to its old shape.
    group[0]->layoutIfNeeded();
    test::expectRectNear(group[0]->layer().mask()->bounds(), Rect::make(0, 0, 200, 60));
}

TEST_F(SettingsRows, LinesTellTheGroupWithoutRounding)
{
    auto first = row(5, Rect::make(10, 40, 300, 44));
    first->setPosition(FMSettingsButton::kPositionFirst);
    auto last = row(5, Rect::make(10, 84, 300, 44));
    last->setPosition(FMSettingsButton::kPositionLast);
    // Without rounding both separators remain as views, and the top one is hidden by alpha on rows
    // that are not first.
    EXPECT_EQ(first->topSeparator()->alpha(), 1);
    EXPECT_EQ(last->topSeparator()->alpha(), 0);
    // The line is half a point high and sits at 44 - 0.5 = 43.5. In the first row it starts 15
    // points in and is 300 - 15 = 285 wide; under the last row it spans the full width.
    EXPECT_EQ(first->separator()->frame(), Rect::make(15, 43.5, 285, 0.5));
    EXPECT_EQ(last->separator()->frame(), Rect::make(0, 43.5, 300, 0.5));
    EXPECT_EQ(first->infoLabel()->frame(), Rect::make(200, 7, 90, 30));
}

TEST_F(SettingsRows, ThemeDisabledAndActiveLooks)
{
    auto check = row(2);
    check->setEnabled(false);
    EXPECT_DOUBLE_EQ(check->alpha(), 0.4);
    // Disabling fades the row at once, whereas the matching icon is checked after a theme update,
    // so callers that disable a row should follow with this call.
    check->updateTheme();
    EXPECT_TRUE(samePixels(check->icon()->image(), FMSDCont::shared().imageNamed("fm_settingsCheckIconDisabled.png")));
    check->setEnabled(true);
    check->updateTheme();
    EXPECT_TRUE(samePixels(check->icon()->image(), FMSDCont::shared().imageNamed(kCheckIcon)));

    auto action = row(0, Rect::make(10, 100, 300, 44));
    auto category = row(1, Rect::make(10, 150, 300, 44));
    category->setActive(true);
    struct Case {
        int theme;
        kit::Color actionText;
        kit::Color background;
    };
    const Case cases[] = {
        { 0, kit::Color::rgb255(0, 122, 255), kit::Color::white() },
        { 1, kit::Color::rgb255(51, 162, 210), kit::Color::white() },
        { 3, kit::Color::white(), kit::Color::rgb255(63, 62, 68) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.theme);
        FMSDCont::shared().setGUITheme(c.theme);
        // Setting the theme changes shared state; the rows are told separately, and these calls
        // make them read the new colours.
        action->updateTheme();
        category->updateTheme();
        EXPECT_TRUE(action->label()->textColor() == c.actionText);
        EXPECT_TRUE(action->backgroundColor() == c.background);
        // An active row takes the theme colour at 0.3 opacity in place of the normal row
        // background, in each of the three themes.
        EXPECT_TRUE(category->backgroundColor() == FMSDCont::shared().defaultThemeColor().withAlpha(0.3));
    }
    category->setActive(false);
    // Ending the active state restores the background of theme 3, the last one set, without
    // another `updateTheme`.
    EXPECT_TRUE(category->backgroundColor() == kit::Color::rgb255(63, 62, 68));
}

TEST_F(SettingsRows, PressedShadeFollowsTheFingerOnTheClock)
{
    auto r = row(1, Rect::make(10, 100, 300, 44));
    struct Step {
        kit::TouchPhase phase;
        kit::Point at;
        double shade;
    };
    // The row covers y from 100 to 144. The finger goes down inside at 120, leaves to 400, which
    // clears the shade, and returns to 125, which brings it back.
    const Step steps[] = {
        { kit::TouchPhase::began, { 150, 120 }, 0.3 },
        { kit::TouchPhase::moved, { 150, 400 }, 0 },
        { kit::TouchPhase::moved, { 150, 125 }, 0.3 },
    };
    for (const auto& step : steps) {
        host->touch({ { 1, step.phase, step.at } });
        EXPECT_DOUBLE_EQ(r->shade()->alpha(), step.shade);
    }
    host->touch({ { 1, kit::TouchPhase::ended, { 150, 125 } } });
    // The alpha holds the final value as soon as the finger lifts, while the visible opacity fades
    // on the host's clock. It is therefore between 0 and 0.3 after 0.15 seconds and at 0 after
    // 0.35.
    EXPECT_DOUBLE_EQ(r->shade()->alpha(), 0);
    host->advance(0.15);
    const double midway = r->shade()->layer().presentation().opacity;
    EXPECT_GT(midway, 0.0);
    EXPECT_LT(midway, 0.3);
    host->advance(0.2);
    EXPECT_DOUBLE_EQ(r->shade()->layer().presentation().opacity, 0);
}

TEST_F(SettingsRows, LearnMoreBadgeIsNeverNarrowerThan59Points)
{
    auto r = row(8, Rect::make(10, 40, 300, 65));
    // A one-letter title needs much less than 59 points, so the minimum decides the width. The
    // title is changed on the inner button, hence the explicit request to lay out the row again.
    r->freeButton()->setTitle("L", kit::kControlStateNormal);
    r->setNeedsLayout();
    r->layoutIfNeeded();
    EXPECT_EQ(r->freeButton()->frame(), Rect::make(300 - 45 - 22, 7, 59, 25));
    EXPECT_EQ(r->icon()->frame(), Rect::make(10, 5, 30, 30));
    EXPECT_EQ(r->starsIcon()->frame(), Rect::make(55, 25, 50, 10));
    // The badge takes no touches of its own, so it cannot swallow a tap meant for the row.
    EXPECT_FALSE(r->freeButton()->userInteractionEnabled());
}

namespace {

struct Page {
    const char* profile;
    int theme;
    // A page shows five consecutive types beginning with this one, so 0 and 5 together cover all
    // ten.
    int firstType;
};

} // namespace

TEST_F(SettingsRows, GroupsOfEveryTypeInLightAndDarkThemes)
{
    const Page pages[] = {
        { "iphone-se", 0, 0 },
        { "iphone-se", 0, 5 },
        { "iphone-se", 3, 0 },
        { "iphone-se", 3, 5 },
        { "ipad", 0, 0 },
        { "ipad", 0, 5 },
        { "ipad", 3, 0 },
        { "ipad", 3, 5 },
    };
    for (const auto& page : pages) {
        SCOPED_TRACE(std::string(page.profile) + " theme " + std::to_string(page.theme) + " from "
            + std::to_string(page.firstType));
        // The previous page's view and host are let go before a new host starts with another
        // profile.
        root = nullptr;
        host = nullptr;
        start(page.profile);
        FMSDCont::shared().setGUITheme(page.theme);
        const bool dark = page.theme >= 2;
        const kit::Color pageColour = dark ? kit::Color::rgb255(39, 40, 45) : kit::Color::rgb255(239, 239, 244);
        root->setBackgroundColor(pageColour);
        // Leaves 15 points on either side, for example 320 - 30 = 290 on "iphone-se".
        const double width = FMSDCont::shared().screenWidth() - 30;
        double y = 15;
        std::vector<std::shared_ptr<FMSettingsButton>> rows;
        for (int type = page.firstType; type < page.firstType + 5; ++type) {
            // The taller type 8 still fits: the second page needs 15 + 4 * (88 + 10) + (130 + 10)
            // = 547 of the 568 points on "iphone-se".
            const double height = type == 8 ? 65 : 44;
            for (int i = 0; i < 2; ++i) {
                const std::string title = type == 5 ? (i == 0 ? "Device name" : "Address")
                                                    : "Row " + std::to_string(type) + "." + std::to_string(i + 1);
                auto r = row(type, Rect::make(15, y, width, height), title);
                // Two rows make the smallest group that has both a rounded top and a rounded
                // bottom.
                r->setPosition(i == 0 ? FMSettingsButton::kPositionFirst : FMSettingsButton::kPositionLast);
                r->setRounded(true);
                r->setInfoText(type == 5 ? (i == 0 ? "IPHONE" : "192.168.1.20") : "Measure rooms from photos");
                if (type == 4 || type == 6) {
                    r->setTextFieldDesc(type == 4 ? "E-mail" : "Password");
                    // Replaces the title as field text, so the pictures show one filled field and
                    // otherwise empty ones.
                    r->setTextFieldText(i == 0 && type == 4 ? "me@example.com" : "");
                }
                r->setSelected(i == 0);
                if (type == 1 && i == 0)
                    r->setActive(true);
                r->updateTheme();
                rows.push_back(r);
                y += height;
            }
            y += 10;
        }
        // Gives running animations, such as a switch that was just turned on, time to finish
        // before the picture is taken.
        host->advance(0.5);
        auto png = host->screenshot();
        ASSERT_TRUE(png);
        const std::string name = std::string("settings-rows-") + page.profile + "-theme" + std::to_string(page.theme)
            + "-types" + std::to_string(page.firstType) + "-" + std::to_string(page.firstType + 4) + ".png";
        test::keepArtefact(*png, name.c_str());
        const kit::Image shot = kit::Image::decode(*png).value();
        // Frames are in points and the picture in pixels; the ratio of the widths converts between
        // them on any of the profiles.
        const double scale = shot.pixelWidth() / FMSDCont::shared().screenWidth();
        const auto at = [&](double x, double yPoint) {
            return test::pixelAt(shot, static_cast<int>(x * scale), static_cast<int>(yPoint * scale));
        };
        // Background of a plain row (the second row of the first group), its outer rounded corner
        // showing the page, and the line under the first row of the last group.
        const auto& plain = *rows[1];
        const kit::Rect frame = plain.frame();
        const auto background = at(frame.origin.x + frame.size.width / 2, frame.maxY() - 8);
        const kit::Color rowColour = dark ? kit::Color::rgb255(63, 62, 68) : kit::Color::white();
        EXPECT_NEAR(background.red, rowColour.red * 255, 2);
        EXPECT_NEAR(background.blue, rowColour.blue * 255, 2);
        const auto corner = at(frame.origin.x + 0.5, frame.maxY() - 0.5);
        EXPECT_NEAR(corner.red, pageColour.red * 255, 2);
        // With ten rows this is index 8, of type 4 or 9 depending on the page. The last row would
        // not do, because a rounded last row has no separator.
        const auto& lined = *rows[rows.size() - 2];
        const auto line
            = at(lined.frame().origin.x + lined.separator()->frame().origin.x + 20, lined.frame().maxY() - 0.25);
        const kit::Color lineColour = dark ? kit::Color::rgb255(90, 89, 95) : kit::Color::rgb255(188, 187, 193);
        EXPECT_NEAR(line.red, lineColour.red * 255, 3);
        EXPECT_NEAR(line.blue, lineColour.blue * 255, 3);
    }
}
