#pragma once

#include "kit/foundation/Error.h"
#include "kit/net/HttpClient.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Carries exactly one HTTP exchange with the cloud service and reports its end through blocks:
// plain bodies, a download streamed to a file, and the one multipart upload. It knows nothing of
// the service (no base URL, token or JSON). An HTTP error status is not a failure: the reply
// completes through success and `statusCode` holds the status; only a download judges the status,
// so that an error page never replaces a file. Exactly one of success and failure is called, on
// the main thread; the blocks are dropped right after. The exchange keeps the object alive while
// it runs. Thread: main.
class RestManager final : public std::enable_shared_from_this<RestManager> {
    struct Key {
        explicit Key() = default;
    };

public:
    using Bytes = std::vector<std::uint8_t>;
    using Headers = std::map<std::string, std::string>;
    using Success = std::function<void(const std::optional<Bytes>& body)>; // nothing for a download
    using Failure = std::function<void(const kit::Error& error)>;
    using Progress = std::function<void(std::int64_t done, std::int64_t total)>;

    static constexpr const char* boundary = "BOUNDARYBOUNDARYBOUNDARYBOUNDARY";
    // Failures of its own: a download answered with a status outside 200–299 (the code is that
    // status), or a downloaded file that cannot replace the old one (the code is the errno).
    static constexpr const char* errorDomain = "RestManager";

    // `client` carries the exchange and must outlive it.
    static std::shared_ptr<RestManager> create(kit::net::HttpClient& client);
    explicit RestManager(Key, kit::net::HttpClient& client);

    void postData(Bytes body, const std::string& url, const Headers& headerDict, Success success, Failure failure);
    void putData(Bytes body, const std::string& url, const Headers& headerDict, Success success, Failure failure);
    void getData(const Headers& headerDict, const std::string& url, Success success, Failure failure);
    void deleteData(const Headers& headerDict, const std::string& url, Success success, Failure failure);
    void deleteFileWithUrl(const std::string& url, const Headers& header, Success success, Failure failure);
    // The body goes to a temporary file beside `toFile`, which replaces `toFile` only when the whole
    // body arrived with a 2xx status: a broken exchange or an error reply leaves `toFile` as it was.
    void downloadFile(const Headers& headerDict, const std::string& url, const std::string& toFile, Progress progerss,
        Success success, Failure failure);
    // Sends the file as the part "file" of a multipart form, with only the "Authorization" header of
    // `header` and the multipart "Content-Type". A file that cannot be read fails before anything is
    // sent.
    void uploadFile(const std::string& filePath, const std::string& url, const Headers& header, Progress progerss,
        Success success, Failure failure);

    std::int64_t statusCode() const { return status; }
    std::int64_t expectedContentLength() const { return expectedLength; }
    std::int64_t bytesDownloaded() const { return received; }

    // The multipart body's text before and after the file's bytes, as sent.
    static std::pair<std::string, std::string> multipartFraming(const std::string& filePath);

private:
    void start(kit::net::HttpRequest request, Success success, Failure failure, Progress progress);
    void finish();
    void fail(const kit::Error& error);
    void cleanUp();

    kit::net::HttpClient& client;
    std::int64_t expectedLength = -1;
    std::int64_t received = 0;
    std::int64_t status = 0;
    Bytes responseData;
    std::optional<std::string> destination; // of a download
    std::string temporaryFile; // of a download, beside the destination
    bool uploading = false;
    Progress progress;
    Success success;
    Failure failure;
};
