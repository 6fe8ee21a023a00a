#include "app/drawing/LabelDrawObject.h"

#include "app/drawing/GeometryMisc.h"
#include "app/drawing/LabelPictureCache.h"
#include "app/drawing/MainDrawView.h"
#include "app/foundation/FMSDCont.h"
#include "app/glview/GLKMatrixSystem.h"
#include "app/glview/ShaderLinker.h"
#include "app/glview/TextureHelpers.h"
#include "app/model/PayloadReader.h"
#include "app/model/RawDataSystem.h"

#include "kit/foundation/Dispatch.h"
#include "kit/foundation/ThreadPool.h"
#include "kit/graphics/BitmapContext.h"
#include "kit/graphics/TextLayout.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <thread>

namespace {

constexpr double kUnlimited = 100000;
constexpr double kMaxFontSize = 500;
constexpr double kMinLabelScaleFactor = 0.1;
constexpr double kMaxLabelScaleFactor = 8;
constexpr std::size_t kFixedFieldsSize = 43; // the flags, scale, size and the two rectangles
// Every bitmap edge is stretched to at most this many pixels when it becomes a texture, so larger
// renderings would only cost memory.
constexpr double kMaxBitmapEdge = 1 << kMaxTextureSizeExponent;

// The workers a prerender of label pictures spreads over: all cores but one, which the draw thread
// keeps for the textures it makes meanwhile.
std::size_t prerenderWorkers()
{
    return std::max(2u, std::thread::hardware_concurrency()) - 1;
}

double validated(double value, double low, double high, double fallback)
{
    return std::isfinite(value) && value >= low && value <= high ? value : fallback;
}

double finiteOrZero(double value)
{
    return std::isfinite(value) ? value : 0;
}

kit::Rect finiteRect(const kit::Rect& rect)
{
    return kit::Rect::make(finiteOrZero(rect.origin.x), finiteOrZero(rect.origin.y), finiteOrZero(rect.size.width),
        finiteOrZero(rect.size.height));
}

kit::Color colorOf(const RGBAColor& rgba)
{
    return kit::Color::rgb(rgba[0], rgba[1], rgba[2], rgba[3]);
}

// A label lays its text out again and again with the same text, font and width: a fit tries the
// sizes from the nominal one down, and every request lays out anew, which made the labels a fifth
// of a project's opening. A measurement depends on nothing else, so the latest ones are kept per
// thread.
struct Measurement {
    std::string text;
    kit::Font font;
    kit::Size within;
    kit::Size size;
};
constexpr std::size_t kKeptMeasurements = 64;

kit::Size measure(const std::string& text, const kit::Font& font, kit::Size within)
{
    thread_local std::deque<Measurement> kept;
    const auto found = std::ranges::find_if(kept, [&](const Measurement& measured) {
        return measured.within == within && measured.font == font && measured.text == text;
    });
    if (found != kept.end())
        return found->size;
    const kit::Size size = FMSDCont::shared().sizeOfString(text, font, within);
    kept.push_front({ text, font, within, size });
    if (kept.size() > kKeptMeasurements)
        kept.pop_back();
    return size;
}

// The text's box inside the label, centred vertically as a label view centres its lines.
kit::Rect textRect(const std::string& text, const kit::TextStyle& style, kit::Size size)
{
    const kit::TextLayout layout(text, style, size);
    const double height = std::min(layout.size().height, size.height);
    return kit::Rect::make(0, (size.height - height) / 2, size.width, height);
}

} // namespace

LabelDrawObject::LabelDrawObject() = default;

LabelDrawObject::~LabelDrawObject()
{
    if (texture == 0)
        return;
    if (const auto canvas = drawLink())
        canvas->deleteTextureWithID(texture);
}

void LabelDrawObject::setText(const std::optional<std::string>& text)
{
    const std::optional<std::string> stored = text && !text->empty() ? text : std::nullopt;
    std::lock_guard lock(mutex);
    state.text = stored;
}

std::optional<std::string> LabelDrawObject::text() const
{
    return snapshot().text;
}

void LabelDrawObject::setFontSize(double size)
{
    std::lock_guard lock(mutex);
    state.fontSize = size;
    state.realFontSize = size * state.labelScaleFactor;
}

double LabelDrawObject::fontSize() const
{
    return snapshot().fontSize;
}

void LabelDrawObject::setLabelNormalFrame(const kit::Rect& frame)
{
    std::lock_guard lock(mutex);
    state.normalFrame = frame;
    state.bounds = frame;
    state.scaledFrame
        = kit::Rect::make(0, 0, frame.size.width * state.labelScaleFactor, frame.size.height * state.labelScaleFactor);
}

kit::Rect LabelDrawObject::labelNormalFrame() const
{
    return snapshot().normalFrame;
}

void LabelDrawObject::setBounds(const kit::Rect& bounds)
{
    std::lock_guard lock(mutex);
    state.bounds = bounds;
}

kit::Rect LabelDrawObject::bounds() const
{
    return snapshot().bounds;
}

void LabelDrawObject::setMultiline(bool multiline)
{
    std::lock_guard lock(mutex);
    state.multiline = multiline;
}

bool LabelDrawObject::multiline() const
{
    return snapshot().multiline;
}

void LabelDrawObject::setUseStroke(bool useStroke)
{
    std::lock_guard lock(mutex);
    state.useStroke = useStroke;
}

bool LabelDrawObject::useStroke() const
{
    return snapshot().useStroke;
}

void LabelDrawObject::setInverted(bool inverted)
{
    std::lock_guard lock(mutex);
    state.inverted = inverted;
}

bool LabelDrawObject::inverted() const
{
    return snapshot().inverted;
}

void LabelDrawObject::setLabelScaleFactor(double factor)
{
    std::lock_guard lock(mutex);
    state.labelScaleFactor = factor;
}

double LabelDrawObject::labelScaleFactor() const
{
    return snapshot().labelScaleFactor;
}

void LabelDrawObject::setSystemFont(const kit::Font& font)
{
    std::lock_guard lock(mutex);
    state.font = font;
}

kit::Font LabelDrawObject::systemFont() const
{
    return snapshot().font;
}

void LabelDrawObject::setShapeColor(std::int32_t color)
{
    if (color != shapeColor())
        DrawObject::setShapeColor(color);
}

LabelDrawObject::State LabelDrawObject::snapshot() const
{
    std::lock_guard lock(mutex);
    return state;
}

bool LabelDrawObject::prepareRequest()
{
    const bool hasText = snapshot().text.has_value();
    if (hasText)
        layout();
    std::lock_guard lock(mutex);
    state.emptyLabel = !hasText;
    return hasText;
}

void LabelDrawObject::layout()
{
    auto current = snapshot();
    const std::string text = current.text.value_or(std::string());
    current.realFontSize
        = current.multiline ? fontSizeToFitMultilineFrame() : current.fontSize * current.labelScaleFactor;
    const kit::Font font = current.font.withSize(current.realFontSize);
    // Multi-line text wraps at words within the bounds; one line is measured to its own width, so it
    // is cut at the edge, never ended with an ellipsis.
    const kit::Size size = current.multiline
        ? measure(text, font, { current.bounds.size.width * current.labelScaleFactor, kUnlimited })
        : measure(text, font, { kUnlimited, kUnlimited });
    std::lock_guard lock(mutex);
    state.realFontSize = current.realFontSize;
    state.scaledFrame = kit::Rect::make(0, 0, size.width, size.height);
    state.wrapsLines = current.multiline;
}

double LabelDrawObject::fontSizeToFitMultilineFrame()
{
    const auto current = snapshot();
    const std::string text = current.text.value_or(std::string());
    const double factor = current.labelScaleFactor;
    const double width = current.bounds.size.width * factor;
    const double height = current.bounds.size.height * factor;
    // Never below one point, whatever the factor, so the steps always end.
    const double smallest = std::max(4 * factor, 1.0);
    const double nominal = current.fontSize * factor;
    const auto fits = [&](int step) {
        return measure(text, current.font.withSize(nominal - step), { width, kUnlimited }).height <= height;
    };
    // The answer is the first of the sizes nominal, nominal - 1, ... above the minimum at which the
    // text fits, else the minimum. Text that fits at the nominal size (the usual label) costs one
    // measurement; otherwise, since wrapped text never grows as its font shrinks, the first fitting
    // step is searched by halves: a thumbnail's labels, drawn a fifth as large, would otherwise be
    // laid out again for every step.
    const int steps = nominal > smallest ? static_cast<int>(std::ceil(nominal - smallest)) : 0;
    if (steps == 0)
        return smallest;
    if (fits(0))
        return nominal;
    int low = 1;
    int high = steps; // `steps` itself: no step fits
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (fits(middle))
            high = middle;
        else
            low = middle + 1;
    }
    return low == steps ? smallest : nominal - low;
}

void LabelDrawObject::controlPointTargetEdit()
{
    prepareRequest();
    const auto canvas = drawLink();
    if (!canvas)
        return;
    const auto self = std::static_pointer_cast<LabelDrawObject>(shared_from_this());
    canvas->pushTargetSelectorPairToMainDrawThread<&LabelDrawObject::applyRequestedTexture>(self);
}

void LabelDrawObject::controlPointTargetEditOnForeground()
{
    if (prepareRequest())
        generateTexture();
    else
        clearTexture();
}

void LabelDrawObject::applyRequestedTexture()
{
    if (snapshot().emptyLabel)
        clearTexture();
    else
        generateTexture();
}

void LabelDrawObject::prerenderTexturePictures(
    const std::vector<std::shared_ptr<LabelDrawObject>>& labels, std::function<void()> rendered)
{
    // Values only: a worker holding a label could be the last to let it go, and a label going
    // locks its canvas for a moment, which could make that worker the last owner of the canvas and
    // tear its GL objects down away from their thread.
    std::vector<std::pair<State, std::int32_t>> asked;
    asked.reserve(labels.size());
    for (const auto& label : labels)
        asked.emplace_back(label->snapshot(), label->shapeColor());
    // One share per worker, interleaved, so that the first labels asked for are the first rendered.
    const auto held = std::make_shared<const std::vector<std::pair<State, std::int32_t>>>(std::move(asked));
    kit::globalQueue().dispatchSpread(
        held->size(), prerenderWorkers(),
        [held](std::size_t index) {
            (void)texturePicture((*held)[index].first, (*held)[index].second);
            return true;
        },
        rendered ? std::move(rendered) : [] {});
}

void LabelDrawObject::generateTexture()
{
    if (texture != 0)
        deleteCountedTexture(texture);
    if (const auto picture = texturePicture(snapshot(), shapeColor()))
        loadTextureFromImage(texture, &*picture);
    std::lock_guard lock(mutex);
    const double factor = state.labelScaleFactor;
    state.normalFrame
        = kit::Rect::make(0, 0, state.scaledFrame.size.width / factor, state.scaledFrame.size.height / factor);
    state.drawFrame = state.normalFrame;
    state.emptyLabel = false;
}

void LabelDrawObject::clearTexture()
{
    if (texture != 0)
        deleteCountedTexture(texture);
    std::lock_guard lock(mutex);
    state.emptyLabel = true;
}

std::optional<kit::Image> LabelDrawObject::imageFromLayer()
{
    return render(snapshot(), false, shapeColor());
}

std::optional<kit::Image> LabelDrawObject::strokedTextImage()
{
    return render(snapshot(), true, shapeColor());
}

std::optional<kit::Image> LabelDrawObject::texturePicture(const State& current, std::int32_t color)
{
    if (!current.text)
        return std::nullopt;
    // The colour is read once, so the picture kept is the one its key names.
    LabelPictureCache::Key key { *current.text, current.font.withSize(current.realFontSize), current.scaledFrame.size,
        current.wrapsLines, current.useStroke, color };
    auto& cache = LabelPictureCache::shared();
    if (auto kept = cache.find(key))
        return kept;
    const auto rendered = render(current, key.stroked, key.color);
    if (!rendered)
        return std::nullopt;
    auto picture = imageStretchedForTexture(*rendered);
    cache.insert(std::move(key), picture);
    return picture;
}

std::optional<kit::Image> LabelDrawObject::render(const State& current, bool stroked, std::int32_t color)
{
    if (!current.text)
        return std::nullopt;
    const kit::Size size = current.scaledFrame.size;
    if (!(size.width >= 1 && size.height >= 1))
        return std::nullopt;
    kit::TextStyle style;
    style.font = current.font.withSize(current.realFontSize);
    style.alignment = kit::TextAlignment::center;
    style.lineBreakMode = current.wrapsLines ? kit::LineBreakMode::wordWrap : kit::LineBreakMode::clip;
    style.numberOfLines = current.wrapsLines ? 0 : 1;
    const kit::Rect box = textRect(*current.text, style, size);

    const double shrink = std::min({ 1.0, kMaxBitmapEdge / size.width, kMaxBitmapEdge / size.height });
    kit::BitmapContext bitmap({ size.width * shrink, size.height * shrink }, false, 1.0);
    auto& context = bitmap.context();
    context.scale(shrink, shrink);
    if (stroked) {
        const double k = current.realFontSize / 100;
        style.color = colorOf(color != 0 ? strokeColorDark() : strokeColorLight());
        context.drawText(*current.text, box, style);
        if (color != 0)
            context.translate(0, -5 * k);
        else
            context.translate(-3 * k, 3 * k);
    }
    style.color = colorOf(shapeColor(color));
    context.drawText(*current.text, box, style);
    return bitmap.finishImage();
}

kit::Size LabelDrawObject::getGLFrameSize()
{
    const auto canvas = drawLink();
    if (!canvas)
        return {};
    const kit::Rect frame = labelNormalFrame();
    return { canvas->viewLenghtToGL(frame.size.width), canvas->viewLenghtToGL(frame.size.height) };
}

void LabelDrawObject::draw()
{
    const auto current = snapshot();
    const auto canvas = drawLink();
    if (current.emptyLabel || !canvas)
        return;
    auto* program = canvas->shaderLinkerTexture();
    if (!program)
        return;
    auto& model = canvas->modelMatrix();
    const float* square = GeometryMisc::squareTexturedBuffer();
    program->useProgram();
    program->pushPositionCoordinates(2, 16, square);
    program->pushTextureCoordinates(16, square + 2);
    matrixSystemPush(model);
    // 95 % of the width: the rendered text has no margin of its own.
    matrixSystemScale(model, canvas->viewLenghtToGL(current.drawFrame.size.width) * 0.5f * 0.95f,
        canvas->viewLenghtToGL(current.drawFrame.size.height) * 0.5f, 1);
    if (current.inverted)
        matrixSystemRotateDegrees(model, 180, 0, 0, 1);
    program->setTexture(texture);
    const Matrix4 scene = canvas->currentProjectionModelMatrix();
    program->setSceneMatrix(scene.m.data());
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    matrixSystemPop(model);
}

std::optional<RawDataSegment> LabelDrawObject::createRawDataSegment()
{
    const auto current = snapshot();
    const RawDataSegment text = RawDataSystem::createRawDataSegmentWithString(current.text.value_or(std::string()));
    kit::ByteWriter writer;
    writer.writeLittle<std::uint8_t>(current.multiline ? 1 : 0);
    writer.writeLittle<std::uint8_t>(current.useStroke ? 1 : 0);
    writer.writeLittle<std::uint8_t>(current.inverted ? 1 : 0);
    writer.writeLittle(static_cast<float>(current.labelScaleFactor));
    writer.writeLittle(static_cast<float>(current.fontSize));
    for (const kit::Rect& rect : { current.normalFrame, current.bounds })
        for (double value : { rect.origin.x, rect.origin.y, rect.size.width, rect.size.height })
            writer.writeLittle(static_cast<float>(value));
    text.serializeToMemory(writer);
    return RawDataSegment(segment_type::textLabel, writer.takeBytes());
}

kit::Expected<void> LabelDrawObject::loadFromRawDataSegment(const RawDataSegment& segment)
{
    PayloadReader reader(segment.data());
    std::uint8_t flags[3] {};
    float values[10] {};
    for (auto& flag : flags) {
        auto read = reader.read<std::uint8_t>();
        if (!read)
            return kit::Unexpected(read.error());
        flag = *read;
    }
    for (auto& value : values) {
        auto read = reader.read<float>();
        if (!read)
            return kit::Unexpected(read.error());
        value = *read;
    }
    static_assert(3 + sizeof(values) == kFixedFieldsSize);
    auto nested = reader.nestedSegment();
    if (!nested)
        return kit::Unexpected(nested.error());
    auto text = RawDataSystem::stringFromRawDataInMemory(nested->data());
    if (!text)
        return kit::Unexpected(text.error());

    setMultiline(flags[0] != 0);
    setUseStroke(flags[1] != 0);
    setInverted(flags[2] != 0);
    setLabelScaleFactor(validated(values[0], kMinLabelScaleFactor, kMaxLabelScaleFactor, kDefaultLabelScaleFactor));
    setFontSize(validated(values[1], 1, kMaxFontSize, kDefaultFontSize));
    const kit::Rect frame = finiteRect(kit::Rect::make(values[2], values[3], values[4], values[5]));
    const kit::Rect box = finiteRect(kit::Rect::make(values[6], values[7], values[8], values[9]));
    // Files loaded by the canvas's draw thread have always come back with bounds equal to the normal
    // frame (which sets the bounds too), and stored drawings rely on that; on the main thread the
    // stored bounds are kept.
    if (kit::isMainThread()) {
        setLabelNormalFrame(frame);
        setBounds(box);
    } else {
        setBounds(box);
        setLabelNormalFrame(frame);
    }
    setText(*text);
    return {};
}
