#pragma once

#include "kit/foundation/Date.h"

#include <functional>
#include <optional>
#include <string>

// Failed password or passcode entries in a row, and the wait they impose: the first four cost
// nothing, then each failure blocks entry for 2, 4, 8 … seconds, at most five minutes, so that a
// stolen device cannot be unlocked by trying every four-digit passcode. Times are calendar dates,
// so that a block can outlive the process; a block never lasts longer than its failure count
// allows, so that turning the device's clock back cannot lock the owner out.
// Thread: main.
class PasswordAttempts final {
public:
    static constexpr int kFreeFailures = 4;
    static constexpr double kLongestBlock = 300;

    // The block that the `failures`-th failure in a row starts, in seconds.
    static double blockAfter(int failures);

    PasswordAttempts() = default;
    PasswordAttempts(int failures, std::optional<kit::Date> retryDate);

    int failures() const { return failureCount; }
    std::optional<kit::Date> retryDate() const { return retryAt; }
    // Seconds until entry opens again; 0 while it is open.
    double remainingSeconds() const;
    bool blocked() const { return remainingSeconds() > 0; }

    void recordFailure();
    void recordSuccess();

    // The attempts on a folder passcode, by its stored value, for the life of the process.
    static PasswordAttempts& forPasscode(const std::string& stored);

    // The calendar clock the blocks are measured on; tests put the manual clock behind it.
    static kit::Date now();
    static void setClock(std::function<kit::Date()> clock);

private:
    int failureCount = 0;
    std::optional<kit::Date> retryAt;
};
