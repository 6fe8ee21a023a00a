// Throughput of kit::net against outside baselines in the same run: 200 MB through TcpSocket on
// loopback against a plain blocking-socket copy, and a 200 MB HTTP download to a file through
// HttpClient against `curl -o` of the same URL. The ratios are printed at the end; the targets
// are at least 0.9 for TCP and 0.8 for HTTP.
#include "kit/foundation/Completion.h"
#include "kit/foundation/LoopThread.h"
#include "kit/foundation/RunLoop.h"
#include "kit/net/HttpClient.h"
#include "kit/net/TcpListener.h"
#include "kit/net/TcpSocket.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <netinet/in.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Exactly 200 chunks of kChunk. The loops that step by whole chunks rely on this: with a total
// that is no multiple, the served file would come out longer than kTotal and the size checks after
// the downloads would fail.
constexpr std::size_t kTotal = 200u << 20;
constexpr std::size_t kChunk = 1u << 20;

// Shortest time of each measured path, keyed by the names given to report() and looked up again by
// printRatio(), so both must spell them alike.
std::map<std::string, double> bestSeconds;

// Hands the time to the library as this iteration's manual time and keeps the minimum: runs of
// 0.30, 0.25 and 0.28 s leave 0.25, so one disturbed run does not spoil the ratio.
void report(benchmark::State& state, const char* name, double seconds)
{
    state.SetIterationTime(seconds);
    auto& best = bestSeconds[name];
    // A new key starts at 0.0 in the map, so zero stands for "no run yet" and must not win the
    // minimum.
    best = best == 0 ? seconds : std::min(best, seconds);
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A listening POSIX socket on 127.0.0.1 with a port the system chose.
int listenOnLoopback(std::uint16_t& port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays zero here, which asks bind for a free one; getsockname then overwrites this
    // struct with the port in network byte order.
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd, 8);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

int connectTo(std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    return fd;
}

// Blocks until `total` bytes are handed to the kernel or the connection fails. A partial send
// needs no offset into the chunk, since its bytes are all the same.
void sendAll(int fd, std::size_t total)
{
    const std::vector<char> chunk(kChunk, 'x');
    for (std::size_t sent = 0; sent < total;) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return; without it SIGPIPE
        // would end the whole benchmark.
        const auto count = ::send(fd, chunk.data(), std::min(kChunk, total - sent), MSG_NOSIGNAL);
        if (count <= 0)
            return;
        sent += static_cast<std::size_t>(count);
    }
}

// The socket listens before the sender thread starts, so the connect succeeds from the backlog
// even if accept has not been reached. The clock covers connecting, copying and the sender's end,
// but not the listener's setup.
void BM_TcpPlainBlockingCopy(benchmark::State& state)
{
    for (auto _ : state) {
        std::uint16_t port = 0;
        const int listener = listenOnLoopback(port);
        const auto start = std::chrono::steady_clock::now();
        std::jthread sender([port] {
            const int fd = connectTo(port);
            sendAll(fd, kTotal);
            ::close(fd);
        });
        const int fd = ::accept(listener, nullptr, nullptr);
        std::vector<char> buffer(kChunk);
        std::size_t received = 0;
        while (received < kTotal) {
            const auto count = ::recv(fd, buffer.data(), buffer.size(), 0);
            if (count <= 0)
                break;
            received += static_cast<std::size_t>(count);
        }
        sender.join();
        report(state, "tcp plain", secondsSince(start));
        ::close(fd);
        ::close(listener);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTotal));
}

// Receives exact 1 MB reads on the main loop until all has come.
struct Receiver final : kit::net::TcpSocketDelegate {
    void socketDidRead(kit::net::TcpSocket& socket, std::vector<std::uint8_t> data, long) override
    {
        received += data.size();
        // Each delivery asks for the next read, so one is outstanding at a time. The 200th brings
        // the count to kTotal and asks for no more; a further read would wait for bytes that never
        // come.
        if (received < kTotal)
            socket.readExactly(kChunk, kit::net::TcpSocket::kNoTimeout, 0);
    }
    std::size_t received = 0;
};

void BM_TcpSocketCopy(benchmark::State& state)
{
    for (auto _ : state) {
        auto receiver = std::make_shared<Receiver>();
        // Held outside the accept handler so that the accepted socket lives on after the handler
        // returns.
        std::shared_ptr<kit::net::TcpSocket> server;
        auto listener = kit::net::TcpListener::create(
            kit::net::SocketLoop::main(), "127.0.0.1", 0, [&](kit::net::AcceptedSocket accepted) {
                server = kit::net::TcpSocket::adopt(kit::net::SocketLoop::main(), std::move(accepted), receiver);
                // Starts the chain of reads that socketDidRead() keeps going.
                server->readExactly(kChunk, kit::net::TcpSocket::kNoTimeout, 0);
            });
        // The client gets a loop thread of its own, so that sending does not share the main loop
        // with the receiving side.
        kit::LoopThread connection("sender");
        auto client = kit::net::TcpSocket::create(kit::net::SocketLoop::of(connection), {});
        const auto start = std::chrono::steady_clock::now();
        connection.post([&] { client->connect("127.0.0.1", (*listener)->port()); });
        std::jthread sender([&] {
            const std::vector<std::uint8_t> chunk(kChunk, 'x');
            // Only the first chunk is retried, because the connect was merely posted to the other
            // thread and may still be under way when this thread starts writing.
            for (std::size_t sent = 0; sent < kTotal; sent += kChunk)
                while (!client->writeAll(chunk, -1) && sent == 0)
                    std::this_thread::yield(); // until the connect completed
        });
        // The listener and the accepted socket belong to the main loop, so this thread has to turn
        // it: otherwise nothing would be accepted or read.
        kit::RunLoop::main().runUntil([&] { return receiver->received >= kTotal; }, 120);
        sender.join();
        report(state, "tcp kit", secondsSince(start));
        // The client is released on its own loop thread, after the time was taken. The posted
        // lambda refers to locals of this iteration, so the wait keeps them alive until it has
        // run.
        kit::Completion released;
        connection.post([&] {
            client.reset();
            released.signal();
        });
        released.wait();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTotal));
}

// A minimal HTTP/1.1 server that answers every request with one file, sent by sendfile so that
// it never limits the clients it serves.
class FileServer final {
public:
    explicit FileServer(std::filesystem::path file)
        : file(std::move(file))
        , listener(listenOnLoopback(port))
        , thread([this](std::stop_token stop) { serve(stop); })
    {
    }
    ~FileServer()
    {
        // The order matters: the stop request ends the loop after a connection being served, the
        // shutdown wakes a thread blocked in accept, and the descriptor is closed only after the
        // join, so the thread cannot use a number that was given to another file.
        thread.request_stop();
        ::shutdown(listener, SHUT_RDWR);
        thread.join();
        ::close(listener);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port) + "/large.bin"; }

private:
    // Serves one connection at a time on the server's thread. The request is read up to its blank
    // line and otherwise ignored.
    void serve(std::stop_token stop)
    {
        while (!stop.stop_requested()) {
            const int fd = ::accept(listener, nullptr, nullptr);
            if (fd < 0)
                return;
            std::string request;
            char buffer[4096];
            // The whole text is searched after each read, because the blank line may be split
            // between two of them.
            while (request.find("\r\n\r\n") == std::string::npos) {
                const auto count = ::recv(fd, buffer, sizeof buffer, 0);
                if (count <= 0)
                    break;
                request.append(buffer, static_cast<std::size_t>(count));
            }
            const auto size = std::filesystem::file_size(file);
            // One response per connection: the client learns the length from the header, and each
            // download connects anew.
            const auto head
                = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(size) + "\r\nConnection: close\r\n\r\n";
            ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
            const int in = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
            off_t offset = 0;
            // sendfile may move less than asked and advances `offset` by what it moved, so each
            // call asks for the rest: after a first 64 MB, 136 MB remain.
            while (offset < static_cast<off_t>(size)
                && ::sendfile(fd, in, &offset, size - static_cast<std::size_t>(offset)) > 0) { }
            ::close(in);
            ::close(fd);
        }
    }

    // Members are initialised in this order, and it matters: `port` gets its zero before
    // listenOnLoopback() writes the real value into it, and the thread starts last, when the file
    // and the listener it uses are ready.
    std::filesystem::path file;
    std::uint16_t port = 0;
    int listener = -1;
    std::jthread thread;
};

std::filesystem::path folder()
{
    // Runs on the first call only, so both HTTP benchmarks serve the same file and writing it
    // stays outside their timed parts.
    static const auto path = [] {
        auto made = std::filesystem::temp_directory_path() / ("quillon-net-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(made);
        std::ofstream out(made / "large.bin", std::ios::binary);
        const std::string chunk(kChunk, 'h');
        for (std::size_t written = 0; written < kTotal; written += kChunk)
            out << chunk;
        return made;
    }();
    return path;
}

void BM_HttpCurlDownload(benchmark::State& state)
{
    FileServer server(folder() / "large.bin");
    const auto target = folder() / "curl.bin";
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // Blocks this thread while the server answers from its own. The measured time includes
        // starting the shell and curl.
        const int status = std::system(("curl -s -o '" + target.string() + "' " + server.url()).c_str());
        report(state, "http curl", secondsSince(start));
        // The status is tested first because file_size throws when the file does not exist.
        if (status != 0 || std::filesystem::file_size(target) != kTotal)
            state.SkipWithError("curl failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTotal));
}

void BM_HttpClientDownload(benchmark::State& state)
{
    FileServer server(folder() / "large.bin");
    const auto target = folder() / "kit.bin";
    kit::net::HttpClient client;
    for (auto _ : state) {
        bool done = false;
        bool failed = false;
        const auto start = std::chrono::steady_clock::now();
        // Either callback sets `done`, so a failure ends the wait at once; `failed` then tells the
        // two endings apart. Both refer to locals of this iteration.
        client.start(kit::net::HttpRequest { .method = "GET", .url = server.url(), .sinkFile = target },
            { .onFinished = [&] { done = true; }, .onFailed = [&](const kit::Error&) { done = failed = true; } });
        kit::RunLoop::main().runUntil([&] { return done; }, 120);
        report(state, "http kit", secondsSince(start));
        if (failed || std::filesystem::file_size(target) != kTotal)
            state.SkipWithError("download failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTotal));
}

// Manual time makes the library use what report() passes instead of timing the whole loop body
// with its setup and teardown. The count is fixed, so every best time is taken from five runs.
BENCHMARK(BM_TcpPlainBlockingCopy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_TcpSocketCopy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_HttpCurlDownload)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_HttpClientDownload)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Baseline time over ours, so more than 1 means we are faster: 0.25 s against 0.20 s prints 1.25.
// When a filter left out either benchmark nothing is printed, and the check comes before
// operator[] could insert a zero to divide by.
void printRatio(const char* label, const char* ours, const char* baseline, double target)
{
    if (!bestSeconds.contains(ours) || !bestSeconds.contains(baseline))
        return;
    const double ratio = bestSeconds[baseline] / bestSeconds[ours];
    std::printf("%s: %.2f x the baseline (target >= %.1f)\n", label, ratio, target);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printRatio("TcpSocket, 200 MB on loopback vs a blocking-socket copy", "tcp kit", "tcp plain", 0.9);
    printRatio("HttpClient, 200 MB download to a file vs curl -o", "http kit", "http curl", 0.8);
    // The path is built again rather than taken from folder(), which would write the 200 MB file
    // just to delete it when only TCP benchmarks ran.
    std::error_code ignored;
    std::filesystem::remove_all(
        std::filesystem::temp_directory_path() / ("quillon-net-bench-" + std::to_string(::getpid())), ignored);
    return 0;
}
