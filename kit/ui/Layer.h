#pragma once

#include "kit/graphics/Color.h"
#include "kit/graphics/Geometry.h"
#include "kit/graphics/Image.h"
#include "kit/graphics/Path.h"
#include "kit/graphics/Transform3D.h"

#include "kit/foundation/RunLoop.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kit {

class Animation;
class View;

// The animatable state of a layer: what the compositor draws and what animations move.
// Thread: any (value).
struct LayerState {
    Point position; // where the anchor point sits, in the superlayer's coordinates
    Rect bounds;
    Point anchorPoint { 0.5, 0.5 }; // in units of the bounds' size
    // Applied about the anchor point. A view's transform is its plane part.
    Transform3D transform;
    // While animations write parts of the transform ("transform.rotation.y"…): the parts written
    // so far, kept apart so that later parts land on them and not on a re-decomposed matrix.
    std::optional<TransformParts> transformParts;
    // Siblings draw in rising z position, the same position in their order.
    double zPosition = 0;
    // A layer that is not double-sided draws nothing while its transform shows its back.
    bool doubleSided = true;
    double opacity = 1;
    Color backgroundColor = Color::clear();
    double cornerRadius = 0;
    double borderWidth = 0;
    Color borderColor = Color::black();
    Color shadowColor = Color::black();
    Size shadowOffset { 0, -3 };
    double shadowRadius = 3;
    double shadowOpacity = 0;

    // Maps the layer's own (bounds) coordinates to its superlayer's; for a transform out of the
    // plane, its plane part (what touches and frames use).
    AffineTransform toSuperlayer() const;
    // The same map with the whole transform, perspective included.
    Transform3D toSuperlayer3D() const;
    // Whether the transform shows the layer's back (it is turned over).
    bool showsBack() const;
    bool operator==(const LayerState&) const = default;
};

// The drawing side of a view: its state, contents and its running animations. Each view owns
// exactly one layer; layers have no tree of their own. The model holds the values as set; the
// presentation is what is on the screen now, the model moved by the animations running at the
// main run loop's present time. An animation's completion runs when the clock passes its end
// (it is then removed, unless it asked to stay), or at once with false when it is removed or
// replaced under the same key first.
// Thread: main.
class Layer final {
public:
    Layer() = default;
    ~Layer();
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    // The model: set values take effect at once.
    const LayerState& model() const { return state; }
    LayerState& mutableModel();

    bool hidden() const { return isHidden; }
    void setHidden(bool hidden);
    bool masksToBounds() const { return masks; }
    void setMasksToBounds(bool masksToBounds);
    double contentsScale() const { return scale; }
    void setContentsScale(double contentsScale);
    // An image shown over the background, stretched to the bounds (the GL canvas hands its frames
    // this way).
    const std::optional<Image>& contents() const { return image; }
    void setContents(std::optional<Image> contents);
    // A shape mask: only what lies inside the path (in the layer's coordinates) shows, the layer's
    // own drawing and its subviews alike.
    const std::optional<Path>& mask() const { return maskPath; }
    void setMask(std::optional<Path> mask);

    double cornerRadius() const { return state.cornerRadius; }
    void setCornerRadius(double radius) { mutableModel().cornerRadius = radius; }
    double borderWidth() const { return state.borderWidth; }
    void setBorderWidth(double width) { mutableModel().borderWidth = width; }
    const Color& borderColor() const { return state.borderColor; }
    void setBorderColor(Color color) { mutableModel().borderColor = std::move(color); }
    const Color& shadowColor() const { return state.shadowColor; }
    void setShadowColor(Color color) { mutableModel().shadowColor = std::move(color); }
    Size shadowOffset() const { return state.shadowOffset; }
    void setShadowOffset(Size offset) { mutableModel().shadowOffset = offset; }
    double shadowRadius() const { return state.shadowRadius; }
    void setShadowRadius(double radius) { mutableModel().shadowRadius = radius; }
    double shadowOpacity() const { return state.shadowOpacity; }
    void setShadowOpacity(double opacity) { mutableModel().shadowOpacity = opacity; }
    Point anchorPoint() const { return state.anchorPoint; }
    Point position() const { return state.position; }
    const Transform3D& transform() const { return state.transform; }
    void setTransform(const Transform3D& transform);
    double zPosition() const { return state.zPosition; }
    void setZPosition(double z) { mutableModel().zPosition = z; }
    bool doubleSided() const { return state.doubleSided; }
    void setDoubleSided(bool doubleSided) { mutableModel().doubleSided = doubleSided; }
    double opacity() const { return state.opacity; }

    // Keyed animations. Adding under a key in use replaces the animation there. An empty key
    // adds one that only removeAllAnimations removes. `blocksInteraction` keeps touches off the
    // view while the animation runs.
    void addAnimation(std::shared_ptr<Animation> animation, const std::string& key, bool blocksInteraction = false);
    void removeAnimation(const std::string& key);
    void removeAllAnimations();
    std::shared_ptr<Animation> animationForKey(const std::string& key) const;
    std::vector<std::string> animationKeys() const;
    LayerState presentation() const;
    // The presentation at `time` on the main run loop's clock, by the animations running now.
    LayerState presentationAt(double time) const;
    bool interactionBlocked() const;

    // Records a visible change of this layer that the setters above cannot see (the view's own
    // drawing, its place among its siblings).
    void markChanged();
    // The view this layer draws for, told of each visible change so that the compositor's walk
    // finds its way to it; set once by the view.
    void setOwner(View* view) { owner = view; }
    // Bumped on every visible change of this layer.
    std::uint64_t version() const { return changeVersion; }
    // Unique for the life of the process, unlike the layer's address.
    std::uint64_t identity() const { return layerIdentity; }
    // Some animation of this layer is still moving.
    bool isAnimating() const;

    // Bumped on every visible change of any layer, so a compositor can tell that it must redraw.
    static unsigned long long changeCount();
    // Animations still moving anywhere (the compositor redraws every frame while there are).
    static int runningAnimationCount();

private:
    struct Running {
        std::string key;
        std::shared_ptr<Animation> animation;
        double start = 0;
        RunLoop::TimerId endTimer = 0;
        bool blocksInteraction = false;
        bool ended = false;
    };

    void animationReachedEnd(const Animation* animation);
    // Takes the animation out and reports it; the completion may add new animations.
    void stop(std::vector<Running>::iterator entry, bool finished);

    static std::uint64_t makeIdentity();

    LayerState state;
    std::vector<Running> running;
    const std::uint64_t layerIdentity = makeIdentity();
    std::uint64_t changeVersion = 0;
    bool isHidden = false;
    bool masks = false;
    double scale = 1;
    std::optional<Image> image;
    std::optional<Path> maskPath;
    View* owner = nullptr; // owns this layer
};

} // namespace kit
