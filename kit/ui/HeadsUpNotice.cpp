/*
 * Builds a fixed-size dark panel in the constructor, then runs its time on screen from one call to
 * showIn. That call adds the panel to the parent and starts both fades; the completion of the
 * second takes it out again.
 */
#include "kit/ui/HeadsUpNotice.h"

#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"

namespace kit {

namespace {

    constexpr double kNoticeMargin = 12;
    constexpr double kCaptionHeight = 24;
    constexpr double kCaptionFontSize = 16;

} // namespace

HeadsUpNotice::HeadsUpNotice(std::optional<Image> image, const std::string& text)
    : View(Rect::make(0, 0, kPanelSize, kPanelSize))
{
    setBackgroundColor(Color::white(0, 0.8));
    layer().setCornerRadius(10);
    setUserInteractionEnabled(false);

    const Size pictureSize = image ? image->size() : Size { 37, 37 };
    // Centred in the space above the caption: 120 - 24 - 24 = 72 points starting at y 12, so a 37
    // by 37 picture lands at x 41.5, y 29.5.
    picture = std::make_shared<ImageView>(Rect::make((kPanelSize - pictureSize.width) / 2,
        kNoticeMargin + (kPanelSize - 2 * kNoticeMargin - kCaptionHeight - pictureSize.height) / 2, pictureSize.width,
        pictureSize.height));
    picture->setImage(std::move(image));
    addSubview(picture);

    caption = std::make_shared<Label>(Rect::make(
        kNoticeMargin, kPanelSize - kNoticeMargin - kCaptionHeight, kPanelSize - 2 * kNoticeMargin, kCaptionHeight));
    caption->setBackgroundColor(Color::clear());
    caption->setTextColor(Color::white());
    caption->setTextAlignment(TextAlignment::center);
    caption->setFont(Font::boldSystemFont(kCaptionFontSize));
    caption->setAdjustsFontSizeToFitWidth(true);
    caption->setText(text);
    addSubview(caption);
}

void HeadsUpNotice::showIn(View& parent, double seconds)
{
    // The notice must already be owned by a shared_ptr here.
    keepAlive = shared_from_this();
    setCenter({ parent.bounds().midX(), parent.bounds().midY() });
    setAlpha(0);
    parent.addSubview(keepAlive);
    View::animate(kFadeDuration, [this] { setAlpha(1); });
    View::animate(
        kFadeDuration, seconds, 0, [this] { setAlpha(0); },
        [this](bool) {
            // Moving the reference into a local ends the self-ownership, yet the object lives
            // until this block returns, past removeFromSuperview.
            auto self = std::move(keepAlive);
            removeFromSuperview();
        });
}

} // namespace kit
