#pragma once

#include "kit/net/DnsSd.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The sharing controller's memory of the computers around it: per IPv4 address, a display name
// learnt from the AFP servers Macs announce by DNS-SD, and the user's consent. Records live in
// memory only and are never removed.
// Thread: browsing runs on the main thread; the table is read and changed from any thread, locked
// inside (the AFP session threads ask too).
class FSResolveNames final {
public:
    enum Status : int { kUnknown = 0, kAsked = 1, kAllowed = 2, kDenied = 3 };

    struct Record {
        std::string ip; // dotted text, the record's identity
        std::string name; // the DNS-SD service name; empty when none is known
        int status = kUnknown;
        bool operator==(const Record&) const = default;
    };

    // Starts browsing for "_afpovertcp._tcp" at once; browsing stops when the object goes. Thread: main.
    explicit FSResolveNames(std::shared_ptr<kit::net::DnsSd> dnsSd);
    ~FSResolveNames();
    FSResolveNames(const FSResolveNames&) = delete;
    FSResolveNames& operator=(const FSResolveNames&) = delete;

    // The status; an address without a record gets one (empty name, status 0).
    int canConnectToIp(const std::string& ip);
    // Status 2 / 3, creating the record first when missing.
    void allowConnectionToIp(const std::string& ip);
    void denyConnectionToIp(const std::string& ip);
    // Sets the status of an existing record; nothing for an unknown address.
    void setStatusForIp(const std::string& ip, int status);
    std::string getNameForIp(const std::string& ip) const;
    // "0.0.0.0" is ignored; a known address takes the new name and keeps its status; otherwise a
    // new record {ip, name, 0}.
    void addPairWithIp(const std::string& ip, const std::string& name);
    std::optional<Record> getDictForIp(const std::string& ip) const;

private:
    void didFindService(const kit::net::DnsSdService& service);
    void didResolve(const std::string& serviceName, const kit::Expected<kit::net::DnsSdResolved>& resolved);
    Record& recordForIp(const std::string& ip); // with the lock held

    std::shared_ptr<kit::net::DnsSd> dnsSd;
    std::unique_ptr<kit::net::DnsSdOperation> serviceBrowser;
    std::map<std::string, std::unique_ptr<kit::net::DnsSdOperation>> services; // resolving, by name; main thread
    std::shared_ptr<int> alive = std::make_shared<int>(0); // lets posted work see the object has gone
    mutable std::mutex tableMutex; // guards ipNamePairs
    std::vector<Record> ipNamePairs;
};
