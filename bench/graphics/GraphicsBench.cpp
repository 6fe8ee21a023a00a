// The two paths other layers lean on every frame: handing image pixels to GL, and views drawing
// their layers into bitmaps (plain, with a blurred shadow, with text); plus decoding a photo.
#include "kit/graphics/BitmapContext.h"
#include "kit/graphics/TextLayout.h"

#include <benchmark/benchmark.h>
#include <vector>

namespace {

kit::Image photo(int width, int height)
{
    kit::BitmapContext bitmap({ double(width), double(height) }, true, 1);
    const kit::Gradient gradient { { { 0, kit::Color::rgb255(200, 120, 40) }, { 1, kit::Color::rgb255(20, 60, 160) } } };
    bitmap.context().drawLinearGradient(gradient, { 0, 0 }, { double(width), double(height) });
    return bitmap.finishImage();
}

void copyRgbaForTextureUpload(benchmark::State& state)
{
    const kit::Image image = photo(2048, 2048);
    std::vector<std::uint8_t> rgba;
    for (auto _ : state) {
        image.copyPremultipliedRGBA(rgba);
        benchmark::DoNotOptimize(rgba.data());
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(image.pixels().size()));
}
BENCHMARK(copyRgbaForTextureUpload)->Unit(benchmark::kMillisecond);

void drawViewLayer(benchmark::State& state)
{
    const bool shadow = state.range(0) != 0;
    for (auto _ : state) {
        kit::BitmapContext bitmap({ 300, 200 }, false, 2);
        kit::Context& context = bitmap.context();
        if (shadow)
            context.setShadow({ { 0, 1 }, 6, kit::Color::black() });
        context.setFillColor(kit::Color::white(0.82));
        context.fillPath(kit::Path::roundedRect(kit::Rect::make(2.5, 2.5, 295, 195), 10));
        benchmark::DoNotOptimize(bitmap.finishImage());
    }
}
BENCHMARK(drawViewLayer)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void drawLabelText(benchmark::State& state)
{
    kit::TextStyle style;
    style.font = *kit::Font::named("HelveticaNeue-Light", 16);
    style.lineBreakMode = kit::LineBreakMode::truncateMiddle;
    style.numberOfLines = 1;
    for (auto _ : state) {
        kit::BitmapContext bitmap({ 200, 24 }, false, 2);
        bitmap.context().drawText("Kitchen wall measurements 2026.qpr", kit::Rect::make(0, 0, 200, 24), style);
        benchmark::DoNotOptimize(bitmap.finishImage());
    }
}
BENCHMARK(drawLabelText)->Unit(benchmark::kMicrosecond);

void decodeJpegPhoto(benchmark::State& state)
{
    const auto jpeg = photo(4032, 3024).jpegData(0.8);
    for (auto _ : state)
        benchmark::DoNotOptimize(kit::Image::decode(*jpeg));
    state.SetBytesProcessed(state.iterations() * std::int64_t(jpeg->size()));
}
BENCHMARK(decodeJpegPhoto)->Unit(benchmark::kMillisecond);

} // namespace
