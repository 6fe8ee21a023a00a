#pragma once

#include "app/filemanager/cloudpanels/FMKoofrLoginViewTextField.h"

#include "kit/devices/ImagePicker.h"
#include "kit/graphics/Image.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/View.h"

#include <memory>
#include <optional>
#include <string>

// The owner of the profile panel: it stores what the user changed and lets the panel go when it
// closed. It is also the controller that shows the picture pickers over the screen.
class FMKoofrUserSettingsDelegate {
public:
    virtual ~FMKoofrUserSettingsDelegate() = default;
    // Each value is absent when it stays as it is.
    virtual void saveUserWithName(const std::optional<std::string>& firstName,
        const std::optional<std::string>& lastName, const std::optional<kit::Image>& image)
        = 0;
    // The panel faded out and left its superview.
    virtual void koofrUserSettingsWillClose() = 0;
    virtual void presentViewController(std::shared_ptr<kit::ViewController> picker, bool animated) = 0;
    virtual void dismissViewController(const std::shared_ptr<kit::ViewController>& picker, bool animated) = 0;
};

// The full-screen panel in which the user gives the cloud account a first name, a last name and a
// picture taken with the front camera or picked from the photo library, cut to a centred square of
// at most 170 pixels. It changes nothing itself: "Save" hands the delegate the non-empty names and
// the picture when a new one came in this panel; "Skip" (or "Cancel" when the panel was given
// something) hands over nothing. "Save" stays dimmed until a field ends editing with text or a
// picture arrives, and is never dimmed again.
// Thread: main. The delegate is not retained.
class FMKoofrUserSettings final : public kit::View,
                                  public FMKoofrLoginViewTextFieldDelegate,
                                  public kit::ImagePickerDelegate,
                                  public kit::AlertViewDelegate {
public:
    static constexpr int kCameraAccessAlertTag = 1001;
    static constexpr int kLongestPictureSide = 170;
    static constexpr double kFadeDuration = 0.2;

    static std::shared_ptr<FMKoofrUserSettings> initWithDelegate(std::weak_ptr<FMKoofrUserSettingsDelegate> delegate,
        const std::optional<std::string>& firstName, const std::optional<std::string>& lastName,
        const std::optional<kit::Image>& profileImage);
    FMKoofrUserSettings();
    FMKoofrUserSettings(const FMKoofrUserSettings&) = delete;
    FMKoofrUserSettings& operator=(const FMKoofrUserSettings&) = delete;

    // The buttons' actions.
    void takePhotoButtonAction();
    void photoLibraryButtonAction();
    void skipButtonAction();
    void saveButtonAction();
    void close();

    // The centred square of an upright picture, on a bitmap of its own at scale 1.
    static kit::Image cropImage(const kit::Image& image);

    bool textFieldShouldReturn(FMKoofrLoginViewTextField& field) override;
    void textFieldDidBeginEditing(FMKoofrLoginViewTextField&) override { }
    void textFieldDidEndEditing(FMKoofrLoginViewTextField& field) override;

    void imagePickerDidFinishPickingImage(kit::ImagePicker& picker, const kit::Image& image) override;
    void imagePickerDidCancel(kit::ImagePicker& picker) override;
    void alertViewDidDismissWithButtonIndex(kit::AlertView& alert, int buttonIndex) override;

    void layoutSubviews() override;

    // What tests and the owner look at.
    kit::View& panel() { return *pannel; }
    kit::Label& title() { return *titleLabel; }
    FMKoofrLoginViewTextField& firstName() { return *firstNameTextField; }
    FMKoofrLoginViewTextField& lastName() { return *lastNameTextField; }
    kit::ImageView& picture() { return *profileImage; }
    bool pictureAdded() const { return profileImageAdded; }
    kit::Button& takePhoto() { return *takePhotoButton; }
    kit::Button& library() { return *photoLibraryButton; }
    kit::Button& skip() { return *skipButton; }
    kit::Button& save() { return *saveButton; }

private:
    void build(bool somethingGiven);
    void enableSave();
    void showPicker(kit::ImagePickerSourceType source);
    void resignFields();
    void onTouchUp(kit::Button& button, void (FMKoofrUserSettings::*action)());
    std::shared_ptr<FMKoofrUserSettings> self();

    std::weak_ptr<FMKoofrUserSettingsDelegate> delegate;
    std::shared_ptr<kit::View> pannel;
    std::shared_ptr<kit::Label> titleLabel;
    std::shared_ptr<FMKoofrLoginViewTextField> firstNameTextField;
    std::shared_ptr<FMKoofrLoginViewTextField> lastNameTextField;
    std::shared_ptr<kit::ImageView> profileImage;
    bool profileImageAdded = false;
    std::shared_ptr<kit::Button> takePhotoButton;
    std::shared_ptr<kit::Button> photoLibraryButton;
    std::shared_ptr<kit::Button> skipButton;
    std::shared_ptr<kit::Button> saveButton;
};
