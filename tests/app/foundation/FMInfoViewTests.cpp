/*
 * Checks the geometry and style of a panel that shows a title above a line made of a head and a
 * value. The value starts where the measured head ends, so the texts are set before layout runs,
 * and the expected frames use the same measurement.
 */
#include "app/foundation/FMInfoView.h"
#include "app/foundation/FMSDCont.h"
#include "kit/ui/Label.h"

#include <gtest/gtest.h>

TEST(FMInfoView, ValueFollowsTheMeasuredHeadAndStopsShortOfTheEdge)
{
    auto panel = std::make_shared<FMInfoView>(kit::Rect::make(0, 0, 200, 50), std::weak_ptr<void>());
    panel->setTitleText("Writing from the network");
    panel->setValueHeadText("file:");
    panel->setValueText("A very long name of a project that will not fit in the panel.qlp");
    panel->layoutIfNeeded();

    const double headWidth = FMSDCont::shared().sizeOfString("file:", panel->valueHeadLabel().font()).width;
    // A head of width zero would let the frames agree without showing that the value moves.
    ASSERT_GT(headWidth, 0);
    struct Case {
        const char* name;
        const kit::Label& label;
        kit::Rect frame;
        kit::Color color;
    };
    // The value starts 3 points after the head and gives up the head's width: a head 30 wide would
    // put it at 38 with width 157, ending at 195.
    const Case cases[] = {
        { "title", panel->titleLabel(), kit::Rect::make(5, 5, 190, 20), kit::Color::rgb255(93, 93, 93) },
        { "head", panel->valueHeadLabel(), kit::Rect::make(5, 25, headWidth, 20), kit::Color::rgb255(73, 73, 73) },
        { "value", panel->valueLabel(), kit::Rect::make(8 + headWidth, 25, 187 - headWidth, 20),
            FMSDCont::shared().defaultThemeColor() },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.label.frame(), c.frame);
        EXPECT_EQ(c.label.textColor(), c.color);
        EXPECT_EQ(c.label.font(), kit::Font::named("HelveticaNeue-Light", 15));
        EXPECT_EQ(c.label.textAlignment(), kit::TextAlignment::left);
        EXPECT_EQ(c.label.backgroundColor(), kit::Color::clear());
    }
    EXPECT_EQ(panel->valueLabel().frame().maxX(), 195);
    EXPECT_EQ(panel->valueHeadLabel().text(), "file:");
}
