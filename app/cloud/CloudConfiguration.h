#pragma once

#include "kit/net/HttpClient.h"

#include <chrono>
#include <string>

// Where the cloud service is and how this application introduces itself to it: the host (with
// its port, if any), an extra certificate authority to trust, and the OAuth client's identifier
// and secret. Read from the property list named by $QUILLON_CLOUD_CONFIG, else from
// "CloudService.plist" in the resources (shipped empty: a deployment fills it in). Without a host
// the client sends nothing. Thread: any.
struct CloudConfiguration {
    std::string host;
    std::string caFile;
    std::string clientId;
    std::string clientSecret;
    // How long a request may go without data before it fails; not read from the file.
    std::chrono::seconds requestTimeout = kit::net::HttpClient::kDefaultTimeout;

    static CloudConfiguration load();
    // A missing or unreadable file, or missing keys, give empty values.
    static CloudConfiguration fromFile(const std::string& path);
};
