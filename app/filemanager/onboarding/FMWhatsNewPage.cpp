/*
 * Builds a page from a wrapping white title and an aspect-fitted picture, then frames both from
 * the current bounds at layout.
 */
#include "app/filemanager/onboarding/FMWhatsNewPage.h"

#include "app/foundation/PopupResources.h"

FMWhatsNewPage::FMWhatsNewPage(const std::string& text, std::optional<kit::Image> image)
{
    setBackgroundColor(kit::Color::clear());
    title->setText(text);
    title->setFont(popup_resources::font("HelveticaNeue-Light", 18));
    title->setTextColor(kit::Color::white());
    title->setBackgroundColor(kit::Color::clear());
    title->setTextAlignment(kit::TextAlignment::center);
    title->setNumberOfLines(0);
    title->setLineBreakMode(kit::LineBreakMode::wordWrap);
    addSubview(title);
    picture->setImage(std::move(image));
    picture->setContentMode(kit::ContentMode::scaleAspectFit);
    addSubview(picture);
}

void FMWhatsNewPage::layoutSubviews()
{
    const kit::Size size = bounds().size;
    title->setFrame(kit::Rect::make(15, 20, size.width - 30, 60));
    // The title ends at y 80, so this leaves a 10-point gap; in bounds 480 high the picture gets
    // 390.
    picture->setFrame(kit::Rect::make(0, 90, size.width, size.height - 90));
}
