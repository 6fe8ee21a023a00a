/*
 * Wraps a plain text field and an icon in one bordered view and passes the inner field's events
 * on. The factory builds the view, then makes it the delegate of its own inner field. Return and
 * focus events arrive there first and go to the owner with the wrapper as the argument, so a form
 * with several of these can tell them apart. The owner is held weakly and looked up at each event.
 */
#include "app/filemanager/cloudpanels/FMKoofrLoginViewTextField.h"

namespace {

const kit::Color kLineColor = kit::Color::rgb255(56, 56, 56);
constexpr double kIconSide = 27.5;
constexpr double kFieldHeight = 30;

} // namespace

std::shared_ptr<FMKoofrLoginViewTextField> FMKoofrLoginViewTextField::initWithIcon(std::optional<kit::Image> image,
    const std::string& placeholderText, std::weak_ptr<FMKoofrLoginViewTextFieldDelegate> delegate)
{
    auto field = std::make_shared<FMKoofrLoginViewTextField>();
    field->delegate = std::move(delegate);
    field->icon->setImage(std::move(image));
    field->textField->setPlaceholder(placeholderText);
    // Set here and not in the constructor, because a weak pointer to the wrapper can be had only
    // once make_shared has finished.
    field->textField->setDelegate(std::weak_ptr<kit::TextFieldDelegate>(field));
    return field;
}

FMKoofrLoginViewTextField::FMKoofrLoginViewTextField()
{
    setBackgroundColor(kit::Color::clear());
    layer().setBorderColor(kLineColor);
    layer().setBorderWidth(1.5);
    layer().setCornerRadius(8);
    icon->setContentMode(kit::ContentMode::scaleAspectFit);
    addSubview(icon);
    textField->setAutocapitalizationType(kit::TextAutocapitalizationType::none);
    textField->setAutocorrectionType(kit::TextAutocorrectionType::no);
    textField->setBackgroundColor(kit::Color::clear());
    textField->setTextColor(kit::Color::white());
    textField->setPlaceholderColor(kLineColor);
    addSubview(textField);
}

// Centres both parts vertically. The text starts 10 after the icon, at 10 + 27.5 + 10 = 47.5, and
// ends 5 before the right edge: for a width of 300 it is 300 - 52.5 = 247.5 wide and ends at 295.
void FMKoofrLoginViewTextField::layoutSubviews()
{
    const double w = bounds().width();
    const double h = bounds().height();
    icon->setFrame(kit::Rect::make(10, (h - kIconSide) / 2, kIconSide, kIconSide));
    const kit::Rect iconFrame = icon->frame();
    textField->setFrame(kit::Rect::make(iconFrame.maxX() + 10, (h - kFieldHeight) / 2,
        w - (iconFrame.origin.x + iconFrame.width() + 15), kFieldHeight));
}

bool FMKoofrLoginViewTextField::textFieldShouldReturn(kit::TextField&)
{
    // Without an owner the answer is true.
    const auto owner = delegate.lock();
    return owner ? owner->textFieldShouldReturn(*this) : true;
}

void FMKoofrLoginViewTextField::textFieldDidBeginEditing(kit::TextField&)
{
    if (const auto owner = delegate.lock())
        owner->textFieldDidBeginEditing(*this);
}

void FMKoofrLoginViewTextField::textFieldDidEndEditing(kit::TextField&)
{
    if (const auto owner = delegate.lock())
        owner->textFieldDidEndEditing(*this);
}
