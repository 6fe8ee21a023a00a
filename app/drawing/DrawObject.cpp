#include "app/drawing/DrawObject.h"

#include "app/drawing/ControllPoint.h"
#include "app/drawing/MainDrawView.h"
#include "app/foundation/StaticDataContainer.h"
#include "app/glview/TextureHelpers.h"

#include "kit/foundation/Log.h"
#include "kit/graphics/Image.h"

#include <filesystem>

namespace {

constexpr float kProportionBase = 218;

float proportion(float numerator)
{
    return DrawObject::lineWidth() * (numerator / kProportionBase);
}

constexpr std::array<RGBAColor, 9> kColorTable { {
    { 0, 0, 0, 1 },
    { 1, 0, 0, 1 },
    { 1, 0.5f, 0, 1 },
    { 1, 1, 0, 1 },
    { 0, 1, 0, 1 },
    { 0, 0.5f, 1, 1 },
    { 1, 0, 1, 1 },
    { 0.85f, 0.85f, 0.85f, 1 },
    { 1, 1, 1, 1 },
} };
constexpr RGBAColor kClear { 0, 0, 0, 0 };
constexpr std::array<const char*, 10> kColorNames { "Black", "Red", "Orange", "Yellow", "Green", "Blue", "Pink",
    "White", "", "Transparent" };

constexpr std::array<const char*, 14> kSegmentPictures { "closingArcSegment.png", "lineSegment.png",
    "lineSegmentDouble.png", "lineSingleSegment.png", "arrow1Segment.png", "arrow2Segment.png", "arrow3Segment.png",
    "arrow4Segment.png", "lineClosedSegment.png", "arcArrowNone.png", "arcArrowNormal.png", "arcArrowInverted.png",
    "arcArrowTransperent.png", "" };

// The zoom factors belong to the canvas, which writes them on its draw thread while the main
// thread scores touches with them.
std::atomic<const std::atomic<float>*> zoomReference { nullptr };
std::atomic<const std::atomic<float>*> editingZoomReference { nullptr };

float readZoom(const std::atomic<const std::atomic<float>*>& reference)
{
    const auto* zoom = reference.load();
    return zoom ? zoom->load() : 1.0f;
}

// Draw thread only, like the GL context they belong to.
struct StaticTextures {
    std::array<unsigned, kSegmentPictures.size()> segments {};
    std::optional<std::array<unsigned, 3>> handles; // resize, rotate, side move
};
StaticTextures& staticTextures()
{
    static StaticTextures textures;
    return textures;
}

bool upload(unsigned& texture, const std::optional<kit::Image>& image)
{
    return image && loadTextureFromImage(texture, &*image);
}

// A picture of that name in Documents, else the bundled one.
std::optional<kit::Image> segmentPicture(const std::string& name)
{
    const std::string path = FMSDCont::shared().documentsPath(name);
    if (std::filesystem::is_regular_file(path)) {
        if (auto image = kit::Image::decodeFile(path))
            return std::move(*image);
        kit::logWarning("picture " + path + " does not load");
    }
    return FMSDCont::shared().imageNamed(name);
}

} // namespace

DrawObject::DrawObject()
    : canvas(StaticDataContainer::shared().mainDrawView())
{
}

DrawObject::~DrawObject()
{
    for (const auto& handle : handles)
        handle->setDisabled(true);
    MainDrawView::removeControllPoints(handles);
}

void DrawObject::rotateTheWholeObjectAround0()
{
    kit::logInfo("object not rotatable!");
}

void DrawObject::goToEditMode()
{
    const auto view = drawLink();
    if (!view)
        return;
    const auto self = shared_from_this();
    view->setEditMode(true);
    view->checkUndoStackForDiscartsForObject(self);
    view->pushObjectToUndoStack(self);
}

void DrawObject::returnFromEditMode()
{
    if (const auto view = drawLink())
        view->checkUndoStackForDiscartsForObject(shared_from_this());
}

float DrawObject::lineWidth()
{
    return FMSDCont::shared().iPad() ? 0.014f : 0.03f;
}
float DrawObject::arrowHeight()
{
    return proportion(476);
}
float DrawObject::arrowLength()
{
    return proportion(743);
}
float DrawObject::arrow1Offset()
{
    return proportion(673);
}
float DrawObject::lineCloseSegmentLength()
{
    return proportion(216);
}
float DrawObject::lineArrowLength()
{
    return proportion(219);
}
float DrawObject::lineArrowHeight()
{
    return proportion(606);
}
float DrawObject::lineArrowOffset()
{
    return proportion(109);
}
float DrawObject::lineCrossArrowLength()
{
    return proportion(432);
}
float DrawObject::lineCrossArrowHeight()
{
    return proportion(606);
}
float DrawObject::lineCrossArrowOffset()
{
    return proportion(109);
}
float DrawObject::arcNormalArrowLength()
{
    return proportion(249);
}
float DrawObject::arcNormalArrowHight()
{
    return proportion(606);
}
float DrawObject::arcNormalArrowOffset()
{
    return proportion(140);
}
float DrawObject::arcArrowArrowLength()
{
    return proportion(794);
}
float DrawObject::arcArrowArrowHight()
{
    return proportion(606);
}
float DrawObject::arcArrowArrowOffset()
{
    return proportion(684);
}
float DrawObject::arcInvertedArrowArrowLength()
{
    return proportion(912);
}
float DrawObject::arcInvertedArrowArrowHight()
{
    return proportion(606);
}
float DrawObject::arcInvertedArrowArrowOffset()
{
    return proportion(129);
}

const RGBAColor& DrawObject::blackStrokeColor()
{
    static constexpr RGBAColor color { 0.2f, 0.2f, 0.2f, 0.7f };
    return color;
}

const RGBAColor& DrawObject::whiteStrokeColor()
{
    static constexpr RGBAColor color { 0.7f, 0.7f, 0.7f, 0.6f };
    return color;
}

const RGBAColor& DrawObject::strokeColorDark()
{
    static constexpr RGBAColor color { 0.1f, 0.1f, 0.1f, 0.85f };
    return color;
}

const RGBAColor& DrawObject::strokeColorLight()
{
    static constexpr RGBAColor color { 0.9f, 0.9f, 0.9f, 0.85f };
    return color;
}

const RGBAColor& DrawObject::shapeColor(std::int32_t index)
{
    if (index < 0 || index >= static_cast<std::int32_t>(kColorTable.size()))
        return kClear;
    return kColorTable[static_cast<std::size_t>(index)];
}

std::string DrawObject::shapeColorName(std::int32_t index)
{
    if (index < 0 || index >= static_cast<std::int32_t>(kColorNames.size()))
        return {};
    return kColorNames[static_cast<std::size_t>(index)];
}

void DrawObject::setZoomRef(const std::atomic<float>* zoom)
{
    zoomReference = zoom;
}
void DrawObject::setEditingZoomRef(const std::atomic<float>* zoom)
{
    editingZoomReference = zoom;
}
void DrawObject::clearZoomRef(const std::atomic<float>* zoom)
{
    // Only a reference still pointing at the factor goes: a newer canvas may have registered its own.
    for (auto* reference : { &zoomReference, &editingZoomReference }) {
        auto* expected = zoom;
        reference->compare_exchange_strong(expected, nullptr);
    }
}
float DrawObject::Zoom()
{
    return readZoom(zoomReference);
}
float DrawObject::editingZoom()
{
    return readZoom(editingZoomReference);
}

unsigned DrawObject::segmentTexture(int slot)
{
    auto& segments = staticTextures().segments;
    if (slot < 0 || slot >= static_cast<int>(segments.size()))
        return 0;
    unsigned& texture = segments[static_cast<std::size_t>(slot)];
    const std::string name = kSegmentPictures[static_cast<std::size_t>(slot)];
    if (texture != 0 || name.empty())
        return texture;
    upload(texture, segmentPicture(name));
    return texture;
}

unsigned DrawObject::controlPointTextureForType(int type)
{
    static constexpr std::array<std::pair<int, const char*>, 3> kPictures { {
        { 5, "resizeControlPoint.png" },
        { 4, "rotateControlPoint.png" },
        { 2, "sideMoveControlPoint.png" },
    } };
    auto& handles = staticTextures().handles;
    for (std::size_t index = 0; index < kPictures.size(); ++index) {
        if (kPictures[index].first != type)
            continue;
        if (!handles)
            handles.emplace();
        unsigned& texture = (*handles)[index];
        if (texture == 0)
            upload(texture, FMSDCont::shared().imageNamed(kPictures[index].second));
        return texture;
    }
    return 0;
}

void DrawObject::deleteStaticObjects()
{
    auto& textures = staticTextures();
    for (unsigned& texture : textures.segments)
        if (texture != 0)
            deleteCountedTexture(texture);
    if (textures.handles) {
        for (unsigned& texture : *textures.handles)
            if (texture != 0)
                deleteCountedTexture(texture);
        textures.handles.reset();
    }
}
