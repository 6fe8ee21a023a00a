/*
 * Fills the style holders for new drawing objects from the user defaults and gives out one shared
 * holder of each kind. The first request for a holder runs its constructor, which passes each key
 * through a helper that stores the first-start value if the key is missing and then reads the key
 * back. Later requests return the same holder without reading the defaults again.
 */
#include "app/drawing/DefaultDrawObject.h"

#include "app/foundation/StaticDataContainer.h"
#include "kit/foundation/Locale.h"
#include "kit/foundation/UserDefaults.h"

namespace {

// The stored integer of `key`, first storing `firstValue` when the key has none: a stored choice is
// never overwritten.
std::int64_t storedInteger(const char* key, std::int64_t firstValue)
{
    auto defaults = kit::UserDefaults::standard();
    if (!defaults->hasKey(key))
        defaults->setInteger(key, firstValue);
    // Read back after the possible store, so a first start and later starts take the same path:
    // with no stored arc colour, 1 is written and returned; with 5 stored, 5 is returned.
    return defaults->integerForKey(key);
}

bool storedBool(const char* key, bool firstValue)
{
    auto defaults = kit::UserDefaults::standard();
    if (!defaults->hasKey(key))
        defaults->setBool(key, firstValue);
    return defaults->boolForKey(key);
}

std::int32_t storedInteger32(const char* key, std::int32_t firstValue)
{
    return static_cast<std::int32_t>(storedInteger(key, firstValue));
}

} // namespace

DefaultLineDrawObject::DefaultLineDrawObject()
{
    constexpr std::int64_t kCentimetres = 1;
    constexpr std::int64_t kInches = 5;
    // The colour lives in the base class, which starts it at 6; this call replaces that value.
    setShapeColor(storedInteger32("defaultQLArrowColor", 3));
    shape = storedInteger32("defaultQLArrowShape", 0);
    unit = storedInteger("defaultQLArrowMetricIndex", kit::localeUsesMetricSystem() ? kCentimetres : kInches);
}

DefaultArcDrawObject::DefaultArcDrawObject()
{
    setShapeColor(storedInteger32("defaultQLArcColor", 1));
    shape = storedInteger32("defaultQLArcShape", 0);
    unit = storedInteger("defaultQLArcMetricIndex", 0);
}

DefaultLabelDrawObject::DefaultLabelDrawObject()
{
    setShapeColor(storedInteger32("defaultQLLabelColor", 4));
    frame = storedInteger32("defaultQLLabelShape", 1);
    frameColorIndex = storedInteger32("defaultQLLabelFrameColor", 2);
    fontType = storedInteger("defaultQLLabelFontType", 0);
    fontMode = storedInteger("defaultQLLabelFontMode", 0);
}

DefaultImageDrawObject::DefaultImageDrawObject()
{
    setShapeColor(storedInteger32("defaultQLImageColor", 4));
    frame = storedInteger32("defaultQLImageShape", 1);
    content = storedInteger32("defaultQLImageContentType", 1);
    inFront = storedBool("defaultQLImageCanBeInFront", false);
}

// The container names the holders by forward declaration only, so that the foundation stays below
// the drawing layer; the holders themselves are made here, where their kinds are known.
DefaultLineDrawObject& StaticDataContainer::defaultLineDrawObject()
{
    // A local static is made on the first call, and C++ makes other threads wait until its
    // constructor ends, so no caller sees a half-filled holder.
    static DefaultLineDrawObject holder;
    return holder;
}

DefaultArcDrawObject& StaticDataContainer::defaultArcDrawObject()
{
    static DefaultArcDrawObject holder;
    return holder;
}

DefaultLabelDrawObject& StaticDataContainer::defaultLabelDrawObject()
{
    static DefaultLabelDrawObject holder;
    return holder;
}

DefaultImageDrawObject& StaticDataContainer::defaultImageDrawObject()
{
    static DefaultImageDrawObject holder;
    return holder;
}
