#pragma once

#include "kit/graphics/Color.h"
#include "kit/graphics/Geometry.h"
#include "kit/graphics/Image.h"

#include <optional>

namespace kit {

// The animatable state of a layer: what the compositor draws and what animations move.
struct LayerState {
    Point position; // where the anchor point sits, in the superlayer's coordinates
    Rect bounds;
    Point anchorPoint { 0.5, 0.5 }; // in units of the bounds' size
    AffineTransform transform; // applied about the anchor point
    double opacity = 1;
    Color backgroundColor = Color::clear();
    double cornerRadius = 0;
    double borderWidth = 0;
    Color borderColor = Color::black();
    Color shadowColor = Color::black();
    Size shadowOffset { 0, -3 };
    double shadowRadius = 3;
    double shadowOpacity = 0;

    bool operator==(const LayerState&) const = default;
};

// The drawing side of a view: its state, contents and (later) its running animations. Each view
// owns exactly one layer; layers have no tree of their own.
// Thread: main.
class Layer final {
public:
    Layer() = default;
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
    double opacity() const { return state.opacity; }

    // Bumped on every visible change of any layer, so a compositor can tell that it must redraw.
    static unsigned long long changeCount();
    static void noteChange();

private:
    LayerState state;
    bool isHidden = false;
    bool masks = false;
    double scale = 1;
    std::optional<Image> image;
};

} // namespace kit
