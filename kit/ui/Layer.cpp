/*
 * Keeps the values set on a layer apart from its running animations and works out what is on the
 * screen by applying those to a copy of the values. Visible changes go through markChanged, which
 * raises a global count and the layer's own version and tells the owning view. An animation leaves
 * the moving state through its end timer, through removal or with the layer itself. Completions
 * run last in these paths, because they may release the layer.
 */
#include "kit/ui/Layer.h"

#include "kit/ui/View.h"

#include "kit/graphics/TriangleMap.h"

#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Log.h"
#include "kit/ui/Animation.h"

#include <algorithm>
#include <cmath>

namespace kit {

namespace {
    unsigned long long changes = 0;
    std::uint64_t nextIdentity = 1;
    // Counts the entries of all layers that have not ended. addAnimation raises it, and the ended
    // flag sees to it that each entry lowers it only once.
    int moving = 0;
}

Layer::~Layer()
{
    // Completions are not run for a layer that is going away: their owner is going too.
    for (auto& entry : running) {
        // The timer's closure holds a bare pointer to this layer, so it must not outlive it.
        if (entry.endTimer)
            RunLoop::main().cancel(entry.endTimer);
        if (!entry.ended)
            --moving;
    }
}

int Layer::runningAnimationCount()
{
    return moving;
}

Transform3D LayerState::toSuperlayer3D() const
{
    const Point anchor { bounds.origin.x + anchorPoint.x * bounds.size.width,
        bounds.origin.y + anchorPoint.y * bounds.size.height };
    // Moves the anchor to the origin, transforms, then moves it to the position. With bounds of
    // 100 by 50, a centred anchor, position (200, 100) and no transform, the corner (0, 0) lands
    // on (150, 75).
    return Transform3D::concat(
        Transform3D::concat(Transform3D::makeTranslation(-anchor.x, -anchor.y), transform),
        Transform3D::makeTranslation(position.x, position.y));
}

AffineTransform LayerState::toSuperlayer() const
{
    return toSuperlayer3D().affine();
}

bool LayerState::showsBack() const
{
    // The turn of the bounds' corners as seen: a layer turned over shows them the other way round.
    const Transform3D map = toSuperlayer3D();
    const auto a = map.project(bounds.origin);
    const auto b = map.project({ bounds.maxX(), bounds.minY() });
    const auto c = map.project({ bounds.minX(), bounds.maxY() });
    // A corner that cannot be projected counts as showing the front, and so does a layer seen
    // edge-on, whose area is zero.
    if (!a || !b || !c)
        return false;
    return signedArea({ *a, *b, *c }) < 0;
}

void Layer::setMask(std::optional<Path> mask)
{
    maskPath = std::move(mask);
    markChanged();
}

unsigned long long Layer::changeCount()
{
    return changes;
}

void Layer::markChanged()
{
    ++changes;
    ++changeVersion;
    if (owner)
        owner->setNeedsComposite();
}

std::uint64_t Layer::makeIdentity() { return nextIdentity++; }

bool Layer::isAnimating() const
{
    return std::any_of(running.begin(), running.end(), [](const auto& r) { return !r.ended; });
}

void Layer::setTransform(const Transform3D& transform)
{
    LayerState& model = mutableModel();
    model.transform = transform;
    // Parts left from the old matrix would no longer describe the new one.
    model.transformParts.reset();
}

LayerState& Layer::mutableModel()
{
    // The change is recorded when the reference is handed out, so writes through a reference kept
    // for later go unnoticed. Fetch it again for each change.
    markChanged();
    return state;
}

void Layer::addAnimation(std::shared_ptr<Animation> animation, const std::string& key, bool blocksInteraction)
{
    KIT_ASSERT(isMainThread());
    if (!animation)
        return;
    // The replaced animation's completion runs here, before the new one is resolved, and the
    // presentation below no longer contains the old one.
    if (!key.empty())
        removeAnimation(key);
    auto& loop = RunLoop::main();
    const double now = loop.now();
    animation->resolve(presentation(), state);
    Running entry { key, animation, animation->beginTime > 0 ? animation->beginTime : now, 0, blocksInteraction,
        false };
    const double end = entry.start + animation->activeDuration();
    // An endless animation gets no timer and stays until it is removed. Otherwise one that starts
    // at 12 and lasts 0.3 is due at 12.3; the bare pointer only serves to find its entry again.
    if (std::isfinite(end)) {
        const Animation* raw = animation.get();
        entry.endTimer = loop.scheduleAt(end, [this, raw] { animationReachedEnd(raw); });
    }
    running.push_back(std::move(entry));
    ++moving;
    markChanged();
}

void Layer::animationReachedEnd(const Animation* animation)
{
    auto entry
        = std::find_if(running.begin(), running.end(), [&](const auto& r) { return r.animation.get() == animation; });
    if (entry == running.end())
        return;
    // The timer has fired, so nothing is left for stop or the destructor to cancel.
    entry->endTimer = 0;
    if (entry->animation->removedOnCompletion) {
        stop(entry, true);
        return;
    }
    // Stays on the layer, showing its fill, but moves no more.
    entry->ended = true;
    --moving;
    markChanged();
    // The completion may remove the entry or release the layer; this copy keeps the animation
    // alive until it returns.
    auto keep = entry->animation;
    if (keep->completion)
        keep->completion(true);
}

void Layer::stop(std::vector<Running>::iterator entry, bool finished)
{
    // Taken out of the list before the completion runs, so the completion can add or remove
    // animations without disturbing this entry.
    Running taken = std::move(*entry);
    running.erase(entry);
    if (taken.endTimer)
        RunLoop::main().cancel(taken.endTimer);
    markChanged(); // before the completion, which may release this layer
    // An ended animation that stayed for its fill has already been counted out and reported.
    if (!taken.ended) {
        --moving;
        if (taken.animation->completion)
            taken.animation->completion(finished);
    }
}

void Layer::removeAnimation(const std::string& key)
{
    auto entry = std::find_if(running.begin(), running.end(), [&](const auto& r) { return r.key == key; });
    if (entry != running.end())
        stop(entry, false);
}

void Layer::removeAllAnimations()
{
    // Taken out first: a completion may release the view and this layer with it.
    auto taken = std::move(running);
    running.clear();
    // Settles timers and count for all entries first; the second loop then uses only the local
    // list. Animations that a completion adds go into the emptied list and stay.
    for (auto& entry : taken) {
        if (entry.endTimer)
            RunLoop::main().cancel(entry.endTimer);
        if (!entry.ended)
            --moving;
    }
    markChanged();
    for (auto& entry : taken) {
        if (!entry.ended && entry.animation->completion)
            entry.animation->completion(false);
    }
}

std::shared_ptr<Animation> Layer::animationForKey(const std::string& key) const
{
    auto entry
        = std::find_if(running.begin(), running.end(), [&](const auto& r) { return !key.empty() && r.key == key; });
    return entry == running.end() ? nullptr : entry->animation;
}

std::vector<std::string> Layer::animationKeys() const
{
    std::vector<std::string> keys;
    for (const auto& entry : running) {
        if (!entry.key.empty())
            keys.push_back(entry.key);
    }
    return keys;
}

LayerState Layer::presentation() const
{
    return running.empty() ? state : presentationAt(RunLoop::main().now());
}

LayerState Layer::presentationAt(double time) const
{
    LayerState shown = state;
    // Applied in the order they were added, each to the result of those before it, and with its
    // own elapsed time. Ended entries take part too, which keeps their fill on the screen.
    for (const auto& entry : running)
        entry.animation->apply(shown, time - entry.start);
    return shown;
}

bool Layer::interactionBlocked() const
{
    return std::any_of(running.begin(), running.end(), [](const auto& r) { return r.blocksInteraction && !r.ended; });
}

void Layer::setHidden(bool hidden)
{
    isHidden = hidden;
    markChanged();
}

void Layer::setMasksToBounds(bool masksToBounds)
{
    masks = masksToBounds;
    markChanged();
}

void Layer::setContentsScale(double contentsScale)
{
    scale = contentsScale;
    markChanged();
}

void Layer::setContents(std::optional<Image> contents)
{
    image = std::move(contents);
    markChanged();
}

} // namespace kit
