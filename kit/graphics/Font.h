#pragma once

#include <memory>
#include <optional>
#include <string>

using PangoFontDescription = struct _PangoFontDescription;

namespace kit {

// A font by its PostScript-style name and a point size. The names the application uses are mapped
// onto installed metric-compatible families, so text measures as it was designed to: the Helvetica
// Neue names and the system font onto Liberation Sans (Helvetica's metrics), Courier New onto
// Liberation Mono, Verdana onto Veranda. Helvetica Neue Light, whose weight no free Helvetica twin
// has, is drawn in Roboto Light; Georgia, which has no free metric twin, in DejaVu Serif.
// Thread: any (value).
class Font final {
public:
    // None for a name that is not in the table, as the platform answers nil.
    static std::optional<Font> named(const std::string& name, double pointSize);
    static Font systemFont(double pointSize);
    static Font boldSystemFont(double pointSize);

    const std::string& fontName() const { return name; }
    double pointSize() const { return size; }
    Font withSize(double pointSize) const;

    // Distances in points from the baseline: ascender up (positive), descender down (negative).
    double ascender() const;
    double descender() const;
    double lineHeight() const { return ascender() - descender(); }

    const PangoFontDescription* description() const { return pango.get(); }

    bool operator==(const Font& other) const { return name == other.name && size == other.size; }

private:
    Font(std::string name, double pointSize, std::shared_ptr<PangoFontDescription> description);

    std::string name;
    double size = 0;
    std::shared_ptr<PangoFontDescription> pango;
};

} // namespace kit
