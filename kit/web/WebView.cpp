#include "kit/web/WebView.h"

#include "kit/foundation/FileContents.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/RunLoop.h"
#include "kit/graphics/Context.h"
#include "kit/net/HttpClient.h"
#include "kit/net/UrlText.h"
#include "kit/ui/TapGestureRecognizer.h"
#include "kit/web/HtmlContainer.h"

#include <glib-object.h>
#include <poppler.h>

namespace kit {

namespace {

    constexpr double kPdfPageGap = 8;
    // Style sheets may import more; a page gets this many rounds of fetching before it shows.
    constexpr int kResourceRounds = 3;

    struct GObjectUnref {
        void operator()(gpointer object) const { g_object_unref(object); }
    };
    using PdfDocument = std::unique_ptr<PopplerDocument, GObjectUnref>;
    using PdfPage = std::unique_ptr<PopplerPage, GObjectUnref>;

    std::string pathOf(const std::string& url)
    {
        return url.rfind("file://", 0) == 0 ? url.substr(7) : url;
    }

    bool isRemote(const std::string& url)
    {
        return url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0;
    }

    bool isLocal(const std::string& url)
    {
        return url.rfind("file://", 0) == 0
            || (!url.empty() && url.find("://") == std::string::npos && url.find(':') == std::string::npos);
    }

    std::string lowercaseExtension(const std::string& path)
    {
        std::string extension = pathExtension(path);
        for (auto& c : extension)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return extension;
    }

} // namespace

// The document the web view shows: an HTML page laid out by the engine, or the pages of a PDF
// stacked top to bottom. Its frame is the laid-out size (scaled when the page is fitted).
class WebView::Page final : public View {
public:
    Page() { setBackgroundColor(Color::white()); }

    [[nodiscard]] Expected<void> loadHtml(
        const std::string& html, const std::string& folder, double width, double height)
    {
        // The old document hands its fonts back to its own container, so it goes first.
        document.reset();
        pdf.reset();
        container = std::make_unique<HtmlContainer>(folder, width, height);
        container->onLink = [this](const std::string& url) {
            if (onLink)
                onLink(url);
        };
        engine = std::make_unique<litehtml::context>();
        engine->load_master_stylesheet(HtmlContainer::defaultStyleSheet());
        document = litehtml::document::createFromUTF8(html.c_str(), container.get(), engine.get());
        if (!document)
            return fail(kErrorUnreadable, "The page could not be read.");
        layout(width, height);
        return {};
    }

    // A page from the web: what it still lacks, or the failure.
    [[nodiscard]] Expected<std::vector<std::string>> loadRemoteHtml(
        const std::string& html, const std::string& pageUrl, double width, double height)
    {
        document.reset();
        pdf.reset();
        container = std::make_unique<HtmlContainer>(pageUrl, width, height, fetched);
        container->onLink = [this](const std::string& url) {
            if (onLink)
                onLink(url);
        };
        engine = std::make_unique<litehtml::context>();
        engine->load_master_stylesheet(HtmlContainer::defaultStyleSheet());
        document = litehtml::document::createFromUTF8(html.c_str(), container.get(), engine.get());
        if (!document)
            return kit::fail(kErrorDomain, kErrorUnreadable, "The page could not be read.");
        layout(width, height);
        return container->missingResources();
    }

    void forgetResources() { fetched.clear(); }
    void addResource(const std::string& url, std::string body) { fetched[url] = std::move(body); }

    [[nodiscard]] Expected<void> loadPdf(const std::string& path, double width)
    {
        GError* error = nullptr;
        gchar* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
        PopplerDocument* opened = uri ? poppler_document_new_from_file(uri, nullptr, &error) : nullptr;
        g_free(uri);
        if (!opened) {
            const std::string message = error ? error->message : "The PDF could not be read.";
            if (error)
                g_error_free(error);
            return fail(kErrorUnreadable, message);
        }
        pdf.reset(opened);
        document.reset();
        container.reset();
        layout(width, 0);
        return {};
    }

    void layout(double width, double height)
    {
        if (document) {
            container->setViewport(width, height);
            document->render(static_cast<int>(width));
            natural = { static_cast<double>(std::max(document->width(), static_cast<int>(width))),
                static_cast<double>(document->height()) };
        } else if (pdf) {
            natural = { width, 0 };
            const int count = poppler_document_get_n_pages(pdf.get());
            for (int i = 0; i < count; ++i) {
                PdfPage pdfPage(poppler_document_get_page(pdf.get(), i));
                double pageWidth = 0;
                double pageHeight = 0;
                poppler_page_get_size(pdfPage.get(), &pageWidth, &pageHeight);
                natural.height += (i ? kPdfPageGap : 0) + pageHeight * width / std::max(1.0, pageWidth);
            }
        }
        setNeedsDisplay();
    }

    bool drawsContent() const override { return true; }

    void drawRect(Context& context, const Rect& rect) override
    {
        const double scale = natural.width > 0 ? bounds().width() / natural.width : 1;
        context.saveGState();
        context.scale(scale, scale);
        if (document) {
            container->setDrawingContext(&context);
            const litehtml::position clip(static_cast<int>(rect.minX() / scale), static_cast<int>(rect.minY() / scale),
                static_cast<int>(rect.width() / scale) + 1, static_cast<int>(rect.height() / scale) + 1);
            document->draw(reinterpret_cast<litehtml::uint_ptr>(&context), 0, 0, &clip);
            container->setDrawingContext(nullptr);
        } else if (pdf) {
            drawPdf(context);
        }
        context.restoreGState();
    }

    void tapped(Point point)
    {
        if (!document)
            return;
        const double scale = natural.width > 0 ? bounds().width() / natural.width : 1;
        const int x = static_cast<int>(point.x / scale);
        const int y = static_cast<int>(point.y / scale);
        litehtml::position::vector redraw;
        document->on_lbutton_down(x, y, x, y, redraw);
        document->on_lbutton_up(x, y, x, y, redraw);
    }

    Size naturalSize() const { return natural; }
    std::string title() const { return container ? container->caption() : std::string(); }

    std::function<void(const std::string&)> onLink;

private:
    static Expected<void> fail(ErrorCode code, std::string message)
    {
        return kit::fail(kErrorDomain, code, std::move(message));
    }

    void drawPdf(Context& context)
    {
        cairo_t* cairo = context.cairo();
        const int count = poppler_document_get_n_pages(pdf.get());
        double y = 0;
        for (int i = 0; i < count; ++i) {
            PdfPage pdfPage(poppler_document_get_page(pdf.get(), i));
            double pageWidth = 0;
            double pageHeight = 0;
            poppler_page_get_size(pdfPage.get(), &pageWidth, &pageHeight);
            const double fit = natural.width / std::max(1.0, pageWidth);
            // Pages are white paper whatever the document paints.
            context.setFillColor(Color::white());
            context.fillRect(Rect::make(0, y, natural.width, pageHeight * fit));
            cairo_save(cairo);
            cairo_translate(cairo, 0, y);
            cairo_scale(cairo, fit, fit);
            poppler_page_render(pdfPage.get(), cairo);
            cairo_restore(cairo);
            y += pageHeight * fit + kPdfPageGap;
        }
    }

    HtmlContainer::Resources fetched; // the remote page's images and style sheets
    std::unique_ptr<HtmlContainer> container;
    std::unique_ptr<litehtml::context> engine;
    litehtml::document::ptr document;
    PdfDocument pdf;
    Size natural;
};

WebView::WebView(Rect frame)
    : View(frame)
    , scroller(std::make_shared<ScrollView>(Rect { {}, frame.size }))
    , page(std::make_shared<Page>())
{
    setBackgroundColor(Color::white());
    scroller->setAlwaysBounceVertical(true);
    addSubview(scroller);
    scroller->addSubview(page);
    page->onLink = [this](const std::string& url) { linkTapped(url); };
    page->addGestureRecognizer(std::make_shared<TapGestureRecognizer>([this](GestureRecognizer& recognizer) {
        if (recognizer.state() == GestureRecognizerState::ended)
            page->tapped(recognizer.locationInView(page.get()));
    }));
}

WebView::~WebView() = default;

void WebView::setScalesPageToFit(bool scales)
{
    scalesToFit = scales;
    placePage();
}

std::string WebView::title() const
{
    return page->title();
}

Size WebView::pageSize() const
{
    return page->naturalSize();
}

void WebView::loadRequest(const std::string& url)
{
    start(url, WebViewNavigationType::other);
}

void WebView::loadHTMLString(const std::string& html, const std::string& baseURL)
{
    auto keepAlive = shared_from_this();
    const unsigned long long load = ++loadNumber;
    loading = true;
    if (auto listener = webDelegate.lock())
        listener->webViewDidStartLoad(*this);
    std::weak_ptr<View> weakSelf = keepAlive;
    RunLoop::main().post([weakSelf, html, baseURL, load] {
        auto self = weakSelf.lock();
        if (!self || load != static_cast<WebView&>(*self).loadNumber)
            return;
        auto& view = static_cast<WebView&>(*self);
        const Rect shown = view.bounds();
        if (auto loaded = view.page->loadHtml(html, pathOf(baseURL), shown.width(), shown.height()); !loaded) {
            view.fail(kErrorUnreadable, loaded.error().message);
            return;
        }
        view.finished(baseURL);
    });
}

void WebView::start(const std::string& url, WebViewNavigationType type)
{
    auto keepAlive = shared_from_this();
    auto listener = webDelegate.lock();
    if (listener && !listener->webViewShouldStartLoadWithRequest(*this, url, type))
        return;
    const unsigned long long load = ++loadNumber;
    loading = true;
    if (listener)
        listener->webViewDidStartLoad(*this);
    std::weak_ptr<View> weakSelf = keepAlive;
    RunLoop::main().post([weakSelf, url, load] {
        auto self = weakSelf.lock();
        if (self && load == static_cast<WebView&>(*self).loadNumber)
            static_cast<WebView&>(*self).loadAddress(url);
    });
}

void WebView::loadAddress(const std::string& url)
{
    auto keepAlive = shared_from_this();
    if (isRemote(url)) {
        loadRemote(url, loadNumber);
        return;
    }
    if (!isLocal(url)) {
        fail(kErrorUnsupportedAddress, "This address cannot be loaded: " + net::urlForLog(url));
        return;
    }
    const std::string path = pathOf(url);
    const Rect shown = bounds();
    Expected<void> loaded;
    if (lowercaseExtension(path) == "pdf") {
        loaded = page->loadPdf(path, shown.width());
    } else {
        const auto html = readFileContents(path);
        if (!html) {
            fail(kErrorUnreadable, "The page could not be read: " + path);
            return;
        }
        loaded = page->loadHtml(*html, deletingLastPathComponent(path), shown.width(), shown.height());
    }
    if (!loaded) {
        fail(kErrorUnreadable, loaded.error().message);
        return;
    }
    finished(url);
}

void WebView::loadRemote(const std::string& url, unsigned long long load)
{
    fetch(url, load, [this, url, load](std::optional<std::string> body) {
        if (!body) {
            fail(kErrorUnreadable, "The page could not be fetched: " + net::urlForLog(url));
            return;
        }
        remoteHtml = std::move(*body);
        page->forgetResources();
        layoutRemote(url, load, 0);
    });
}

void WebView::layoutRemote(const std::string& url, unsigned long long load, int round)
{
    const Rect shown = bounds();
    auto missing = page->loadRemoteHtml(remoteHtml, url, shown.width(), shown.height());
    if (!missing) {
        fail(kErrorUnreadable, missing.error().message);
        return;
    }
    if (missing->empty() || round >= kResourceRounds) {
        remoteHtml.clear();
        exchanges.clear();
        finished(url);
        return;
    }
    auto remaining = std::make_shared<std::size_t>(missing->size());
    for (const auto& resource : *missing) {
        fetch(resource, load, [this, resource, remaining, url, load, round](std::optional<std::string> body) {
            // A resource that cannot be fetched is left out of the page.
            page->addResource(resource, body.value_or(std::string()));
            if (--*remaining == 0)
                layoutRemote(url, load, round + 1);
        });
    }
}

void WebView::fetch(
    const std::string& url, unsigned long long load, std::function<void(std::optional<std::string>)> done)
{
    if (!http)
        http = std::make_unique<net::HttpClient>(tlsTrust);
    struct Exchange {
        long status = 0;
        std::string body;
        std::function<void(std::optional<std::string>)> done;
    };
    auto exchange = std::make_shared<Exchange>();
    exchange->done = std::move(done);
    std::weak_ptr<View> weakSelf = shared_from_this();
    // Each report keeps the view (and so its client) alive while it runs, and is dropped when a
    // later load overtook this one.
    const auto report = [weakSelf, load, exchange](bool succeeded) {
        auto self = weakSelf.lock();
        if (!self || load != static_cast<WebView&>(*self).loadNumber)
            return;
        const bool ok = succeeded && exchange->status >= 200 && exchange->status < 300;
        exchange->done(ok ? std::optional(std::move(exchange->body)) : std::nullopt);
    };
    net::HttpCallbacks callbacks;
    callbacks.onResponse = [exchange](const net::HttpResponse& response) { exchange->status = response.status; };
    callbacks.onData = [exchange](std::span<const std::uint8_t> data) {
        exchange->body.append(reinterpret_cast<const char*>(data.data()), data.size());
    };
    callbacks.onFinished = [report] { report(true); };
    callbacks.onFailed = [report](const Error&) { report(false); };
    net::HttpRequest request;
    request.url = url;
    exchanges.push_back(http->start(std::move(request), std::move(callbacks)));
}

void WebView::finished(const std::string& url)
{
    address = url;
    loading = false;
    scroller->setContentOffset({ 0, 0 });
    placePage();
    if (auto listener = webDelegate.lock())
        listener->webViewDidFinishLoad(*this);
}

void WebView::fail(ErrorCode code, const std::string& message)
{
    auto keepAlive = shared_from_this();
    loading = false;
    if (auto listener = webDelegate.lock())
        listener->webViewDidFailLoadWithError(*this, Error { kErrorDomain, code, message });
}

void WebView::stopLoading()
{
    ++loadNumber;
    loading = false;
    if (http) {
        for (const auto exchange : exchanges)
            http->cancel(exchange);
    }
    exchanges.clear();
    remoteHtml.clear();
}

void WebView::linkTapped(const std::string& url)
{
    if (url.empty() || url[0] == '#')
        return;
    start(url, WebViewNavigationType::linkClicked);
}

void WebView::placePage()
{
    const Size natural = page->naturalSize();
    const double width = bounds().width();
    const double scale = scalesToFit && natural.width > width && natural.width > 0 ? width / natural.width : 1;
    page->setFrame(Rect::make(0, 0, natural.width * scale, natural.height * scale));
    scroller->setContentSize(page->frame().size);
    page->setNeedsDisplay();
}

void WebView::layoutSubviews()
{
    const Rect shown = bounds();
    if (scroller->frame().size == shown.size)
        return;
    scroller->setFrame(shown);
    page->layout(shown.width(), shown.height());
    placePage();
}

} // namespace kit
