/*
 * Plays a tutorial movie with a separate narration track beside it, under a play button, a close
 * button and, for the two connection types, labels placed by hand for each screen size. The
 * constructor builds the views and opens the media; `create` then connects the buttons and the
 * finish notification, because those need a shared pointer to the finished object. Taps reach
 * `play` and `touchesEnded`, which keep `shown` in step with the fading controls, and
 * `layoutSubviews` reads that flag again when the view is laid out. The finish notification
 * rewinds the narration, and `close` keeps the view alive until its fade is over.
 */
#include "app/filemanager/onboarding/FMConnectionTutorials.h"

#include "app/foundation/FMSDCont.h"
#include "app/foundation/HelperFunctions.h"
#include "app/foundation/PopupResources.h"
#include "app/sharing/afp/AFPListener.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/Text.h"

#include <array>
#include <filesystem>

namespace {

constexpr double kControlsFade = 0.25;
constexpr double kCloseFade = 0.2;
constexpr const char* kEnglish = "ENG";
constexpr const char* kProduct = "QL";

using fm_services::sd;

using popup_resources::text;

kit::Color grey(int level)
{
    return kit::Color::rgb255(level, level, level);
}

// Where a phone of each screen type places the title, the rotation hint, its picture, the shade
// line and the plate.
struct PhoneRows {
    int screenType;
    double titlePortrait, titleLandscape;
    double hintX, hintY;
    double pictureX, pictureY;
    double shadePortrait, shadeLandscape;
    double platePortraitY, platePortraitWidth;
    double plateLandscapeY, plateLandscapeWidth;
};

// Rows are filled by position, so the values must follow the field order of `PhoneRows`. For
// screen type 2 the title sits at y 40 in portrait and -110 in landscape; being 30 high it then
// ends at -80, off the screen, and the subtitle 35 below its top goes with it.
constexpr std::array kPhoneRows {
    PhoneRows { 2, 40, -110, 135, 375, 40, 355, 330, 295, 105, 400, 25, 380 },
    PhoneRows { 3, 60, -90, 135, 435, 40, 415, 374, 319.5, 145, 400, 0, 380 },
    PhoneRows { 4, 75, -75, 155, 515, 60, 505, 439, 375, 180, 450, 0, 460 },
    PhoneRows { 5, 75, -75, 180, 545, 80, 540, 484, 414, 200, 500, 0, 460 },
    PhoneRows { 6, 100, -50, 155, 610, 60, 600, 511, 375, 234, 450, 0, 460 },
};

const char* videoName(int type)
{
    switch (type) {
    case FMConnectionTutorials::kTypeMac:
        return "connectToMacTutorial.mp4";
    case FMConnectionTutorials::kTypeWindows:
        return "connectToWindowsTutorial.mp4";
    default:
        return "QL_Explainer.mp4";
    }
}

// Builds the file name from language, product and kind: "ENG" gives "ENG_QL_Explainer.mp3" for the
// explainer and "ENG_QL_tutorial_MAC.mp3" for the Mac tutorial. Any type that is neither of these
// two gets the PC file.
std::string narrationName(int type, const std::string& language)
{
    if (type == FMConnectionTutorials::kTypeExplainer)
        return kit::format("%@_%@_Explainer.mp3", language, kProduct);
    return kit::format(
        "%@_%@_tutorial_%@.mp3", language, kProduct, type == FMConnectionTutorials::kTypeMac ? "MAC" : "PC");
}

const char* completedLabel(int type)
{
    switch (type) {
    case FMConnectionTutorials::kTypeMac:
        return "mac";
    case FMConnectionTutorials::kTypeWindows:
        return "windows";
    default:
        return "introduction";
    }
}

std::shared_ptr<kit::Label> makeLabel(const char* face, double size, kit::Color color, kit::TextAlignment alignment)
{
    auto label = std::make_shared<kit::Label>();
    label->setFont(popup_resources::font(face, size));
    label->setTextColor(color);
    label->setTextAlignment(alignment);
    label->setBackgroundColor(kit::Color::clear());
    return label;
}

} // namespace

std::shared_ptr<FMConnectionTutorials> FMConnectionTutorials::create(
    const kit::Rect& frame, int type, std::weak_ptr<FMConnectionTutorialsDelegate> delegate)
{
    return create(frame, type, std::move(delegate), sd().resourceFolder());
}

// Tutorials have to be made here rather than with the constructor: only this function connects the
// buttons and the finish report, and `close` calls `shared_from_this`, which needs a shared owner.
std::shared_ptr<FMConnectionTutorials> FMConnectionTutorials::create(
    const kit::Rect& frame, int type, std::weak_ptr<FMConnectionTutorialsDelegate> delegate, const std::string& folder)
{
    auto tutorial = std::make_shared<FMConnectionTutorials>(frame, type, std::move(delegate), folder);
    // The handlers are stored in objects the tutorial itself owns, so a shared pointer in them
    // would form a cycle and the tutorial would never be destroyed.
    std::weak_ptr<FMConnectionTutorials> weak = tutorial;
    tutorial->playControl->addTarget(
        [weak](kit::Control&) {
            if (auto self = weak.lock())
                self->play();
        },
        kit::kControlEventTouchUpInside);
    tutorial->closeControl->addTarget(
        [weak](kit::Control&) {
            if (auto self = weak.lock())
                self->close();
        },
        kit::kControlEventTouchUpInside);
    // The observer is tied to this tutorial's own movie, so the end of another player's movie does
    // not reach it.
    tutorial->finishObserver
        = kit::NotificationCenter::defaultCenter().addObserver(kit::kMoviePlayerPlaybackDidFinishNotification,
            tutorial->movie.get(), [weak](const kit::Notification& notification) {
                if (auto self = weak.lock())
                    self->MPMoviePlayerPlaybackDidFinish(notification);
            });
    // Starting comes last, when the finish observer is already in place and the explainer's end
    // can be reported.
    if (type == kTypeExplainer)
        tutorial->play();
    return tutorial;
}

FMConnectionTutorials::FMConnectionTutorials(
    const kit::Rect& frame, int type, std::weak_ptr<FMConnectionTutorialsDelegate> delegate, const std::string& folder)
    : View(frame)
    , delegate(std::move(delegate))
    , tutorialType(type)
    , movie(kit::MoviePlayer::create(kit::appendPathComponent(folder, videoName(type))))
{
    setBackgroundColor(kit::Color::white());
    movie->view()->setFrame(sd().screenRect());
    movie->setBackgroundColor(grey(224));
    // The movie view goes in first so that the labels, the plate and the buttons added after it
    // lie on top.
    addSubview(movie->view());
    movie->prepareToPlay();
    // Narration is optional. With no file, or one the player cannot open, `narration` stays null
    // and the movie plays silently, which is why each later use checks it first.
    if (const auto path = narrationPath(type, narrationLanguage(), folder)) {
        if (auto player = kit::AudioPlayer::create(*path))
            narration = std::move(*player);
    }
    // The explainer gets no labels: `title` and the views made with it stay null, and
    // `layoutSubviews` tests `title` for the whole group.
    if (type != kTypeExplainer)
        buildLabels();
    if (type == kTypeWindows)
        buildPlate();
    closeControl->setImage(sd().imageNamed("fm_videoCloseIcon.png"), kit::kControlStateNormal);
    addSubview(closeControl);
    showPlayIcon("fm_videoPlayIcon.png");
    addSubview(playControl);
}

FMConnectionTutorials::~FMConnectionTutorials()
{
    // The notification center outlives the tutorial, so the registration has to be taken back
    // here.
    kit::NotificationCenter::defaultCenter().removeObserver(finishObserver);
}

void FMConnectionTutorials::buildLabels()
{
    title = makeLabel("HelveticaNeue-Light", 27, grey(188), kit::TextAlignment::center);
    title->setText(text("How to connect"));
    title->setAdjustsFontSizeToFitWidth(true);
    subtitle = makeLabel("HelveticaNeue-Light", 19, grey(78), kit::TextAlignment::center);
    subtitle->setText(text(tutorialType == kTypeMac ? "to Mac computer?" : "to Windows computer?"));
    turnHint = makeLabel("HelveticaNeue-Light", 18, grey(78), kit::TextAlignment::left);
    turnHint->setText(text("Turn your iPhone for better view"));
    turnHint->setNumberOfLines(0);
    turnHint->setLineBreakMode(kit::LineBreakMode::wordWrap);
    turnPicture = std::make_shared<kit::ImageView>();
    turnPicture->setImage(sd().imageNamed("fm_rotatePhone.png"));
    shade = std::make_shared<kit::ImageView>();
    // A missing picture leaves the image view empty instead of stopping the tutorial.
    if (auto picture = sd().imageNamed("fm_videoTutorialShade.png"))
        shade->setImage(picture->stretchable(0, 0));
    shade->setContentMode(kit::ContentMode::scaleToFill);
    for (const auto& view :
        std::initializer_list<std::shared_ptr<kit::View>> { shade, title, subtitle, turnHint, turnPicture })
        addSubview(view);
}

void FMConnectionTutorials::buildPlate()
{
    plate = std::make_shared<kit::ImageView>();
    if (auto picture = sd().imageNamed("fm_deviceNameBg.png"))
        plate->setImage(picture->stretchable(40, 0));
    plate->setContentMode(kit::ContentMode::scaleToFill);
    plateLabel = makeLabel("HelveticaNeue", 19, kit::Color::rgb255(218, 217, 222), kit::TextAlignment::center);
    plateLabel->setAdjustsFontSizeToFitWidth(true);
    // Name and address are read once, while the tutorial is built; nothing in this class refreshes
    // the plate if the address changes later.
    plateLabel->setText(deviceNamePlateText(currDeviceNameEdited(), HelperFunctions::getIPAddress()));
    plate->addSubview(plateLabel);
    addSubview(plate);
}

std::string FMConnectionTutorials::currDeviceNameEdited()
{
    return AFPListener::currDeviceNameEdited();
}

std::string FMConnectionTutorials::narrationLanguage()
{
    return text("_LANG_");
}

// Tries the wanted language first and then English, and returns the first path that is a regular
// file. With "ENG" as the language both rounds test the same file, which does no harm.
std::optional<std::string> FMConnectionTutorials::narrationPath(
    int type, const std::string& language, const std::string& folder)
{
    for (const std::string& code : { language, std::string(kEnglish) }) {
        const auto path = kit::appendPathComponent(folder, narrationName(type, code));
        // With an error code the file check reports failure by returning false instead of
        // throwing, so an unreadable folder simply means no narration.
        std::error_code error;
        // An empty code is skipped, since it would produce a name that starts with an underscore.
        if (!code.empty() && std::filesystem::is_regular_file(path, error))
            return path;
    }
    return std::nullopt;
}

std::string FMConnectionTutorials::deviceNamePlateText(const std::string& name, const std::string& address)
{
    // Each "\\\\" in the source is two backslashes in the text, the way Windows writes a network
    // host. The spaces at both ends are part of the label's text, and only "or" is translated.
    return "  \\\\" + name + "  " + text("or") + "  \\\\" + address + "    ";
}

void FMConnectionTutorials::showPlayIcon(const char* name)
{
    playControl->setImage(sd().imageNamed(name), kit::kControlStateNormal);
}

// With `closeToo` false the close button keeps the alpha it has. Callers pass the landscape state
// when hiding, so in portrait the close button stays on screen during playback.
void FMConnectionTutorials::fadeControls(double alpha, bool closeToo)
{
    kit::View::animate(kControlsFade, [this, alpha, closeToo] {
        playControl->setAlpha(alpha);
        if (closeToo)
            closeControl->setAlpha(alpha);
    });
}

// Acts as a toggle on the movie's own state rather than on a flag of this class, so any state
// other than playing, such as paused or finished, leads to the branch that starts playback.
void FMConnectionTutorials::play()
{
    if (movie->playbackState() == kit::MoviePlaybackState::playing) {
        movie->pause();
        if (narration) {
            narration->pause();
            // The two pipelines keep their own time; the narration waits where the picture stopped.
            narration->setCurrentTime(movie->currentPlaybackTime());
        }
        showPlayIcon("fm_videoPlayIcon.png");
        return;
    }
    movie->play();
    if (narration)
        narration->play();
    showPlayIcon("fm_videoPauseIcon.png");
    fadeControls(0, sd().landscape());
    // Matches the fade to 0 just above; the next touch on the playing movie then brings the
    // controls back.
    shown = false;
}

// Touches matter only while the movie plays. When it is paused or finished they are ignored, so a
// stray touch cannot fade out the play button needed to go on.
void FMConnectionTutorials::touchesEnded(const kit::TouchSet&, const kit::Event&)
{
    if (movie->playbackState() != kit::MoviePlaybackState::playing)
        return;
    if (shown)
        fadeControls(0, sd().landscape());
    else
        fadeControls(1, true);
    shown = !shown;
}

void FMConnectionTutorials::MPMoviePlayerPlaybackDidFinish(const kit::Notification& notification)
{
    const auto* info = notification.userInfo.dictionary();
    // A report without a reason counts as a playback error, so it never shows the replay icon or
    // records a completed tutorial.
    const auto reason = info && info->contains(kit::kMoviePlayerPlaybackDidFinishReasonUserInfoKey)
        ? static_cast<int>(info->at(kit::kMoviePlayerPlaybackDidFinishReasonUserInfoKey).numberValue())
        : kit::kMovieFinishReasonPlaybackError;
    if (reason == kit::kMovieFinishReasonPlaybackEnded) {
        // The controls were faded out when playback began, so they must come back here or the
        // replay icon would stay invisible.
        showPlayIcon("fm_videoReplayIcon.png");
        fadeControls(1, true);
        shown = true;
        sd().tEvent("fileManager", "tutorialPlaybackCompleted", completedLabel(tutorialType));
    }
    // Runs for whatever reason the movie stopped: the narration must not talk on without a
    // picture, and a replay has to begin at its first second.
    if (narration) {
        narration->stop();
        narration->setCurrentTime(0);
    }
}

void FMConnectionTutorials::close()
{
    if (closing)
        return;
    // Set before the owner is told, so a second tap, or an owner that calls `close` from its
    // callback, returns at once.
    closing = true;
    // The owner may drop its last reference inside `connectionTutorialWillClose`. This pointer,
    // copied into both animation blocks, keeps the object valid through the call and until it has
    // left its superview.
    auto keepAlive = std::static_pointer_cast<FMConnectionTutorials>(shared_from_this());
    kit::View::animate(
        kCloseFade, 0, kit::kViewAnimationOptionTransitionCrossDissolve, [keepAlive] { keepAlive->setAlpha(0); },
        [keepAlive](bool) { keepAlive->removeFromSuperview(); });
    if (auto owner = delegate.lock())
        owner->connectionTutorialWillClose(*this);
}

void FMConnectionTutorials::layoutSubviews()
{
    const double w = bounds().width();
    const double h = bounds().height();
    const bool landscape = sd().landscape();
    const bool phone = !sd().iPad();
    closeControl->setFrame(kit::Rect::make(w - 50, sd().statusBarHeight() + 5, 45, 45));
    playControl->setFrame(kit::Rect::make((w - 100) / 2, (h - 100) / 2, 100, 100));
    movie->view()->setFrame(sd().screenRect());
    movie->setBackgroundColor(phone && landscape ? kit::Color::black() : grey(224));
    // `title` stands for all the label views, which are created together; for the explainer this
    // whole block is skipped.
    if (title) {
        if (phone)
            placePhone(w, h, landscape);
        else
            placeTablet(w, landscape);
        // Placed from the title's frame, so it has to follow the placement call: a title at y 40
        // puts the subtitle at 75.
        subtitle->setFrame(kit::Rect::make(0, title->frame().origin.y + 35, w, 25));
    }
    // The close button is hidden only in landscape while the movie plays with its controls away.
    // Turning back to portrait makes this false and fades the button in again, though `shown` has
    // not changed.
    const bool hideClose = landscape && movie->playbackState() == kit::MoviePlaybackState::playing && !shown;
    kit::View::animate(kControlsFade, [this, hideClose] { closeControl->setAlpha(hideClose ? 0 : 1); });
}

void FMConnectionTutorials::placeTablet(double w, bool landscape)
{
    title->setFrame(kit::Rect::make(0, landscape ? 20 : 100, w, 30));
    shade->setFrame(kit::Rect::make(0, landscape ? 672 : 728, w, 20));
    if (plate) {
        plate->setFrame(kit::Rect::make((w - 400) / 2, landscape ? 96 : 296, 400, 38));
        plateLabel->setFrame(kit::Rect::make(30, 0, 400 - 60, 38));
    }
    // The hint to turn the device is for phones only, so tablets hide both its text and its
    // picture.
    turnHint->setHidden(true);
    turnPicture->setHidden(true);
}

void FMConnectionTutorials::placePhone(double w, double, bool landscape)
{
    const int type = sd().screenType();
    const auto* rows = std::find_if(
        kPhoneRows.begin(), kPhoneRows.end(), [type](const PhoneRows& row) { return row.screenType == type; });
    // A screen type without a row leaves the frames as they were; the caller still places the
    // subtitle from the title's current frame.
    if (rows == kPhoneRows.end())
        return;
    title->setFrame(kit::Rect::make(0, landscape ? rows->titleLandscape : rows->titlePortrait, w, 30));
    turnHint->setFrame(kit::Rect::make(rows->hintX, rows->hintY, w - 140, 70));
    turnPicture->setFrame(kit::Rect::make(rows->pictureX, rows->pictureY, 80, 80));
    shade->setFrame(kit::Rect::make(0, landscape ? rows->shadeLandscape : rows->shadePortrait, w, 20));
    if (plate) {
        const double width = landscape ? rows->plateLandscapeWidth : rows->platePortraitWidth;
        // Centring allows a plate wider than the view. With w 320 and a portrait width of 400, x
        // is -40 and the plate runs 40 points past each edge.
        plate->setFrame(
            kit::Rect::make((w - width) / 2, landscape ? rows->plateLandscapeY : rows->platePortraitY, width, 38));
        // In portrait the label keeps a width of 320 in the middle of the plate: in a 400 wide
        // plate it starts at 40, which on a 320 wide view is exactly the left edge. In landscape
        // it is inset by 30 on both sides.
        plateLabel->setFrame(
            landscape ? kit::Rect::make(30, 0, width - 60, 38) : kit::Rect::make((width - 320) / 2, 0, 320, 38));
    }
}
