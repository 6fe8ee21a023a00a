// The video tutorials over the screen: opened from the settings screen's commands and from the add
// popup's tutorials section, closed by their own close button.
#include "app/filemanager/screen/FileManagerViewController.h"

#include "app/filemanager/onboarding/Brivola.h"
#include "app/foundation/FMSDCont.h"
#include "kit/ui/Device.h"

#include <array>

namespace {

using fm_services::sd;

// Indexed by the tutorial type, so order matters: 0 gives showMacTutorial, 2 gives
// showIntroductionVideo. The length is also the upper bound that showConnectionTutorial checks, so
// type 3 is refused before any orientation changes.
constexpr std::array kShowActions { "showMacTutorial", "showWindowsTutorial", "showIntroductionVideo" };

} // namespace

void FileManagerViewController::showConnectionTutorial(int type)
{
    if (type < 0 || type >= static_cast<int>(kShowActions.size()))
        return;
    sd().setSupportedInterfaceOrientations(kit::kInterfaceOrientationMaskAll);
    sd().tEvent("fileManager", kShowActions[static_cast<std::size_t>(type)], "");
    Brivola::brivolaGoal("fileManager", kShowActions[static_cast<std::size_t>(type)], "");
    auto tutorial = FMConnectionTutorials::create(
        sd().screenRect(), type, std::static_pointer_cast<FileManagerViewController>(shared_from_this()));
    // Set before supportedInterfaceOrientations() is asked below, because that answer depends on a
    // tutorial being shown.
    connectionTutorials = tutorial;
    addSubview(tutorial);
    // Starts transparent so that the 0.2 second animation has something to fade in from.
    tutorial->setAlpha(0);
    kit::View::animate(0.2, 0, kit::kViewAnimationOptionTransitionCrossDissolve, [tutorial] { tutorial->setAlpha(1); });
    // With a tutorial shown the screen answers every orientation.
    kit::Device::setApplicationOrientations(supportedInterfaceOrientations());
    if (!sd().iPad())
        kit::Device::setOrientation(kit::kDeviceOrientationPortrait);
}

void FileManagerViewController::connectionTutorialWillClose(FMConnectionTutorials& tutorial)
{
    // Showing a second tutorial replaces the member, so a late close from the first must not drop
    // the newer one or narrow its orientations to portrait.
    if (connectionTutorials.get() != &tutorial)
        return;
    // Dropped before supportedInterfaceOrientations() is asked again, so that the answer no longer
    // counts a tutorial as shown.
    connectionTutorials.reset();
    sd().setSupportedInterfaceOrientations(kit::kInterfaceOrientationMaskPortrait);
    kit::Device::setApplicationOrientations(supportedInterfaceOrientations());
    if (!sd().iPad()) {
        sd().setLastOrientation(kit::kDeviceOrientationPortrait);
        kit::Device::setOrientation(sd().orientation());
    }
}
