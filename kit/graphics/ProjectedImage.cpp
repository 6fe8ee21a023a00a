/*
 * Paints a picture through a perspective by working backwards from the device. One 3 × 3 matrix,
 * built from the picture's size, the rectangle, the transform and Cairo's current matrix, carries
 * image pixels to device pixels; the picture's corners and the clip bound the area to fill. Each
 * pixel centre there goes back through the adjugate to a point of the picture, sampled bilinearly
 * into a temporary buffer. That buffer is then painted once, in device pixels.
 */
#include "kit/graphics/ProjectedImage.h"

#include "kit/graphics/CairoHandles.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace kit {

namespace {

    using Matrix3 = std::array<std::array<double, 3>, 3>;

    Matrix3 product(const Matrix3& a, const Matrix3& b)
    {
        Matrix3 result {};
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                for (int k = 0; k < 3; ++k)
                    result[row][column] += a[row][k] * b[k][column];
        return result;
    }

    // The adjugate: the inverse times the determinant, which keeps the sign of the depth.
    Matrix3 adjugate(const Matrix3& m)
    {
        Matrix3 result {};
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column) {
                // Taking the next two indices cyclically gives each cofactor its sign without a
                // separate factor, and swapping row with column transposes. For row 0, column 1
                // the result is m[2][1] * m[0][2] - m[2][2] * m[0][1], already negated.
                const int r0 = (column + 1) % 3, r1 = (column + 2) % 3;
                const int c0 = (row + 1) % 3, c1 = (row + 2) % 3;
                result[row][column] = m[r0][c0] * m[r1][c1] - m[r0][c1] * m[r1][c0];
            }
        return result;
    }

    double determinant(const Matrix3& m)
    {
        return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0])
            + m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    }

    // Column vectors: image pixel (u, v, 1) to device (x·w, y·w, w), w > 0 in front of the eye.
    Matrix3 imageToDevice(cairo_t* cairo, const Image& image, const Rect& rect, const Transform3D& map)
    {
        // Scales, then shifts: a picture 200 pixels wide over a width of 100 starting at x = 10
        // takes u = 200 to 0.5 * 200 + 10 = 110.
        const Matrix3 imageToRect { { { rect.width() / image.pixelWidth(), 0, rect.minX() },
            { 0, rect.height() / image.pixelHeight(), rect.minY() }, { 0, 0, 1 } } };
        const auto& m = map.m;
        // Transform3D multiplies row vectors, so its entries are transposed here. Its row 2 drops
        // out because z is 0, and its column 2 because the resulting z is not needed.
        const Matrix3 projection { { { m[0][0], m[1][0], m[3][0] }, { m[0][1], m[1][1], m[3][1] },
            { m[0][3], m[1][3], m[3][3] } } };
        cairo_matrix_t ctm;
        cairo_get_matrix(cairo, &ctm);
        const Matrix3 userToDevice { { { ctm.xx, ctm.xy, ctm.x0 }, { ctm.yx, ctm.yy, ctm.y0 }, { 0, 0, 1 } } };
        return product(userToDevice, product(projection, imageToRect));
    }

    struct DeviceArea {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        int width() const { return x1 - x0; }
        int height() const { return y1 - y0; }
    };

    // The device pixels the clip leaves open, narrowed to the picture's corners when all of them
    // lie in front of the eye (else the picture may reach any edge of the clip).
    DeviceArea areaToDraw(cairo_t* cairo, const Image& image, const Matrix3& toDevice)
    {
        double cx0, cy0, cx1, cy1;
        cairo_clip_extents(cairo, &cx0, &cy0, &cx1, &cy1);
        double left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
        // The clip extents come in user space, where a turned matrix makes them a slanted box on
        // the device, so all four corners are needed to bound them.
        for (const auto& [x, y] : { std::pair { cx0, cy0 }, { cx1, cy0 }, { cx0, cy1 }, { cx1, cy1 } }) {
            double dx = x, dy = y;
            cairo_user_to_device(cairo, &dx, &dy);
            left = std::min(left, dx), right = std::max(right, dx);
            top = std::min(top, dy), bottom = std::max(bottom, dy);
        }
        double pl = INFINITY, pt = INFINITY, pr = -INFINITY, pb = -INFINITY;
        bool allInFront = true;
        const double w = image.pixelWidth(), h = image.pixelHeight();
        for (const auto& [u, v] : { std::pair { 0.0, 0.0 }, { w, 0.0 }, { 0.0, h }, { w, h } }) {
            const double depth = toDevice[2][0] * u + toDevice[2][1] * v + toDevice[2][2];
            // A corner at or behind the eye has no usable projection: dividing by a depth near
            // zero or below would throw it far off or to the wrong side. The bounds gathered so
            // far are then ignored.
            if (depth <= 1e-9) {
                allInFront = false;
                break;
            }
            const double x = (toDevice[0][0] * u + toDevice[0][1] * v + toDevice[0][2]) / depth;
            const double y = (toDevice[1][0] * u + toDevice[1][1] * v + toDevice[1][2]) / depth;
            pl = std::min(pl, x), pr = std::max(pr, x), pt = std::min(pt, y), pb = std::max(pb, y);
        }
        if (allInFront) {
            // One pixel more on each side for the fading edge.
            left = std::max(left, pl - 1), right = std::min(right, pr + 1);
            top = std::max(top, pt - 1), bottom = std::min(bottom, pb + 1);
        }
        // Put as a negation so that a NaN bound, which makes the comparison false, also ends as an
        // empty area.
        if (!(left < right && top < bottom))
            return {};
        return { static_cast<int>(std::floor(left)), static_cast<int>(std::floor(top)),
            static_cast<int>(std::ceil(right)), static_cast<int>(std::ceil(bottom)) };
    }

    // Bilinear, premultiplied; what lies outside the picture is transparent.
    std::uint32_t sample(const Image& image, double u, double v)
    {
        const int width = image.pixelWidth(), height = image.pixelHeight();
        // Floor, not a plain cast, which would turn -0.4 into 0 and lose the blend with the
        // transparent column at -1.
        const double fx = std::floor(u), fy = std::floor(v);
        const int x = static_cast<int>(fx), y = static_cast<int>(fy);
        // At x = -1 or x = width - 1 one of the two blended columns still lies inside, which gives
        // the fading edge; further out no neighbour is left.
        if (x < -1 || y < -1 || x >= width || y >= height)
            return 0;
        const double ax = u - fx, ay = v - fy;
        const auto* pixels = reinterpret_cast<const std::uint32_t*>(image.pixels().data());
        const auto at = [&](int px, int py) -> std::uint32_t {
            return px < 0 || py < 0 || px >= width || py >= height ? 0 : pixels[std::size_t(py) * width + px];
        };
        const std::uint32_t p00 = at(x, y), p10 = at(x + 1, y), p01 = at(x, y + 1), p11 = at(x + 1, y + 1);
        // The weights add up to 1: at u = 2.25 column 2 counts for 0.75 and column 3 for 0.25.
        const double w00 = (1 - ax) * (1 - ay), w10 = ax * (1 - ay), w01 = (1 - ax) * ay, w11 = ax * ay;
        std::uint32_t result = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            const auto channel = [shift](std::uint32_t p) { return static_cast<double>((p >> shift) & 0xff); };
            const double value = channel(p00) * w00 + channel(p10) * w10 + channel(p01) * w01 + channel(p11) * w11;
            result |= static_cast<std::uint32_t>(std::min(255.0, value + 0.5)) << shift;
        }
        return result;
    }

} // namespace

void drawProjectedImage(Context& context, const Image& image, const Rect& rect, const Transform3D& map)
{
    // imageToDevice divides by the picture's size, so this test must come first.
    if (image.pixelWidth() <= 0 || image.pixelHeight() <= 0 || rect.isEmpty())
        return;
    cairo_t* cairo = context.cairo();
    const Matrix3 toDevice = imageToDevice(cairo, image, rect, map);
    const double det = determinant(toDevice);
    if (std::abs(det) < 1e-12)
        return; // seen edge-on
    const DeviceArea area = areaToDraw(cairo, image, toDevice);
    if (area.width() <= 0 || area.height() <= 0)
        return;
    // For a device point (x, y, 1) this gives the source point times det / depth. Dividing by q
    // cancels that factor, so no true inverse is needed.
    const Matrix3 back = adjugate(toDevice);
    std::vector<std::uint8_t> pixels(std::size_t(area.width()) * area.height() * 4);
    auto* out = reinterpret_cast<std::uint32_t*>(pixels.data());
    for (int row = 0; row < area.height(); ++row) {
        const double y = area.y0 + row + 0.5;
        double x = area.x0 + 0.5;
        // Along a row the homogeneous source point moves by a constant step.
        double u = back[0][0] * x + back[0][1] * y + back[0][2];
        double v = back[1][0] * x + back[1][1] * y + back[1][2];
        double q = back[2][0] * x + back[2][1] * y + back[2][2];
        // sample counts from pixel centres: the middle of the first image pixel is at u / q = 0.5,
        // and taking off 0.5 makes it 0, which reads that pixel unblended.
        for (int column = 0; column < area.width(); ++column) {
            // q has the sign of det where the point lies in front of the eye.
            *out++ = q * det > 0 ? sample(image, u / q - 0.5, v / q - 0.5) : 0;
            u += back[0][0], v += back[1][0], q += back[2][0];
        }
    }
    const CairoSurface surface = cairoSurfaceForPixels(pixels.data(), area.width(), area.height());
    cairo_save(cairo);
    // The caller's clip still holds under the identity matrix, because Cairo keeps it in device
    // space; the restore brings back the matrix and the source.
    cairo_identity_matrix(cairo);
    cairo_set_source_surface(cairo, surface.get(), area.x0, area.y0);
    cairo_rectangle(cairo, area.x0, area.y0, area.width(), area.height());
    cairo_fill(cairo);
    cairo_restore(cairo);
}

} // namespace kit
