#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace kit {

// What a device stand-in was asked, in order, for tests to read; each call is also logged under
// the service's name. Entries never hold secrets (tokens, message contents).
// Thread: any; locked inside.
class RecordedCalls final {
public:
    explicit RecordedCalls(std::string service);
    RecordedCalls(const RecordedCalls&) = delete;
    RecordedCalls& operator=(const RecordedCalls&) = delete;

    void add(std::string call);
    std::vector<std::string> list() const;
    void clear();

private:
    const std::string service;
    mutable std::mutex mutex;
    std::vector<std::string> calls; // guarded by mutex
};

} // namespace kit
