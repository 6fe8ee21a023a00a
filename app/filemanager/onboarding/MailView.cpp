/*
 * Builds one setup page that asks for a mail address and lays it out by hand, without constraints.
 * The constructor makes and styles the views; `create` then wires taps, edits and keyboard
 * notifications to weak references, which needs a page already owned by a `shared_ptr`. Join, Skip
 * and Done all finish through `endSetupView`, and Done runs the same check as Join. The keyboard
 * handlers store the keyboard's state and force a layout pass, while `showHint` only requests one.
 * `layoutSubviews` reads that state, picks the phone or tablet geometry, and both end in
 * `layoutRowParts`.
 */
#include "app/filemanager/onboarding/MailView.h"

#include "app/foundation/EmailAddress.h"
#include "app/foundation/PopupResources.h"
#include "app/foundation/SDCont.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/Keyboard.h"

#include <cmath>

namespace {

using popup_resources::font;

const kit::Color kMailPageColor = kit::Color::rgb255(29, 30, 34);
constexpr double kHintHeight = 18; // the buttons move down this far while the hint shows

// The phone page from the top: each gap counts from the bottom of the element above.
struct PhoneLayout {
    // The tables in `phoneLayout` fill these fields by position, so a field added or moved here
    // shifts every number after it.
    double headY, headWidth, headHeight;
    double iconSize, iconGap;
    double titleGap, textGap;
    // Counted from the top of the page, unlike the gaps: the row stays put however tall the title
    // and the invitation turn out.
    double rowY, rowWidth;
    double buttonGap;
};

// Picks fixed positions by screen type and by whether the keyboard is up; its measured height
// plays no part on a phone.
PhoneLayout phoneLayout(int screenType, bool landscape, bool keyboard)
{
    switch (screenType) {
    case 2:
        return keyboard ? PhoneLayout { 10, 256, 40, 40, 8, 8, 8, 220, 253, 6 }
                        : PhoneLayout { 40, 320, 50, 62, 25, 25, 20, 350, 253, 6 };
    case 5:
        // Type 5 alone tells landscape from portrait. In landscape the keyboard lifts the row from
        // 310 to 210, in portrait only from 490 to 465.
        if (landscape)
            return { 20, 320, 50, 62, 15, 20, 25, keyboard ? 210.0 : 310.0, 310, 6 };
        return { 90, 320, 50, 62, 35, 35, 25, keyboard ? 465.0 : 490.0, 310, 16 };
    case 4:
    case 6:
        // Only the row moves here, from 450 to 400; the picture, icon and texts keep their places.
        return { 70, 320, 50, 62, 35, 35, 25, keyboard ? 400.0 : 450.0, 310, 16 };
    default: // 3, the 568-point phone, and any phone not told apart
        return keyboard ? PhoneLayout { 20, 320, 50, 62, 15, 20, 15, 305, 253, 16 }
                        : PhoneLayout { 60, 320, 50, 62, 35, 35, 25, 408, 253, 16 };
    }
}

using popup_resources::productText;

} // namespace

std::shared_ptr<MailView> MailView::create(kit::Rect frame)
{
    // Wiring waits until `make_shared` has returned because no weak pointer to the page exists
    // inside its constructor. A page made with the constructor alone shows the views but reacts to
    // nothing.
    auto page = std::make_shared<MailView>(frame);
    std::weak_ptr<MailView> weak = page;
    page->field->setDelegate(std::weak_ptr<kit::TextFieldDelegate>(page));
    // The page owns the field and the field holds this handler, so a strong capture would form a
    // cycle and the page would never be freed.
    page->field->addTarget(
        [weak](kit::Control&) {
            if (auto self = weak.lock())
                self->showHint(false);
        },
        kit::kControlEventEditingChanged);
    page->skip->addTarget(
        [weak](kit::Control&) {
            if (auto self = weak.lock())
                self->onSkipButtonAction();
        },
        kit::kControlEventTouchUpInside);
    page->join->addTarget(
        [weak](kit::Control&) {
            if (auto self = weak.lock())
                self->onJoinButtonAction();
        },
        kit::kControlEventTouchUpInside);
    auto& center = kit::NotificationCenter::defaultCenter();
    // "Will show" and "will hide" arrive before the keyboard moves, so the page can animate
    // alongside it. The returned ids are kept for the destructor.
    page->showObserver = center.addObserver(
        kit::Keyboard::kWillShowNotification, nullptr, [weak](const kit::Notification& notification) {
            if (auto self = weak.lock())
                self->keyboardWillBeShown(notification);
        });
    page->hideObserver = center.addObserver(
        kit::Keyboard::kWillHideNotification, nullptr, [weak](const kit::Notification& notification) {
            if (auto self = weak.lock())
                self->keyboardWillBeHidden(notification);
        });
    return page;
}

MailView::MailView(kit::Rect frame)
    : SetupView(frame)
{
    SDCont& sd = SDCont::shared();
    const bool tablet = sd.iPad();
    setBackgroundColor(kMailPageColor);

    // A first frame only; `layoutSubviews` later fits it to the page's bounds. Being added first,
    // it lies behind everything else.
    background->setFrame(sd.screenRect());
    background->setBackgroundColor(kMailPageColor);
    addSubview(background);

    head->setImage(sd.imageNamed("mail_head.png"));
    head->setContentMode(kit::ContentMode::scaleAspectFit);
    head->setBackgroundColor(kit::Color::clear());
    addSubview(head);

    welcome->setText(productText("Welcome"));
    welcome->setFont(font("HelveticaNeue-Bold", tablet ? 36 : 27));
    welcome->setTextColor(kit::Color::white());
    welcome->setTextAlignment(kit::TextAlignment::center);
    addSubview(welcome);

    invitation->setText(productText("_DLG_NEWSLETTER_"));
    // Measured below in the same 280 by 200 box that `layoutPhone` uses: a text more than 80
    // points high at size 16 drops to 14. The choice is made once, and later layouts read the font
    // back from the label.
    invitation->setFont(font("HelveticaNeue-Light", tablet ? 24 : 16));
    // A long translation on a phone takes the smaller face rather than pushing the row down.
    if (!tablet && sd.sizeOfString(invitation->text(), invitation->font(), { 280, 200 }).height > 80)
        invitation->setFont(font("HelveticaNeue-Light", 14));
    invitation->setTextColor(kit::Color::white());
    invitation->setTextAlignment(kit::TextAlignment::center);
    invitation->setNumberOfLines(0);
    invitation->setLineBreakMode(kit::LineBreakMode::wordWrap);
    addSubview(invitation);

    icon->setImage(sd.imageNamed("mail_mailIcon.png"));
    icon->setBackgroundColor(kit::Color::clear());
    addSubview(icon);

    // The row is an image view without a picture, used as a white rounded panel. Caption and
    // separator are its children and use its coordinates; the field is a child of the page, added
    // later so that it draws on top.
    row->setBackgroundColor(kit::Color::white());
    row->layer().setCornerRadius(6);
    caption->setText(productText("Email"));
    caption->setFont(font("HelveticaNeue", tablet ? 28 : 15));
    caption->setTextColor(kit::Color::white(138.0 / 255));
    caption->setTextAlignment(kit::TextAlignment::center);
    row->addSubview(caption);
    separator->setImage(sd.imageNamed("mail_separator.png"));
    row->addSubview(separator);
    addSubview(row);

    field->setBackgroundColor(kit::Color::clear());
    field->setTextAlignment(kit::TextAlignment::left);
    field->setFont(kit::Font::systemFont(tablet ? 24 : 17));
    field->setPlaceholder(productText("Required"));
    field->setAutocorrectionType(kit::TextAutocorrectionType::no);
    field->setAutocapitalizationType(kit::TextAutocapitalizationType::none);
    field->setKeyboardType(kit::KeyboardType::emailAddress);
    field->setReturnKeyType(kit::ReturnKeyType::done);
    field->setClearButtonMode(kit::TextFieldViewMode::whileEditing);
    addSubview(field);

    hint->setText(productText("_EMAIL_INVALID_HINT_"));
    hint->setFont(font("HelveticaNeue-Light", tablet ? 17 : 13));
    hint->setTextColor(kit::Color::rgb255(255, 128, 118));
    hint->setTextAlignment(kit::TextAlignment::left);
    // A long translation shrinks to as little as 0.7 of its size, on a phone from 13 to 9.1
    // points, to stay on one line.
    hint->setAdjustsFontSizeToFitWidth(true);
    hint->setMinimumScaleFactor(0.7);
    // The hint gets a frame only in a layout pass that finds it visible, which is why `showHint`
    // asks for one.
    hint->setHidden(true);
    addSubview(hint);

    buildButton(*skip, "mail_buttonLater.png", "Skip", kit::Color::rgb255(117, 117, 122));
    buildButton(*join, "mail_buttonOk.png", "Join", kit::Color::black());
}

MailView::~MailView()
{
    // The handlers hold weak pointers and would do nothing once the page is gone, but their
    // entries would stay in the shared centre.
    auto& center = kit::NotificationCenter::defaultCenter();
    center.removeObserver(showObserver);
    center.removeObserver(hideObserver);
}

// Shared by Skip and Join. `shared_from_this` recovers the owning pointer that `addSubview` takes,
// so the button must already be held by a `shared_ptr`, as the member initialisers ensure.
void MailView::buildButton(kit::Button& button, const char* backgroundName, const char* titleKey, kit::Color titleColor)
{
    // The 5-point caps keep the rounded ends from being distorted when the picture widens. Without
    // the picture the button still gets its title and works.
    if (auto picture = SDCont::shared().imageNamed(backgroundName))
        button.setBackgroundImage(picture->stretchable(5, 5), kit::kControlStateNormal);
    button.setTitle(productText(titleKey), kit::kControlStateNormal);
    button.setTitleColor(titleColor, kit::kControlStateNormal);
    button.titleLabel().setFont(font("HelveticaNeue-Light", SDCont::shared().iPad() ? 23 : 17));
    addSubview(std::static_pointer_cast<kit::View>(button.shared_from_this()));
}

void MailView::onJoinButtonAction()
{
    // Taken once, so the text that was checked is exactly the text that is stored.
    const std::string address = field->text();
    if (!NSStringIsValidEmail(address)) {
        // Returns before any event or storage and leaves the keyboard as it is, so the user can go
        // on typing.
        showHint(true);
        return;
    }
    // Ending the page may make its owners drop it; this reference keeps the page valid until the
    // method returns.
    auto keepAlive = shared_from_this();
    SDCont::shared().tEvent("joinNewsletter", "newsletterJoined", "");
    auto defaults = kit::UserDefaults::standard();
    defaults->setString("userEmail", address);
    // A failed write is only logged: the page ends all the same, and the user is not held up in
    // the setup.
    if (auto written = defaults->synchronize(); !written)
        kit::logWarning("The user defaults could not be written: " + written.error().message);
    kit::endEditing(*this, true);
    endSetupView();
}

void MailView::onSkipButtonAction()
{
    auto keepAlive = shared_from_this();
    SDCont::shared().tEvent("joinNewsletter", "newsletterNotJoined", "");
    kit::endEditing(*this, true);
    endSetupView();
}

bool MailView::textFieldShouldReturn(kit::TextField&)
{
    // Done lowers the keyboard before the check, so with a bad address the hint appears with the
    // keyboard already going down. Tapping Join in the same case leaves it up.
    kit::endEditing(*this, true);
    onJoinButtonAction();
    return true;
}

void MailView::keyboardWillBeShown(const kit::Notification& notification)
{
    // Set before the layout pass, since both layouts read the flag and the tablet one also reads
    // the height.
    keyboardShown = true;
    const kit::Rect end = kit::Keyboard::endFrame(notification);
    // Systems before 8 report the keyboard's frame unturned, so in landscape its height is the width.
    const bool unturned = SDCont::shared().mainIOSVersion() < 8 && SDCont::shared().landscape();
    // In the unturned case a frame 352 wide and 1024 high gives 352. The cast drops any fraction
    // of a point.
    keyboardPoints = static_cast<std::int64_t>(unturned ? end.size.width : end.size.height);
    relayoutAnimated();
}

void MailView::keyboardWillBeHidden(const kit::Notification&)
{
    keyboardShown = false;
    keyboardPoints = 0;
    relayoutAnimated();
}

void MailView::relayoutAnimated()
{
    // `setNeedsLayout` only marks the page; forcing the pass inside the block is what makes the
    // frame changes part of the animation.
    kit::View::animate(kit::Keyboard::kAnimationDuration, [this] {
        setNeedsLayout();
        layoutIfNeeded();
    });
}

void MailView::showHint(bool shown)
{
    // Each edit calls this with false, so without the early return every keystroke would cost a
    // layout pass.
    if (hint->hidden() == !shown)
        return;
    hint->setHidden(!shown);
    setNeedsLayout();
}

void MailView::layoutSubviews()
{
    const kit::Size size = bounds().size;
    background->setFrame({ {}, size });
    if (SDCont::shared().iPad())
        layoutTablet(size.width, size.height);
    else
        layoutPhone(size.width);
}

// Stacks picture, icon, title and invitation downwards from `headY`, then places the row at its
// own fixed height.
void MailView::layoutPhone(double width)
{
    SDCont& sd = SDCont::shared();
    const int type = sd.screenType();
    const bool landscape = sd.landscape();
    const PhoneLayout l = phoneLayout(type, landscape, keyboardShown);
    auto centred = [width](double w) { return (width - w) / 2; };

    head->setFrame(kit::Rect::make(centred(l.headWidth), l.headY, l.headWidth, l.headHeight));
    const double iconY = l.headY + l.headHeight + l.iconGap;
    icon->setFrame(kit::Rect::make(centred(l.iconSize), iconY, l.iconSize, l.iconSize));
    const kit::Size title = sd.sizeOfString(welcome->text(), welcome->font());
    const double titleY = iconY + l.iconSize + l.titleGap;
    welcome->setFrame(kit::Rect::make(centred(title.width), titleY, title.width, title.height));
    const kit::Size textSize = sd.sizeOfString(invitation->text(), invitation->font(), { 280, 200 });
    invitation->setFrame(
        kit::Rect::make(centred(280), titleY + title.height + l.textGap, 280, std::ceil(textSize.height)));
    // With these numbers the icon ends at 147 and the title starts at 167, while the row is
    // already at 210, leaving no room for the text. The alpha is written on every pass so the text
    // returns when the keyboard goes or the screen turns.
    invitation->setAlpha(type == 5 && landscape && keyboardShown ? 0 : 1);

    row->setFrame(kit::Rect::make(centred(l.rowWidth), l.rowY, l.rowWidth, 38));
    layoutRowParts(20, 0, 6, 25, 10, l.buttonGap, 5, 10);
}

// The same stack as on a phone with larger fixed sizes, but here the row follows the measured
// height of the keyboard.
void MailView::layoutTablet(double width, double height)
{
    SDCont& sd = SDCont::shared();
    const bool landscape = sd.landscape();
    // The labels and the row centre on the screen, which the page fills.
    const double screenWidth = sd.screenWidth();
    auto centred = [screenWidth](double w) { return (screenWidth - w) / 2; };

    const double headY = keyboardShown && landscape ? 50 : 95;
    head->setFrame(kit::Rect::make((width - 480) / 2, headY, 480, 75));
    const double iconY = headY + 75 + 45;
    icon->setFrame(kit::Rect::make((width - 107) / 2, iconY, 107, 107));
    const kit::Size title = sd.sizeOfString(welcome->text(), welcome->font());
    const double titleY = iconY + 107 + 45;
    welcome->setFrame(kit::Rect::make(centred(title.width), titleY, title.width, title.height));
    const kit::Size textSize = sd.sizeOfString(invitation->text(), invitation->font(), { 590, 200 });
    invitation->setFrame(kit::Rect::make(centred(590), titleY + title.height + 40, 590, std::ceil(textSize.height)));
    invitation->setAlpha(1);

    double rowY = landscape ? 570 : 750;
    if (keyboardShown)
        rowY = height - static_cast<double>(keyboardPoints) - 73;
    row->setFrame(kit::Rect::make(centred(488), rowY, 488, 63));
    layoutRowParts(40, 10, 10, 42, 30, 12, 6, 14);
}

// Reads the frame of `row`, so both callers set that first. Caption and separator are placed
// relative to the row, field and buttons relative to the page, hence the added origin.
void MailView::layoutRowParts(double captionPadding, double separatorGap, double separatorY, double separatorHeight,
    double fieldGap, double buttonGap, double buttonCut, double buttonSpacing)
{
    SDCont& sd = SDCont::shared();
    const kit::Rect r = row->frame();
    const double captionWidth = sd.sizeOfString(caption->text(), caption->font()).width;
    caption->setFrame(kit::Rect::make(0, 0, captionWidth + captionPadding, r.size.height));
    const double separatorX = captionWidth + captionPadding + separatorGap;
    // Half a point is one pixel on a double-density screen, which gives the thinnest line either
    // kind can draw.
    separator->setFrame(kit::Rect::make(separatorX, separatorY, sd.retinaDisplay() ? 0.5 : 1, separatorHeight));
    // On a phone with a caption 40 wide the separator is at 60; in a 310-point row the field then
    // starts at 70 and is 220 wide, ending 20 short of the row's edge.
    field->setFrame(kit::Rect::make(
        r.origin.x + separatorX + fieldGap, r.origin.y, r.size.width - (separatorX + 30), r.size.height));

    double buttonsY = r.maxY() + buttonGap;
    // The hint starts 2 under the row and is 18 high. With a gap of 6 the buttons move from 6 to
    // 24 below the row, 4 clear of the hint.
    if (!hint->hidden()) {
        hint->setFrame(kit::Rect::make(r.origin.x + 4, r.maxY() + 2, r.size.width - 8, kHintHeight));
        buttonsY += kHintHeight;
    }
    // A phone row of 310 gives two buttons of 150 with 10 between them, flush with both ends of
    // the row.
    const double buttonWidth = r.size.width / 2 - buttonCut;
    skip->setFrame(kit::Rect::make(r.origin.x, buttonsY, buttonWidth, r.size.height));
    join->setFrame(kit::Rect::make(r.origin.x + buttonWidth + buttonSpacing, buttonsY, buttonWidth, r.size.height));
}
