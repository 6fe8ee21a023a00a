/*
 * Runs AR measuring from two sides: the rendering thread's frame callback, which posts its work to
 * the main thread, and the owner's calls that place, edit and delete lines. `current` joins the
 * two: while it is set, each frame with a surface under the centre updates that line; while it is
 * empty, frames move the crosshair and look for a line under it, kept weakly in `highlighted` for
 * editing and deletion. Frames do no work until `start`, as the view begins paused. Without
 * `setup` the scene stays null, which the operations test before they touch it.
 */
#include "app/capture/ARMeasureView.h"

#include "app/foundation/ImageExtensions.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Log.h"
#include "kit/ui/Device.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kMinimumSystem = 11;

// The camera frame cut to what the view showed of it. `ratio` is the view's height over width as
// the sensor's landscape pixels lie: the crop keeps the full height and a centred width of
// height ÷ ratio; where that is wider than the frame (a screen more elongated than the sensor), it
// keeps the full width and a centred band of width × ratio rows instead.
std::optional<kit::Image> croppedToView(const kit::Image& frame, double ratio)
{
    const double width = frame.size().width;
    const double height = frame.size().height;
    if (height / ratio <= width)
        return croppedForAspectRatio(frame, ratio);
    // A 1920 by 1440 frame at ratio 0.5 would need 2880 columns, so all 1920 stay, with a band of
    // 960 rows starting at row 240.
    const double band = width * ratio;
    return frame.cropped(kit::Rect::make(0, (height - band) / 2, width, band));
}

} // namespace

bool ARMeasureView::isARAvailable()
{
    return kit::Device::systemMajorVersion() >= kMinimumSystem && kit::ARSession::isWorldTrackingSupported();
}

std::shared_ptr<ARMeasureView> ARMeasureView::create(kit::Rect frame)
{
    auto view = std::make_shared<ARMeasureView>(frame);
    // Not done in the constructor: `setup` calls `shared_from_this`, which needs a shared pointer
    // that already owns the view.
    if (kit::Device::systemMajorVersion() >= kMinimumSystem)
        view->setup();
    return view;
}

ARMeasureView::ARMeasureView(kit::Rect frame)
    : kit::View(frame)
{
}

ARMeasureView::~ARMeasureView()
{
    kit::logDebug("ARMeasure dealloc");
}

void ARMeasureView::setup()
{
    scene = kit::ARSceneView::create(bounds());
    addSubview(scene);
    scene->setDelegate(std::static_pointer_cast<ARMeasureView>(shared_from_this()));
    scene->autoenablesDefaultLighting = true;
    scene->antialiasingMode = kit::ARSceneView::kAntialiasingModeMultisampling4X;

    auto crosshair = kit::ARGeometry::plane(kCrosshairSize, kCrosshairSize);
    crosshair->contents = imageNamedPng("arMeasure_crosshair");
    crosshair->doubleSided = true;
    pointer = kit::ARNode::create(crosshair);
    pointer->constraint = kit::ARNode::Constraint::billboard;
    scene->scene().rootNode->addChildNode(pointer);
    paused = true;
}

void ARMeasureView::layoutSubviews()
{
    if (scene)
        scene->setFrame(bounds());
}

void ARMeasureView::start()
{
    if (!scene)
        return;
    scene->session()->run();
    // A surface found before a pause says nothing of the room now: the next frame tells again, so
    // an owner that forgot it while paused hears of it.
    measurable = false;
    paused = false;
}

void ARMeasureView::pause()
{
    if (!scene)
        return;
    scene->session()->pause();
    paused = true;
}

void ARMeasureView::rendererUpdateAtTime(double)
{
    if (paused.load())
        return;
    kit::dispatchMain(
        [weak = std::weak_ptr<ARMeasureView>(std::static_pointer_cast<ARMeasureView>(shared_from_this()))] {
            // A frame posted just before a pause arrives after it: paused means no frame work.
            if (auto self = weak.lock(); self && !self->paused.load()) {
                self->checkIfPointingAtArrow();
                self->updateArrows();
            }
        });
}

kit::Vec3 ARMeasureView::worldPositionFromScreenPosition(bool* found)
{
    if (found)
        *found = false;
    if (!scene)
        return {};
    const kit::Point centre { bounds().width() / 2, bounds().height() / 2 };
    const kit::Point samples[]
        = { centre, { centre.x + kSampleOffset, centre.y }, { centre.x - kSampleOffset, centre.y },
              { centre.x, centre.y + kSampleOffset }, { centre.x, centre.y - kSampleOffset } };
    // The mean is taken over the samples that hit: three hits divide the sum by 3, not 5. When
    // only outer samples hit, their mean is still returned although `found` is false.
    kit::Vec3 sum;
    int hits = 0;
    bool centreHit = false;
    for (const auto& sample : samples) {
        const auto hit = scene->hitTestFeaturePoints(sample);
        if (!hit)
            continue;
        sum = sum + ArrowNode::positionFromTransform(hit->worldTransform);
        ++hits;
        // Recognises the centre by its address in the array, so the loop must go by reference; a
        // copied sample would never match.
        if (&sample == &samples[0])
            centreHit = true;
    }
    if (found)
        *found = centreHit;
    return hits ? sum * (1.0f / static_cast<float>(hits)) : kit::Vec3 {};
}

void ARMeasureView::updateArrows()
{
    if (!scene)
        return;
    bool found = false;
    const kit::Vec3 position = worldPositionFromScreenPosition(&found);
    const kit::ARCamera camera = scene->session()->currentCamera();
    // The crosshair shows only over a surface and while no line is being drawn or edited.
    pointer->hidden = !(found && !current);
    const auto owner = delegate.lock();
    if (found) {
        // The owner hears only changes of `measurable`, not every frame.
        if (!measurable) {
            measurable = true;
            if (owner)
                owner->canMeasureDidChange(true);
        }
        if (current) {
            current->updatePosition(position, camera);
        } else {
            const kit::Vec3 eye = kit::ar::translationPart(scene->pointOfView());
            double distance = ArrowNode::distanceFromPos1(eye, position);
            char line[48];
            std::snprintf(line, sizeof line, "DISTANCE FROM CAMERA: %.2f", distance);
            kit::logDebug(line);
            // Limits only how far away the crosshair floats: a surface at 3.0 puts it at 1.0, one
            // at 0.05 at 0.2. Placed lines use the unclamped position.
            distance = std::clamp(distance, 0.2, 1.0);
            // The camera looks along its negative z axis, so the offset is made in camera space
            // before the camera's transform carries it into the world.
            pointer->position = ArrowNode::positionFromTransform(
                kit::ar::inOrder({ kit::ar::translation({ 0, 0, -static_cast<float>(distance) }), camera.transform }));
        }
    } else if (measurable) {
        measurable = false;
        if (owner)
            owner->canMeasureDidChange(false);
    }
    for (const auto& arrow : arrows)
        arrow->updateScale(camera);
}

void ARMeasureView::checkIfPointingAtArrow()
{
    // While a line is current the highlight stays as it was, so moving an end does not select
    // another line.
    if (!scene || current)
        return;
    const kit::Point centre { bounds().width() / 2, bounds().height() / 2 };
    // The crosshair always floats under the centre; the lines behind it are what is pointed at.
    const kit::ARNode* node = nullptr;
    for (const auto& hit : scene->hitTest(centre)) {
        if (hit.node != pointer) {
            node = hit.node.get();
            break;
        }
    }
    const auto before = highlighted.lock();
    const auto owner = delegate.lock();
    std::shared_ptr<ArrowNode> now;
    for (const auto& arrow : arrows) {
        if (arrow->contains(node)) {
            arrow->setSelected(true);
            now = arrow;
            // The owner is told when the highlight goes from none to a line, or back below; a move
            // straight from one line to another sends neither call.
            if (!before && owner)
                owner->didSelectArrow();
        } else {
            arrow->setSelected(false);
        }
    }
    if (before && !now && owner)
        owner->didDeselectArrow();
    highlighted = now;
}

void ARMeasureView::putArrowPoint()
{
    if (!scene)
        return;
    // The second tap ends the line. It is already in `arrows`, where the first tap put it, so only
    // `current` is let go.
    if (current) {
        current->completed();
        current.reset();
        return;
    }
    auto arrow = std::make_shared<ArrowNode>(worldPositionFromScreenPosition(), scene);
    arrow->delegate = delegate;
    current = arrow;
    const kit::Point centre { bounds().width() / 2, bounds().height() / 2 };
    if (const auto hit = scene->hitTestFeaturePoints(centre))
        scene->session()->addAnchor(hit->worldTransform);
    arrows.push_back(std::move(arrow));
}

void ARMeasureView::beginEditing()
{
    const auto line = highlighted.lock();
    if (!scene || !line)
        return;
    editing = true;
    const kit::Point centre { bounds().width() / 2, bounds().height() / 2 };
    for (const auto& hit : scene->hitTest(centre)) {
        if (hit.node == pointer)
            continue;
        // From here `updateArrows` moves the line with the crosshair; the hit's coordinates tell
        // it where it was grabbed.
        current = line;
        current->startMoving(hit.worldCoordinates);
        break;
    }
}

void ARMeasureView::endEditing()
{
    if (!scene)
        return;
    editing = false;
    // The line stays in `arrows`; only its frame updates stop.
    current.reset();
}

void ARMeasureView::deleteSelectedArrow()
{
    const auto line = highlighted.lock();
    if (!scene || !line || current || editing)
        return;
    // The local `line` keeps the arrow alive through both steps, as `highlighted` holds it only
    // weakly.
    line->removeFromParent();
    std::erase(arrows, line);
    current.reset();
}

void ARMeasureView::deleteAllArrows()
{
    if (!scene)
        return;
    // Detached before the list is cleared, since the list is what names the nodes to take out of
    // the scene.
    for (const auto& arrow : arrows)
        arrow->removeFromParent();
    arrows.clear();
    current.reset();
}

ARMeasureResult ARMeasureView::saveAndStop()
{
    ARMeasureResult result;
    if (!scene)
        return result;
    const kit::Image frame = makeUIImageFromCIImage(scene->session()->capturedImage());
    // Hidden before the snapshot, so the preview shows the lines without the crosshair.
    pointer->hidden = true;
    const kit::Image preview = scene->snapshot();
    const kit::Size shown = preview.size();
    // The sensor's rows lie across an upright screen, so the ratio is width over height: 390 by
    // 844 gives about 0.46. Devices other than phones held in landscape use the inverse: 1024 by
    // 768 gives 0.75.
    double ratio = shown.width / shown.height;
    const int orientation = kit::Device::orientation();
    if (kit::Device::idiom() != kit::UserInterfaceIdiom::phone
        && (orientation == kit::kDeviceOrientationLandscapeLeft
            || orientation == kit::kDeviceOrientationLandscapeRight))
        ratio = shown.height / shown.width;
    result.image = croppedToView(frame, ratio);
    result.previewImage = preview;
    kit::Value::Array objects;
    for (const auto& arrow : arrows)
        objects.push_back(arrow->dictionary());
    result.dictionary = kit::Value(kit::Value::Dictionary { { "objects", kit::Value(std::move(objects)) } });
    return result;
}

unsigned ARMeasureView::translatedTrackingState(int state)
{
    // Mapped case by case because the delegate's numbers put normal before limited; a state with
    // no case passes through as its own number.
    switch (state) {
    case kit::kARTrackingStateNotAvailable:
        return 0;
    case kit::kARTrackingStateLimited:
        return 2;
    case kit::kARTrackingStateNormal:
        return 1;
    default:
        return static_cast<unsigned>(state);
    }
}

void ARMeasureView::sessionCameraDidChangeTrackingState(const kit::ARCamera& camera)
{
    // The owner is held weakly, so session events that arrive after it is gone are dropped.
    if (auto owner = delegate.lock())
        owner->trackingStateDidChange(translatedTrackingState(camera.trackingState));
}

void ARMeasureView::sessionWasInterrupted()
{
    if (auto owner = delegate.lock())
        owner->trackingWasInterrupted();
}

void ARMeasureView::sessionInterruptionEnded()
{
    if (auto owner = delegate.lock())
        owner->trackingInterruptionEnded();
}

void ARMeasureView::sessionDidFailWithError(const kit::Error& error)
{
    if (auto owner = delegate.lock())
        owner->trackingDidFailWithError(error);
}
