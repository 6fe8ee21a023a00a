// GUI theme, theme colours and themed pictures of the class-level services.
#include "app/foundation/FMSDCont.h"

#include "app/foundation/FMSDContValues.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"

#include <filesystem>
#include <vector>

namespace {

struct ThemeColors {
    kit::Color theme;
    std::optional<kit::Color> selection; // none: the receiver's theme colour
    kit::Color title;
    kit::Color actionButtonTitle;
    kit::Color cancelButtonTitle;
};

// The table is built once, on the first call, and is indexed by theme number, so the order of its
// rows matters. The returned reference stays valid for the life of the process.
const ThemeColors& colorsOfTheme(int theme)
{
    static const ThemeColors themes[] = {
        { kit::Color::rgb255(0, 122, 255), std::nullopt, kit::Color::rgb255(65, 65, 65),
            kit::Color::rgb255(0, 122, 255), kit::Color::rgb255(128, 128, 128) },
        { kit::Color::rgb255(51, 162, 210), std::nullopt, kit::Color::white(), kit::Color::rgb255(248, 249, 250),
            kit::Color::rgb255(248, 249, 250) },
        { kit::Color::rgb255(39, 40, 45), kit::Color::rgb255(255, 204, 0), kit::Color::white(), kit::Color::white(),
            kit::Color::rgb255(39, 40, 45) },
        { kit::Color::rgb255(39, 40, 45), kit::Color::rgb255(27, 131, 214), kit::Color::white(), kit::Color::white(),
            kit::Color::rgb255(39, 40, 45) },
    };
    return themes[theme >= 0 && theme <= 3 ? theme : 0];
}

int storedTheme()
{
    return fmsdContValues().guiTheme;
}

// The suffix a theme adds to a picture's base name; theme 1 is the plain picture.
std::string themeSuffix(int theme)
{
    // The numbers do not line up at the start: theme 0 owns "_1", while theme 1 has no suffix at
    // all.
    switch (theme) {
    case 0:
        return "_1";
    case 2:
        return "_2";
    case 3:
        return "_3";
    default:
        return "";
    }
}

// The theme whose pictures stand in for a missing one; none below theme 1.
std::optional<int> fallbackTheme(int theme)
{
    // A missing picture is looked for along 3, 2, 1 or along 0, 1. Each step must lead towards
    // theme 1, or the recursive lookups would not end.
    switch (theme) {
    case 0:
    case 2:
        return 1;
    case 3:
        return 2;
    default:
        return std::nullopt;
    }
}

// Size variants to try for the receiver's device, best first.
std::vector<std::string> sizeSuffixes(FMSDCont& receiver)
{
    if (receiver.iPad()) {
        if (receiver.retinaDisplay())
            return { "@2x~ipad", "@2x", "~ipad", "" };
        // The "@2x" file comes last here, so a picture that exists only in that size is still
        // found.
        return { "~ipad", "", "@2x" };
    }
    if (!receiver.retinaDisplay())
        return { "" };
    if (receiver.screenType() == 5)
        return { "@3x", "@2x", "" };
    // Screen type 5 was handled above, so its "@3x" files win over this choice.
    if (receiver.iPhone5())
        return { "-568@2x", "@2x", "" };
    return { "@2x", "" };
}

// The first size variant of "base.extension" that exists in the resource folder.
std::optional<std::string> existingVariant(FMSDCont& receiver, const std::string& base, const std::string& extension)
{
    for (const auto& suffix : sizeSuffixes(receiver)) {
        auto path = receiver.resourcePath(base + suffix + "." + extension);
        // With an error code the check does not throw on a file system error; the variant just
        // counts as absent.
        std::error_code error;
        if (std::filesystem::is_regular_file(path, error))
            return path;
    }
    return std::nullopt;
}

void logCouldNotLoad(std::string_view name)
{
    kit::logWarning("[staticDataContainer imageNamed:] could not load image: " + std::string(name));
}

std::optional<kit::Image> decoded(const std::string& path)
{
    auto image = kit::Image::decodeFile(path);
    if (!image)
        return std::nullopt;
    return *image;
}

} // namespace

void FMSDCont::setGUITheme(int theme)
{
    fmsdContValues().guiTheme = theme;
}

int FMSDCont::guiTheme()
{
    return storedTheme();
}

kit::Color FMSDCont::defaultThemeColor()
{
    return colorsOfTheme(storedTheme()).theme;
}

kit::Color FMSDCont::defaultSelectionColor()
{
    const auto& selection = colorsOfTheme(storedTheme()).selection;
    // Themes 0 and 1 have no selection colour of their own. The call is virtual, so a subclass
    // with another theme colour gets that one as its selection colour too.
    return selection ? *selection : defaultThemeColor();
}

kit::Color FMSDCont::titleColor()
{
    return colorsOfTheme(storedTheme()).title;
}

kit::Color FMSDCont::actionButtonTitleColor()
{
    return colorsOfTheme(storedTheme()).actionButtonTitle;
}

kit::Color FMSDCont::cancelButtonTitleColor()
{
    return colorsOfTheme(storedTheme()).cancelButtonTitle;
}

std::optional<kit::Image> FMSDCont::imageNamed(std::string_view name)
{
    return imageNamed(name, storedTheme());
}

// Tries the files of the given theme, then calls itself with the fallback theme. For theme 3 with
// no file at all, it logs at theme 1, then at 2 and at 3 on the way back.
std::optional<kit::Image> FMSDCont::imageNamed(std::string_view name, int theme)
{
    if (name.empty())
        return std::nullopt;
    const auto base = kit::deletingPathExtension(name) + themeSuffix(theme);
    // Once a file exists the search ends here: if it cannot be decoded, the result is none and no
    // lower theme is tried.
    if (auto path = existingVariant(*this, base, kit::pathExtension(name))) {
        auto image = decoded(*path);
        if (!image)
            logCouldNotLoad(name);
        return image;
    }
    // Theme 1 is the end of each fallback chain, so here the picture is known to have no file.
    if (theme == 1) {
        kit::logWarning("[staticDataContainer imageNamed:] file does not exist for image: " + std::string(name));
        return std::nullopt;
    }
    if (auto lower = fallbackTheme(theme)) {
        if (auto image = imageNamed(name, *lower))
            return image;
    }
    logCouldNotLoad(name);
    return std::nullopt;
}

void FMSDCont::forgetUnheldCachedImages()
{
    auto& values = fmsdContValues();
    // Copies are taken from the cache under this lock, so none is on its way out while it looks.
    std::lock_guard lock(values.imageCacheMutex);
    // An entry stays while some other image still shares its pixels; the rest are erased.
    std::erase_if(values.imageCache, [](const auto& entry) { return !entry.second.sharesPixels(); });
}

std::optional<kit::Image> FMSDCont::imageNamedCached(std::string_view name)
{
    return imageNamedCached(name, storedTheme());
}

// Looks in the cache, then on disk, then starts over with the fallback theme. Unlike `imageNamed`,
// a file that fails to decode also leads on to the lower theme.
std::optional<kit::Image> FMSDCont::imageNamedCached(std::string_view name, int theme)
{
    const auto suffix = themeSuffix(theme);
    // The cache key is the themed name without a size suffix: "fm_frameFileQL.png" in theme 2 is
    // kept as "fm_frameFileQL_2.png".
    const std::string asked = suffix.empty()
        ? std::string(name)
        : kit::deletingPathExtension(name) + suffix + "." + kit::pathExtension(name);
    auto& values = fmsdContValues();
    {
        // The lock is released before the file search and decoding, so a slow picture does not
        // hold up other threads. It must also be free before the recursive call, which locks it
        // again.
        std::lock_guard lock(values.imageCacheMutex);
        if (auto cached = values.imageCache.find(asked); cached != values.imageCache.end())
            return cached->second;
    }
    std::optional<kit::Image> image;
    if (auto path = existingVariant(*this, kit::deletingPathExtension(asked), kit::pathExtension(asked)))
        image = decoded(*path);
    if (image) {
        std::lock_guard lock(values.imageCacheMutex);
        // If another thread stored the same picture meanwhile, `emplace` keeps that entry and this
        // caller returns its own decoded image.
        values.imageCache.emplace(asked, *image);
        return image;
    }
    // A picture found this way is cached under the lower theme's name, so the next ask checks the
    // higher theme's files again first.
    if (auto lower = fallbackTheme(theme))
        return imageNamedCached(name, *lower);
    return std::nullopt;
}

// The cloud frame takes precedence over the scale. Only the plain frame is made stretchable, and
// that is done on each call to the cached picture, whose entry stays as decoded.
std::optional<kit::Image> FMSDCont::getFrameFileImage(bool iCloud, double scale)
{
    // Asks `FMSDCont` itself, so a subclass's own picture lookup does not affect the frame.
    auto& library = FMSDCont::shared();
    if (iCloud)
        return library.imageNamedCached("fm_frameFileiCloudQL.png");
    if (scale > 1)
        return library.imageNamedCached("fm_frameFileQL3x.png");
    auto frame = library.imageNamedCached("fm_frameFileQL.png");
    if (!frame)
        return std::nullopt;
    return frame->stretchable(8, 8);
}

kit::Font FMSDCont::titleFont()
{
    // The system font of the same size stands in when the named face is not available.
    return kit::Font::named("HelveticaNeue", 18).value_or(kit::Font::systemFont(18));
}

kit::Font FMSDCont::actionButtonFont()
{
    return kit::Font::named("HelveticaNeue-Light", 16).value_or(kit::Font::systemFont(16));
}

kit::Font FMSDCont::cancelButtonFont()
{
    return actionButtonFont();
}
