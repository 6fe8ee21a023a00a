#pragma once

#include "kit/foundation/NotificationCenter.h"
#include "kit/media/AudioPlayer.h"
#include "kit/media/MoviePlayer.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/View.h"

#include <memory>
#include <optional>
#include <string>

class FMConnectionTutorials;

// What a tutorial asks of its owner.
// Thread: main.
class FMConnectionTutorialsDelegate {
public:
    virtual ~FMConnectionTutorialsDelegate() = default;
    // Sent once by `close`, as the fade-out starts; the tutorial then removes itself.
    virtual void connectionTutorialWillClose(FMConnectionTutorials& tutorial) = 0;
};

// A full-screen video tutorial: how to reach the device's shared documents from a Mac (type 0) or
// from Windows (type 1), or a short explainer of the product (type 2). The video plays with a
// separate narration in the user's language ("_LANG_" of the strings table, else English; silent
// when neither has a file), started, paused and rewound together with it. The two connection
// tutorials show a title and a rotation hint; the Windows one also shows the device's network
// name and address on a plate. A play button plays and pauses, a touch while playing shows or hides
// the controls, the end of the video offers a replay. The explainer starts playing at once.
// Thread: main.
class FMConnectionTutorials final : public kit::View {
public:
    static constexpr int kTypeMac = 0;
    static constexpr int kTypeWindows = 1;
    static constexpr int kTypeExplainer = 2;

    // The video and the narration come from the application's resources, or from `folder`.
    static std::shared_ptr<FMConnectionTutorials> create(
        const kit::Rect& frame, int type, std::weak_ptr<FMConnectionTutorialsDelegate> delegate);
    static std::shared_ptr<FMConnectionTutorials> create(const kit::Rect& frame, int type,
        std::weak_ptr<FMConnectionTutorialsDelegate> delegate, const std::string& folder);
    FMConnectionTutorials(const kit::Rect& frame, int type, std::weak_ptr<FMConnectionTutorialsDelegate> delegate,
        const std::string& folder);
    ~FMConnectionTutorials() override;

    // The play button's action: pauses a playing video and its narration, else plays both.
    void play();
    // The close button's action: tells the owner, fades out over 0.2 s and removes itself.
    void close();
    // The movie player's finish report.
    void MPMoviePlayerPlaybackDidFinish(const kit::Notification& notification);
    void touchesBegan(const kit::TouchSet&, const kit::Event&) override { }
    void touchesEnded(const kit::TouchSet& touches, const kit::Event& event) override;
    void layoutSubviews() override;
    void updateTheme() { }

    // The device's network name, as the file servers announce it.
    static std::string currDeviceNameEdited();
    // The narration language: "_LANG_" of the strings table "FileManager".
    static std::string narrationLanguage();
    // The narration file of the tutorial type in `folder`: the language's, else the English one;
    // none when neither exists.
    static std::optional<std::string> narrationPath(int type, const std::string& language, const std::string& folder);
    // The plate's text: the name and the address, each after two backslashes.
    static std::string deviceNamePlateText(const std::string& name, const std::string& address);

    int type() const { return tutorialType; }
    bool controlsShown() const { return shown; }
    kit::MoviePlayer& moviePlayer() const { return *movie; }
    // None when the tutorial plays silently.
    kit::AudioPlayer* audioPlayer() const { return narration.get(); }
    kit::Button& playButton() const { return *playControl; }
    kit::Button& closeButton() const { return *closeControl; }
    const std::shared_ptr<kit::Label>& howToConnectLabel() const { return title; }
    const std::shared_ptr<kit::Label>& computerLabel() const { return subtitle; }
    const std::shared_ptr<kit::Label>& turnLabel() const { return turnHint; }
    const std::shared_ptr<kit::ImageView>& turnPhoneImageView() const { return turnPicture; }
    const std::shared_ptr<kit::ImageView>& bottomShaddow() const { return shade; }
    const std::shared_ptr<kit::ImageView>& deviceNamePannel() const { return plate; }
    const std::shared_ptr<kit::Label>& deviceNameLabel() const { return plateLabel; }

private:
    void buildLabels();
    void buildPlate();
    void placePhone(double w, double h, bool landscape);
    void placeTablet(double w, bool landscape);
    // Fades the play button, and in landscape the close button, to `alpha` over 0.25 s.
    void fadeControls(double alpha, bool closeToo);
    void showPlayIcon(const char* name);

    std::weak_ptr<FMConnectionTutorialsDelegate> delegate;
    int tutorialType = 0;
    std::shared_ptr<kit::MoviePlayer> movie;
    std::unique_ptr<kit::AudioPlayer> narration;
    std::shared_ptr<kit::Button> playControl = std::make_shared<kit::Button>();
    std::shared_ptr<kit::Button> closeControl = std::make_shared<kit::Button>();
    std::shared_ptr<kit::Label> title;
    std::shared_ptr<kit::Label> subtitle;
    std::shared_ptr<kit::Label> turnHint;
    std::shared_ptr<kit::ImageView> turnPicture;
    std::shared_ptr<kit::ImageView> shade;
    std::shared_ptr<kit::ImageView> plate;
    std::shared_ptr<kit::Label> plateLabel;
    bool shown = true;
    bool closing = false;
    kit::NotificationCenter::ObserverId finishObserver = 0;
};
