/*
 * Drives a TextView through a TestHost and checks what a user would get from it: wrapped read-only
 * text, typed edits, and a view drawn under the text. Each test shows a root view in the host,
 * adds the text view to it, and lets host taps, typing or time act on it. Results are read back
 * from the view, from a delegate that logs edits, or from pixels in a snapshot.
 */
#include "Pixels.h"
#include "kit/host/TestHost.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/MenuController.h"
#include "kit/ui/TextView.h"

#include <gtest/gtest.h>

using kit::Rect;
using kit::TextView;

namespace {

// Accepts each proposed edit and keeps a trace of it, so a test can compare the order of edits and
// their exact ranges.
class NoteLog final : public kit::TextViewDelegate {
public:
    bool textViewShouldChangeTextInRange(TextView&, kit::TextRange range, const std::string& text) override
    {
        // The range refers to the text before the edit: a newline typed after "Hi" is logged at
        // 2,0, and a deletion has empty text.
        changes.push_back(std::to_string(range.location) + "," + std::to_string(range.length) + " '" + text + "'");
        return true;
    }
    void textViewDidChange(TextView&) override { ++changed; }
    void textViewDidEndEditing(TextView&) override { ended = true; }

    std::vector<std::string> changes;
    int changed = 0;
    bool ended = false;
};

} // namespace

TEST(TextView, ReadOnlyTextWrapsAndScrollsWhenTall)
{
    kit::TestHost host("iphone-8");
    auto view = std::make_shared<TextView>(Rect::make(0, 0, 120, 60));
    view->setEditable(false);
    view->setText("A note that is long enough to wrap over many lines in a narrow view");
    auto root = std::make_shared<kit::View>();
    host.show(root);
    root->addSubview(view);
    host.advance(0.1);
    // The view is 60 high, so a greater content height means the text wrapped past its bottom
    // edge.
    EXPECT_GT(view->contentSize().height, 60);
    EXPECT_FALSE(view->becomeFirstResponder());
    host.tap(*view);
    EXPECT_FALSE(view->isEditing());
    const auto picture = test::snapshot(*view);
    EXPECT_GT(test::inkShare(picture, 0, 60), 0.01);
}

TEST(TextView, EditableNoteTakesTypingNewLinesAndBackspace)
{
    kit::TestHost host("iphone-8");
    auto view = std::make_shared<TextView>(Rect::make(10, 100, 300, 200));
    auto log = std::make_shared<NoteLog>();
    view->setDelegate(log);
    view->setText("Hi");
    auto root = std::make_shared<kit::View>();
    host.show(root);
    root->addSubview(view);
    host.tap(*view);
    ASSERT_TRUE(view->isEditing());
    EXPECT_TRUE(kit::Keyboard::shared().isVisible());
    // Five keystrokes make five edits: four insertions bring the text to six characters, then the
    // backspace removes the one at index 5.
    host.type("\nyou\b");
    EXPECT_EQ(view->text(), "Hi\nyo");
    EXPECT_EQ(log->changes.front(), "2,0 '\n'");
    EXPECT_EQ(log->changes.back(), "5,1 ''");
    EXPECT_EQ(log->changed, 5);
    EXPECT_TRUE(view->resignFirstResponder());
    EXPECT_TRUE(log->ended);
    host.advance(1);
    EXPECT_FALSE(kit::Keyboard::shared().isVisible());

    kit::MenuController::shared().setMenuVisible(false, false);
    EXPECT_FALSE(kit::MenuController::shared().isMenuVisible());
}

TEST(TextView, RuledLinesInsertedBelowTheTextLieBehindItAndScrollWithIt)
{
    kit::TestHost host("iphone-8");
    auto view = std::make_shared<TextView>(Rect::make(0, 0, 200, 80));
    view->setEditable(false);
    view->setFont(kit::Font::boldSystemFont(30));
    view->setText("WWW\nWWW\nWWW\nWWW");
    // A red band over the whole first line, as a notepad puts its lines under the text.
    auto band = std::make_shared<kit::View>(Rect::make(0, 0, 200, 44));
    band->setBackgroundColor(kit::Color::rgb255(255, 0, 0));
    view->insertSubviewAt(band, 0);
    auto root = std::make_shared<kit::View>();
    host.show(root);
    root->addSubview(view);
    host.advance(0.1);

    // Takes a new snapshot on each call, so it sees the current scroll offset. Blended edge pixels
    // may fall in neither count, so the two need not add up to the area.
    const auto inkInBand = [&](int fromY, int toY) {
        const auto picture = test::snapshot(*view);
        int dark = 0;
        int red = 0;
        for (int y = fromY; y < toY; ++y) {
            for (int x = 0; x < 200; ++x) {
                const auto p = test::pixelAt(picture, x, y);
                dark += p.red < 80 && p.green < 80 ? 1 : 0;
                red += p.red > 200 && p.green < 60 ? 1 : 0;
            }
        }
        return std::pair { dark, red };
    };
    const auto [dark, red] = inkInBand(10, 40);
    EXPECT_GT(dark, 100) << "the text shows on the band";
    EXPECT_GT(red, 1000) << "the band shows around the text";

    // Scrolled by 30 points, the band and the text move together.
    ASSERT_GT(view->contentSize().height, 110);
    // An offset of 30 needs at least 80 + 30 = 110 points of content. It moves the band from rows
    // 0..44 to -30..14: rows 0 to 10 still lie on it, while from row 20 down no red may remain.
    view->setContentOffset({ 0, 30 });
    host.advance(0.1);
    const auto [darkScrolled, redScrolled] = inkInBand(0, 10);
    EXPECT_GT(darkScrolled, 20);
    EXPECT_GT(redScrolled, 200);
    EXPECT_EQ(inkInBand(20, 80).second, 0) << "the band went up with the text";
}
