#pragma once

#include "tests/support/net/HttpTestServer.h"
#include "tests/support/net/TestCa.h"
#include "kit/foundation/Completion.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace test {

// The promotion server on loopback over HTTPS: "bv_q.php" answers what the test scripted (in
// order; the last one again when the script runs out), "bv_event.php" and "bv_keyword.php" are
// recorded with their decoded parameters and whether their "k" is the signature this server
// works out itself, and "/page.html" serves a promotion page whose links are page commands.
class PromotionStandin final {
public:
    struct Received {
        std::string path;
        std::map<std::string, std::string> params; // decoded
        std::string rawQuery;
        bool signatureValid = false;
    };
    struct Scripted {
        std::string body;
        // When set, the answer waits until the test raises it (deadline 30 s).
        std::shared_ptr<kit::Completion> gate;
    };

    PromotionStandin();
    ~PromotionStandin();

    // "127.0.0.1:port", as the configuration names it.
    std::string host() const;
    std::string pageURL(const std::string& path = "/page.html") const;
    // Writes a configuration naming this server and its authority; its path.
    std::filesystem::path writeConfiguration(const std::filesystem::path& folder) const;

    void scriptQueries(std::vector<Scripted> replies);
    void setKeywordReply(std::string body);
    // The links of the promotion page.
    void setPageLinks(std::vector<std::string> links);
    std::vector<Received> received(const std::string& path) const;
    // The connections the server has taken and that neither side has ended yet.
    std::size_t openConnections() const;

    // The signature as the server checks it: MD5 of the lower-cased identifier, "407", the
    // lower-cased subject with "." as "qv", and "kpq".
    static std::string expectedSignature(const std::string& advertisingId, const std::string& subject);
    static std::map<std::string, std::string> decodeQuery(const std::string& query);

private:
    HttpTestServer::Reply answer(const HttpTestServer::Request& request);

    TestCa ca;
    mutable std::mutex mutex; // guards the script, the records and the page
    std::vector<Scripted> script;
    std::size_t nextScripted = 0;
    std::string keywordReply = "OK";
    std::vector<std::string> links;
    std::vector<Received> records;
    std::unique_ptr<HttpTestServer> server;
};

} // namespace test
