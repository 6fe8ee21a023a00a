/*
 * Holds what drawing objects share: entry into edit mode, handle registration and removal, sizes,
 * colours, zoom factors and textures. An object keeps a list of the handles it registers with the
 * canvas, and its destructor uses that list to disable and withdraw them. Sizes all derive from
 * one line width, which depends on the device. Zoom is read through references that a canvas sets
 * and clears, and textures come from two caches used on the draw thread.
 */
#include "app/drawing/DrawObject.h"

#include "app/drawing/ControllPoint.h"
#include "app/drawing/MainDrawView.h"
#include "app/drawing/PictureTextures.h"
#include "app/foundation/DismissableView.h"
#include "app/foundation/StaticDataContainer.h"

#include "kit/foundation/Log.h"
#include "kit/graphics/Image.h"

#include <filesystem>

namespace {

constexpr float kProportionBase = 218;

// Sizes are given as multiples of the line width, with 218 meaning exactly one. On an iPad 476
// gives 0.014 × 476 / 218, about 0.031; elsewhere, with 0.03, about 0.066.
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
// One entry longer than the colour table: index 9 has the name "Transparent" here, while
// `shapeColor` finds it out of range and returns the clear colour.
constexpr std::array<const char*, 10> kColorNames { "Black", "Red", "Orange", "Yellow", "Green", "Blue", "Pink",
    "White", "", "Transparent" };

// The position in this list is the slot number that `segmentTexture` takes, so reordering the
// names changes what callers draw.
constexpr std::array<const char*, 14> kSegmentPictures { "closingArcSegment.png", "lineSegment.png",
    "lineSegmentDouble.png", "lineSingleSegment.png", "arrow1Segment.png", "arrow2Segment.png", "arrow3Segment.png",
    "arrow4Segment.png", "lineClosedSegment.png", "arcArrowNone.png", "arcArrowNormal.png", "arcArrowInverted.png",
    "arcArrowTransperent.png", "" };

// The zoom factors belong to the canvas, which writes them on its draw thread while the main
// thread scores touches with them.
std::atomic<const std::atomic<float>*> zoomReference { nullptr };
std::atomic<const std::atomic<float>*> editingZoomReference { nullptr };

bool landscape(std::int64_t interfaceOrientation) { return interfaceOrientation == 3 || interfaceOrientation == 4; }

float readZoom(const std::atomic<const std::atomic<float>*>& reference)
{
    // Loaded once, so that the null test and the read use the same pointer even if a canvas clears
    // the reference in between. With no canvas registered the zoom counts as 1, which leaves
    // handle radii unchanged.
    const auto* zoom = reference.load();
    return zoom ? zoom->load() : 1.0f;
}

// A picture of that name in Documents, else the bundled one.
std::optional<kit::Image> segmentPicture(const std::string& name)
{
    const std::string path = FMSDCont::shared().documentsPath(name);
    // A missing file is the normal case and goes unlogged; a file that exists but does not decode
    // is logged, and the bundled picture is used instead.
    if (std::filesystem::is_regular_file(path)) {
        if (auto image = kit::Image::decodeFile(path))
            return std::move(*image);
        kit::logWarning("picture " + path + " does not load");
    }
    return FMSDCont::shared().imageNamed(name);
}

// Draw thread only, like the GL context they belong to. Never destroyed: a canvas's draw thread
// may still release its textures while the process's exit handlers run.
PictureTextures& segmentTextures()
{
    static auto* textures = new PictureTextures(segmentPicture);
    return *textures;
}

// Handle pictures come from the bundle alone; unlike segment pictures, they cannot be replaced
// from Documents.
PictureTextures& handleTextures()
{
    static auto* textures
        = new PictureTextures([](const std::string& name) { return FMSDCont::shared().imageNamed(name); });
    return *textures;
}

} // namespace

DrawObject::DrawObject(std::size_t pointCount)
    : points(Points(pointCount))
    , canvas(StaticDataContainer::shared().mainDrawView())
{
}

DrawObject::~DrawObject()
{
    for (const auto& handle : handles)
        handle->setDisabled(true);
    MainDrawView::removeControllPoints(handles);
}

void DrawObject::registerHandle(std::shared_ptr<ControllPoint> handle, HandleRegistry registry)
{
    if (registry == HandleRegistry::tap)
        MainDrawView::addTapControllPoint(handle);
    else
        MainDrawView::addControllPoint(handle);
    // The pointer is moved only after the canvas has been given the handle; moving it earlier
    // would pass on an empty pointer.
    handles.push_back(std::move(handle));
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
    // Needs the object to be owned by a `shared_ptr`; otherwise this throws `std::bad_weak_ptr`.
    const auto self = shared_from_this();
    view->setEditMode(true);
    // Runs before the push, so it works on the stack as it was without the new entry.
    view->checkUndoStackForDiscartsForObject(self);
    view->pushObjectToUndoStack(self);
}

void DrawObject::enterEditModeFromOpenPanel()
{
    if (const auto open = StaticDataContainer::shared().currentEditingView())
        open->dismiss(shared_from_this());
    // The qualified name calls this class's version even if a subclass overrides it, so an
    // override can use this method without calling itself.
    DrawObject::goToEditMode();
}

void DrawObject::switchTransitionToPercentage(double percentage)
{
    // Percent becomes a fraction, 50 giving 0.5, and is set before the transition call that
    // follows.
    setEditingTransitionPercentage(static_cast<float>(percentage / 100));
    switchTransitionToEditMode();
}

double DrawObject::panelShareOfScreen(double height)
{
    auto& statics = StaticDataContainer::shared();
    // Landscape divides by `screenWidth`, portrait by `screenHeight`: with 750 and 1000, a panel
    // 300 high takes 0.4 of the screen in landscape and 0.3 in portrait.
    return height / (landscape(statics.curentInterfaceOrientation()) ? statics.screenWidth() : statics.screenHeight());
}

float DrawObject::transitionStretch(const kit::Rect& canvasFrame)
{
    if (landscape(StaticDataContainer::shared().curentInterfaceOrientation()))
        return 1.1f;
    // A portrait canvas 750 wide and 1000 high gives 1.1 × 1000 / 750, about 1.47. The width must
    // not be zero.
    return static_cast<float>(1.1 * canvasFrame.size.height / canvasFrame.size.width);
}

void DrawObject::returnFromEditMode()
{
    if (const auto view = drawLink())
        view->checkUndoStackForDiscartsForObject(shared_from_this());
}

float DrawObject::lineWidth()
{
    // The base of all the sizes below; changing it scales arrows and end segments along with the
    // lines.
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
    // Static, so the returned reference stays valid after the call.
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
    // Negative indexes are caught before the cast, which would turn them into huge unsigned
    // values.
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
        // Set anew for each reference, because a failed exchange overwrites it with the value it
        // found; the second comparison would otherwise look for the wrong pointer.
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
    // 0 is the GL name for no texture, so an unknown slot binds no picture.
    if (slot < 0 || slot >= static_cast<int>(kSegmentPictures.size()))
        return 0;
    return segmentTextures().texture(kSegmentPictures[static_cast<std::size_t>(slot)]);
}

unsigned DrawObject::controlPointTextureForType(HandleKind type)
{
    switch (type) {
    case HandleKind::sizeChange:
        return handleTextures().texture("resizeControlPoint.png");
    case HandleKind::rotate:
        return handleTextures().texture("rotateControlPoint.png");
    case HandleKind::sideMove:
        return handleTextures().texture("sideMoveControlPoint.png");
    default:
        return 0;
    }
}

void DrawObject::deleteStaticObjects()
{
    // Empties the caches but keeps the two cache objects, which live until the process ends.
    segmentTextures().clear();
    handleTextures().clear();
}
