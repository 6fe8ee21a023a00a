/*
 * Builds an HttpRequest for each kind of call and hands it to start(), which ties the client's
 * callbacks to this object. The callbacks gather status, length and body until finish() or fail()
 * ends the exchange and calls the matching block. A set `destination` marks a download and
 * `uploading` an upload, and the callbacks branch on both, so they must be set before start().
 * Nothing resets the gathered values, so an object serves one exchange only.
 */
#include "app/cloud/RestManager.h"

#include "kit/foundation/Paths.h"
#include "kit/net/MimeTypes.h"

#include <filesystem>
#include <fstream>
#include <random>

namespace {

kit::net::HttpHeaders headerList(const RestManager::Headers& headers)
{
    kit::net::HttpHeaders list;
    for (const auto& [name, value] : headers)
        list.push_back({ name, value });
    return list;
}

RestManager::Bytes bytesOf(const std::string& text)
{
    return { text.begin(), text.end() };
}

// Staying in the target's folder keeps the later rename within one file system, where it can
// replace the old file in one step. The random suffix keeps two downloads to the same target
// apart.
std::string temporaryNameBeside(const std::string& path)
{
    static std::mt19937_64 random { std::random_device {}() };
    return path + ".part-" + std::to_string(random());
}

} // namespace

// The one way to make an object, as Key is private. It must be owned by a shared_ptr because
// start() calls shared_from_this().
std::shared_ptr<RestManager> RestManager::create(kit::net::HttpClient& client)
{
    return std::make_shared<RestManager>(Key {}, client);
}

RestManager::RestManager(Key, kit::net::HttpClient& client)
    : client(client)
{
}

void RestManager::postData(
    Bytes body, const std::string& url, const Headers& headerDict, Success success, Failure failure)
{
    kit::net::HttpRequest request { "POST", url, headerList(headerDict), {}, {} };
    request.body.emplace_back(std::move(body));
    start(std::move(request), std::move(success), std::move(failure), {});
}

void RestManager::putData(
    Bytes body, const std::string& url, const Headers& headerDict, Success success, Failure failure)
{
    kit::net::HttpRequest request { "PUT", url, headerList(headerDict), {}, {} };
    // An empty body adds no part at all, whereas postData() adds its part even when it is empty.
    if (!body.empty())
        request.body.emplace_back(std::move(body));
    start(std::move(request), std::move(success), std::move(failure), {});
}

void RestManager::getData(const Headers& headerDict, const std::string& url, Success success, Failure failure)
{
    start({ "GET", url, headerList(headerDict), {}, {} }, std::move(success), std::move(failure), {});
}

void RestManager::deleteData(const Headers& headerDict, const std::string& url, Success success, Failure failure)
{
    start({ "DELETE", url, headerList(headerDict), {}, {} }, std::move(success), std::move(failure), {});
}

void RestManager::deleteFileWithUrl(const std::string& url, const Headers& header, Success success, Failure failure)
{
    deleteData(header, url, std::move(success), std::move(failure));
}

void RestManager::downloadFile(const Headers& headerDict, const std::string& url, const std::string& toFile,
    Progress progerss, Success success, Failure failure)
{
    destination = toFile;
    temporaryFile = temporaryNameBeside(toFile);
    start({ "GET", url, headerList(headerDict), {}, temporaryFile }, std::move(success), std::move(failure),
        std::move(progerss));
}

// The head ends with the blank line that separates the part's headers from the file's bytes. The
// tail starts with the line break that belongs to the closing boundary, not to the file, and the
// "--" after the boundary ends the form.
std::pair<std::string, std::string> RestManager::multipartFraming(const std::string& filePath)
{
    const std::string mimeType = kit::net::mimeTypeForExtension(kit::pathExtension(filePath));
    const std::string head = std::string("--") + boundary + "\r\n"
        + "Content-Disposition: form-data; name=\"file\"; filename=\"" + kit::lastPathComponent(filePath) + "\"\r\n"
        + "Content-Type: " + mimeType + "\r\n" + "Content-Transfer-Encoding: binary\r\n\r\n";
    const std::string tail = std::string("\r\n--") + boundary + "--\r\n";
    return { head, tail };
}

void RestManager::uploadFile(const std::string& filePath, const std::string& url, const Headers& header,
    Progress progerss, Success success, Failure failure)
{
    kit::net::HttpHeaders headers;
    if (const auto authorization = header.find("Authorization"); authorization != header.end())
        headers.push_back({ "Authorization", authorization->second });
    headers.push_back({ "Content-Type", std::string("multipart/form-data; boundary=") + boundary });
    const auto [head, tail] = multipartFraming(filePath);
    kit::net::HttpRequest request { "POST", url, std::move(headers), {}, {} };
    request.body.emplace_back(bytesOf(head));
    // Passed as a path, so the file's bytes are not loaded here; it must stand between head and
    // tail, as the parts go out in this order.
    request.body.emplace_back(std::filesystem::path(filePath));
    request.body.emplace_back(bytesOf(tail));
    uploading = true;
    start(std::move(request), std::move(success), std::move(failure), std::move(progerss));
}

void RestManager::start(
    kit::net::HttpRequest request, Success successBlock, Failure failureBlock, Progress progressBlock)
{
    success = std::move(successBlock);
    failure = std::move(failureBlock);
    progress = std::move(progressBlock);
    // The callbacks hold the object while the client keeps them, that is while the exchange runs.
    const auto self = shared_from_this();
    kit::net::HttpCallbacks callbacks;
    callbacks.onResponse = [this, self](const kit::net::HttpResponse& response) {
        status = response.status;
        expectedLength = response.expectedLength;
    };
    callbacks.onData = [this, self](std::span<const std::uint8_t> chunk) {
        received += static_cast<std::int64_t>(chunk.size());
        if (progress && !uploading) // an upload's progress counts what it sent, not its reply
            progress(received, expectedLength);
        responseData.insert(responseData.end(), chunk.begin(), chunk.end());
    };
    // Serves downloads to a file. The count is the total so far, so it replaces `received` instead
    // of being added, and a repeated count is dropped: 4096, 4096, 8192 reports twice.
    callbacks.onDownloadProgress = [this, self](std::int64_t receivedSoFar, std::int64_t) {
        if (!destination || receivedSoFar == received)
            return;
        received = receivedSoFar;
        if (progress)
            progress(received, expectedLength);
    };
    callbacks.onUploadProgress = [this, self](std::int64_t sent, std::int64_t total) {
        if (progress && !destination)
            progress(sent, total);
    };
    callbacks.onFinished = [this, self] { finish(); };
    callbacks.onFailed = [this, self](const kit::Error& error) { fail(error); };
    client.start(std::move(request), std::move(callbacks));
}

void RestManager::finish()
{
    if (destination) {
        std::error_code ignored;
        // A 404, for example, removes the temporary file and fails with code 404, leaving the old
        // file untouched.
        if (status < 200 || status > 299) {
            std::filesystem::remove(temporaryFile, ignored);
            fail({ errorDomain, static_cast<int>(status),
                "download answered with HTTP status " + std::to_string(status) });
            return;
        }
        std::error_code renamed;
        std::filesystem::rename(temporaryFile, *destination, renamed);
        if (renamed) {
            std::filesystem::remove(temporaryFile, ignored);
            fail({ errorDomain, renamed.value(), "cannot replace the downloaded file: " + renamed.message() });
            return;
        }
    }
    // The block is taken out and the rest cleared before it runs, so it finds the exchange already
    // closed. `status` is kept, so statusCode() still answers inside the block.
    const auto block = std::move(success);
    // A reply without content gives an empty body, not nullopt; nullopt stands for a download.
    const std::optional<Bytes> body = destination ? std::nullopt : std::optional<Bytes>(std::move(responseData));
    cleanUp();
    if (block)
        block(body);
}

// Reached from the client and from finish(). The temporary file may be gone by then, and removing
// a missing file is no error.
void RestManager::fail(const kit::Error& error)
{
    if (destination) {
        std::error_code ignored;
        std::filesystem::remove(temporaryFile, ignored);
    }
    const auto block = std::move(failure);
    cleanUp();
    if (block)
        block(error);
}

// A block may hold a shared_ptr to this very object; dropping the blocks breaks that cycle, which
// would otherwise keep the object alive for good.
void RestManager::cleanUp()
{
    success = nullptr;
    failure = nullptr;
    progress = nullptr;
}
