#pragma once

#include "kit/graphics/Color.h"
#include "kit/graphics/Geometry.h"
#include "kit/graphics/Transform3D.h"
#include "kit/ui/Layer.h"

#include <any>
#include <functional>
#include <map>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace kit {

// A value an animation moves through: a number ("opacity", "position.x", "transform.rotation.z"),
// a point ("position"), a size, a rectangle ("bounds"), a transform (a plane transform stands for
// its 3D form) or a colour. A number under "transform.rotation.y", "transform.scale.x",
// "transform.translation.x" and the like changes only that part of the layer's transform.
using AnimationValue = std::variant<double, Point, Size, Rect, AffineTransform, Transform3D, Color>;

// Pacing of an animation over its duration: cubic Bézier curves from (0, 0) to (1, 1).
// Thread: any (value).
struct TimingFunction {
    double x1 = 0, y1 = 0, x2 = 1, y2 = 1;

    static TimingFunction linear() { return {}; }
    static TimingFunction easeIn() { return { 0.42, 0, 1, 1 }; }
    static TimingFunction easeOut() { return { 0, 0, 0.58, 1 }; }
    static TimingFunction easeInEaseOut() { return { 0.42, 0, 0.58, 1 }; }

    // Progress for a fraction of the duration (both 0 to 1).
    double progress(double fraction) const;
    bool operator==(const TimingFunction&) const = default;
};

// What an animation shows outside its active time: nothing (removed), its last value
// (forwards), its first value before it starts (backwards), or both.
enum class FillMode { removed, forwards, backwards, both };

// A keyed layer animation. Times are seconds on the main run loop's clock. `beginTime` 0 means
// "when added" (inside a group: at the group's start); otherwise it is an absolute clock time
// (inside a group: an offset from the group's start). `repeatCount` 0 plays once; infinity plays
// for ever. The completion runs once, with true when the animation ran to its end and false when
// it was removed or replaced first.
// Thread: main.
class Animation {
public:
    static constexpr double kRepeatForever = std::numeric_limits<double>::infinity();

    Animation() = default;
    Animation(const Animation&) = delete;
    Animation& operator=(const Animation&) = delete;
    virtual ~Animation() = default;

    double duration = 0.25;
    double beginTime = 0;
    double repeatCount = 0;
    TimingFunction timingFunction = TimingFunction::linear();
    FillMode fillMode = FillMode::removed;
    bool removedOnCompletion = true;
    std::function<void(bool finished)> completion;

    // Values kept with the animation for whoever hears of its end; none for an unset key.
    void setValue(std::any value, const std::string& key) { values[key] = std::move(value); }
    const std::any* valueForKey(const std::string& key) const;

    // Length of all repeats.
    double activeDuration() const;
    // Writes this animation's effect at `time` (seconds since its begin) into `state`; false when
    // it has no effect then.
    bool apply(LayerState& state, double time) const;
    // Fills unset start and end values from the layer as the animation is added.
    virtual void resolve(const LayerState& presentation, const LayerState& model) = 0;

protected:
    // `progress` is the eased fraction (0 to 1) of one repeat.
    virtual void applyAt(LayerState& state, double progress, double localTime) const = 0;

private:
    std::map<std::string, std::any> values;
};

// Moves one property (a key path) from `fromValue` to `toValue`. Without a start value it starts
// from the layer's present look; without an end value it ends at the layer's model value.
class BasicAnimation final : public Animation {
public:
    explicit BasicAnimation(std::string keyPath)
        : keyPath(std::move(keyPath))
    {
    }

    const std::string keyPath;
    std::optional<AnimationValue> fromValue;
    std::optional<AnimationValue> toValue;

    void resolve(const LayerState& presentation, const LayerState& model) override;
    // The value of `keyPath` in `state`; none for an unknown key path.
    static std::optional<AnimationValue> read(const LayerState& state, const std::string& keyPath);
    // Writes `value` into `state`; false when the key path or the value's type does not fit.
    static bool write(LayerState& state, const std::string& keyPath, const AnimationValue& value);
    static AnimationValue interpolate(const AnimationValue& from, const AnimationValue& to, double progress);

protected:
    void applyAt(LayerState& state, double progress, double localTime) const override;
};

// Runs its animations together on one time line; each child's times count from the group's
// start, and a child shows nothing outside its own active time unless its fill mode says so.
class AnimationGroup final : public Animation {
public:
    std::vector<std::shared_ptr<Animation>> animations;

    void resolve(const LayerState& presentation, const LayerState& model) override;

protected:
    void applyAt(LayerState& state, double progress, double localTime) const override;
};

} // namespace kit
