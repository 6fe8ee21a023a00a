#include "app/foundation/ZipProgressView.h"

#include "app/foundation/FMSDCont.h"
#include "app/foundation/PopupResources.h"

#include <cmath>

namespace {

constexpr double kRingSide = 120;
constexpr double kTextGap = 20;
constexpr double kTextHeight = 25;

struct OverlayColors {
    kit::Color shade;
    double shadeAlpha;
    std::optional<kit::Color> text; // none: the label's own default
    kit::Color ring;
};

OverlayColors colorsForTheme(FMSDCont& library)
{
    const auto blue = kit::Color::rgb255(10, 96, 255);
    switch (library.guiTheme()) {
    case 0:
        return { kit::Color::white(), 0.85, blue, blue };
    case 1: {
        const auto teal = kit::Color::rgb255(44, 144, 199);
        return { kit::Color::white(), 0.85, teal, teal };
    }
    case 2:
    case 3: {
        const auto selection = library.defaultSelectionColor();
        return { kit::Color::rgb255(14, 14, 10), 0.94, selection, selection };
    }
    default:
        return { kit::Color::white(), 0.85, std::nullopt, blue };
    }
}

} // namespace

ZipProgressView::ZipProgressView(kit::Rect frame, std::optional<kit::Image> image)
    : View(frame)
    , picture(kit::ImageView::withImage(std::move(image)))
{
    const auto colors = colorsForTheme(FMSDCont::shared());
    setBackgroundColor(kit::Color::clear());
    setOpaque(false);
    // One shade under the picture, whose own pixels leave the square around the ring clear: what
    // lies beneath is dimmed alike everywhere. Pieces of shade meeting at the picture's sides would
    // each cover part of a pixel wherever a side falls inside one, and leave it lighter.
    shadeView->setBackgroundColor(colors.shade);
    shadeView->setAlpha(colors.shadeAlpha);
    addSubview(shadeView);
    addSubview(picture);
    label->setFont(popup_resources::font("HelveticaNeue", 14));
    label->setTextAlignment(kit::TextAlignment::center);
    label->setBackgroundColor(kit::Color::clear());
    if (colors.text)
        label->setTextColor(*colors.text);
    addSubview(label);
    ring = std::make_shared<CircleProgressView>(
        kit::Rect::make(0, 0, kRingSide, kRingSide), kit::Color::white(174.0 / 255), colors.ring);
    addSubview(ring);
    layoutSubviews();
}

void ZipProgressView::setCurrentFile(int current)
{
    fileIndex = current;
    // An empty archive counts no steps: 0 of 0 is no share at all, and the ring would walk a
    // share that is not a number all the way round.
    setProgress(fileCount > 0 ? static_cast<double>(fileIndex) / static_cast<double>(fileCount) * 100 : 0);
}

void ZipProgressView::layoutSubviews()
{
    const kit::Size area = bounds().size;
    const kit::Size size = picture->image() ? picture->image()->size() : kit::Size {};
    // On whole points, so on whole pixels of a screen of whole pixels per point: half a point in,
    // each pixel of the picture and the ring would show as a blend of two.
    const double left = std::floor((area.width - size.width) / 2);
    const double top = std::floor((area.height - size.height) / 2);
    const double bottom = top + size.height;
    shadeView->setFrame(bounds());
    picture->setFrame(kit::Rect::make(left, top, size.width, size.height));
    label->setFrame(kit::Rect::make(0, bottom + kTextGap, area.width, kTextHeight));
    ring->setFrame(kit::Rect::make(left, top, kRingSide, kRingSide));
}
