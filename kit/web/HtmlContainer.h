#pragma once

#include "kit/graphics/Font.h"
#include "kit/graphics/Image.h"

#include <litehtml.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kit {

class Context;

// What the HTML engine needs from the platform: fonts and text through Pango, drawing through
// kit::Context, images and style sheets read from the local files next to the page. Lengths are
// points (a CSS pixel is a point, as on the phone). Links the user taps are handed to `onLink`
// resolved against the page's address. A page from the web takes its images and style sheets
// from the bodies fetched for it, never from local files, and lists those it lacks. Thread: main.
class HtmlContainer final : public litehtml::document_container {
public:
    // Bodies fetched for a remote page, by their resolved address; an empty body for one that
    // could not be fetched.
    using Resources = std::map<std::string, std::string>;

    // `baseFolder` is where relative image and style-sheet paths are looked up.
    HtmlContainer(std::string baseFolder, double viewportWidth, double viewportHeight);
    // A page fetched from `pageUrl` ("https://…"), with what was fetched for it so far.
    HtmlContainer(std::string pageUrl, double viewportWidth, double viewportHeight, const Resources& fetched);

    // The images and style sheets of a remote page that were asked for and are not fetched yet.
    const std::vector<std::string>& missingResources() const { return missing; }

    // The engine's own default look of the HTML elements.
    static const char* defaultStyleSheet();

    // Set while the document draws into a context, so clips reach the same context.
    void setDrawingContext(Context* context) { drawing = context; }
    void setViewport(double width, double height);
    const std::string& caption() const { return title; }
    std::function<void(const std::string& url)> onLink;

    // Resolves a link against the page's folder: absolute addresses and other schemes stay.
    std::string resolve(const std::string& url) const;

    litehtml::uint_ptr create_font(const litehtml::tchar_t* faceName, int size, int weight, litehtml::font_style italic,
        unsigned int decoration, litehtml::font_metrics* fm) override;
    void delete_font(litehtml::uint_ptr hFont) override;
    int text_width(const litehtml::tchar_t* text, litehtml::uint_ptr hFont) override;
    void draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t* text, litehtml::uint_ptr hFont,
        litehtml::web_color color, const litehtml::position& pos) override;
    int pt_to_px(int pt) const override;
    int get_default_font_size() const override;
    const litehtml::tchar_t* get_default_font_name() const override;
    void draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) override;
    void load_image(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, bool redraw_on_ready) override;
    void get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, litehtml::size& sz) override;
    void draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) override;
    void draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& borders, const litehtml::position& draw_pos,
        bool root) override;
    void set_caption(const litehtml::tchar_t* caption) override;
    void set_base_url(const litehtml::tchar_t* base_url) override;
    void link(const std::shared_ptr<litehtml::document>& doc, const litehtml::element::ptr& el) override;
    void on_anchor_click(const litehtml::tchar_t* url, const litehtml::element::ptr& el) override;
    void set_cursor(const litehtml::tchar_t* cursor) override;
    void transform_text(litehtml::tstring& text, litehtml::text_transform tt) override;
    void import_css(litehtml::tstring& text, const litehtml::tstring& url, litehtml::tstring& baseurl) override;
    void set_clip(const litehtml::position& pos, const litehtml::border_radiuses& bdr_radius, bool valid_x,
        bool valid_y) override;
    void del_clip() override;
    void get_client_rect(litehtml::position& client) const override;
    std::shared_ptr<litehtml::element> create_element(const litehtml::tchar_t* tag_name,
        const litehtml::string_map& attributes, const std::shared_ptr<litehtml::document>& doc) override;
    void get_media_features(litehtml::media_features& media) const override;
    void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override;

private:
    struct FontEntry {
        Font font;
        unsigned decoration = 0;
    };
    const Image* image(const std::string& source);
    std::string pathFor(const std::string& source) const;

    // The remote resource's body, or none (then listed as missing).
    const std::string* remoteResource(const std::string& resolved);

    std::string folder;
    std::string remoteBase; // the page's address when it came from the web
    const Resources* remote = nullptr;
    std::vector<std::string> missing;
    double width = 0;
    double height = 0;
    std::string title;
    std::vector<std::unique_ptr<FontEntry>> fonts;
    std::map<std::string, std::optional<Image>> images;
    Context* drawing = nullptr;
    int clipDepth = 0;
};

} // namespace kit
