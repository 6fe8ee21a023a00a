// The two paths other layers lean on every frame: handing image pixels to GL, and views drawing
// their layers into bitmaps (plain, with a blurred shadow, with text); plus decoding a 12-megapixel
// photo, against `djpeg` decoding the same file.
#include "bench/BaselineRatio.h"
#include "kit/graphics/BitmapContext.h"
#include "kit/graphics/TextLayout.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Times pixel copying, layer and label drawing, and JPEG decoding on pictures made in memory, so
// no sample files are needed. This function paints a diagonal gradient that serves both as the
// source of the texture copy and as the photo to be encoded. The encoded photo is shared: the
// in-process decoder reads its bytes, djpeg reads its file, and main pairs the two results by
// benchmark name.
kit::Image photo(int width, int height)
{
    kit::BitmapContext bitmap({ double(width), double(height) }, true, 1);
    const kit::Gradient gradient { { { 0, kit::Color::rgb255(200, 120, 40) },
        { 1, kit::Color::rgb255(20, 60, 160) } } };
    bitmap.context().drawLinearGradient(gradient, { 0, 0 }, { double(width), double(height) });
    return bitmap.finishImage();
}

void copyRgbaForTextureUpload(benchmark::State& state)
{
    const kit::Image image = photo(2048, 2048);
    // Declared outside the loop so the vector's storage can be reused from one copy to the next.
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
    // Argument 0 draws the plain layer and 1 the shadowed one, reported as drawViewLayer/0 and
    // drawViewLayer/1.
    const bool shadow = state.range(0) != 0;
    for (auto _ : state) {
        // A new bitmap per iteration, so making it and finishing its image count towards the cost
        // of a layer.
        kit::BitmapContext bitmap({ 300, 200 }, false, 2);
        kit::Context& context = bitmap.context();
        if (shadow)
            context.setShadow({ { 0, 1 }, 6, kit::Color::black() });
        context.setFillColor(kit::Color::white(0.82));
        // The shadow has to be set before this fill to apply to it. The shape ends at 2.5 + 295 =
        // 297.5 of 300, leaving the same 2.5 margin on both sides.
        context.fillPath(kit::Path::roundedRect(kit::Rect::make(2.5, 2.5, 295, 195), 10));
        benchmark::DoNotOptimize(bitmap.finishImage());
    }
}
BENCHMARK(drawViewLayer)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void drawLabelText(benchmark::State& state)
{
    kit::TextStyle style;
    // The font is looked up once, outside the loop, and must exist because the result is
    // dereferenced unchecked.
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

// One 4032 x 3024 JPEG, in memory and in a temporary file, made once for both decoders.
class JpegPhoto final {
public:
    JpegPhoto()
        : bytes(*photo(4032, 3024).jpegData(0.8))
        , file(std::filesystem::temp_directory_path() / ("quillon-bench-photo-" + std::to_string(::getpid()) + ".jpg"))
    {
        // The temporary stream closes at the end of this statement, so the file is complete before
        // djpeg can be started on it.
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    ~JpegPhoto() { std::filesystem::remove(file); }

    const std::vector<std::uint8_t> bytes;
    const std::filesystem::path file;
};

// Built on the first call and removed at process exit. Both decoders call this before their loops,
// which keeps the encoding out of their times.
const JpegPhoto& jpegPhoto()
{
    static const JpegPhoto shared;
    return shared;
}

void decodeJpegPhoto(benchmark::State& state)
{
    const auto& jpeg = jpegPhoto().bytes;
    for (auto _ : state)
        benchmark::DoNotOptimize(kit::Image::decode(jpeg));
    // Counts compressed bytes, as djpegPhoto does, so the two rates can be compared directly.
    state.SetBytesProcessed(state.iterations() * std::int64_t(jpeg.size()));
}
BENCHMARK(decodeJpegPhoto)->Unit(benchmark::kMillisecond);

void djpegPhoto(benchmark::State& state)
{
    const std::string command = "djpeg -outfile /dev/null '" + jpegPhoto().file.string() + "'";
    for (auto _ : state) {
        // Wall time here includes starting a shell and the process. A missing djpeg also gives a
        // non-zero status and ends the benchmark with the error.
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("djpeg could not decode the photo");
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(jpegPhoto().bytes.size()));
}
BENCHMARK(djpegPhoto)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The names must equal the registered function names, or the ratio has no results to pair.
    const bench::RatioClaim claims[] = {
        { "decoding a 12-megapixel JPEG / djpeg", { "decodeJpegPhoto" }, { "djpegPhoto" }, 1.1 },
    };
    return bench::runWithRatios(argc, argv, claims);
}
