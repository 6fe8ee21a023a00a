#pragma once

#include "app/drawing/FramedDrawObject.h"

#include <atomic>
#include <memory>
#include <string>

class EditingPanelSlots;
class LabelDrawObject;
class ObjectEditingPanel;

// A text note over the photo: a frame (rectangle, rounded rectangle or ellipse) with a border and
// a translucent fill in one of four colour schemes, and inside it a multi-line text in Georgia,
// Verdana or Courier New, regular, italic, bold or bold italic. The frame, its handles and editing
// are those of `FramedDrawObject`; the text is rendered by the inner `LabelDrawObject`, which the
// label owns and tells what to show and where. Stored as a type-6 segment.
//
// Thread: see `FramedDrawObject`; the editing panel sets text and style from the main thread.
class LabelWithFrameDrawObject final : public FramedDrawObject {
    struct Passkey {
        explicit Passkey() = default;
    };

public:
    // A label on the rectangle spanned by two points, saying "this is some text" in the style
    // defaults of framed labels.
    static std::shared_ptr<LabelWithFrameDrawObject> create(Vector3f a, Vector3f b);
    static std::shared_ptr<LabelWithFrameDrawObject> createWithFrame(const kit::Rect& rect);
    explicit LabelWithFrameDrawObject(Passkey);

    // The shared framed-label panels.
    static EditingPanelSlots& labelEditingViews();
    std::shared_ptr<ObjectEditingPanel> getLabelEditingView();

    const std::shared_ptr<LabelDrawObject>& label() const { return textLabel; }

    void setShapeColor(std::int32_t color) override;
    // Frame colour 0 black, 1 white, 2 blue, 3 black with red border; the text's colour and outline
    // follow it.
    void setFrameColor(std::int32_t code);
    std::int32_t frameColor() const { return frameColorCode; }
    // Family 0 Georgia, 1 Verdana, 2 Courier New; style 0 regular, 1 italic, 2 bold, 3 bold italic.
    // Stored only; `refreshFonts` applies them.
    void setFontType(std::int64_t type) { family = type; }
    std::int64_t fontType() const { return family; }
    void setFontMode(std::int64_t mode) { style = mode; }
    std::int64_t fontMode() const { return style; }
    // The chosen font (when the pair names one) to the inner label, and the text rendered again.
    void refreshFonts();
    // Handed on to the inner label on the draw thread.
    void setFontSize(double size);
    double fontSize() const { return textSize; }
    void refreshTextLabelForFontSize();
    void setText(const std::string& text);
    std::string text() const;
    // Appends a reading the editor formatted (a laser distance, an angle) to the text, and shows
    // the new text in both panels.
    using DrawObject::setValueWithUniversalValue;
    void setValueWithUniversalValue(const std::string& value);
    void refreshText();

    // Focus of the panels' text fields, taken and given back (main thread).
    void resignResponder() override;
    void becomeResponder() override;

    void rotateTheWholeObjectAround0() override;
    void controlPointTargetSideMove() override;
    void controlPointTargetResize() override;
    void controlPointTargetEdit() override;
    void controlPointTargetCreate() override;

    // Draw thread.
    void draw() override;
    void refreshFrameBuffers();
    void setFieldColor();
    void setBorderColor();

    std::optional<RawDataSegment> createRawDataSegment() override;
    [[nodiscard]] kit::Expected<void> loadFromRawDataSegment(const RawDataSegment& segment) override;

protected:
    EditingPanelSlots& editingPanelSlots() override { return labelEditingViews(); }
    void refreshIfNeeded() override;

private:
    void applyStyleDefaults();
    // Border 0.01·u wide, corner radius 0.05·u.
    void tessellateFrame(float u);
    // 0.3 while the measuring tools pick other objects, else 1.
    float dimming() const;

    std::shared_ptr<LabelDrawObject> textLabel;
    std::atomic<std::int32_t> frameColorCode { 0 };
    std::atomic<double> textSize { 0 };
    std::atomic<std::int64_t> style { 0 };
    std::atomic<std::int64_t> family { 0 };
};
