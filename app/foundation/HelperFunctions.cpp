/*
 * Independent, stateless helpers that fit rectangles, bring images upright, format byte sizes,
 * hash and measure text, find the device's IPv4 address, mark files for backup tools and trim
 * paths. Two of them reach outside their arguments: the address lookup reads the interface list
 * through InterfaceAddresses, and the backup mark writes an extended attribute to the file. The
 * first reports failure as an empty text, the second as false.
 */
#include "app/foundation/HelperFunctions.h"

#include "app/foundation/InterfaceAddresses.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Md5.h"
#include "kit/foundation/Paths.h"
#include "kit/graphics/BitmapContext.h"
#include "kit/graphics/TextLayout.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sys/xattr.h>
#include <vector>

namespace {

// The freedesktop.org attribute through which backup tools learn that a file is not theirs.
constexpr const char* kBackupAttribute = "user.xdg.robots.backup";

double zeroIfNaN(double value)
{
    return std::isnan(value) ? 0 : value;
}

// Components as the platform splits a path: a leading "/" is a component of its own, empty
// components (doubled or trailing separators) are dropped.
std::vector<std::string> pathComponents(std::string_view path)
{
    std::vector<std::string> components;
    if (!path.empty() && path.front() == '/')
        components.emplace_back("/");
    std::size_t start = 0;
    // The `<=` admits one pass at the very end, which finds nothing to add; the next start then
    // lies past the end and stops the loop. "/a//b/" gives "/", "a" and "b": the leading slash was
    // added above, and the empty stretches between separators fail the `end > start` test.
    while (start <= path.size()) {
        auto end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        if (end > start)
            components.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return components;
}

} // namespace

kit::Rect HelperFunctions::aspectFittedRect(const kit::Rect& rect, const kit::Rect& max)
{
    const double w = rect.size.width;
    const double h = rect.size.height;
    const double maxW = max.size.width;
    const double maxH = max.size.height;
    kit::Rect fitted;
    // Comparing the aspects tells which side touches `max` first. A 100 by 50 `rect` in a 200 by
    // 200 `max` has aspect 2 against 1, so the else branch takes the full width, computes height
    // 50 * 200 / 100 = 100 and centres it with a y offset of 50.
    if (w / h <= maxW / maxH) {
        const double width = w * maxH / h;
        fitted = kit::Rect::make(max.origin.x + (maxW - width) / 2, max.origin.y, width, maxH);
    } else {
        const double height = h * maxW / w;
        fitted = kit::Rect::make(max.origin.x, max.origin.y + (maxH - height) / 2, maxW, height);
    }
    // A 0 by 0 `rect` has the aspect NaN, which fails the comparison and lands in the else branch.
    // Its height and y come out as NaN and become 0 here, while x and width keep the values of
    // `max`. This has to happen before the rounding to whole numbers.
    fitted = kit::Rect::make(zeroIfNaN(fitted.origin.x), zeroIfNaN(fitted.origin.y), zeroIfNaN(fitted.size.width),
        zeroIfNaN(fitted.size.height));
    return fitted.integral();
}

kit::Image HelperFunctions::rotateImage(const kit::Image& image, int rotation)
{
    using Orientation = kit::ImageOrientation;
    // The image's own turn is added to the requested one so that a single turn of the stored
    // pixels covers both: a `right` image rotated by 90 totals 180 and ends up as `down`. Mirrored
    // orientations add nothing.
    switch (image.orientation()) {
    case Orientation::down:
        rotation += 180;
        break;
    case Orientation::left:
        rotation += 270;
        break;
    case Orientation::right:
        rotation += 90;
        break;
    default:
        break;
    }
    // Turning the stored pixels is what showing them in an orientation does.
    auto turn = Orientation::up;
    if (rotation == 90 || rotation == -270)
        turn = Orientation::right;
    else if (rotation == 180 || rotation == -180)
        turn = Orientation::down;
    else if (rotation == 270 || rotation == -90)
        turn = Orientation::left;
    // Replacing the orientation discards the original one, which is already counted in the total;
    // `upright` then produces the turned bitmap.
    return image.withScaleAndOrientation(1, turn).upright();
}

kit::Image HelperFunctions::scaleAndRotateImageToUpOrinetation(const kit::Image& image, int maxResolution)
{
    const double w = image.pixelWidth();
    const double h = image.pixelHeight();
    kit::Size bounds { w, h };
    // Images within the limit keep their size, so nothing is ever enlarged. With a limit of 1000,
    // 4000 by 3000 pixels have the ratio 1.33 and become 1000 by 750; 3000 by 4000 become 750 by
    // 1000.
    if (maxResolution >= 1 && (w > maxResolution || h > maxResolution)) {
        const double ratio = w / h;
        bounds = ratio > 1 ? kit::Size { double(maxResolution), maxResolution / ratio }
                           : kit::Size { maxResolution * ratio, double(maxResolution) };
    }
    using Orientation = kit::ImageOrientation;
    // The bounds so far describe the stored pixels. In these four orientations the picture is
    // stored lying on its side, so width and height swap to match its displayed shape; without the
    // swap it would be drawn distorted.
    switch (image.orientation()) {
    case Orientation::left:
    case Orientation::right:
    case Orientation::leftMirrored:
    case Orientation::rightMirrored:
        bounds = { bounds.height, bounds.width };
        break;
    default:
        break;
    }
    kit::BitmapContext bitmap(bounds, false, 1);
    bitmap.context().drawImage(image, kit::Rect { {}, bounds });
    return bitmap.finishImage();
}

std::string HelperFunctions::convertByteSizeToString(std::uint64_t byteSize)
{
    static constexpr const char* kLargerUnits[] = { "KB", "MB", "GB", "TB" };
    char text[64];
    if (byteSize <= 1024) {
        std::snprintf(text, sizeof text, "%.0f bytes", static_cast<double>(byteSize));
        return text;
    }
    double value = static_cast<double>(byteSize) / 1024;
    std::size_t unit = 0;
    // Division goes on only while the value exceeds 1024, so exactly 1024 KB stays in KB. The
    // bound on `unit` keeps the index inside the table, and a larger size simply grows in TB, such
    // as "2048.00 TB". As an ordinary case, 1536 bytes leave the loop at once as "1.50 KB".
    while (value > 1024 && unit + 1 < std::size(kLargerUnits)) {
        value /= 1024;
        ++unit;
    }
    std::snprintf(text, sizeof text, "%.2f %s", value, kLargerUnits[unit]);
    return text;
}

std::string HelperFunctions::getIPAddress()
{
    auto interfaces = InterfaceAddresses::list();
    if (!interfaces)
        return {};
    std::string address;
    // The loop does not stop at a match: each matching entry is logged and overwrites the address
    // found before it.
    for (const auto& entry : *interfaces) {
        if (!InterfaceAddresses::plays(entry.interfaceName, "en0")
            && !InterfaceAddresses::plays(entry.interfaceName, "bridge100"))
            continue;
        kit::logInfo("address: " + entry.address);
        kit::logInfo("netmask: " + entry.netmask);
        address = entry.address;
    }
    return address;
}

std::string HelperFunctions::getMD5FromString(std::string_view text)
{
    // Without a zero byte `find` returns npos, and `substr` then keeps the whole text.
    return kit::md5Hex(text.substr(0, text.find('\0')));
}

kit::Rect HelperFunctions::sizeOfText(std::string_view text, const std::optional<kit::Font>& font, kit::Size maxSize)
{
    if (!font)
        return {};
    return kit::TextLayout::boundingRect(std::string(text), *font, maxSize);
}

bool HelperFunctions::addSkipBackupAttributeToItemAtPath(const std::string& path)
{
    std::error_code error;
    if (!std::filesystem::exists(path, error))
        return false;
    static constexpr char kNotForBackup[] = "false";
    // Flags of 0 let the call create the attribute or replace an existing one, so marking the same
    // item twice succeeds. The length leaves out the terminating zero byte.
    if (::setxattr(path.c_str(), kBackupAttribute, kNotForBackup, std::strlen(kNotForBackup), 0) != 0) {
        kit::logError("Error excluding " + kit::lastPathComponent(path) + " from backup " + std::strerror(errno));
        return false;
    }
    return true;
}

std::string HelperFunctions::clipFirstAndLastSlashFromPath(std::string_view path)
{
    if (!path.empty() && path.front() == '/')
        path.remove_prefix(1);
    // Emptiness is tested again because the step above may have used up the only character: "/"
    // becomes an empty text. Only one slash goes from each end, so "//a//" becomes "/a/".
    if (!path.empty() && path.back() == '/')
        path.remove_suffix(1);
    return std::string(path);
}

std::string HelperFunctions::removeFirstPathComponent(std::string_view path)
{
    const auto components = pathComponents(path);
    if (components.size() < 2)
        return {};
    std::string rest;
    // Starting at index 1 drops the first component. For "/a/b" that is the leading "/", which
    // leaves "a" and "b"; for "a/b/c" it is "a", which leaves "b" and "c".
    for (std::size_t i = 1; i < components.size(); ++i)
        rest = kit::appendPathComponent(rest, components[i]);
    return rest;
}
