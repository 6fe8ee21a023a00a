/*
 * Holds the behaviour shared by measured objects that own a text label: passing on colour, fixing
 * the font size, opening the editing panel, dimming, and storing the common style. Subclasses
 * supply the panel slots and the preparation for editing, and build their own drawing on
 * drawingContext and drawLabel.
 */
#include "app/drawing/LabelledObject.h"

#include "app/drawing/EditingPanelSlots.h"
#include "app/drawing/LabelDrawObject.h"
#include "app/drawing/MainDrawView.h"
#include "app/foundation/FMSDCont.h"
#include "app/foundation/StaticDataContainer.h"
#include "app/glview/ShaderLinker.h"
#include "app/model/LabelledRecord.h"

LabelledObject::LabelledObject(double roomThreshold, std::size_t pointCount)
    : DrawObject(pointCount)
    , labelObject(std::make_shared<LabelDrawObject>())
    , roomThreshold(roomThreshold)
{
    labelObject->setFontSize(labelFontSize());
    // Calls the override of this class, which uses labelObject, so the label has to exist by then;
    // the initializer list makes it.
    setMaxScale(1);
    setGravityOrientation(StaticDataContainer::shared().curentInterfaceOrientation());
}

LabelledObject::~LabelledObject() = default;

double LabelledObject::labelFontSize()
{
    return FMSDCont::shared().iPad() ? 20 : 16;
}

void LabelledObject::setShapeColor(std::int32_t color)
{
    DrawObject::setShapeColor(color);
    labelObject->setShapeColor(color);
}

void LabelledObject::setMaxScale(float scale)
{
    DrawObject::setMaxScale(scale);
    labelObject->setFontSize(labelFontSize());
}

void LabelledObject::resignResponder()
{
    panelSlots().resignResponders();
}

void LabelledObject::becomeResponder()
{
    panelSlots().becomeResponders();
}

void LabelledObject::goToEditMode()
{
    enterEditModeFromOpenPanel();
    // Runs before the panel is presented, so that the panel opens on values already prepared, such
    // as a line's default unit.
    prepareEditing();
    EditingPanelSlots::present(editingPanel(), shared_from_this());
}

void LabelledObject::adjustTransitionAccordingToFrameHeight(double height)
{
    constexpr double kRoomyPercentage = 30;
    const double share = panelShareOfScreen(height);
    // With a threshold of 0.4, a panel covering 0.5 of the screen leaves 0.5 free and gives 30;
    // one covering 0.7 leaves only 0.3 and gives 70.
    switchTransitionToPercentage(1 - share > roomThreshold ? kRoomyPercentage : share * 100);
}

std::shared_ptr<ObjectEditingPanel> LabelledObject::editingPanel()
{
    return panelSlots().panelFor(shared_from_this());
}

std::optional<LabelledObject::Drawing> LabelledObject::drawingContext() const
{
    auto canvas = drawLink();
    auto* shapeProgram = canvas ? canvas->shaderLinkercolorMapTexture() : nullptr;
    auto* labelProgram = canvas ? canvas->shaderLinkerTexture() : nullptr;
    // Both pointers are checked before they become references in Drawing, so callers need to test
    // only the optional.
    if (!shapeProgram || !labelProgram)
        return std::nullopt;
    return Drawing { std::move(canvas), *shapeProgram, *labelProgram };
}

void LabelledObject::drawLabel(SingleTextureShaderLinker& labelProgram, bool dim)
{
    static constexpr RGBAColor kDimmedBlend { 1, 1, 1, kDimmedAlpha };
    static constexpr RGBAColor kFullBlend { 1, 1, 1, 1 };
    if (dim)
        labelProgram.setBlendColor(kDimmedBlend.data());
    labelObject->draw();
    // The program is shared, and undimmed labels set no blend colour, so the full one must be put
    // back.
    if (dim)
        labelProgram.setBlendColor(kFullBlend.data());
}

void LabelledObject::storeStyle(LabelledRecord& record) const
{
    record.maxScale = maxScale();
    record.gravityOrientation = gravityOrientation();
    record.shapeColor = shapeColor();
    record.label = labelObject->createRawDataSegment().value_or(RawDataSegment());
}

kit::Expected<void> LabelledObject::loadStyle(const LabelledRecord& record)
{
    if (auto label = labelObject->loadFromRawDataSegment(record.label); !label)
        return label;
    // Applied after the label has loaded, so the object's colour and the device's font size
    // replace those the label's segment carried.
    setMaxScale(record.maxScale);
    setGravityOrientation(record.gravityOrientation);
    setShapeColor(record.shapeColor);
    labelObject->setFontSize(labelFontSize());
    return {};
}

bool LabelledObject::dimmed() const
{
    const auto canvas = drawLink();
    return canvas && !selected() && !canvas->selectedArrowStack().empty();
}
