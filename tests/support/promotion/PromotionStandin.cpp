/*
 * Plays the promotion service for tests over an HTTPS server on loopback. Each request passes
 * through answer, which decodes the query, checks the signature on the signed paths, stores a
 * record and picks the reply. Tests set the replies and read the records from their own threads
 * while connection threads run answer, so the script, keyword reply, links and records are shared
 * under one mutex.
 */
#include "tests/support/promotion/PromotionStandin.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>

namespace test {

namespace {

// The cast to unsigned char matters: std::tolower is undefined for negative values, which a plain
// char can hold.
std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Decodes "%41" to "A". A percent sign without two hex digits after it stays as it is, as in "%4"
// or "%zz", and so does a plus sign.
std::string percentDecode(const std::string& text)
{
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1]))
            && std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            decoded += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

std::string md5(const std::string& text)
{
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest {};
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_md5(), nullptr);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        // High half of the byte first, then the low one: 0x2f gives "2f". An MD5 digest of 16
        // bytes makes 32 characters.
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 15];
    }
    return hex;
}

} // namespace

PromotionStandin::PromotionStandin()
    : server(std::make_unique<HttpTestServer>([this](const HttpTestServer::Request& request) { return answer(request); }, &ca))
{
}

PromotionStandin::~PromotionStandin()
{
    // Stops the server and joins its threads first, since they call answer, which uses the other
    // members.
    server.reset();
}

std::string PromotionStandin::host() const
{
    return "127.0.0.1:" + std::to_string(server->port());
}

std::string PromotionStandin::pageURL(const std::string& path) const
{
    return "https://" + host() + path;
}

std::filesystem::path PromotionStandin::writeConfiguration(const std::filesystem::path& folder) const
{
    std::filesystem::create_directories(folder);
    const auto path = folder / "promotion.plist";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the path is returned. The certificate it names must still exist when the
    // configuration is used.
    std::ofstream(path) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                        << "\t<key>host</key>\n\t<string>" << host() << "</string>\n"
                        << "\t<key>caFile</key>\n\t<string>" << ca.caFile().string() << "</string>\n"
                        << "</dict>\n</plist>\n";
    return path;
}

// Replaces the script and starts it from the beginning, even if the former one was not used up. An
// empty script gives queries an empty body.
void PromotionStandin::scriptQueries(std::vector<Scripted> replies)
{
    std::lock_guard lock(mutex);
    script = std::move(replies);
    nextScripted = 0;
}

void PromotionStandin::setKeywordReply(std::string body)
{
    std::lock_guard lock(mutex);
    keywordReply = std::move(body);
}

void PromotionStandin::setPageLinks(std::vector<std::string> pageLinks)
{
    std::lock_guard lock(mutex);
    links = std::move(pageLinks);
}

// Gives copies in the order the requests were recorded; the path must match exactly, without a
// query.
std::vector<PromotionStandin::Received> PromotionStandin::received(const std::string& path) const
{
    std::lock_guard lock(mutex);
    std::vector<Received> matching;
    std::copy_if(records.begin(), records.end(), std::back_inserter(matching),
        [&](const Received& record) { return record.path == path; });
    return matching;
}

std::size_t PromotionStandin::openConnections() const
{
    return server->openConnections();
}

// The MD5, in hex, of the id, a fixed piece, the subject and another fixed piece. Id and subject
// count in lower case, and each dot of the subject becomes "qv": "Ex.org" goes in as "exqvorg".
std::string PromotionStandin::expectedSignature(const std::string& advertisingId, const std::string& subject)
{
    std::string coded;
    for (const char c : lower(subject))
        coded += c == '.' ? std::string("qv") : std::string(1, c);
    return md5(lower(advertisingId) + "407" + coded + "kpq");
}

// "a=1&b" gives a as "1" and b as an empty string. Empty pairs are skipped, and of a repeated name
// the last value stays.
std::map<std::string, std::string> PromotionStandin::decodeQuery(const std::string& query)
{
    std::map<std::string, std::string> params;
    std::size_t start = 0;
    while (start <= query.size()) {
        // Without a further "&" find gives npos, which min turns into the query's length; start
        // then lands one past it and the loop ends.
        const auto end = std::min(query.find('&', start), query.size());
        const std::string pair = query.substr(start, end - start);
        const auto equals = pair.find('=');
        if (!pair.empty())
            params[percentDecode(pair.substr(0, equals))]
                = equals == std::string::npos ? std::string() : percentDecode(pair.substr(equals + 1));
        start = end + 1;
    }
    return params;
}

HttpTestServer::Reply PromotionStandin::answer(const HttpTestServer::Request& request)
{
    const auto question = request.target.find('?');
    const std::string path = request.target.substr(0, question);
    Received record { path, {}, question == std::string::npos ? std::string() : request.target.substr(question + 1), false };
    record.params = decodeQuery(record.rawQuery);
    // Indexing the map adds a missing name with an empty value, so a record may list parameters
    // that the query did not carry.
    const std::string u = record.params["u"];
    // Each signed path has its own parameter as the subject of the signature. The result is only
    // recorded; the reply does not depend on it.
    if (path == "/bv_q.php")
        record.signatureValid = record.params["k"] == expectedSignature(u, record.params["ai"]);
    else if (path == "/bv_event.php")
        record.signatureValid = record.params["k"] == expectedSignature(u, record.params["aei"]);
    else if (path == "/bv_keyword.php")
        record.signatureValid = record.params["k"] == expectedSignature(u, record.params["json"]);

    Scripted reply;
    HttpTestServer::Reply page;
    {
        std::lock_guard lock(mutex);
        // Stored before the reply is chosen, so requests answered with 404 are recorded too, and a
        // held query is visible to the test while it waits.
        records.push_back(record);
        if (path == "/bv_q.php") {
            if (!script.empty())
                reply = script[std::min(nextScripted++, script.size() - 1)];
        } else if (path == "/bv_keyword.php") {
            reply.body = keywordReply;
        } else if (path == "/page.html") {
            // Built under the lock because it reads the links, which a test may replace at any
            // time.
            std::string html = "<html><head><title>Promotion</title></head><body style=\"margin:0\">"
                               "<div style=\"background-color:#2a6fdb;height:800px\">";
            for (const auto& link : links)
                html += "<p><a href=\"" + link + "\">" + link + "</a></p>";
            html += "</div></body></html>";
            page.headers = { { "Content-Type", "text/html; charset=utf-8" } };
            page.body = html;
            return page;
        } else {
            page.status = 404;
            return page;
        }
    }
    // The lock is free by now, so other requests are answered while this one is held. The reply
    // goes out whatever the wait returns.
    if (reply.gate)
        static_cast<void>(reply.gate->waitFor(30)); // a slow server, on its own connection thread
    HttpTestServer::Reply answered;
    answered.headers = { { "Content-Type", "text/plain; charset=utf-8" } };
    answered.body = reply.body;
    return answered;
}

} // namespace test
