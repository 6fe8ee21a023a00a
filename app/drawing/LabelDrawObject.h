#pragma once

#include "app/drawing/DrawObject.h"

#include "kit/graphics/Font.h"
#include "kit/graphics/Geometry.h"
#include "kit/graphics/Image.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// A piece of text that its owner (a dimension line, an angle arc, a framed label) draws as one
// textured quad centred on the owner's origin. The owner sets the text, the font size and, for
// multi-line text, the box, then asks for a new texture (`controlPointTargetEdit`, queued to the
// draw thread, or `controlPointTargetEditOnForeground` on the draw thread); setting text, size or
// colour alone never re-renders. Requests made before the next draw cycle are merged into one
// rendering, which makes the texture from the latest request. A rendering whose picture was made
// before for the same content takes it from `LabelPictureCache`.
//
// Units: a view point is a point of the canvas view; the text is laid out `labelScaleFactor` times
// larger, in label points, and rendered at one pixel per label point. The label is stored inside its
// owner's segment as a type-3 segment.
//
// Thread: any thread lays the text out and renders it, with a text layout and a bitmap of its own,
// so the draw thread never waits for the main thread. The texture and drawing belong to the draw
// thread. The scalar state, frames, text, font and bounds are shared by both threads and guarded by
// one lock, never held while text is measured or drawn.

class LabelDrawObject final : public DrawObject {
public:
    static constexpr double kDefaultFontSize = 30;
    static constexpr double kDefaultLabelScaleFactor = 2.0;

    LabelDrawObject();
    // The texture is deleted on the canvas's draw thread.
    ~LabelDrawObject() override;

    // No text and the empty text both read back as none.
    void setText(const std::optional<std::string>& text);
    std::optional<std::string> text() const;
    void setFontSize(double size);
    double fontSize() const;
    // Also sets `bounds`.
    void setLabelNormalFrame(const kit::Rect& frame);
    kit::Rect labelNormalFrame() const;
    void setBounds(const kit::Rect& bounds);
    kit::Rect bounds() const;
    void setMultiline(bool multiline);
    bool multiline() const;
    void setUseStroke(bool useStroke);
    bool useStroke() const;
    void setInverted(bool inverted);
    bool inverted() const;
    void setLabelScaleFactor(double factor);
    double labelScaleFactor() const;
    void setSystemFont(const kit::Font& font);
    kit::Font systemFont() const;
    void setShapeColor(std::int32_t color) override;

    // Re-render requests: layout now (on the calling thread), texture step queued to the draw thread
    // or, for the foreground form, done at once on the calling draw thread.
    void controlPointTargetEdit() override;
    void controlPointTargetEditOnForeground();
    void controlPointTargetCreate() override { controlPointTargetEdit(); }

    // Any thread: renders the pictures `labels` ask for now on the shared pool's workers, in that
    // order, and returns at once, so that a scene made of many labels (a project opening) has its
    // pictures in `LabelPictureCache` by the time the draw thread makes their textures; a label
    // that gets there first renders its own, as it would without. The workers hold no label, only
    // what its picture is made from; `rendered` (any thread) runs once they are all done.
    static void prerenderTexturePictures(
        const std::vector<std::shared_ptr<LabelDrawObject>>& labels, std::function<void()> rendered = {});

    // Draw thread.
    void generateTexture();
    void clearTexture();
    void draw() override;

    // The laid-out text rendered once in the label's colour, or over its stroke copy, as a label view
    // centred in the label's size draws it (calling thread); none without text.
    std::optional<kit::Image> imageFromLayer();
    std::optional<kit::Image> strokedTextImage();
    // The font size in label points for multi-line text: the nominal size lowered a point at a time
    // until the text fits `bounds`, but not below 4 × `labelScaleFactor`.
    double fontSizeToFitMultilineFrame();
    // The label's full size in GL units.
    kit::Size getGLFrameSize();

    std::optional<RawDataSegment> createRawDataSegment() override;
    // Fixed fields, then the nested text segment. Font sizes and scale factors that are not finite or
    // out of range take their defaults; a damaged segment leaves the label unchanged.
    [[nodiscard]] kit::Expected<void> loadFromRawDataSegment(const RawDataSegment& segment) override;

private:
    struct State {
        std::optional<std::string> text;
        kit::Font font = kit::Font::systemFont(kDefaultFontSize * kDefaultLabelScaleFactor);
        kit::Rect normalFrame;
        kit::Rect scaledFrame;
        kit::Rect drawFrame;
        kit::Rect bounds;
        double fontSize = kDefaultFontSize;
        double realFontSize = kDefaultFontSize * kDefaultLabelScaleFactor;
        double labelScaleFactor = kDefaultLabelScaleFactor;
        bool emptyLabel = true;
        bool multiline = false;
        bool useStroke = true;
        bool inverted = false;
        bool wrapsLines = false; // as last laid out
    };

    // The texture step of the latest request, on the draw thread.
    void applyRequestedTexture();
    // Layout for the request; false when there is no text.
    bool prepareRequest();
    void layout();
    static std::optional<kit::Image> render(const State& current, bool stroked, std::int32_t color);
    // The picture of a label as `current` describes it in shape colour `color`, stretched over its
    // texture's sides: kept by its content in `LabelPictureCache`, rendered only when none is kept.
    // None without text.
    static std::optional<kit::Image> texturePicture(const State& current, std::int32_t color);
    State snapshot() const;

    mutable std::mutex mutex;
    State state; // guarded by mutex
    unsigned texture = 0; // draw thread
};
