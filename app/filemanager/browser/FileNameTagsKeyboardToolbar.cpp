/*
 * Lays out the tag buttons of the keyboard bar in a horizontally scrolling strip. `setTagButtons`
 * sorts the buttons, gives newcomers a starting place without animation, then lets `placeAll` move
 * the whole row to its final places inside an animation.
 */
#include "app/filemanager/browser/FileNameTagsKeyboardToolbar.h"

#include <algorithm>

namespace {

// A button 30 high in the bar of 50 gets y 10.
double centredY(const kit::View& view)
{
    return (FileNameTagsKeyboardToolbar::kHeight - view.frame().height()) / 2;
}

} // namespace

FileNameTagsKeyboardToolbar::FileNameTagsKeyboardToolbar(std::weak_ptr<FileNameTagsKeyboardToolbarDelegate> delegate)
    : View(kit::Rect::make(0, 0, 320, kHeight))
    , owner(std::move(delegate))
    , strip(std::make_shared<kit::ScrollView>(bounds()))
{
    setBackgroundColor(kit::Color::rgb255(40, 40, 43));
    strip->setBackgroundColor(kit::Color::clear());
    strip->setShowsHorizontalScrollIndicator(false);
    strip->setShowsVerticalScrollIndicator(false);
    addSubview(strip);
}

void FileNameTagsKeyboardToolbar::setTagButtons(std::vector<std::shared_ptr<kit::Button>> buttons)
{
    std::stable_sort(buttons.begin(), buttons.end(), [](const auto& a, const auto& b) { return a->tag() < b->tag(); });
    shown = std::move(buttons);
    double after = kGap;
    for (const auto& button : shown) {
        // A button coming from another view still has its frame from there, so it is placed before
        // the animation starts. After a predecessor at x 10 with width 60 it starts at 80.
        if (button->superview() != strip.get()) {
            kit::Rect box = button->frame();
            box.origin = { after, centredY(*button) };
            button->setFrame(box);
            strip->addSubview(button);
        }
        after = button->frame().maxX() + kGap;
    }
    kit::View::animate(kLayoutDuration, [this] { placeAll(); });
}

// Widths 60 and 80 give x 10 and 80 and a content width of 170, which includes the gap after the
// last button.
void FileNameTagsKeyboardToolbar::placeAll()
{
    double x = kGap;
    for (const auto& button : shown) {
        kit::Rect box = button->frame();
        box.origin = { x, centredY(*button) };
        button->setFrame(box);
        x = box.maxX() + kGap;
    }
    strip->setContentSize({ x, kHeight });
}

void FileNameTagsKeyboardToolbar::layoutSubviews()
{
    strip->setFrame(bounds());
}
