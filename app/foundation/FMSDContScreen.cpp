// Device, screen and layout metrics of the class-level services.
#include "app/foundation/FMSDCont.h"

#include "app/foundation/FMSDContValues.h"
#include "kit/ui/Device.h"
#include "kit/ui/View.h"
#include "kit/ui/Window.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace {

struct ScreenSize {
    double width;
    double height;
};

// Portrait sizes of screen types 1 to 6.
constexpr ScreenSize kScreenSizes[]
    = { { 768, 1024 }, { 320, 480 }, { 320, 568 }, { 375, 667 }, { 414, 736 }, { 375, 812 } };

// Type n sits at index n - 1, so type 4 reads entry 3, which is 375 x 667. Other types give null,
// and the callers must then supply a size of their own.
const ScreenSize* sizeOfType(int type)
{
    return type >= 1 && type <= 6 ? &kScreenSizes[type - 1] : nullptr;
}

bool isLandscapeOrientation(int orientation)
{
    return orientation == 3 || orientation == 4;
}

// Orientations 0 (unknown), 5 and 6 (lying flat) say nothing about the interface.
bool tellsInterfaceOrientation(int orientation)
{
    return orientation >= 1 && orientation <= 4;
}

constexpr unsigned kLandscapeOrientationMask = 8 | 16;

DeviceClass probeDevice()
{
    return classifyDevice(DeviceFacts {
        kit::Device::machine(), kit::Device::idiom() == kit::UserInterfaceIdiom::phone, kit::Device::screenSize() });
}

} // namespace

// The first of `machine`, `iPad`, `iPhone5` and `screenType` to be called runs `probeDevice`; the
// others read the same stored result.
std::string FMSDCont::machine()
{
    return fmsdContValues().device.get(probeDevice).machine;
}

bool FMSDCont::iPad()
{
    return fmsdContValues().device.get(probeDevice).iPad;
}

bool FMSDCont::iPhone5()
{
    return fmsdContValues().device.get(probeDevice).iPhone5;
}

int FMSDCont::screenType()
{
    return fmsdContValues().device.get(probeDevice).screenType;
}

bool FMSDCont::retinaDisplay()
{
    // The scale is cut to a whole number first, so 2.6 counts as 2 and is retina, while 1 is not.
    return fmsdContValues().retinaDisplay.get([] {
        auto scale = static_cast<int>(kit::Device::scale());
        return scale == 2 || scale == 3;
    });
}

// The screen type comes from `FMSDCont::shared()`, so an override of `screenType` in a subclass
// does not change the size. For an unknown type the answer is 320 whatever `landscape` says, and
// `screenHeight` gives 568.
double FMSDCont::screenWidth(bool landscape)
{
    const auto* size = sizeOfType(FMSDCont::shared().screenType());
    if (!size)
        return 320;
    return landscape ? size->height : size->width;
}

double FMSDCont::screenHeight(bool landscape)
{
    const auto* size = sizeOfType(FMSDCont::shared().screenType());
    if (!size)
        return 568;
    return landscape ? size->width : size->height;
}

// Only the orientation is asked of `FMSDCont` itself; the size still goes through the receiver's
// own `screenWidth(bool)`, which a subclass may override.
double FMSDCont::screenWidth()
{
    return screenWidth(FMSDCont::shared().landscape());
}

double FMSDCont::screenHeight()
{
    return screenHeight(FMSDCont::shared().landscape());
}

kit::Rect FMSDCont::screenRect()
{
    return kit::Rect::make(0, 0, screenWidth(), screenHeight());
}

kit::Point FMSDCont::screenCenter()
{
    return { screenWidth() * 0.5, screenHeight() * 0.5 };
}

kit::Size FMSDCont::screenSize()
{
    return { screenWidth(), screenHeight() };
}

// Cuts the status bar off the top: with a bar of 20 on a portrait type 3 screen the result starts
// at y 20 and is 548 high.
kit::Rect FMSDCont::statusBarOffsetScreenRect()
{
    const double statusBar = statusBarHeight();
    return kit::Rect::make(0, statusBar, screenWidth(), screenHeight() - statusBar);
}

int FMSDCont::statusBarHeight()
{
    return static_cast<int>(kit::Device::statusBarHeight());
}

int FMSDCont::homeButtonBarHeight()
{
    if (screenType() != 6)
        return 0;
    return landscape() ? 21 : 34;
}

// Each side is the overlap of the view with the strip outside the safe area. If the area starts at
// y 44, a view at y 30 gets a top inset of 14, and one at y 200 gets 0.
kit::EdgeInsets FMSDCont::safeAreaForView(const kit::View& view)
{
    const auto* window = view.window();
    if (mainIOSVersion() < 11 || !window)
        return {};
    // What the screen's safe area leaves uncovered, seen from the view's own rectangle.
    const auto screen = kit::Device::safeAreaInsets();
    const auto area = window->bounds().inset(screen);
    // Converting to a null view gives window coordinates, the same space as `area`.
    const auto rect = view.convertRectToView(view.bounds(), nullptr);
    // An inset is never negative nor larger than the view's side. The inner `max` keeps the upper
    // bound at zero or more, because `std::clamp` needs ordered bounds.
    auto covered = [](double inset, double length) { return std::clamp(inset, 0.0, std::max(length, 0.0)); };
    return { covered(area.minY() - rect.minY(), rect.height()), covered(area.minX() - rect.minX(), rect.width()),
        covered(rect.maxY() - area.maxY(), rect.height()), covered(rect.maxX() - area.maxX(), rect.width()) };
}

double FMSDCont::keyboardHeight()
{
    if (iPad())
        return landscape() ? 352 : 264;
    return landscape() ? 162 : 216;
}

// Besides answering, this stores the device orientation when it is 1 to 4. Lying flat (5) after 3
// therefore still counts as landscape. A phone whose mask has no landscape bit, as at the start,
// returns before anything is read or stored.
bool FMSDCont::landscape()
{
    auto& values = fmsdContValues();
    if (!iPad() && (values.supportedOrientations & kLandscapeOrientationMask) == 0)
        return false;
    int used = kit::Device::orientation();
    if (tellsInterfaceOrientation(used))
        values.rememberedOrientation = used;
    else
        used = values.rememberedOrientation;
    return isLandscapeOrientation(used);
}

// Does not ask the device: the value is the one last stored by `landscape` or
// `setLastOrientation`.
int FMSDCont::orientation()
{
    return fmsdContValues().rememberedOrientation;
}

void FMSDCont::setLastOrientation(int orientation)
{
    fmsdContValues().rememberedOrientation = orientation;
}

void FMSDCont::setSupportedInterfaceOrientations(unsigned mask)
{
    fmsdContValues().supportedOrientations = mask;
}

double FMSDCont::fmThumbnailDisplayWidth()
{
    // The factor was a single-precision 0.9, and the grid's layout depends on its exact value.
    return screenType() == 3 ? fmThumbnailWidth() * static_cast<double>(0.9f) : fmThumbnailWidth();
}

double FMSDCont::fmThumbnailDisplayHeight()
{
    return screenType() == 3 ? fmThumbnailHeight() * static_cast<double>(0.9f) : fmThumbnailHeight();
}

// With `fmFileWidth` at 129 the rows fit the screens: 3 files take 387 of type 5's 414, and 5 take
// 645 of type 1's 1024 in landscape.
int FMSDCont::numFilesInRow()
{
    switch (screenType()) {
    case 5:
        return 3;
    case 1:
        return landscape() ? 5 : 4;
    default:
        return 2;
    }
}

int FMSDCont::numRows()
{
    switch (screenType()) {
    case 1:
        return landscape() ? 3 : 4;
    case 3:
    case 4:
    case 6:
        return 3;
    case 5:
        return 4;
    default:
        return 2;
    }
}

int FMSDCont::numFoldersPerPage()
{
    switch (screenType()) {
    case 5:
        return 5;
    case 1:
        return landscape() ? 8 : 6;
    default:
        return 4;
    }
}

// On type 1 a folder is 128 wide both ways, 768 / 6 and 1024 / 8; on type 5 it is 414 / 5 = 82.8.
double FMSDCont::folderWidth()
{
    return screenWidth() / numFoldersPerPage();
}

int FMSDCont::fmThumbnailCurlAngle()
{
    // One generator per thread, seeded once, so concurrent calls need no lock.
    thread_local std::mt19937 generator { std::random_device {}() };
    return 15 + std::uniform_int_distribution<int>(0, 19)(generator);
}

int FMSDCont::mainIOSVersion()
{
    return kit::Device::systemMajorVersion();
}
