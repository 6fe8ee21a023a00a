/*
 * Turns the drag of one finger over a three-column grid of dots into a string of dot codes. Each
 * dot the finger reaches is appended to the sequence and joined to the one before by a fixed line,
 * while a loose line runs from the latest dot to the finger. Lifting the finger reports the codes
 * but leaves dots and lines in place. They stay until patternIsWrong clears them, which has to
 * happen before the next drag, or its dots are added to the old sequence.
 */
#include "app/filemanager/lock/PasswordPattern.h"

#include "app/foundation/FMSDCont.h"
#include "kit/ui/Touch.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kLineThickness = 20;

std::optional<kit::Image> linePicture(const char* name)
{
    auto image = FMSDCont::shared().imageNamed(name);
    return image ? std::optional(image->stretchable(7, 0)) : std::nullopt;
}

} // namespace

PasswordPattern::PasswordPattern(kit::Rect frame, std::weak_ptr<PasswordPatternDelegate> patternDelegate, int mode)
    : View(frame)
    , delegate(std::move(patternDelegate))
    , inputMode(mode)
{
    setBackgroundColor(kit::Color::clear());
    for (std::size_t i = 0; i < dots.size(); ++i) {
        // Dots are 80 points wide at a step of 102, so 22 points lie between neighbours. Index 5
        // is column 2 of row 1 and sits at x = 222, y = 120.
        const double x = 18 + 102 * static_cast<double>(i % 3);
        const double y = 18 + 102 * static_cast<double>(i / 3);
        dots[i] = std::make_shared<DotView>(kit::Rect::make(x, y, 80, 80), kDotCodes[i]);
        addSubview(dots[i]);
    }
    rubberBand->setImage(linePicture("passwordLineBlue.png"));
    // With the anchor in the middle of the left edge, setCenter places the start of the line and a
    // rotation swings the far end around it.
    rubberBand->setAnchorPoint({ 0, 0.5 });
    rubberBand->setFrame({});
    addSubview(rubberBand);
}

std::shared_ptr<kit::Touch> PasswordPattern::followed(const kit::TouchSet& touches) const
{
    const auto tracked = firstTouch.lock();
    if (!tracked)
        return nullptr;
    return std::find(touches.begin(), touches.end(), tracked) != touches.end() ? tracked : nullptr;
}

void PasswordPattern::touchesBegan(const kit::TouchSet& touches, const kit::Event&)
{
    // While the followed finger is active, a second one is ignored; a touch that has ended or gone
    // away gives up its place.
    if (auto tracked = firstTouch.lock(); (tracked && tracked->isActive()) || touches.empty())
        return;
    const auto& touch = touches.front();
    firstTouch = touch;
    // A drag that starts outside the dots keeps this false, so touchesMoved ignores it even when
    // it later crosses a dot.
    startLine = false;
    for (const auto& candidate : dots) {
        if (candidate->isTouchInside(*touch)) {
            startLine = true;
            take(*candidate);
            break;
        }
    }
}

void PasswordPattern::touchesMoved(const kit::TouchSet& touches, const kit::Event&)
{
    const auto touch = followed(touches);
    if (!touch || !startLine)
        return;
    for (const auto& candidate : dots) {
        // Dots already taken are passed over, so none enters the sequence twice. Only the finger's
        // current place is tested: a dot jumped over between two events is not added.
        if (!candidate->selected() && candidate->isTouchInside(*touch)) {
            take(*candidate);
            break;
        }
    }
    rubberBand->setTransform(kit::AffineTransform::identity());
    stretch(*rubberBand, startPoint, touch->locationInView(this));
}

void PasswordPattern::touchesEnded(const kit::TouchSet& touches, const kit::Event&)
{
    if (!followed(touches))
        return;
    startLine = false;
    firstTouch.reset();
    patternSet();
}

void PasswordPattern::touchesCancelled(const kit::TouchSet& touches, const kit::Event&)
{
    if (!followed(touches))
        return;
    startLine = false;
    firstTouch.reset();
    // A cancelled drag is cleared without the red display and without a report to the delegate.
    patternIsWrong(false);
}

void PasswordPattern::take(DotView& taken)
{
    // Saved before startPoint moves on, as the start of the new fixed line. For the first dot it
    // is a leftover and goes unused.
    const kit::Point previous = startPoint;
    startPoint = taken.center();
    taken.setSelected(true);
    points.push_back(std::static_pointer_cast<DotView>(taken.shared_from_this()));
    if (points.size() < 2)
        return;
    auto line = std::make_shared<kit::ImageView>();
    line->setImage(linePicture("passwordLineBlue.png"));
    line->setAnchorPoint({ 0, 0.5 });
    stretch(*line, previous, startPoint);
    insertSubviewAt(line, 0);
    fixedLines.push_back(line);
}

void PasswordPattern::stretch(kit::ImageView& line, kit::Point from, kit::Point to)
{
    const double dx = to.x - from.x;
    const double dy = to.y - from.y;
    const double length = std::hypot(dx, dy);
    // The old rotation is taken off before size and place are set. From (58, 58) to (58, 160) the
    // length is 102 and the angle 90 degrees; equal points give an empty rectangle, which hides
    // the loose line.
    line.setTransform(kit::AffineTransform::identity());
    line.setBounds(kit::Rect::make(0, 0, length, length > 0 ? kLineThickness : 0));
    line.setCenter(from);
    line.setTransform(length > 0 ? kit::AffineTransform::makeRotation(std::atan2(dy, dx)) : kit::AffineTransform {});
}

void PasswordPattern::patternSet()
{
    std::optional<std::string> pattern;
    if (!points.empty()) {
        pattern.emplace();
        for (const auto& taken : points)
            *pattern += taken->value();
    }
    stretch(*rubberBand, {}, {});
    auto keepAlive = shared_from_this();
    if (auto owner = delegate.lock())
        owner->passwordPatternPatternSetTo(*this, pattern);
}

void PasswordPattern::patternIsWrong(bool wrong)
{
    for (const auto& candidate : dots) {
        if (!candidate->selected())
            continue;
        if (wrong)
            candidate->deselectAndShowRedLight();
        else
            candidate->setSelected(false);
    }
    std::vector<std::shared_ptr<kit::ImageView>> fading;
    // Emptying the member first keeps the lines of a new drag apart from those still fading; the
    // animation handlers hold the old ones until they are removed.
    fading.swap(fixedLines);
    for (const auto& line : fading) {
        if (!wrong) {
            line->removeFromSuperview();
            continue;
        }
        line->setImage(linePicture("passwordLineRed.png"));
        kit::View::animate(
            0.1, 0.3, kit::kViewAnimationOptionCurveEaseIn, [&] { line->setAlpha(0.5); },
            [line](bool) {
                kit::View::animate(
                    0.1, 0, kit::kViewAnimationOptionCurveEaseIn, [&] { line->setAlpha(1); },
                    [line](bool) { line->removeFromSuperview(); });
            });
    }
    stretch(*rubberBand, {}, {});
    points.clear();
}
