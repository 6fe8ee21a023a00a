/*
 * Computes what a layer looks like at a given moment of an animation and writes it into a layer
 * state. Resolving first fills in missing end points; applying then turns a time into a repeat, a
 * fraction and an eased progress, and hands that to the subclass. A basic animation blends its two
 * values and writes the result by key path, while a group turns the progress back into a time and
 * applies its children to the same state. Key paths are looked up among the plain fields first,
 * and what is left is tried as a part of the transform.
 */
#include "kit/ui/Animation.h"

#include <array>
#include <cmath>
#include <numbers>

namespace kit {

namespace {

    // An animation of duration 0 takes the platform's default length.
    constexpr double kDefaultDuration = 0.25;

    double lerp(double a, double b, double t)
    {
        return a + (b - a) * t;
    }

    // A transform as translation, turn and scale (shear is not kept), for smooth interpolation.
    struct Parts {
        double tx, ty, angle, sx, sy;
    };

    // The length and direction of (a, b) give the x scale and the turn. The y scale is the
    // determinant divided by the x scale, so it carries the sign of a mirroring: a = -1, d = 1
    // with b = c = 0 gives a half turn, sx 1 and sy -1, which compose turns back into the same
    // matrix. With an x scale of 0 the division is impossible and the length of (c, d) is used.
    Parts decompose(const AffineTransform& t)
    {
        const double sx = std::hypot(t.a, t.b);
        const double angle = std::atan2(t.b, t.a);
        const double sy = sx > 0 ? (t.a * t.d - t.b * t.c) / sx : std::hypot(t.c, t.d);
        return { t.tx, t.ty, angle, sx, sy };
    }

    AffineTransform compose(const Parts& p)
    {
        const double cos = std::cos(p.angle);
        const double sin = std::sin(p.angle);
        return { p.sx * cos, p.sx * sin, -p.sy * sin, p.sy * cos, p.tx, p.ty };
    }

    AffineTransform interpolateTransform(const AffineTransform& from, const AffineTransform& to, double t)
    {
        const Parts a = decompose(from);
        const Parts b = decompose(to);
        // The shorter way round.
        double turn = std::remainder(b.angle - a.angle, 2 * std::numbers::pi);
        // From 170 to -170 degrees the plain difference is -340, which the remainder makes 20, so
        // the turn passes through 180 instead of going back through 0.
        return compose(
            { lerp(a.tx, b.tx, t), lerp(a.ty, b.ty, t), a.angle + turn * t, lerp(a.sx, b.sx, t), lerp(a.sy, b.sy, t) });
    }

    Color interpolateColor(const Color& from, const Color& to, double t)
    {
        // A pattern has no components to blend, so the start colour stays until t reaches 1.
        if (from.isPattern() || to.isPattern())
            return t < 1 ? from : to;
        return Color::rgb(lerp(from.red, to.red, t), lerp(from.green, to.green, t), lerp(from.blue, to.blue, t),
            lerp(from.alpha, to.alpha, t));
    }

    // Returns a pointer into the state, so one table of names serves both reading and writing.
    // Null means only that the name is not a plain number field; callers then try other kinds or
    // the transform's parts. The three finders below work the same way.
    double* numberField(LayerState& s, const std::string& keyPath)
    {
        if (keyPath == "opacity")
            return &s.opacity;
        if (keyPath == "position.x")
            return &s.position.x;
        if (keyPath == "position.y")
            return &s.position.y;
        if (keyPath == "cornerRadius")
            return &s.cornerRadius;
        if (keyPath == "borderWidth")
            return &s.borderWidth;
        if (keyPath == "shadowOpacity")
            return &s.shadowOpacity;
        if (keyPath == "shadowRadius")
            return &s.shadowRadius;
        if (keyPath == "bounds.size.width")
            return &s.bounds.size.width;
        if (keyPath == "bounds.size.height")
            return &s.bounds.size.height;
        return nullptr;
    }

    Color* colorField(LayerState& s, const std::string& keyPath)
    {
        if (keyPath == "backgroundColor")
            return &s.backgroundColor;
        if (keyPath == "borderColor")
            return &s.borderColor;
        if (keyPath == "shadowColor")
            return &s.shadowColor;
        return nullptr;
    }

    Point* pointField(LayerState& s, const std::string& keyPath)
    {
        if (keyPath == "position")
            return &s.position;
        if (keyPath == "anchorPoint")
            return &s.anchorPoint;
        if (keyPath == "bounds.origin")
            return &s.bounds.origin;
        return nullptr;
    }

    Size* sizeField(LayerState& s, const std::string& keyPath)
    {
        if (keyPath == "bounds.size")
            return &s.bounds.size;
        if (keyPath == "shadowOffset")
            return &s.shadowOffset;
        return nullptr;
    }

    // Whether the transform keeps the plane z = 0 in itself, unturned out of it and without
    // perspective: such transforms interpolate as plane transforms do.
    bool isPlanar(const Transform3D& t)
    {
        return t.isAffine() && t.m[0][2] == 0 && t.m[1][2] == 0 && t.m[2] == std::array<double, 4> { 0, 0, 1, 0 }
            && t.m[3][2] == 0;
    }

    Transform3D interpolateTransform3D(const Transform3D& from, const Transform3D& to, double t)
    {
        if (isPlanar(from) && isPlanar(to))
            return Transform3D::fromAffine(interpolateTransform(from.affine(), to.affine(), t));
        // Outside the plane each part is blended on its own, perspective included. The angles go
        // straight from one number to the other, without the shorter-way step of the plane case.
        const TransformParts a = TransformParts::decompose(from);
        const TransformParts b = TransformParts::decompose(to);
        TransformParts r;
        for (auto member : { &TransformParts::translationX, &TransformParts::translationY,
                 &TransformParts::translationZ, &TransformParts::scaleX, &TransformParts::scaleY,
                 &TransformParts::scaleZ, &TransformParts::rotationX, &TransformParts::rotationY,
                 &TransformParts::rotationZ, &TransformParts::m34 })
            r.*member = lerp(a.*member, b.*member, t);
        return r.compose();
    }

    AnimationValue asTransform3D(const AnimationValue& value)
    {
        if (const auto* affine = std::get_if<AffineTransform>(&value))
            return Transform3D::fromAffine(*affine);
        return value;
    }

} // namespace

double TimingFunction::progress(double fraction) const
{
    if (fraction <= 0)
        return 0;
    if (fraction >= 1)
        return 1;
    if (*this == linear())
        return fraction;
    // Solve x(s) = fraction for the curve parameter s by bisection (x is monotonic), then give y(s).
    auto bezier = [](double p1, double p2, double s) {
        // The end points are fixed at 0 and 1, so the term of the first vanishes and that of the
        // last is s cubed.
        const double u = 1 - s;
        return 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s;
    };
    double low = 0;
    double high = 1;
    double s = fraction;
    // Sixty halvings bring s to the limits of a double. The search relies on x1 and x2 lying
    // within 0 to 1, which keeps x rising. For easeIn at fraction 0.5, s settles near 0.374 and
    // the progress returned is about 0.315.
    for (int i = 0; i < 60; ++i) {
        s = (low + high) / 2;
        if (bezier(x1, x2, s) < fraction)
            low = s;
        else
            high = s;
    }
    return bezier(y1, y2, s);
}

const std::any* Animation::valueForKey(const std::string& key) const
{
    const auto found = values.find(key);
    return found == values.end() ? nullptr : &found->second;
}

double Animation::activeDuration() const
{
    const double d = duration > 0 ? duration : kDefaultDuration;
    // A count of 0 becomes one play and a fraction is kept: 2.5 repeats of 2 seconds last 5. An
    // infinite count gives an infinite length, so apply never reaches its end branch.
    return d * (repeatCount > 0 ? repeatCount : 1);
}

bool Animation::apply(LayerState& state, double time) const
{
    const double d = duration > 0 ? duration : kDefaultDuration;
    const double total = activeDuration();
    if (time < 0) {
        // Before the start only the two backward-filling modes have an effect, and they show the
        // first value.
        if (fillMode != FillMode::backwards && fillMode != FillMode::both)
            return false;
        applyAt(state, timingFunction.progress(0), 0);
        return true;
    }
    if (time >= total) {
        // At its very end an animation still shows its last value: a group filling forwards
        // holds its children there.
        if (time > total && fillMode != FillMode::forwards && fillMode != FillMode::both)
            return false;
        // The last repeat may be cut short: 2.5 repeats of 2 seconds leave a remainder of 1, so
        // the end is held at fraction 0.5. A whole number of repeats leaves 0, which must count as
        // 1, or the animation would jump back to its start value.
        const double endFraction = std::fmod(total, d) > 0 ? std::fmod(total, d) / d : 1;
        applyAt(state, timingFunction.progress(endFraction), endFraction * d);
        return true;
    }
    // At an exact multiple of the duration this is 0, so a new repeat begins at the start value.
    const double within = std::fmod(time, d);
    applyAt(state, timingFunction.progress(within / d), within);
    return true;
}

std::optional<AnimationValue> BasicAnimation::read(const LayerState& state, const std::string& keyPath)
{
    // The finders need a mutable state because write shares them; nothing is changed through the
    // pointers here.
    auto& s = const_cast<LayerState&>(state);
    if (auto* n = numberField(s, keyPath))
        return *n;
    if (auto* c = colorField(s, keyPath))
        return *c;
    if (auto* p = pointField(s, keyPath))
        return *p;
    if (auto* z = sizeField(s, keyPath))
        return *z;
    if (keyPath == "bounds")
        return state.bounds;
    if (keyPath == "transform")
        return state.transform;
    // Parts kept by an earlier write are preferred, since taking the matrix apart again may give
    // other angles for the same transform.
    if (state.transformParts)
        return state.transformParts->get(keyPath);
    return TransformParts::decompose(state.transform).get(keyPath);
}

bool BasicAnimation::write(LayerState& state, const std::string& keyPath, const AnimationValue& value)
{
    if (auto* number = std::get_if<double>(&value)) {
        if (auto* n = numberField(state, keyPath)) {
            *n = *number;
            return true;
        }
        // A part of the transform changes only that part; the parts stay taken apart while
        // further parts are written, so a turn through a quarter about y loses nothing.
        TransformParts parts = state.transformParts.value_or(TransformParts::decompose(state.transform));
        // Only the local copy is changed until the name is accepted, so an unknown key path leaves
        // the state as it was.
        if (!parts.set(keyPath, *number))
            return false;
        state.transform = parts.compose();
        state.transformParts = parts;
        return true;
    }
    if (auto* color = std::get_if<Color>(&value)) {
        auto* c = colorField(state, keyPath);
        // The comma expression assigns and then yields true; a null pointer stops before the
        // assignment and gives false.
        return c && (*c = *color, true);
    }
    if (auto* point = std::get_if<Point>(&value)) {
        auto* p = pointField(state, keyPath);
        return p && (*p = *point, true);
    }
    if (auto* size = std::get_if<Size>(&value)) {
        auto* z = sizeField(state, keyPath);
        return z && (*z = *size, true);
    }
    if (auto* rect = std::get_if<Rect>(&value)) {
        return keyPath == "bounds" && (state.bounds = *rect, true);
    }
    if (keyPath != "transform")
        return false;
    const auto transform = asTransform3D(value);
    if (const auto* t = std::get_if<Transform3D>(&transform)) {
        state.transform = *t;
        // A whole new transform makes the kept parts stale; left in place, the next write to a
        // single part would bring the old transform back.
        state.transformParts.reset();
        return true;
    }
    return false;
}

AnimationValue BasicAnimation::interpolate(const AnimationValue& fromValue, const AnimationValue& toValue, double t)
{
    const AnimationValue from = asTransform3D(fromValue);
    const AnimationValue to = asTransform3D(toValue);
    // Plane transforms have been lifted to 3D by now, so the two forms can be mixed. Other unlike
    // kinds cannot be blended: the start value holds until t reaches 1. Past this test both hold
    // the same type, so the std::get below cannot throw.
    if (from.index() != to.index())
        return t < 1 ? from : to;
    return std::visit(
        [&](const auto& a) -> AnimationValue {
            using T = std::decay_t<decltype(a)>;
            const auto& b = std::get<T>(to);
            if constexpr (std::is_same_v<T, double>)
                return lerp(a, b, t);
            else if constexpr (std::is_same_v<T, Point>)
                return Point { lerp(a.x, b.x, t), lerp(a.y, b.y, t) };
            else if constexpr (std::is_same_v<T, Size>)
                return Size { lerp(a.width, b.width, t), lerp(a.height, b.height, t) };
            else if constexpr (std::is_same_v<T, Rect>)
                return Rect::make(lerp(a.origin.x, b.origin.x, t), lerp(a.origin.y, b.origin.y, t),
                    lerp(a.size.width, b.size.width, t), lerp(a.size.height, b.size.height, t));
            else if constexpr (std::is_same_v<T, Transform3D>)
                return interpolateTransform3D(a, b, t);
            else if constexpr (std::is_same_v<T, AffineTransform>)
                return Transform3D::fromAffine(interpolateTransform(a, b, t));
            else
                return interpolateColor(a, b, t);
        },
        from);
}

void BasicAnimation::resolve(const LayerState& presentation, const LayerState& model)
{
    // Only unset values are filled, and once filled they stay fixed while the layer changes. If
    // the key path is unknown the value remains unset and applyAt writes nothing.
    if (!fromValue)
        fromValue = read(presentation, keyPath);
    if (!toValue)
        toValue = read(model, keyPath);
}

void BasicAnimation::applyAt(LayerState& state, double progress, double) const
{
    if (fromValue && toValue)
        write(state, keyPath, interpolate(*fromValue, *toValue, progress));
}

void AnimationGroup::resolve(const LayerState& presentation, const LayerState& model)
{
    // Every child reads the same two states, so one child's start value does not include the
    // effect of another.
    for (const auto& animation : animations)
        animation->resolve(presentation, model);
}

void AnimationGroup::applyAt(LayerState& state, double progress, double) const
{
    // The children's clock follows the group's eased progress, so the group's pacing bends theirs.
    // In a group of 2 seconds at progress 0.5 the time is 1, and a child beginning at 0.4 is
    // applied at 0.6. Children run in list order on one state, so a later one overwrites an
    // earlier one on the same key path.
    const double time = progress * (duration > 0 ? duration : kDefaultDuration);
    for (const auto& animation : animations)
        animation->apply(state, time - animation->beginTime);
}

} // namespace kit
