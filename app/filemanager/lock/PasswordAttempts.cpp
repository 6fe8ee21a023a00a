/*
 * Turns a count of failures in a row into a waiting time and measures what is left of it on a
 * replaceable clock. recordFailure() sets the end of the wait, remainingSeconds() reads it, and
 * recordSuccess() clears both values.
 */
#include "app/filemanager/lock/PasswordAttempts.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

std::function<kit::Date()>& clockSource()
{
    static std::function<kit::Date()> source;
    return source;
}

} // namespace

double PasswordAttempts::blockAfter(int failures)
{
    if (failures <= kFreeFailures)
        return 0;
    // 2^(failures - 4) seconds; past 2^9 the cap holds anyway, so the power stays small.
    return std::min(kLongestBlock, std::ldexp(1.0, std::min(failures - kFreeFailures, 9)));
}

PasswordAttempts::PasswordAttempts(int failures, std::optional<kit::Date> retryDate)
    : failureCount(std::max(0, failures))
    , retryAt(retryDate)
{
}

double PasswordAttempts::remainingSeconds() const
{
    if (!retryAt)
        return 0;
    const double left = retryAt->timeIntervalSince1970 - now().timeIntervalSince1970;
    // After five failures the limit is 2 seconds, so a clock set back one hour still gives 2 and
    // not 3602.
    return std::clamp(left, 0.0, blockAfter(failureCount));
}

void PasswordAttempts::recordFailure()
{
    ++failureCount;
    const double block = blockAfter(failureCount);
    if (block > 0)
        retryAt = kit::Date { now().timeIntervalSince1970 + block };
}

void PasswordAttempts::recordSuccess()
{
    failureCount = 0;
    retryAt.reset();
}

PasswordAttempts& PasswordAttempts::forPasscode(const std::string& stored)
{
    static std::map<std::string, PasswordAttempts> attempts;
    // The first request for a value creates an entry with no failures.
    return attempts[stored];
}

kit::Date PasswordAttempts::now()
{
    const auto& source = clockSource();
    return source ? source() : kit::Date::now();
}

void PasswordAttempts::setClock(std::function<kit::Date()> clock)
{
    clockSource() = std::move(clock);
}
