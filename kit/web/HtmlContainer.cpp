/*
 * Lets litehtml lay out and draw a page with the kit's fonts, images and drawing context. Litehtml
 * calls in for text widths, pictures and style sheets while it builds and lays out the document,
 * and for drawing when it paints. A container serves either a local folder or a fetched web page,
 * and a non-null remote selects the second. Addresses go through resolve, then to pathFor for
 * files or remoteResource for the caller's map of fetched bodies. Web resources that are not in
 * that map are noted in missing. Fonts and decoded images stay in the container, so repeated calls
 * find them again.
 */
#include "kit/web/HtmlContainer.h"

#include "kit/foundation/FileContents.h"
#include "kit/foundation/Paths.h"
#include "kit/graphics/Context.h"
#include "kit/graphics/TextLayout.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <sstream>

namespace kit {

namespace {

    constexpr int kDefaultFontSize = 16;
    constexpr const char* kDefaultFontName = "HelveticaNeue";

    // The engine has no built-in look for the elements: this gives them the usual one.
    constexpr const char* kDefaultStyleSheet = R"css(
html, address, blockquote, body, dd, div, dl, dt, fieldset, form, frame, frameset, h1, h2, h3, h4, h5, h6,
noframes, ol, p, ul, center, dir, hr, menu, pre, header, footer, nav, section, article, aside, figure,
main { display: block; }
li { display: list-item; }
head, script, style, title, meta, link { display: none; }
body { margin: 8px; font-size: 16px; line-height: 1.25; color: black; }
h1 { font-size: 2em; margin: .67em 0; font-weight: bold; }
h2 { font-size: 1.5em; margin: .75em 0; font-weight: bold; }
h3 { font-size: 1.17em; margin: .83em 0; font-weight: bold; }
h4, p, blockquote, ul, fieldset, form, ol, dl, dir, menu { margin: 1em 0; }
h5 { font-size: .83em; margin: 1.5em 0; font-weight: bold; }
h6 { font-size: .75em; margin: 1.67em 0; font-weight: bold; }
b, strong, th { font-weight: bold; }
i, em, cite, var, address { font-style: italic; }
pre, tt, code, kbd, samp { font-family: CourierNewPSMT; }
pre { white-space: pre; }
big { font-size: 1.17em; }
small, sub, sup { font-size: .83em; }
ol, ul, dir, menu, dd { padding-left: 40px; }
ol { list-style-type: decimal; }
ul { list-style-type: disc; }
center { text-align: center; }
a { color: #0000ee; text-decoration: underline; cursor: pointer; }
u, ins { text-decoration: underline; }
s, strike, del { text-decoration: line-through; }
hr { border: 1px inset; margin: .5em auto; }
img { display: inline-block; }
table { display: table; border-spacing: 2px; }
tr { display: table-row; }
thead { display: table-header-group; }
tbody { display: table-row-group; }
tfoot { display: table-footer-group; }
td, th { display: table-cell; padding: 1px; }
caption { display: table-caption; text-align: center; }
br { display: block; }
)css";

    Color colorOf(const litehtml::web_color& color)
    {
        // Litehtml gives alpha as 0 to 255 and the kit takes 0 to 1, so 255 becomes 1.0 and 51
        // becomes 0.2.
        return Color::rgb255(color.red, color.green, color.blue, color.alpha / 255.0);
    }

    Rect rectOf(const litehtml::position& pos)
    {
        return Rect::make(pos.x, pos.y, pos.width, pos.height);
    }

    // Only letters, plus, minus and full stop may stand before the first colon. So mailto:x has a
    // scheme, while img/a:b.png has none because of its slash, and neither has a text that starts
    // with a colon.
    bool hasScheme(const std::string& url)
    {
        const auto colon = url.find(':');
        if (colon == std::string::npos || colon == 0)
            return false;
        return std::all_of(url.begin(), url.begin() + static_cast<std::ptrdiff_t>(colon),
            [](char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'; });
    }

} // namespace

HtmlContainer::HtmlContainer(std::string baseFolder, double viewportWidth, double viewportHeight)
    : folder(std::move(baseFolder))
    , width(viewportWidth)
    , height(viewportHeight)
{
}

HtmlContainer::HtmlContainer(
    std::string pageUrl, double viewportWidth, double viewportHeight, const Resources& fetched)
    : remoteBase(std::move(pageUrl))
    , remote(&fetched)
    , width(viewportWidth)
    , height(viewportHeight)
{
}

const std::string* HtmlContainer::remoteResource(const std::string& resolved)
{
    // A web page reaches the web alone, and an https page https alone.
    const bool secure = remoteBase.rfind("https:", 0) == 0;
    // An https page passes only https addresses and an http page passes both. Anything else, such
    // as a file address, is refused without being listed as missing.
    if (resolved.rfind("https:", 0) != 0 && (secure || resolved.rfind("http:", 0) != 0))
        return nullptr;
    if (auto found = remote->find(resolved); found != remote->end())
        return &found->second;
    // Each address is listed once, in the order of first request, however often the page asks for
    // it.
    if (std::find(missing.begin(), missing.end(), resolved) == missing.end())
        missing.push_back(resolved);
    return nullptr;
}

const char* HtmlContainer::defaultStyleSheet()
{
    return kDefaultStyleSheet;
}

// Only stores the size. Litehtml reads it through get_client_rect and get_media_features, so a
// change shows at the next layout.
void HtmlContainer::setViewport(double viewportWidth, double viewportHeight)
{
    width = viewportWidth;
    height = viewportHeight;
}

// Makes an address absolute against the page or the folder. For a web page with the path
// /a/b.html?q=1, c.css becomes /a/c.css, /c.css stays at the top of the same host, and ?p=2
// becomes /a/b.html?p=2. Parts such as ../ are joined as they stand.
std::string HtmlContainer::resolve(const std::string& url) const
{
    // Fragments stay as they are, so a link within the page still begins with # when it reaches
    // onLink.
    if (url.empty() || url[0] == '#' || hasScheme(url))
        return url;
    if (remote) {
        const auto schemeEnd = remoteBase.find("://");
        // The search starts behind the scheme's two slashes, so it finds the slash that begins the
        // path. This needs a page address that contains ://.
        const auto pathStart = remoteBase.find('/', schemeEnd + 3);
        const std::string origin = remoteBase.substr(0, pathStart);
        // Two slashes name another host under the page's own scheme. This has to be tested before
        // the single slash, which would match as well.
        if (url.rfind("//", 0) == 0)
            return remoteBase.substr(0, schemeEnd + 1) + url;
        if (url[0] == '/')
            return origin + url;
        if (url[0] == '?')
            return remoteBase.substr(0, remoteBase.find('?')) + url;
        // The query is cut off first, since it may contain slashes and the directory ends at the
        // last one. A page address without a path gets the slash it lacks.
        std::string directory = pathStart == std::string::npos ? origin + "/" : remoteBase.substr(0, remoteBase.find('?'));
        directory.erase(directory.rfind('/') + 1);
        return directory + url;
    }
    if (url[0] == '/')
        return "file://" + url;
    return "file://" + appendPathComponent(folder, url);
}

// An empty result means there is no local file to read: the page came from the web, or the source
// has a scheme other than file.
std::string HtmlContainer::pathFor(const std::string& source) const
{
    if (remote)
        return {};
    const std::string resolved = resolve(source);
    // The prefix is seven characters long, and what follows it is the path.
    if (resolved.rfind("file://", 0) == 0)
        return resolved.substr(7);
    return {};
}

litehtml::uint_ptr HtmlContainer::create_font(const litehtml::tchar_t* faceName, int size, int weight,
    litehtml::font_style italic, unsigned int decoration, litehtml::font_metrics* fm)
{
    // The first family of the list that the font table knows, else the system font.
    std::optional<Font> font;
    std::stringstream families(faceName ? faceName : "");
    for (std::string family; !font && std::getline(families, family, ',');) {
        // Quotes and outer spaces are stripped, so a quoted name after a comma matches the plain
        // family name. A blank entry becomes empty; the bold and italic attempts skip it.
        family.erase(
            std::remove_if(family.begin(), family.end(), [](char c) { return c == '"' || c == '\''; }), family.end());
        family.erase(0, family.find_first_not_of(' '));
        family.erase(family.find_last_not_of(' ') + 1);
        // The bold name is tried before the italic one, then the bare family. For Courier at
        // weight 700 in italics that is Courier-Bold, Courier-Italic, Courier, and the first one
        // known wins, so bold italic text may come out just bold.
        if (weight >= 600 && !family.empty())
            font = Font::named(family + "-Bold", size);
        if (!font && italic == litehtml::fontStyleItalic && !family.empty())
            font = Font::named(family + "-Italic", size);
        if (!font)
            font = Font::named(family, size);
    }
    if (!font)
        font = weight >= 600 ? Font::boldSystemFont(size) : Font::systemFont(size);
    if (fm) {
        // Rounded up so that glyphs fit the line; the descender is negative and is turned round.
        // An ascender of 15.2 and a descender of -3.4 give 16 and 4, so a height of 20.
        fm->ascent = static_cast<int>(std::ceil(font->ascender()));
        fm->descent = static_cast<int>(std::ceil(-font->descender()));
        fm->height = fm->ascent + fm->descent;
        // An estimate from the ascender: 15.2 gives 7.9, rounded to 8.
        fm->x_height = static_cast<int>(std::round(font->ascender() * 0.52));
        // Spaces must be drawn for decorated text, or an underline would break between words.
        fm->draw_spaces = italic == litehtml::fontStyleItalic || decoration != 0;
    }
    // The entry's address is the handle litehtml keeps. Each entry has its own allocation, so the
    // handle stays good when the vector grows, until delete_font.
    fonts.push_back(std::make_unique<FontEntry>(FontEntry { *font, decoration }));
    return reinterpret_cast<litehtml::uint_ptr>(fonts.back().get());
}

void HtmlContainer::delete_font(litehtml::uint_ptr hFont)
{
    std::erase_if(
        fonts, [hFont](const auto& entry) { return reinterpret_cast<litehtml::uint_ptr>(entry.get()) == hFont; });
}

int HtmlContainer::text_width(const litehtml::tchar_t* text, litehtml::uint_ptr hFont)
{
    const auto* entry = reinterpret_cast<const FontEntry*>(hFont);
    if (!entry || !text)
        return 0;
    // The cast drops the fraction, so 41.9 is reported as 41; draw_text makes up for it with extra
    // room on the right.
    return static_cast<int>(TextLayout::sizeOfText(text, entry->font).width);
}

void HtmlContainer::draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t* text, litehtml::uint_ptr hFont,
    litehtml::web_color color, const litehtml::position& pos)
{
    auto* context = reinterpret_cast<Context*>(hdc);
    const auto* entry = reinterpret_cast<const FontEntry*>(hFont);
    if (!context || !entry || !text)
        return;
    TextStyle style;
    style.font = entry->font;
    style.color = colorOf(color);
    style.lineBreakMode = LineBreakMode::clip;
    style.numberOfLines = 1;
    const Rect box = rectOf(pos);
    // A little room to the right: measured widths are rounded and must not cut the last glyph.
    context->drawText(text, Rect::make(box.minX(), box.minY(), box.width() + 4, box.height() + 4), style);
    if (entry->decoration & litehtml::font_decoration_underline) {
        const double y = box.minY() + std::ceil(entry->font.ascender()) + 1.5;
        context->setStrokeColor(style.color);
        context->setLineWidth(1);
        context->strokeLine({ box.minX(), y }, { box.maxX(), y });
    }
    if (entry->decoration & litehtml::font_decoration_linethrough) {
        // About two thirds of the way down to the baseline: with the same numbers, 100 + 16 * 0.65
        // = 110.4.
        const double y = box.minY() + std::ceil(entry->font.ascender()) * 0.65;
        context->setStrokeColor(style.color);
        context->setLineWidth(1);
        context->strokeLine({ box.minX(), y }, { box.maxX(), y });
    }
}

int HtmlContainer::pt_to_px(int pt) const
{
    // CSS counts 96 pixels and 72 points to the inch: 12 pt gives 16 and 10 pt gives 13.
    return static_cast<int>(std::round(pt * 96.0 / 72.0));
}

int HtmlContainer::get_default_font_size() const
{
    return kDefaultFontSize;
}

const litehtml::tchar_t* HtmlContainer::get_default_font_name() const
{
    return kDefaultFontName;
}

void HtmlContainer::draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker)
{
    auto* context = reinterpret_cast<Context*>(hdc);
    if (!context)
        return;
    const Rect box = rectOf(marker.pos);
    context->setFillColor(colorOf(marker.color));
    context->setStrokeColor(colorOf(marker.color));
    context->setLineWidth(1);
    switch (marker.marker_type) {
    case litehtml::list_style_type_circle:
        // Inset by half the line width, so the stroke stays inside the box.
        context->strokePath(Path::ellipse(box.insetBy(0.5, 0.5)));
        break;
    case litehtml::list_style_type_disc:
        context->fillPath(Path::ellipse(box));
        break;
    case litehtml::list_style_type_square:
        context->fillRect(box);
        break;
    // Every other marker type ends up here, lettered and roman lists included, and shows a decimal
    // number. Without a font nothing is drawn.
    default:
        if (marker.font) {
            // Numbered lists: the number and a full stop, right-aligned before the item.
            const auto* entry = reinterpret_cast<const FontEntry*>(marker.font);
            TextStyle style;
            style.font = entry->font;
            style.color = colorOf(marker.color);
            style.alignment = TextAlignment::right;
            style.numberOfLines = 1;
            const std::string number = std::to_string(marker.index) + ".";
            const double lineHeight = entry->font.lineHeight();
            // The rectangle reaches 60 to the left of the marker box and ends at its right edge,
            // so long numbers grow leftwards. A box at x 40 and 8 wide gives -20 to 48. It is
            // centred on the box's height, then raised by 1.
            context->drawText(number,
                Rect::make(box.minX() - 60, box.midY() - lineHeight / 2 - 1, 60 + box.width(), lineHeight), style);
        }
        break;
    }
}

// Decodes a source at first use and caches it under the address as the page writes it. A failure
// is cached too, as an empty optional, so a broken or absent picture is not tried again at each
// paint.
const Image* HtmlContainer::image(const std::string& source)
{
    auto found = images.find(source);
    if (found == images.end()) {
        std::optional<Image> decoded;
        const std::string path = pathFor(source);
        if (!path.empty()) {
            if (auto loaded = Image::decodeFile(path))
                decoded = std::move(*loaded);
        } else if (remote) {
            const std::string* body = remoteResource(resolve(source));
            // An empty body counts as no picture and never reaches the decoder.
            if (body && !body->empty()) {
                if (auto loaded = Image::decode(std::span(reinterpret_cast<const std::uint8_t*>(body->data()), body->size())))
                    decoded = std::move(*loaded);
            }
        }
        found = images.emplace(source, std::move(decoded)).first;
    }
    return found->second ? &*found->second : nullptr;
}

// Fills the cache early, so the size and drawing calls that follow find the picture decoded. For a
// web page this is also where an absent picture gets into missing.
void HtmlContainer::load_image(const litehtml::tchar_t* src, const litehtml::tchar_t*, bool)
{
    if (src)
        image(src);
}

void HtmlContainer::get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t*, litehtml::size& sz)
{
    const Image* picture = src ? image(src) : nullptr;
    // A picture that could not be loaded reports 0 by 0.
    sz.width = picture ? static_cast<int>(std::round(picture->size().width)) : 0;
    sz.height = picture ? static_cast<int>(std::round(picture->size().height)) : 0;
}

void HtmlContainer::draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg)
{
    auto* context = reinterpret_cast<Context*>(hdc);
    if (!context)
        return;
    const Rect clip = rectOf(bg.clip_box);
    // The clip lasts until the restore at the end, so the colour and the picture are both cut to
    // the box and later drawing is not.
    context->saveGState();
    // The horizontal radius of the top left corner serves for all four corners.
    const double radius = bg.border_radius.top_left_x;
    context->clip(radius > 0 ? Path::roundedRect(clip, radius) : Path::rect(clip));
    if (bg.color.alpha > 0) {
        context->setFillColor(colorOf(bg.color));
        context->fillRect(clip);
    }
    if (!bg.image.empty()) {
        if (const Image* picture = image(bg.image)) {
            const Rect placed = Rect::make(bg.position_x, bg.position_y, bg.image_size.width, bg.image_size.height);
            // Only no-repeat uses the position and size litehtml worked out; any other value tiles
            // the whole clip box.
            if (bg.repeat == litehtml::background_repeat_no_repeat)
                context->drawImage(*picture, placed);
            else
                context->drawTiledImage(*picture, clip);
        }
    }
    context->restoreGState();
}

void HtmlContainer::draw_borders(
    litehtml::uint_ptr hdc, const litehtml::borders& borders, const litehtml::position& draw_pos, bool)
{
    auto* context = reinterpret_cast<Context*>(hdc);
    if (!context)
        return;
    const Rect box = rectOf(draw_pos);
    // Each side is a filled bar, so every visible style, dashed or inset for instance, comes out
    // solid.
    const auto side = [context](const litehtml::border& border, const Rect& rect) {
        if (border.width <= 0 || border.style == litehtml::border_style_none
            || border.style == litehtml::border_style_hidden)
            return;
        context->setFillColor(colorOf(border.color));
        context->fillRect(rect);
    };
    // The bars overlap in the corners, where the ones drawn later, left and right, cover top and
    // bottom.
    side(borders.top, Rect::make(box.minX(), box.minY(), box.width(), borders.top.width));
    side(borders.bottom, Rect::make(box.minX(), box.maxY() - borders.bottom.width, box.width(), borders.bottom.width));
    side(borders.left, Rect::make(box.minX(), box.minY(), borders.left.width, box.height()));
    side(borders.right, Rect::make(box.maxX() - borders.right.width, box.minY(), borders.right.width, box.height()));
}

void HtmlContainer::set_caption(const litehtml::tchar_t* caption)
{
    title = caption ? caption : "";
}

void HtmlContainer::set_base_url(const litehtml::tchar_t* base_url)
{
    const std::string base = base_url ? base_url : "";
    // Only a local page can move its base. A web page goes on resolving against its own address.
    if (!remote && base.rfind("file://", 0) == 0)
        folder = base.substr(7);
}

void HtmlContainer::link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) { }

void HtmlContainer::on_anchor_click(const litehtml::tchar_t* url, const litehtml::element::ptr&)
{
    // The listener gets the absolute address, except for fragments and empty ones, which resolve
    // leaves alone.
    if (url && onLink)
        onLink(resolve(url));
}

void HtmlContainer::set_cursor(const litehtml::tchar_t*) { }

void HtmlContainer::transform_text(litehtml::tstring& text, litehtml::text_transform tt)
{
    // Works byte by byte. The cast to unsigned char is needed because the character functions are
    // undefined for negative values, which bytes beyond ASCII have where char is signed.
    const auto each = [&text](auto change) {
        std::transform(text.begin(), text.end(), text.begin(),
            [&change](char c) { return static_cast<char>(change(static_cast<unsigned char>(c))); });
    };
    if (tt == litehtml::text_transform_uppercase)
        each([](unsigned char c) { return std::toupper(c); });
    else if (tt == litehtml::text_transform_lowercase)
        each([](unsigned char c) { return std::tolower(c); });
    else if (tt == litehtml::text_transform_capitalize && !text.empty())
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
}

void HtmlContainer::import_css(litehtml::tstring& text, const litehtml::tstring& url, litehtml::tstring&)
{
    if (remote) {
        const std::string* body = remoteResource(resolve(url));
        // A sheet that is not in the map yields empty text, so the page is laid out without it,
        // and remoteResource has noted its address if the page may load it.
        text = body ? *body : std::string();
        return;
    }
    const std::string path = pathFor(url);
    // An unreadable file yields empty text, while a source with no local path leaves text
    // untouched.
    if (!path.empty())
        text = readFileContents(path).value_or(std::string());
}

void HtmlContainer::set_clip(const litehtml::position& pos, const litehtml::border_radiuses&, bool, bool)
{
    // Clips count only while a context is being drawn into. Each one saves the state and raises
    // clipDepth, so that del_clip can undo exactly one.
    if (!drawing)
        return;
    drawing->saveGState();
    drawing->clipToRect(rectOf(pos));
    ++clipDepth;
}

void HtmlContainer::del_clip()
{
    // The depth test stops an extra call from restoring a state that set_clip did not save.
    if (!drawing || clipDepth == 0)
        return;
    drawing->restoreGState();
    --clipDepth;
}

void HtmlContainer::get_client_rect(litehtml::position& client) const
{
    client.x = 0;
    client.y = 0;
    // Whole pixels only: a viewport 320.5 wide is laid out as 320.
    client.width = static_cast<int>(width);
    client.height = static_cast<int>(height);
}

std::shared_ptr<litehtml::element> HtmlContainer::create_element(
    const litehtml::tchar_t*, const litehtml::string_map&, const std::shared_ptr<litehtml::document>&)
{
    // Null tells litehtml to build its own element for the tag.
    return nullptr;
}

// The viewport is also reported as the device size, so width and device-width queries in a style
// sheet agree. The resolution of 96 matches the conversion in pt_to_px.
void HtmlContainer::get_media_features(litehtml::media_features& media) const
{
    media.type = litehtml::media_type_screen;
    media.width = static_cast<int>(width);
    media.height = static_cast<int>(height);
    media.device_width = static_cast<int>(width);
    media.device_height = static_cast<int>(height);
    media.color = 8;
    media.monochrome = 0;
    media.color_index = 256;
    media.resolution = 96;
}

void HtmlContainer::get_language(litehtml::tstring& language, litehtml::tstring& culture) const
{
    language = "en";
    culture.clear();
}

} // namespace kit
