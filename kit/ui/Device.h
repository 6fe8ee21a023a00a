#pragma once

#include "kit/foundation/Error.h"
#include "kit/graphics/Geometry.h"

#include <functional>
#include <span>
#include <string>
#include <vector>

namespace kit {

enum class UserInterfaceIdiom { phone, pad };

// Device orientations as the platform numbers them.
enum DeviceOrientation : int {
    kDeviceOrientationUnknown = 0,
    kDeviceOrientationPortrait = 1,
    kDeviceOrientationPortraitUpsideDown = 2,
    kDeviceOrientationLandscapeLeft = 3,
    kDeviceOrientationLandscapeRight = 4,
    kDeviceOrientationFaceUp = 5,
    kDeviceOrientationFaceDown = 6,
};

// Interface-orientation mask bits: bit (1 << o) for the interface orientation o, numbered as the
// device orientation 1 to 4 that shows it.
enum InterfaceOrientationMask : unsigned {
    kInterfaceOrientationMaskPortrait = 1u << 1,
    kInterfaceOrientationMaskPortraitUpsideDown = 1u << 2,
    kInterfaceOrientationMaskLandscapeRight = 1u << 3,
    kInterfaceOrientationMaskLandscapeLeft = 1u << 4,
    kInterfaceOrientationMaskLandscape
    = kInterfaceOrientationMaskLandscapeLeft | kInterfaceOrientationMaskLandscapeRight,
    kInterfaceOrientationMaskAllButUpsideDown = kInterfaceOrientationMaskPortrait | kInterfaceOrientationMaskLandscape,
    kInterfaceOrientationMaskAll
    = kInterfaceOrientationMaskAllButUpsideDown | kInterfaceOrientationMaskPortraitUpsideDown,
};

// One device the system can pretend to run on: what the platform's device and screen probes would
// report. Lengths are points; "portrait" and "landscape" pairs are the values in that interface
// orientation. Thread: any (value).
struct DeviceProfile {
    std::string name; // chosen by --device NAME or QUILLON_DEVICE
    std::string machine; // the model identifier, as the system's "hw.machine"
    UserInterfaceIdiom idiom = UserInterfaceIdiom::phone;
    Size portraitSize; // screen bounds in portrait
    double scale = 2;
    double statusBarHeightPortrait = 20;
    double statusBarHeightLandscape = 0;
    double homeBarHeightPortrait = 0;
    double homeBarHeightLandscape = 0;
    EdgeInsets safeAreaPortrait;
    EdgeInsets safeAreaLandscape; // the same in either landscape
    double keyboardHeightPortrait = 216;
    double keyboardHeightLandscape = 162;
    std::string systemVersion;
    unsigned supportedOrientations = kInterfaceOrientationMaskAllButUpsideDown;

    bool operator==(const DeviceProfile&) const = default;
};

// The process-wide device and main screen. A profile is chosen once at start, before anything
// reads it (`configure` from the command line and environment); tests may `select` another. The
// device orientation is settable (0 to 6, as turning the device); the interface orientation
// follows it when it is 1 to 4 and allowed by both the profile and the application's mask, and
// the screen's bounds follow the interface orientation. Thread: main.
class Device final {
public:
    static constexpr const char* kDefaultProfile = "iphone-x";

    static std::span<const DeviceProfile> profiles();
    static const DeviceProfile* findProfile(const std::string& name);

    // `--device NAME` among the arguments wins over QUILLON_DEVICE; with neither the default
    // profile is used. An unknown name fails and leaves the profile unchanged.
    [[nodiscard]] static Expected<void> configure(std::span<const std::string> arguments);
    // Chooses a profile by name and resets the orientations to portrait and the application's
    // mask to everything.
    [[nodiscard]] static Expected<void> select(const std::string& name);
    static const DeviceProfile& profile();

    static const std::string& machine() { return profile().machine; }
    static UserInterfaceIdiom idiom() { return profile().idiom; }
    static const std::string& systemVersion() { return profile().systemVersion; }
    // The leading number of the system version ("12.4" gives 12).
    static int systemMajorVersion();

    static int orientation();
    // Turns the device. Values outside 0 to 6 are ignored. Observers hear of every change of the
    // device orientation, after the interface orientation has followed it.
    static void setOrientation(int orientation);
    // The interface orientation, 1 to 4.
    static int interfaceOrientation();
    static bool interfaceIsLandscape();
    // The application's own supported orientations, intersected with the profile's; a mask that
    // leaves nothing is ignored. The interface turns at once when its orientation is no longer
    // allowed and the device shows an allowed one.
    static void setApplicationOrientations(unsigned mask);
    static unsigned supportedOrientations();

    // Main screen, in the current interface orientation.
    static Size screenSize();
    static Rect screenBounds() { return { {}, screenSize() }; }
    static double scale() { return profile().scale; }
    static double statusBarHeight();
    static double homeBarHeight();
    static EdgeInsets safeAreaInsets();
    static double keyboardHeight();

    using OrientationObserver = std::function<void(int deviceOrientation)>;
    // Returns a token for `removeOrientationObserver`.
    static int addOrientationObserver(OrientationObserver observer);
    static void removeOrientationObserver(int token);
};

} // namespace kit
