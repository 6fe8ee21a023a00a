/*
 * Builds one row of a settings list as a button whose type number decides which child views it
 * has. `create` makes the row and calls `build`, which adds the children and ends in
 * `updateTheme`; that sets colours and pictures and then forces a layout. Layout works in a fixed
 * order, because the title is placed from the icon's frame and the separator lines from the text's
 * frame. The group position decides which lines and rounded corners show. Switch changes and text
 * entry are passed to a weakly held delegate.
 */
#include "app/foundation/FMSettingsButton.h"

#include "app/foundation/FMPopupButton.h"
#include "app/foundation/FMSDCont.h"
#include "app/foundation/PopupResources.h"
#include "kit/graphics/Path.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kCornerRadius = 8;
const kit::Color kTextGrey = kit::Color::rgb255(65, 65, 65);
const kit::Color kLightLine = kit::Color::rgb255(188, 187, 193);
const kit::Color kDarkLine = kit::Color::rgb255(90, 89, 95);
const kit::Color kDarkRow = kit::Color::rgb255(63, 62, 68);

bool hasIcon(int type)
{
    return type == 1 || type == 2 || type == 7 || type == 8 || type == 9;
}

// Types 4 and 6 have a text field with a description instead. Each row therefore has either
// `titleText` or `field`, and `layoutLines` relies on that.
bool hasLabel(int type)
{
    return type != 4 && type != 6;
}

// The types that darken while pressed; for the others `addPressedLook` does nothing.
bool hasShade(int type)
{
    return type == 0 || type == 1 || type == 2 || type == 7 || type == 9;
}

bool hasTextField(int type)
{
    return type == 4 || type == 6;
}

double lineWidth()
{
    // Half a point is one pixel at scale 2.
    return FMSDCont::shared().retinaDisplay() ? 0.5 : 1;
}

// A rectangle whose top corners, bottom corners or both are rounded.
kit::Path roundedCorners(const kit::Rect& r, bool top, bool bottom)
{
    // The radius is capped at half the shorter side so that opposite corners cannot overlap: a row
    // 10 high gets 5 instead of 8.
    const double radius = std::min({ kCornerRadius, r.size.width / 2, r.size.height / 2 });
    const double left = r.origin.x;
    const double right = r.origin.x + r.size.width;
    const double upper = r.origin.y;
    const double lower = r.origin.y + r.size.height;
    constexpr double pi = std::numbers::pi;
    kit::Path path;
    if (top) {
        // Angles are in radians with y pointing down: pi is the left end of the arc and 1.5 pi its
        // top. The outline runs from the upper left to the right, down and back, so the branches
        // below must keep that order.
        path.addArc({ left + radius, upper + radius }, radius, pi, 1.5 * pi, true);
        path.addArc({ right - radius, upper + radius }, radius, 1.5 * pi, 2 * pi, true);
    } else {
        path.moveTo({ left, upper });
        path.lineTo({ right, upper });
    }
    if (bottom) {
        path.addArc({ right - radius, lower - radius }, radius, 0, 0.5 * pi, true);
        path.addArc({ left + radius, lower - radius }, radius, 0.5 * pi, pi, true);
    } else {
        path.lineTo({ right, lower });
        path.lineTo({ left, lower });
    }
    path.close();
    return path;
}

std::shared_ptr<kit::Label> makeLabel(const std::string& text, const kit::Font& font)
{
    auto label = std::make_shared<kit::Label>();
    label->setText(text);
    label->setFont(font);
    label->setBackgroundColor(kit::Color::clear());
    // Long text shrinks to fit, down to half its size: a 14 point label may go to 7.
    label->setAdjustsFontSizeToFitWidth(true);
    label->setMinimumScaleFactor(0.5);
    return label;
}

} // namespace

// Rows must be made here and not by the constructor alone. `build` calls `shared_from_this`, which
// works only once a shared pointer owns the row.
std::shared_ptr<FMSettingsButton> FMSettingsButton::create(kit::Rect frame, std::optional<std::string> iconImageName,
    const std::string& title, int type, std::weak_ptr<FMSettingsButtonDelegate> delegate)
{
    auto row = std::make_shared<FMSettingsButton>(frame, std::move(iconImageName), type);
    row->delegate = std::move(delegate);
    row->build(title);
    return row;
}

FMSettingsButton::FMSettingsButton(kit::Rect frame, std::optional<std::string> icon, int type)
    : Button(frame)
    , rowType(type)
    , iconImageName(std::move(icon))
{
    setBackgroundColor(kit::Color::white());
}

// Adds the children for the row's type. The order of the calls is also the stacking order, later
// views lying on top.
void FMSettingsButton::build(const std::string& title)
{
    const kit::Font light = popup_resources::font("HelveticaNeue-Light", 14);
    if (hasIcon(rowType)) {
        iconView = std::make_shared<kit::ImageView>();
        // A type 2 row starts unselected; `setSelected` shows and hides its icon through the
        // alpha.
        if (rowType == 2)
            iconView->setAlpha(0);
        addSubview(iconView);
    }
    if (hasLabel(rowType)) {
        titleText = makeLabel(title, rowType == 8 ? popup_resources::font("HelveticaNeue", 15) : light);
        titleText->setTextAlignment(rowType == 0 ? kit::TextAlignment::center : kit::TextAlignment::left);
        addSubview(titleText);
    }
    if (hasShade(rowType)) {
        shadeView = std::make_shared<kit::View>(bounds());
        // The shade lies over the icon and title, invisible until a press. It takes no touches
        // itself, so they still reach the row.
        shadeView->setBackgroundColor(kit::Color::black());
        shadeView->setAlpha(0);
        shadeView->setUserInteractionEnabled(false);
        addSubview(shadeView);
    }
    // Must come after the shade is made, since it returns at once without one.
    addPressedLook();
    if (rowType == 1 || rowType == 9) {
        arrow = std::make_shared<kit::ImageView>();
        addSubview(arrow);
    }
    if (rowType == 3) {
        toggle = std::make_shared<kit::Switch>();
        // The row owns the switch and the switch owns this handler, so a strong pointer here would
        // form a cycle and keep the row alive for good.
        std::weak_ptr<FMSettingsButton> weak = std::static_pointer_cast<FMSettingsButton>(shared_from_this());
        toggle->addTarget(
            [weak](kit::Control& sender) {
                auto self = weak.lock();
                if (!self)
                    return;
                if (auto owner = self->delegate.lock())
                    owner->toggledSwitchForButton(*self, static_cast<kit::Switch&>(sender).isOn());
            },
            kit::kControlEventValueChanged);
        addSubview(toggle);
    }
    if (hasTextField(rowType)) {
        // The title serves both as the description beside the field and as the field's first text.
        // `setTextFieldDesc` and `setTextFieldText` change them separately.
        fieldDescription = makeLabel(title, light);
        fieldDescription->setTextAlignment(kit::TextAlignment::right);
        addSubview(fieldDescription);
        field = std::make_shared<kit::TextField>();
        field->setBackgroundColor(kit::Color::clear());
        field->setText(title);
        field->setReturnKeyType(kit::ReturnKeyType::done);
        field->setAutocorrectionType(kit::TextAutocorrectionType::no);
        field->setAutocapitalizationType(kit::TextAutocapitalizationType::none);
        field->setFont(light);
        field->setDelegate(
            std::weak_ptr<kit::TextFieldDelegate>(std::static_pointer_cast<FMSettingsButton>(shared_from_this())));
        field->setSecureTextEntry(rowType == 6);
        addSubview(field);
    }
    if (rowType == 5 || rowType == 8) {
        info = makeLabel("", light);
        info->setTextColor(kit::Color::rgb255(143, 143, 148));
        info->setTextAlignment(rowType == 5 ? kit::TextAlignment::right : kit::TextAlignment::left);
        addSubview(info);
    }
    if (rowType == 8) {
        badge = std::make_shared<kit::Button>();
        badge->setTitle(popup_resources::text("Learn More"), kit::kControlStateNormal);
        badge->titleLabel().setFont(popup_resources::font("HelveticaNeue-Light", 13));
        // Touches on the badge go to the row, so it has no action of its own.
        badge->setUserInteractionEnabled(false);
        badge->setAlpha(0.8);
        addSubview(badge);
        stars = std::make_shared<kit::ImageView>();
        stars->setImage(FMSDCont::shared().imageNamed("fm_stars.png"));
        stars->setAlpha(0.7);
        addSubview(stars);
    }
    bottomLine = std::make_shared<kit::View>();
    addSubview(bottomLine);
    topLine = std::make_shared<kit::View>();
    topLine->setAlpha(0);
    addSubview(topLine);
    // Comes last because it colours the views made above and fills in their pictures, whose sizes
    // the layout needs.
    updateTheme();
}

void FMSettingsButton::addPressedLook()
{
    if (!shadeView)
        return;
    // The handlers keep a plain pointer to the row on which they are registered. They use
    // `shadeView` without a check, which the return above allows.
    const auto shadeTo = [this](double alpha) { return [this, alpha](kit::Control&) { shadeView->setAlpha(alpha); }; };
    addTarget(shadeTo(0.3), kit::kControlEventTouchDown | kit::kControlEventTouchDragEnter);
    addTarget(shadeTo(0), kit::kControlEventTouchUpOutside | kit::kControlEventTouchDragExit);
    // A completed tap fades the shade out over 0.3 seconds, while leaving the row clears it at
    // once.
    addTarget([this](kit::Control&) { kit::View::animate(0.3, [this] { shadeView->setAlpha(0); }); },
        kit::kControlEventTouchUpInside);
}

// Places the children from the current bounds. Keep the order: `layoutTitle` reads the icon's
// frame, `layoutLines` reads the title's or field's frame, and type 8 then moves several views to
// places of its own.
void FMSettingsButton::layoutSubviews()
{
    Button::layoutSubviews();
    const double w = bounds().size.width;
    const double h = bounds().size.height;
    if (iconView) {
        // Without a picture the icon has zero size but still sits at x 10, so a title placed after
        // it starts at 18.
        const kit::Size size = iconView->image() ? iconView->image()->size() : kit::Size {};
        iconView->setFrame(kit::Rect::make(10, std::round((h - size.height) / 2), size.width, size.height));
    }
    layoutTitle(w, h);
    if (shadeView)
        shadeView->setFrame(bounds());
    if (arrow) {
        const kit::Size size = arrow->image() ? arrow->image()->size() : kit::Size {};
        arrow->setFrame(
            kit::Rect::make(w - 15 - size.width, std::round((h - size.height) / 2), size.width, size.height));
    }
    if (toggle) {
        const kit::Size size = kit::Switch::kSize;
        toggle->setFrame(
            kit::Rect::make(w - 15 - size.width, std::round((h - size.height) / 2), size.width, size.height));
    }
    if (fieldDescription) {
        const double measured
            = FMSDCont::shared().sizeOfString(fieldDescription->text(), fieldDescription->font()).width;
        // The width only grows here, so a shorter description keeps the field where it was. A
        // measured width of 60 gives a label from 10 to 80 and a field starting at 85.
        textDescWidth = std::max(textDescWidth, static_cast<int>(measured));
        fieldDescription->setFrame(kit::Rect::make(10, 2, textDescWidth + 10, h - 4));
        const double fieldX = fieldDescription->frame().maxX() + 5;
        field->setFrame(kit::Rect::make(fieldX, 2, w - 10 - fieldX, h - 4));
    }
    if (info && rowType == 5)
        info->setFrame(kit::Rect::make(w - 100, std::round((h - 30) / 2), 90, 30));
    layoutLines(w, h);
    applyMask();
    if (rowType == 8)
        layoutSuggestedProduct(w);
}

void FMSettingsButton::layoutTitle(double w, double h)
{
    if (!titleText)
        return;
    // The default leaves 55 on the left and 35 on the right: in a row 320 wide the title runs from
    // 55 to 285.
    double x = 55;
    double width = w - 90;
    if (rowType == 0) {
        x = 5;
        width = w - 10;
    } else if (rowType == 3 || rowType == 5) {
        x = 15;
    } else if (rowType == 7 || rowType == 9) {
        // Types 7 and 9 have an icon, so `iconView` is set. An icon 29 wide puts the title at 10 +
        // 29 + 8 = 47.
        x = iconView->frame().maxX() + 8;
        width = w - 10 - x;
    }
    titleText->setFrame(kit::Rect::make(x, std::round((h - 30) / 2), width, 30));
}

void FMSettingsButton::layoutLines(double w, double h)
{
    const double line = lineWidth();
    // Either line may be gone, because `setRounded` removes them.
    if (bottomLine) {
        double x = 0;
        // Within a group the line starts where the row's text starts; under the last row it runs
        // the full width.
        if ((groupPosition & kPositionLast) == 0)
            x = field ? field->frame().origin.x : titleText->frame().origin.x;
        bottomLine->setFrame(kit::Rect::make(x, h - line, w - x, line));
    }
    if (topLine)
        topLine->setFrame(kit::Rect::make(0, 0, w, line));
}

// Type 8 only, where the icon, title, badge, stars and info all exist. It replaces the frames that
// the general layout gave the icon and title.
void FMSettingsButton::layoutSuggestedProduct(double w)
{
    iconView->setFrame(kit::Rect::make(10, 5, 30, 30));
    iconView->layer().setCornerRadius(6);
    iconView->setClipsToBounds(true);
    titleText->setFrame(kit::Rect::make(55, 4, w - 90, 20));
    const double measured
        = FMSDCont::shared().sizeOfString(badge->currentTitle().value_or(""), badge->titleLabel().font()).width;
    // The badge keeps its right edge 8 from the row's edge whatever its title. At a measured width
    // of 60 it starts at w - 82 and is 74 wide; titles under 45 are treated as 45.
    const double t = std::max(measured, 45.0);
    badge->setFrame(kit::Rect::make(w - t - 22, 7, t + 14, 25));
    // The title ends at y 24, so the stars fill 25 to 35, level with the bottom of the icon. The
    // info line below starts at 43.
    stars->setFrame(kit::Rect::make(titleText->frame().origin.x, titleText->frame().maxY() + 1, 50, 10));
    info->setFrame(kit::Rect::make(10, iconView->frame().maxY() + 8, w - 20, 15));
}

// The mask is cut from the current bounds, so it has to be made again on each layout. A row that
// is both first and last has all four corners rounded.
void FMSettingsButton::applyMask()
{
    if (!isRounded)
        return;
    if (groupPosition == kPositionMiddle) {
        layer().setMask(std::nullopt);
        return;
    }
    layer().setMask(
        roundedCorners(bounds(), (groupPosition & kPositionFirst) != 0, (groupPosition & kPositionLast) != 0));
}

// Runs the layout at once instead of waiting for the next pass, so frames are up to date when the
// calling setter returns.
void FMSettingsButton::relayout()
{
    setNeedsLayout();
    layoutIfNeeded();
}

bool FMSettingsButton::dark() const
{
    return FMSDCont::shared().guiTheme() >= 2;
}

// Sets the light look first and then overwrites it for a dark theme. Call it again after the GUI
// theme changes, as the row does not watch for that.
void FMSettingsButton::updateTheme()
{
    FMSDCont& sd = FMSDCont::shared();
    // The icon follows the enabled state here, not in `setEnabled`.
    if (iconView && iconImageName)
        iconView->setImage(sd.imageNamed(enabled() ? *iconImageName : FMPopupButton::disabledImageName(*iconImageName)));
    if (titleText && enabled())
        titleText->setTextColor(rowType == 0 ? sd.defaultThemeColor() : kTextGrey);
    for (const auto& line : { bottomLine, topLine })
        if (line)
            line->setBackgroundColor(kLightLine);
    if (arrow)
        arrow->setImage(sd.imageNamedCached("fm_settingsArrowIcon.png"));
    if (field) {
        fieldDescription->setTextColor(kTextGrey);
        field->setTextColor(kTextGrey);
    }
    // Type 6 always has a field, so no check is needed.
    if (rowType == 6) {
        field->setPlaceholder(popup_resources::text("Required"));
        field->setPlaceholderColor(kit::Color::white(0.7));
    }
    if (badge) {
        if (auto background = sd.imageNamed("fm_tbarButtonBlue.png"))
            badge->setBackgroundImage(background->stretchable(9, 0), kit::kControlStateNormal);
        badge->setTitleColor(sd.actionButtonTitleColor(), kit::kControlStateNormal);
    }
    if (dark()) {
        for (const auto& line : { bottomLine, topLine })
            if (line)
                line->setBackgroundColor(kDarkLine);
        if (field) {
            field->setTextColor(kit::Color::white());
            fieldDescription->setTextColor(kit::Color::white());
        }
        if (titleText)
            titleText->setTextColor(kit::Color::white());
        if (rowType == 6)
            field->setPlaceholderColor(kit::Color::white(0.75));
    }
    // Resets the background even for an active row, which is why the active tint has to be put
    // back right after.
    applyPlainBackground();
    if (isActive)
        setActive(true);
    relayout();
}

// The look of a row that is not active. `setActive` comes here to remove its tint, so this must
// not depend on `isActive`.
void FMSettingsButton::applyPlainBackground()
{
    if (!dark()) {
        setBackgroundColor(kit::Color::white());
        return;
    }
    setBackgroundColor(kDarkRow);
    if (field)
        field->setTextColor(kit::Color::white());
    if (titleText)
        titleText->setTextColor(kit::Color::white());
}

// The flag is remembered so that `updateTheme` can apply the tint again in the new theme's colour.
void FMSettingsButton::setActive(bool active)
{
    isActive = active;
    if (active)
        setBackgroundColor(FMSDCont::shared().defaultThemeColor().withAlpha(0.3));
    else
        applyPlainBackground();
}

void FMSettingsButton::setLabelText(const std::string& text)
{
    if (titleText)
        titleText->setText(text);
}

void FMSettingsButton::setInfoText(const std::string& text)
{
    if (info)
        info->setText(text);
}

void FMSettingsButton::setTextFieldDesc(const std::string& text)
{
    if (!fieldDescription)
        return;
    // The new text may need a wider label, so the row is laid out again and the field moves with
    // it.
    fieldDescription->setText(text);
    relayout();
}

void FMSettingsButton::setTextFieldText(const std::string& text)
{
    if (field)
        field->setText(text);
}

std::string FMSettingsButton::getTextFieldText() const
{
    return field ? field->text() : std::string();
}

void FMSettingsButton::setKeyboardType(kit::KeyboardType type)
{
    if (field)
        field->setKeyboardType(type);
}

// Sets the least width of the description. Layout may raise it but never lowers it, so this is
// also the way to make it narrower again.
void FMSettingsButton::setMinTextDescWidth(int width)
{
    textDescWidth = width;
    relayout();
}

// Type 3 moves its switch without animation and type 2 shows its icon; other types ignore the
// call.
void FMSettingsButton::setSelected(bool selected)
{
    if (rowType == 3)
        toggle->setOn(selected, false);
    else if (rowType == 2)
        iconView->setAlpha(selected ? 1 : 0);
}

// The position is a set of flags, so a single row can be first and last at once. The top line
// shows only on a first row, and the layout then updates the bottom line and the mask.
void FMSettingsButton::setPosition(int position)
{
    groupPosition = position;
    if (topLine)
        topLine->setAlpha((position & kPositionFirst) != 0 ? 1 : 0);
    relayout();
}

// Set the position first: the bottom line is removed only if the row is already known to be the
// last. Removed lines are not made again, so `setRounded(false)` does not bring them back.
void FMSettingsButton::setRounded(bool rounded)
{
    isRounded = rounded;
    if (!rounded)
        return;
    if (topLine) {
        topLine->removeFromSuperview();
        topLine.reset();
    }
    if (bottomLine && (groupPosition & kPositionLast) != 0) {
        bottomLine->removeFromSuperview();
        bottomLine.reset();
    }
    applyMask();
}

void FMSettingsButton::setEnabled(bool enabled)
{
    Button::setEnabled(enabled);
    setAlpha(enabled ? 1.0 : 0.4);
}

bool FMSettingsButton::becomeFirstResponder()
{
    // False for a row without a field, as well as when the field refuses.
    return field && field->becomeFirstResponder();
}

void FMSettingsButton::resignResponder()
{
    // Ending the editing this way also reports the text to the delegate, through
    // `textFieldDidEndEditing`.
    if (field)
        field->resignFirstResponder();
}

// The delegate hears twice from one press of the return key: first that editing ended, then that
// return was pressed, both with the field's text.
bool FMSettingsButton::textFieldShouldReturn(kit::TextField& returned)
{
    auto keepAlive = shared_from_this(); // the owner may rebuild its rows when it hears of the text
    returned.resignFirstResponder(); // ends editing, which reports the text first
    if (auto owner = delegate.lock())
        owner->textFieldShouldReturnForButton(*this, returned.text());
    return true;
}

void FMSettingsButton::textFieldDidEndEditing(kit::TextField& ended)
{
    // The delegate may drop its last pointer to this row during the call, so the row is held until
    // the method returns.
    auto keepAlive = shared_from_this();
    if (auto owner = delegate.lock())
        owner->textFieldDidEndEditingForButton(*this, ended.text());
}
