/*
 * Draws, edits and stores a text note inside a coloured frame. Fill, border and frame geometry are
 * handled here, while an inner label holds and renders the text, so changes to text, colour or
 * font are passed on to it. A new font size and the creation step queue their rendering on the
 * canvas's draw thread, and queue nothing without a canvas. Drawing rebuilds the frame buffers
 * first, then lays the fill, the border and the text over one another. Font family and style are
 * only stored when set and reach the text through refreshFonts.
 */
#include "app/drawing/LabelWithFrameDrawObject.h"

#include "app/drawing/DefaultDrawObject.h"
#include "app/drawing/EditingPanelSlots.h"
#include "app/drawing/LabelDrawObject.h"
#include "app/drawing/MainDrawView.h"
#include "app/foundation/StaticDataContainer.h"
#include "app/glview/GLKMatrixSystem.h"
#include "app/glview/ShaderLinker.h"
#include "app/model/LabelFrameStyle.h"
#include "app/model/LabelWithFrameRecord.h"

#include "kit/graphics/Font.h"

#include <algorithm>

namespace {

// The alpha matches the 0.3 that dimming() returns: fill and border multiply that value into their
// opacity, the text gets it through this blend colour, and the three fade alike.
constexpr float kDimmedText[] = { 1, 1, 1, 0.3f };
// The border texture of framed labels: "lineSingleSegment.png".
constexpr int kLabelBorderTexture = 3;
// The text keeps a margin inside its frame.
constexpr float kTextScale = 0.9f;

// Which of the two shared panels held the keyboard when the label last took it away.
std::atomic<bool> normalPanelHadFocus { false };
std::atomic<bool> landscapePanelHadFocus { false };

} // namespace

std::shared_ptr<LabelWithFrameDrawObject> LabelWithFrameDrawObject::create(Vector3f a, Vector3f b)
{
    return createWithFrame(rectFromPoints(a, b));
}

// Creation has two steps because the constructor leaves textLabel null. Methods such as setText,
// refreshFonts and draw use textLabel without a check, so a label must come from here before they
// are called.
std::shared_ptr<LabelWithFrameDrawObject> LabelWithFrameDrawObject::createWithFrame(const kit::Rect& rect)
{
    auto label = std::make_shared<LabelWithFrameDrawObject>(Passkey());
    label->createControllPoints(MoveGrip::center);
    label->setFrame(rect);
    label->setCreationFrame(rect);
    auto text = std::make_shared<LabelDrawObject>();
    text->setLabelScaleFactor(2.0);
    text->setFontSize(25.0);
    text->setMultiline(true);
    text->setText("this is some text");
    label->textLabel = std::move(text);
    // Again, now that the text exists: its colour and outline follow the frame colour.
    label->applyStyleDefaults();
    return label;
}

// The private Passkey keeps outside code from constructing a label without its text. The defaults
// applied here reach only the frame's own values, as textLabel is still null.
LabelWithFrameDrawObject::LabelWithFrameDrawObject(Passkey)
{
    setMaxScale(1.0f);
    applyStyleDefaults();
}

// The order matters once the text exists: setShapeColor and setFrameColor both colour the inner
// label, and the later call wins, so the text ends up in the frame scheme's text colour.
void LabelWithFrameDrawObject::applyStyleDefaults()
{
    const auto& defaults = StaticDataContainer::shared().defaultLabelDrawObject();
    setShapeColor(defaults.shapeColor());
    setFrameType(defaults.frameType());
    setFrameColor(defaults.frameColor());
    setFontMode(defaults.labelFontMode());
    setFontType(defaults.labelFontType());
}

EditingPanelSlots& LabelWithFrameDrawObject::labelEditingViews()
{
    static EditingPanelSlots slots;
    return slots;
}

std::shared_ptr<ObjectEditingPanel> LabelWithFrameDrawObject::getLabelEditingView()
{
    return labelEditingViews().panelFor(shared_from_this());
}

// The null check is needed because the constructor gets here through applyStyleDefaults before the
// inner label exists.
void LabelWithFrameDrawObject::setShapeColor(std::int32_t color)
{
    DrawObject::setShapeColor(color);
    if (textLabel)
        textLabel->setShapeColor(color);
}

void LabelWithFrameDrawObject::setFrameColor(std::int32_t code)
{
    frameColorCode = code;
    if (!textLabel)
        return;
    const auto scheme = LabelFrameStyle::frameColor(code);
    textLabel->setShapeColor(scheme.textColor);
    textLabel->setUseStroke(scheme.textOutline);
}

// A family and style pair without a name, or a name for which no font is found, leaves the inner
// label's font as it was. The text is rendered again in either case.
void LabelWithFrameDrawObject::refreshFonts()
{
    if (const auto name = LabelFrameStyle::fontName(fontType(), fontMode())) {
        if (const auto font = kit::Font::named(*name, LabelFrameStyle::kFontSize))
            textLabel->setSystemFont(*font);
    }
    controlPointTargetEdit();
}

// The size is stored at once and the queued refresh reads fontSize() when it runs, so after
// several quick changes the text takes the latest size.
void LabelWithFrameDrawObject::setFontSize(double size)
{
    textSize = size;
    if (const auto canvas = drawLink())
        canvas->pushTargetSelectorPairToMainDrawThread<&LabelWithFrameDrawObject::refreshTextLabelForFontSize>(
            std::static_pointer_cast<LabelWithFrameDrawObject>(shared_from_this()));
}

void LabelWithFrameDrawObject::refreshTextLabelForFontSize()
{
    textLabel->setFontSize(fontSize());
    textLabel->controlPointTargetEditOnForeground();
}

void LabelWithFrameDrawObject::setText(const std::string& text)
{
    textLabel->setText(text);
}

std::string LabelWithFrameDrawObject::text() const
{
    return textLabel->text().value_or(std::string());
}

// The value is joined on without a separator: "Wall " followed by "2 m" becomes "Wall 2 m". A
// panel slot that is still empty is skipped.
void LabelWithFrameDrawObject::setValueWithUniversalValue(const std::string& value)
{
    const std::string appended = text() + value;
    setText(appended);
    controlPointTargetEdit();
    for (const auto& panel : labelEditingViews().panels())
        if (panel)
            panel->setTextToTextField(appended);
}

void LabelWithFrameDrawObject::refreshText()
{
    textLabel->controlPointTargetEdit();
}

// Both panels are asked to give up the keyboard, and their answers are kept in flags shared by all
// framed labels for becomeResponder. An empty slot counts as not focused.
void LabelWithFrameDrawObject::resignResponder()
{
    const auto& panels = labelEditingViews().panels();
    normalPanelHadFocus = panels[0] && panels[0]->resignResponder();
    landscapePanelHadFocus = panels[1] && panels[1]->resignResponder();
}

// The normal panel comes first, and the landscape panel gets the focus only when the first test
// fails. The flags are not cleared here, so they hold until the next resignResponder.
void LabelWithFrameDrawObject::becomeResponder()
{
    const auto& panels = labelEditingViews().panels();
    if (normalPanelHadFocus && panels[0])
        panels[0]->becomeResponder();
    else if (landscapePanelHadFocus && panels[1])
        panels[1]->becomeResponder();
}

// Only the origin of the creation frame is turned here; its width and height stay as they are.
void LabelWithFrameDrawObject::rotateTheWholeObjectAround0()
{
    FramedDrawObject::rotateTheWholeObjectAround0();
    kit::Rect frame = creationFrame();
    frame.origin = FrameCorners::quarterTurned(frame.origin, normalization());
    setCreationFrame(frame);
}

void LabelWithFrameDrawObject::controlPointTargetSideMove()
{
    recomputeCenter();
    refreshText();
}

void LabelWithFrameDrawObject::controlPointTargetResize()
{
    recomputeCenter();
    refreshText();
}

void LabelWithFrameDrawObject::controlPointTargetEdit()
{
    textLabel->controlPointTargetEdit();
}

// The frame refresh is queued ahead of the text rendering because it gives the inner label the box
// its text is laid out in.
void LabelWithFrameDrawObject::controlPointTargetCreate()
{
    refreshFonts();
    recomputeCenter();
    textLabel->controlPointTargetEdit();
    if (const auto canvas = drawLink()) {
        canvas->pushTargetSelectorPairToMainDrawThread<&LabelWithFrameDrawObject::refreshFrameBuffers>(
            std::static_pointer_cast<LabelWithFrameDrawObject>(shared_from_this()));
        canvas->pushTargetSelectorPairToMainDrawThread<&LabelDrawObject::controlPointTargetEditOnForeground>(textLabel);
    }
}

void LabelWithFrameDrawObject::refreshIfNeeded()
{
    recomputeCenter();
    tessellateFrame(maxScale());
}

// The inner label works in view lengths, so the frame's GL size is converted before it is handed
// over.
void LabelWithFrameDrawObject::refreshFrameBuffers()
{
    if (const auto canvas = drawLink()) {
        const kit::Size size = getGLFrameSize();
        textLabel->setLabelNormalFrame(kit::Rect::make(0, 0, canvas->GLLenghtToView(static_cast<float>(size.width)),
            canvas->GLLenghtToView(static_cast<float>(size.height))));
    }
    // Dividing by the zoom keeps border and corners at a steady size on screen until maxScale caps
    // them. With maxScale 1, zoom 2 gives 0.5 and a border of 0.005, while zoom 0.5 would give 2
    // and is held at 1, a border of 0.01.
    tessellateFrame(std::min(1 / DrawObject::editingZoom(), maxScale()));
}

void LabelWithFrameDrawObject::tessellateFrame(float u)
{
    const kit::Size size = getGLFrameSize();
    const BufferSize frame { static_cast<float>(size.width), static_cast<float>(size.height), 0.05f * u };
    tessellate(frame, 0.01f * u, frame);
}

float LabelWithFrameDrawObject::dimming() const
{
    const auto canvas = drawLink();
    return canvas && !canvas->selectedArrowStack().empty() && !selected() ? 0.3f : 1.0f;
}

void LabelWithFrameDrawObject::setFieldColor()
{
    const auto canvas = drawLink();
    const auto scheme = LabelFrameStyle::frameColor(frameColor());
    auto* program = canvas ? canvas->shaderLinkerSingleColor() : nullptr;
    if (!program || !scheme.fill)
        return;
    const auto& [red, green, blue] = *scheme.fill;
    // The factors multiply: a fill opacity of 0.5 with no creation fade and dimming 0.3 gives
    // 0.15.
    const auto opacity = static_cast<float>(scheme.fillOpacity * (1 - creationAlphaStrenght()) * dimming());
    program->setColorWithRed(red, green, blue, opacity);
}

void LabelWithFrameDrawObject::setBorderColor()
{
    const auto canvas = drawLink();
    const auto scheme = LabelFrameStyle::frameColor(frameColor());
    auto* program = canvas ? canvas->shaderLinkercolorMapTexture() : nullptr;
    if (!program || !scheme.border)
        return;
    const auto& [red, green, blue] = *scheme.border;
    const auto opacity = static_cast<float>(dimming() * (1 - creationAlphaStrenght()));
    // Foreground and background get the same colour, so the border comes out in one colour
    // whatever the texture mixes between them.
    program->setForegroundColor(red, green, blue, opacity);
    program->setBackgroundColor(red, green, blue, opacity);
}

void LabelWithFrameDrawObject::draw()
{
    const auto canvas = drawLink();
    if (!canvas)
        return;
    auto* fill = canvas->shaderLinkerSingleColor();
    auto* border = canvas->shaderLinkercolorMapTexture();
    auto* text = canvas->shaderLinkerTexture();
    if (!fill || !border || !text)
        return;
    // The zoom may have changed since the last frame, and the border width and corner radius
    // depend on it.
    refreshFrameBuffers();
    auto& model = canvas->modelMatrix();
    pushFrameOfReference(model);

    fill->useProgram();
    setFieldColor();
    // Taken while the label's frame of reference is pushed, and used for both fill and border so
    // that they line up.
    const Matrix4 scene = canvas->currentProjectionModelMatrix();
    fill->setSceneMatrix(scene.m.data());
    frameBackgroundBuffer.draw(*fill);

    // Taking front() of an empty vector is undefined, so a frame without border vertices skips the
    // whole border pass.
    if (!frameBuffer.textureCoordinates.empty()) {
        border->useProgram();
        border->setTexture(DrawObject::segmentTexture(kLabelBorderTexture));
        setBorderColor();
        border->setSceneMatrix(scene.m.data());
        border->pushTextureCoordinates(kTextureStride, &frameBuffer.textureCoordinates.front().x);
        frameBuffer.draw(*border);
    }
    matrixSystemPop(model);

    // The frame of reference is pushed afresh so that the text scale applies to the text alone and
    // goes away with the pop.
    pushFrameOfReference(model);
    matrixSystemScale(model, kTextScale, kTextScale, 1);
    if (dimming() < 1) {
        text->setBlendColor(kDimmedText);
        textLabel->draw();
        // The texture program is shared with other labels, and those drawn undimmed do not set a
        // blend colour themselves. Without this reset they would be drawn at 30 % too.
        text->setBlendColor(kOpaque);
    } else {
        textLabel->draw();
    }
    matrixSystemPop(model);
}

std::optional<RawDataSegment> LabelWithFrameDrawObject::createRawDataSegment()
{
    LabelWithFrameRecord record;
    record.geometry = { creationFrame(), corners(), maxScale() };
    record.keptFrameType = keptFrameType;
    record.frameColor = frameColor();
    record.gravityOrientation = gravityOrientation();
    record.frameType = frameType();
    // When the inner label yields no segment, the record keeps its default one. The text is also
    // stored in the record itself.
    if (auto inner = textLabel->createRawDataSegment())
        record.labelSegment = std::move(*inner);
    record.text = text();
    record.fontType = fontType();
    record.fontMode = fontMode();
    return record.write(normalization());
}

kit::Expected<void> LabelWithFrameDrawObject::loadFromRawDataSegment(const RawDataSegment& segment)
{
    const auto record = LabelWithFrameRecord::read(segment, normalization());
    if (!record)
        return kit::Unexpected(record.error());
    // The inner label first: when its segment is damaged nothing has changed yet.
    if (auto inner = textLabel->loadFromRawDataSegment(record->labelSegment); !inner)
        return inner;
    // These setters run after the inner label has loaded, so the record's frame colour and text
    // override what the label's own segment brought. Font family and style are only stored;
    // refreshFonts, which controlPointTargetCreate calls, applies them.
    setCreationFrame(record->geometry.frame);
    setCorners(record->geometry.corners);
    setMaxScale(record->geometry.maxScale);
    keptFrameType = record->keptFrameType;
    setFrameColor(record->frameColor);
    setGravityOrientation(record->gravityOrientation);
    setFrameType(record->frameType);
    setText(record->text);
    setFontType(record->fontType);
    setFontMode(record->fontMode);
    return {};
}
