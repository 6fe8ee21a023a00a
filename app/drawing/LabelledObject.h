#pragma once

#include "app/drawing/DrawObject.h"

#include <memory>
#include <optional>

struct LabelledRecord;
class ColorMapTextureShaderLinker;
class SingleTextureShaderLinker;
class EditingPanelSlots;
class LabelDrawObject;
class ObjectEditingPanel;

// What dimension lines and angle arcs share as drawing objects that carry a text label with their
// value: the label they own (16 points, 20 on an iPad, at every scale), its colour following the
// object's, the dimming while the measurement tools pick other objects, and the keyboard focus of
// their kind's two shared editing panels.
// Thread: as `DrawObject`.
class LabelledObject : public DrawObject {
public:
    static constexpr float kDimmedAlpha = 0.3f;

    ~LabelledObject() override;

    void setShapeColor(std::int32_t color) override;
    void setMaxScale(float scale) override;
    // Sent on to both shared panels of the kind (a panel not made yet receives nothing).
    void resignResponder() override;
    void becomeResponder() override;
    // Dismisses the open panel, enters edit mode with an undo entry, makes the kind ready for
    // editing and shows its shared panel (when the editor installed its maker).
    void goToEditMode() override;
    // The panel covering less than 60 % of the screen leaves the view 30 % of the way to the
    // editing position; a larger one moves it by the share it covers.
    void adjustTransitionAccordingToFrameHeight(double height) override;

    LabelDrawObject& label() { return *labelObject; }
    static double labelFontSize();

protected:
    // `pointCount`: the size of the point table. `roomThreshold`: the share of the screen left beside the panel above
    // which the view moves only 30 % of the way.
    LabelledObject(double roomThreshold, std::size_t pointCount);

    // The kind's shared editing panels, and the one for the current layout with this owner.
    virtual EditingPanelSlots& panelSlots() = 0;
    virtual std::shared_ptr<ObjectEditingPanel> editingPanel();
    // What the kind does on entering edit mode before its panel shows.
    virtual void prepareEditing() = 0;
    // While the measurement tools pick objects, the others are dimmed (to `kDimmedAlpha`).
    bool dimmed() const;
    // The canvas and the two programs a labelled kind draws with: its shape with the colour-map
    // program, its label with the texture program. None without a canvas or a program.
    struct Drawing {
        std::shared_ptr<MainDrawView> canvas;
        ColorMapTextureShaderLinker& shapeProgram;
        SingleTextureShaderLinker& labelProgram;
    };
    std::optional<Drawing> drawingContext() const;
    // Draws the label at the model matrix's origin, at 30 % while `dim`.
    void drawLabel(SingleTextureShaderLinker& labelProgram, bool dim);
    // What the kinds store alike, but their value: scale limit, reading orientation, colour and label.
    void storeStyle(LabelledRecord& record) const;
    // The label is read first: a damaged label leaves the object as it was.
    [[nodiscard]] kit::Expected<void> loadStyle(const LabelledRecord& record);

    const std::shared_ptr<LabelDrawObject> labelObject;

private:
    const double roomThreshold;
};
