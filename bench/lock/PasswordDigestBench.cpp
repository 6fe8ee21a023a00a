// One check of a typed password against its stored form (a PBKDF2-HMAC-SHA256 derivation of
// 100,000 iterations) against `openssl kdf` deriving with the same parameters. The command line
// tool pays for starting a process too; the point is that our derivation is no slower than the
// library's own, so the unlock screen's background check costs what the iteration count asks.
#include "app/filemanager/lock/PasswordDigest.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

const std::string kPassword = "Kitchen42";

void passwordDigestMatch(benchmark::State& state)
{
    const std::string stored = PasswordDigest::make(kPassword);
    for (auto _ : state) {
        const bool matched = PasswordDigest::matches(stored, kPassword);
        benchmark::DoNotOptimize(matched);
        if (!matched)
            state.SkipWithError("the stored password did not match");
    }
}

void opensslKdf(benchmark::State& state)
{
    const std::string command = "openssl kdf -keylen 32 -kdfopt digest:SHA256 -kdfopt pass:" + kPassword
        + " -kdfopt hexsalt:00112233445566778899aabbccddeeff -kdfopt iter:"
        + std::to_string(PasswordDigest::kIterations) + " PBKDF2 > /dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("openssl kdf failed");
    }
}

} // namespace

BENCHMARK(passwordDigestMatch)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(opensslKdf)->Unit(benchmark::kMillisecond)->UseRealTime();
