/*
 * Keeps one process-wide record of the simulated device: a table of profiles, the chosen one, the
 * device and interface orientations, the application's mask and the observers. `configure` settles
 * on a name and hands it to `select`, which resets the orientations; a getter called earlier falls
 * back to the default profile. `setOrientation` and `setApplicationOrientations` both go through
 * `followDevice`, which alone turns the interface away from portrait. The screen, bar, inset and
 * keyboard getters store no result and pick the portrait or landscape value from the interface
 * orientation at each call.
 */
#include "kit/ui/Device.h"

#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Log.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <utility>

namespace kit {

namespace {

    constexpr EdgeInsets kNoInsets {};
    // A top inset only, equal to the default status bar height in portrait.
    constexpr EdgeInsets kStatusBarInset { 20, 0, 0, 0 };

    // The model identifiers are those the platform reports for each screen; the probes above kit
    // tell devices apart by their prefix and by the screen size.
    DeviceProfile phone(std::string name, std::string machine, Size size, double scale, std::string version)
    {
        // What is not set here keeps the `DeviceProfile` defaults: phone idiom, no home bar, a
        // status bar of 20 in portrait and 0 in landscape, keyboards of 216 and 162, and all
        // orientations but upside down.
        DeviceProfile profile;
        profile.name = std::move(name);
        profile.machine = std::move(machine);
        profile.portraitSize = size;
        profile.scale = scale;
        profile.systemVersion = std::move(version);
        profile.safeAreaPortrait = kStatusBarInset;
        return profile;
    }

    std::vector<DeviceProfile> makeProfiles()
    {
        std::vector<DeviceProfile> profiles;
        profiles.push_back(phone("iphone-3gs", "iPhone2,1", { 320, 480 }, 1, "6.1.6"));
        profiles.push_back(phone("iphone-4s", "iPhone4,1", { 320, 480 }, 2, "9.3.6"));
        // A phone left on its old system, for the roads that differ before system version 8.
        profiles.push_back(phone("iphone-5s", "iPhone6,1", { 320, 568 }, 2, "7.1.2"));
        profiles.push_back(phone("iphone-se", "iPhone8,4", { 320, 568 }, 2, "12.4"));
        profiles.push_back(phone("iphone-8", "iPhone10,1", { 375, 667 }, 2, "12.4"));

        auto plus = phone("iphone-8-plus", "iPhone10,2", { 414, 736 }, 3, "12.4");
        plus.keyboardHeightPortrait = 226;
        profiles.push_back(plus);

        // Phones without a home button: a taller status bar, a home indicator and side insets in
        // landscape around the sensor housing.
        for (auto notched : { phone("iphone-x", "iPhone10,3", { 375, 812 }, 3, "12.4"),
                 phone("iphone-xr", "iPhone11,8", { 414, 896 }, 2, "12.4") }) {
            // `notched` is a copy because the elements of a braced list are const. The bar heights
            // reappear in the insets below, 44 at the top and 34 or 21 at the bottom, so the two
            // have to change together.
            notched.statusBarHeightPortrait = 44;
            notched.homeBarHeightPortrait = 34;
            notched.homeBarHeightLandscape = 21;
            notched.safeAreaPortrait = { 44, 0, 34, 0 };
            notched.safeAreaLandscape = { 0, 44, 21, 44 };
            notched.keyboardHeightPortrait = 291;
            notched.keyboardHeightLandscape = 171;
            profiles.push_back(notched);
        }

        // The simulator reports the host's architecture instead of a model.
        profiles.push_back(phone("simulator", "x86_64", { 375, 667 }, 2, "12.4"));

        // Starts as a phone and replaces what differs; the landscape status bar must be set
        // because its default is 0.
        auto ipad = phone("ipad", "iPad7,5", { 768, 1024 }, 2, "12.4");
        ipad.idiom = UserInterfaceIdiom::pad;
        ipad.statusBarHeightLandscape = 20;
        ipad.safeAreaLandscape = kStatusBarInset;
        ipad.keyboardHeightPortrait = 264;
        ipad.keyboardHeightLandscape = 352;
        ipad.supportedOrientations = kInterfaceOrientationMaskAll;
        profiles.push_back(ipad);

        // A tablet with a standard-density display.
        auto ipad2 = ipad;
        // The copy keeps the tablet's idiom, insets, keyboard heights and orientation mask. With
        // system version 9 those insets are not reported by `safeAreaInsets`.
        ipad2.name = "ipad-2";
        ipad2.machine = "iPad2,1";
        ipad2.scale = 1;
        ipad2.systemVersion = "9.3.5";
        profiles.push_back(ipad2);

        // A tablet running an application built for phones only: the phone idiom on a phone-sized
        // screen, turned as a phone would be.
        profiles.push_back(phone("ipad-phone-ui", "iPad7,5", { 320, 480 }, 2, "12.4"));
        return profiles;
    }

    struct State {
        std::vector<DeviceProfile> profiles = makeProfiles();
        // Points into `profiles`, which is filled once and not resized afterwards; growing it
        // later could move the elements and leave this pointer dangling. Null until `select`
        // succeeds or `profile` is first called.
        const DeviceProfile* current = nullptr;
        int orientation = kDeviceOrientationPortrait;
        int interfaceOrientation = kDeviceOrientationPortrait;
        unsigned applicationOrientations = kInterfaceOrientationMaskAll;
        // Ordered by rising token, so observers are called in the order they were added.
        std::map<int, Device::OrientationObserver> observers;
        int nextObserverToken = 1;
    };

    State& state()
    {
        // Built on first use, so code that runs during static initialisation elsewhere finds the
        // table ready.
        static State instance;
        return instance;
    }

    bool isInterfaceOrientation(int orientation)
    {
        // Unknown (0), face up (5) and face down (6) have no matching interface orientation.
        return orientation >= kDeviceOrientationPortrait && orientation <= kDeviceOrientationLandscapeRight;
    }

    bool allows(unsigned mask, int orientation)
    {
        // Orientation 3 tests the bit 8, so a mask of portrait and upside down, 2 | 4 = 6, refuses
        // it.
        return (mask & (1u << orientation)) != 0;
    }

    // The first allowed orientation in the order the platform tries them.
    int firstAllowed(unsigned mask)
    {
        for (int orientation : { kDeviceOrientationPortrait, kDeviceOrientationLandscapeLeft,
                 kDeviceOrientationLandscapeRight, kDeviceOrientationPortraitUpsideDown }) {
            if (allows(mask, orientation))
                return orientation;
        }
        // Reached only when the mask holds none of the four bits; `setApplicationOrientations`
        // turns away masks that would lead here.
        return kDeviceOrientationPortrait;
    }

    // Takes the device's orientation if it is allowed, else keeps the interface where it is, and
    // moves it elsewhere only if that is no longer allowed. With the device in portrait (1) and a
    // landscape-only mask, the interface goes to 3; turning the device to 4 gives 4, and laying it
    // face up (5) leaves 4.
    void followDevice()
    {
        auto& s = state();
        const unsigned mask = Device::supportedOrientations();
        if (isInterfaceOrientation(s.orientation) && allows(mask, s.orientation))
            s.interfaceOrientation = s.orientation;
        else if (!allows(mask, s.interfaceOrientation))
            s.interfaceOrientation = firstAllowed(mask);
    }

} // namespace

std::span<const DeviceProfile> Device::profiles()
{
    return state().profiles;
}

const DeviceProfile* Device::findProfile(const std::string& name)
{
    const auto& profiles = state().profiles;
    auto found = std::find_if(profiles.begin(), profiles.end(), [&](const auto& p) { return p.name == name; });
    return found == profiles.end() ? nullptr : &*found;
}

Expected<void> Device::configure(std::span<const std::string> arguments)
{
    // Later sources overwrite earlier ones: the default, then the environment if set and not
    // empty, then the arguments.
    std::string name = kDefaultProfile;
    if (const char* fromEnvironment = std::getenv("QUILLON_DEVICE"); fromEnvironment && *fromEnvironment)
        name = fromEnvironment;
    // Stops one short of the end, so a trailing `--device` without a value is ignored. Writing `i
    // + 1` keeps an empty list from wrapping, as `size() - 1` would. If the option is repeated,
    // the last one wins.
    for (size_t i = 0; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == "--device")
            name = arguments[i + 1];
    }
    return select(name);
}

Expected<void> Device::select(const std::string& name)
{
    const DeviceProfile* found = findProfile(name);
    if (!found) {
        std::string known;
        for (const auto& p : profiles())
            known += (known.empty() ? "" : ", ") + p.name;
        return fail("kit.device", 1, "unknown device \"" + name + "\" (known: " + known + ")");
    }
    // Observers stay registered across a change of profile and are not told of this reset.
    auto& s = state();
    s.current = found;
    s.orientation = kDeviceOrientationPortrait;
    s.interfaceOrientation = kDeviceOrientationPortrait;
    s.applicationOrientations = kInterfaceOrientationMaskAll;
    return {};
}

const DeviceProfile& Device::profile()
{
    auto& s = state();
    // The default name has to exist in `makeProfiles`, since the result is dereferenced below.
    if (!s.current)
        s.current = findProfile(kDefaultProfile);
    return *s.current;
}

int Device::systemMajorVersion()
{
    // `atoi` stops at the first dot, so "9.3.6" gives 9.
    return std::atoi(systemVersion().c_str());
}

int Device::orientation()
{
    return state().orientation;
}

void Device::setOrientation(int orientation)
{
    KIT_ASSERT(isMainThread());
    auto& s = state();
    if (orientation < kDeviceOrientationUnknown || orientation > kDeviceOrientationFaceDown
        || orientation == s.orientation)
        return;
    s.orientation = orientation;
    // The interface follows before the observers run, so one that reads `screenSize` gets the new
    // bounds.
    followDevice();
    // Copied: an observer may remove itself or others while being told.
    const auto observers = s.observers;
    // An observer removed during this round is still called in it, and one added during it waits
    // for the next change.
    for (const auto& [token, observer] : observers)
        observer(orientation);
}

int Device::interfaceOrientation()
{
    return state().interfaceOrientation;
}

bool Device::interfaceIsLandscape()
{
    const int o = interfaceOrientation();
    return o == kDeviceOrientationLandscapeLeft || o == kDeviceOrientationLandscapeRight;
}

void Device::setApplicationOrientations(unsigned mask)
{
    // A phone that shows all but upside down has the mask 26; asking for upside down alone (4)
    // leaves 26 & 4 = 0 and is refused.
    if ((mask & profile().supportedOrientations) == 0) {
        logWarning("ignoring an orientation mask the device cannot show");
        return;
    }
    // Stored as given and cut to the profile on reading, in `supportedOrientations`. The interface
    // may turn here without a call to the observers, which hear only of the device orientation.
    state().applicationOrientations = mask;
    followDevice();
}

unsigned Device::supportedOrientations()
{
    return profile().supportedOrientations & state().applicationOrientations;
}

Size Device::screenSize()
{
    const Size portrait = profile().portraitSize;
    // Profiles hold the portrait size alone, so landscape swaps it: 375 by 812 becomes 812 by 375.
    return interfaceIsLandscape() ? Size { portrait.height, portrait.width } : portrait;
}

double Device::statusBarHeight()
{
    return interfaceIsLandscape() ? profile().statusBarHeightLandscape : profile().statusBarHeightPortrait;
}

double Device::homeBarHeight()
{
    return interfaceIsLandscape() ? profile().homeBarHeightLandscape : profile().homeBarHeightPortrait;
}

EdgeInsets Device::safeAreaInsets()
{
    // Safe areas arrived with system version 11; earlier systems report none.
    if (systemMajorVersion() < 11)
        return kNoInsets;
    return interfaceIsLandscape() ? profile().safeAreaLandscape : profile().safeAreaPortrait;
}

double Device::keyboardHeight()
{
    return interfaceIsLandscape() ? profile().keyboardHeightLandscape : profile().keyboardHeightPortrait;
}

int Device::addOrientationObserver(OrientationObserver observer)
{
    auto& s = state();
    // Tokens count up and are not handed out again after a removal, so a stale token cannot remove
    // a newer observer.
    const int token = s.nextObserverToken++;
    s.observers.emplace(token, std::move(observer));
    return token;
}

void Device::removeOrientationObserver(int token)
{
    state().observers.erase(token);
}

} // namespace kit
