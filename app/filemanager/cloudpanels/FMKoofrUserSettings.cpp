/*
 * Builds the profile panel's controls, lays them out and turns taps, keyboard events and picker
 * results into calls on the delegate. The factory makes the object first and wires it afterwards,
 * because the handlers need a shared pointer to the panel. Two states run through the code:
 * whether "Save" is enabled, and whether a new picture came in, which decides if the picture is
 * handed over. Both picture buttons lead to one picker routine, and the result is scaled upright,
 * cropped to a square and shown. Saving and skipping both end in the same fade-out, which tells
 * the delegate last.
 */
#include "app/filemanager/cloudpanels/FMKoofrUserSettings.h"

#include "app/filemanager/cloudpanels/CloudPanelControls.h"
#include "app/foundation/FMSDCont.h"
#include "app/foundation/HelperFunctions.h"
#include "app/foundation/NewAlertView.h"
#include "app/foundation/PopupResources.h"

#include "kit/devices/Camera.h"
#include "kit/foundation/Bundle.h"
#include "kit/foundation/Text.h"
#include "kit/graphics/BitmapContext.h"
#include "kit/ui/Animation.h"
#include "kit/ui/Application.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr const char* kNameIcon = "fm_koofrUserNameIcon.png";
constexpr const char* kEmptyPicture = "fm_emptyProfile.png";
// The system's page for the application's own settings.
constexpr const char* kApplicationSettingsURL = "app-settings:";
// The cancel button has index 0, so the first extra button of the alert is 1.
constexpr int kSettingsButton = 1;
constexpr int kFirstVersionWithCameraAccess = 7;
constexpr double kPictureSide = 85;
constexpr double kGap = 15;

using fm_services::sd;

using popup_resources::text;

// Turns an empty field into an absent value, which the delegate takes as "stays as it is"; "Ann"
// passes through unchanged.
std::optional<std::string> nonEmpty(const std::string& value)
{
    return value.empty() ? std::nullopt : std::optional<std::string>(value);
}

std::shared_ptr<kit::Button> outlinedButton(std::string_view titleKey)
{
    auto button = std::make_shared<kit::Button>();
    button->setTitle(text(titleKey), kit::kControlStateNormal);
    button->setTitleColor(kit::Color::white(), kit::kControlStateNormal);
    button->setBackgroundColor(kit::Color::clear());
    button->layer().setBorderColor(kit::Color::white());
    button->layer().setBorderWidth(1);
    button->layer().setCornerRadius(6);
    return button;
}

std::shared_ptr<kit::Button> filledButton(std::string_view titleKey)
{
    auto button = std::make_shared<kit::Button>();
    button->setTitle(text(titleKey), kit::kControlStateNormal);
    button->setTitleColor(kit::Color::black(), kit::kControlStateNormal);
    button->setBackgroundColor(sd().defaultSelectionColor());
    button->layer().setCornerRadius(6);
    return button;
}

// The phones of 667 and 736 points and a tablet held upright have room for the keyboard below
// the form; elsewhere it would cover the picture and the buttons.
bool focusesAtOpening()
{
    const int type = sd().screenType();
    if (type == 4 || type == 5)
        return true;
    const int orientation = sd().orientation();
    return sd().iPad() && (orientation == 1 || orientation == 2);
}

} // namespace

// The controls are made in `build`, not in the constructor, since `self()` works only once a
// shared pointer owns the panel. A panel made by the constructor alone has null controls, and
// `layoutSubviews` would dereference them.
std::shared_ptr<FMKoofrUserSettings> FMKoofrUserSettings::initWithDelegate(
    std::weak_ptr<FMKoofrUserSettingsDelegate> delegate, const std::optional<std::string>& firstName,
    const std::optional<std::string>& lastName, const std::optional<kit::Image>& profileImage)
{
    auto panel = std::make_shared<FMKoofrUserSettings>();
    panel->delegate = std::move(delegate);
    // It is presence that counts here, not content: a first name given as an empty string still
    // makes the button read "Cancel".
    panel->build(firstName || lastName || profileImage);
    panel->firstNameTextField->setText(firstName.value_or(""));
    panel->lastNameTextField->setText(lastName.value_or(""));
    // The placeholder is only shown. `profileImageAdded` stays false, so neither it nor the
    // picture passed in is handed to the delegate on saving.
    panel->profileImage->setImage(profileImage ? profileImage : sd().imageNamed(kEmptyPicture));
    panel->layoutSubviews();
    if (focusesAtOpening())
        panel->firstNameTextField->becomeFirstResponder();
    return panel;
}

FMKoofrUserSettings::FMKoofrUserSettings()
    : View(FMSDCont::shared().screenRect())
{
    setBackgroundColor(kit::Color::black());
}

// Requires that a shared pointer already owns the panel; `shared_from_this` throws otherwise.
std::shared_ptr<FMKoofrUserSettings> FMKoofrUserSettings::self()
{
    return std::static_pointer_cast<FMKoofrUserSettings>(shared_from_this());
}

void FMKoofrUserSettings::onTouchUp(kit::Button& button, void (FMKoofrUserSettings::*action)())
{
    // The panel owns the button and the button owns this handler, so a strong pointer here would
    // form a cycle and keep the panel alive for good. The locked pointer also holds the panel
    // while the action runs.
    std::weak_ptr<FMKoofrUserSettings> weak = self();
    button.addTarget(
        [weak, action](kit::Control&) {
            if (const auto panel = weak.lock())
                ((*panel).*action)();
        },
        kit::kControlEventTouchUpInside);
}

void FMKoofrUserSettings::build(bool somethingGiven)
{
    pannel = std::make_shared<kit::View>();
    pannel->setBackgroundColor(kit::Color::clear());
    addSubview(pannel);

    titleLabel = cloud_panels::titleLabel("Profile");
    const std::weak_ptr<FMKoofrLoginViewTextFieldDelegate> owner = self();
    firstNameTextField = cloud_panels::textField(kNameIcon, "First Name", owner);
    lastNameTextField = cloud_panels::textField(kNameIcon, "Last Name", owner);
    for (const auto& field : { firstNameTextField, lastNameTextField })
        field->setAutcapitalizationType(kit::TextAutocapitalizationType::words);

    profileImage = std::make_shared<kit::ImageView>();
    profileImage->setContentMode(kit::ContentMode::scaleAspectFill);
    profileImage->layer().setCornerRadius(4);
    profileImage->setClipsToBounds(true);

    takePhotoButton = outlinedButton("Take Photo");
    onTouchUp(*takePhotoButton, &FMKoofrUserSettings::takePhotoButtonAction);
    photoLibraryButton = outlinedButton("Library");
    onTouchUp(*photoLibraryButton, &FMKoofrUserSettings::photoLibraryButtonAction);
    skipButton = filledButton(somethingGiven ? "Cancel" : "Skip");
    onTouchUp(*skipButton, &FMKoofrUserSettings::skipButtonAction);
    saveButton = filledButton("Save");
    saveButton->setEnabled(false);
    saveButton->setAlpha(0.5);
    onTouchUp(*saveButton, &FMKoofrUserSettings::saveButtonAction);

    using ViewPtr = std::shared_ptr<kit::View>;
    for (const ViewPtr& view :
        { ViewPtr(titleLabel), ViewPtr(firstNameTextField), ViewPtr(lastNameTextField), ViewPtr(profileImage),
            ViewPtr(takePhotoButton), ViewPtr(photoLibraryButton), ViewPtr(skipButton), ViewPtr(saveButton) })
        pannel->addSubview(view);
}

// Each frame is derived from the ones set before it, so the order matters. With a width of 320 the
// fields are 260 wide at x 30; with 1024 the limit of 600 applies and x is 212.
void FMKoofrUserSettings::layoutSubviews()
{
    const double w = bounds().width();
    const double h = bounds().height();
    pannel->setFrame(kit::Rect::make(0, 0, w, h));
    titleLabel->setFrame(kit::Rect::make(10, 60, w - 20, 30));

    const double fieldWidth = std::min(w - 60, 600.0);
    const double fieldX = (w - fieldWidth) / 2;
    firstNameTextField->setFrame(kit::Rect::make(fieldX, 130, fieldWidth, 50));
    lastNameTextField->setFrame(kit::Rect::make(fieldX, 190, fieldWidth, 50));

    const kit::Rect last = lastNameTextField->frame();
    profileImage->setFrame(kit::Rect::make(last.minX(), last.maxY() + kGap, kPictureSide, kPictureSide));
    const kit::Rect picture = profileImage->frame();
    // For fields 260 wide this leaves 160 beside the picture. The two buttons with their gap, 40 +
    // 5 + 40, match the picture's height of 85.
    const double sideWidth = fieldWidth - (kPictureSide + kGap);
    takePhotoButton->setFrame(kit::Rect::make(picture.maxX() + kGap, picture.minY(), sideWidth, 40));
    photoLibraryButton->setFrame(
        kit::Rect::make(picture.maxX() + kGap, takePhotoButton->frame().maxY() + 5, sideWidth, 40));

    // Two halves with a gap of 10 between them: for 260 each is 125 wide, at x 30 and x 165,
    // ending flush with the fields at 290.
    const double bottomWidth = fieldWidth / 2 - 5;
    skipButton->setFrame(kit::Rect::make(picture.minX(), picture.maxY() + 40, bottomWidth, 45));
    saveButton->setFrame(kit::Rect::make(skipButton->frame().maxX() + 10, picture.maxY() + 40, bottomWidth, 45));
}

void FMKoofrUserSettings::enableSave()
{
    saveButton->setEnabled(true);
    saveButton->setAlpha(1);
}

// The return key walks through the form: from the first name to the last name, and from there it
// puts the keyboard away.
bool FMKoofrUserSettings::textFieldShouldReturn(FMKoofrLoginViewTextField& field)
{
    if (&field == firstNameTextField.get())
        lastNameTextField->becomeFirstResponder();
    else if (&field == lastNameTextField.get())
        lastNameTextField->resignFirstResponder();
    return true;
}

// Looks at the text only, not at whether it changed, so leaving a prefilled field untouched
// enables "Save" as well. An empty field changes nothing and does not undo an earlier enabling.
void FMKoofrUserSettings::textFieldDidEndEditing(FMKoofrLoginViewTextField& field)
{
    if (!field.text().empty())
        enableSave();
}

void FMKoofrUserSettings::takePhotoButtonAction()
{
    // Only a denied status stops here; any other status goes on to the picker.
    if (sd().mainIOSVersion() >= kFirstVersionWithCameraAccess
        && kit::Camera::shared().authorizationStatus() == kit::CameraAuthorizationStatus::denied) {
        const std::string message
            = kit::format(text("_CAMERA_ACCESS_DENIED_"), kit::Bundle::main().infoString("CFBundleName"));
        // Older systems get a single "Ok" button, newer ones "Cancel" and "Settings". The alert's
        // delegate tells the two forms apart by the number of buttons.
        const bool settings = sd().mainIOSVersion() >= FMSDCont::kFirstVersionWithSettingsButton;
        auto alert = std::make_shared<NewAlertView>("", message, std::weak_ptr<kit::AlertViewDelegate>(self()),
            text(settings ? "Cancel" : "Ok"),
            settings ? std::vector<std::string> { text("Settings") } : std::vector<std::string> {});
        alert->setTag(kCameraAccessAlertTag);
        alert->show();
        return;
    }
    if (kit::ImagePicker::isSourceTypeAvailable(kit::ImagePickerSourceType::camera))
        showPicker(kit::ImagePickerSourceType::camera);
}

void FMKoofrUserSettings::photoLibraryButtonAction()
{
    if (kit::ImagePicker::isSourceTypeAvailable(kit::ImagePickerSourceType::photoLibrary))
        showPicker(kit::ImagePickerSourceType::photoLibrary);
}

// The delegate does the presenting, so without one nothing happens and the keyboard stays as it
// is.
void FMKoofrUserSettings::showPicker(kit::ImagePickerSourceType source)
{
    const auto owner = delegate.lock();
    if (!owner)
        return;
    // Ending the edit here also runs `textFieldDidEndEditing`, so a name typed just before enables
    // "Save" even if the picker is cancelled.
    resignFields();
    auto picker = std::make_shared<kit::ImagePicker>(source);
    if (source == kit::ImagePickerSourceType::camera)
        picker->setCameraDevice(kit::CameraPosition::front);
    picker->setDelegate(std::weak_ptr<kit::ImagePickerDelegate>(self()));
    owner->presentViewController(std::move(picker), true);
}

void FMKoofrUserSettings::alertViewDidDismissWithButtonIndex(kit::AlertView& alert, int buttonIndex)
{
    // Only the two-button form has a "Settings" button.
    if (alert.tag() == kCameraAccessAlertTag && buttonIndex == kSettingsButton
        && alert.numberOfButtons() > kSettingsButton)
        static_cast<void>(kit::Application::shared().openURL(kApplicationSettingsURL));
}

// The shorter side gives the square and half of the surplus is cut at either end. A 170 by 128
// picture gives a side of 128 starting at x 21; a 120 by 170 one gives 120 starting at y 25. The
// halving is in whole pixels, so an odd surplus leaves the extra pixel at the far end.
kit::Image FMKoofrUserSettings::cropImage(const kit::Image& image)
{
    const int w = image.pixelWidth();
    const int h = image.pixelHeight();
    const int side = std::min(w, h);
    const kit::Rect square
        = h > w ? kit::Rect::make(0, (h - w) / 2, side, side) : kit::Rect::make((w - h) / 2, 0, side, side);
    const auto part = image.cropped(square);
    kit::BitmapContext bitmap({ double(side), double(side) }, false, 1);
    // If the crop yields nothing, the result is still a bitmap of the same size, with nothing
    // drawn on it.
    if (part)
        bitmap.context().drawImage(*part, kit::Rect::make(0, 0, side, side));
    return bitmap.finishImage();
}

void FMKoofrUserSettings::imagePickerDidFinishPickingImage(kit::ImagePicker& picker, const kit::Image& image)
{
    // Holds the panel until the method ends, even if the owner lets go of it while dismissing the
    // picker.
    auto keepAlive = self();
    if (const auto owner = delegate.lock())
        owner->dismissViewController(std::static_pointer_cast<kit::ViewController>(picker.shared_from_this()), false);
    // Turning and scaling come first, because `cropImage` works on plain pixel width and height
    // and expects an upright picture. The limit applies to the longer side, so the square's side
    // is the shorter side of the scaled picture.
    profileImage->setImage(cropImage(HelperFunctions::scaleAndRotateImageToUpOrinetation(image, kLongestPictureSide)));
    enableSave();
    profileImageAdded = true;
}

void FMKoofrUserSettings::imagePickerDidCancel(kit::ImagePicker& picker)
{
    auto keepAlive = self();
    if (const auto owner = delegate.lock())
        owner->dismissViewController(std::static_pointer_cast<kit::ViewController>(picker.shared_from_this()), true);
}

// The names are read straight from the fields, so text still being edited is included. The picture
// is passed only if it was picked in this panel. Without a delegate nothing is stored, but the
// panel closes all the same.
void FMKoofrUserSettings::saveButtonAction()
{
    sd().tEvent("Cloud", "saveUserProfileSettings", "");
    if (const auto owner = delegate.lock())
        owner->saveUserWithName(nonEmpty(firstNameTextField->text()), nonEmpty(lastNameTextField->text()),
            profileImageAdded ? profileImage->image() : std::nullopt);
    close();
}

void FMKoofrUserSettings::skipButtonAction()
{
    sd().tEvent("Cloud", "skipUserProfileSettings", "");
    close();
}

void FMKoofrUserSettings::resignFields()
{
    for (const auto& field : { firstNameTextField, lastNameTextField })
        if (field->isFirstResponder())
            field->resignFirstResponder();
}

void FMKoofrUserSettings::close()
{
    // The keyboard goes with the panel; a field left editing would keep it up over the screen.
    resignFields();
    // The strong pointer in both closures keeps the panel alive through the fade, even if the
    // owner drops it meanwhile.
    const auto panel = self();
    kit::View::animate(
        kFadeDuration, [panel] { panel->setAlpha(0); },
        [panel](bool) {
            // Removal comes before the notice, as the delegate is promised a panel that has
            // already left its superview. The delegate is looked up only now, so one that went
            // away during the fade is simply not called.
            panel->removeFromSuperview();
            if (const auto owner = panel->delegate.lock())
                owner->koofrUserSettingsWillClose();
        });
}
