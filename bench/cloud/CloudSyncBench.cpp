// A library of 1,000 documents in a tree of 110 folders synchronised with the cloud stand-in: from
// a home into an empty account, then from that account into an empty home, each from the sign-in
// until the library and the account agree. Beside the time it reports the requests the stand-in
// recorded by kind, and then runs a second full pass over the agreed state: the claim is that
// the second pass sends no request that changes anything (it only lists). After each direction
// curl sends the same requests again, one after another over one kept-alive connection, against
// the same stand-in and account state: the baseline of what the service and loopback allow.
#include "app/cloud/CloudSynchroniser.h"
#include "app/library/DocumentLibrary.h"
#include "bench/BaselineRatio.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/UserDefaults.h"
#include "tests/support/cloud/StandinProcess.h"
#include "tests/support/net/ChildProcess.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <strings.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr int kTopFolders = 10;
constexpr int kSubfolders = 10;
constexpr int kDocumentsPerFolder = 10; // in each subfolder: 1,000 in all
constexpr int kDocuments = kTopFolders * kSubfolders * kDocumentsPerFolder;
constexpr const char* kEmail = "bench@example.com";
// Generous: a loaded machine is slow, and a run that does not settle reports an error.
constexpr double kSettleSeconds = 1800;

// The requests the stand-in recorded from `from` up to `to`.
struct Span {
    std::size_t from = 0;
    std::size_t to = 0;
};

// What the stand-in recorded from one point on, by kind.
struct Requests {
    int all = 0;
    int listings = 0;
    int uploads = 0;
    int downloads = 0;
    int folders = 0;
    int changing = 0; // any request that is not a read: uploads, folders, renames, moves, removals
};

class Cloud final {
public:
    Cloud()
        : folder(fs::temp_directory_path() / kit::format("quillon-cloud-sync-bench-%d", ::getpid()))
    {
        fs::create_directories(folder);
        standin = std::make_unique<test::cloud::StandinProcess>(folder / "standin");
        standin->account(kEmail);
        standin->control("files", { { "email", kEmail }, { "path", "/Quillon" } });
        ::setenv("QUILLON_CLOUD_CONFIG", standin->configFile.c_str(), 1);
    }
    ~Cloud()
    {
        standin.reset();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    nlohmann::json requests() const { return standin->call("GET", "/control/requests", "").json(); }
    std::size_t recorded() const { return requests().size(); }
    Requests since(std::size_t mark) const
    {
        const auto all = requests();
        Requests counted;
        for (std::size_t index = mark; index < all.size(); ++index) {
            const std::string path = all[index]["path"];
            const std::string method = all[index]["method"];
            ++counted.all;
            counted.listings += path.ends_with("/files/list");
            counted.uploads += path.ends_with("/files/put");
            counted.downloads += path.ends_with("/files/get");
            counted.folders += path.ends_with("/files/folder");
            counted.changing += method != "GET" && path != "/oauth2/token";
        }
        return counted;
    }
    fs::path home(const std::string& name) const { return folder / name; }

    // The account as it was before the first synchronisation: only "/Quillon", empty.
    void emptyAccount() const
    {
        standin->control("remove", { { "email", kEmail }, { "path", "/Quillon" } });
        standin->control("files", { { "email", kEmail }, { "path", "/Quillon" } });
    }

    // Sends the requests of `span` again with curl, one after another over one kept-alive
    // connection, with their bodies and headers (the events socket's upgrade is no plain request
    // and is left out). Returns the connections curl opened, or none when curl failed.
    std::optional<int> replayWithCurl(const Span& span) const
    {
        const auto all = requests();
        const fs::path config = folder / "replay.curl";
        std::ofstream out(config);
        for (std::size_t index = span.from; index < span.to && index < all.size(); ++index) {
            const auto& request = all[index];
            if (request["path"] == "/events")
                continue;
            if (out.tellp() > 0)
                out << "next\n";
            // Each "next" starts the options afresh: the authority goes with every request.
            out << "cacert = " << quoted(standin->caFile) << "\n"
                << "url = " << quoted("https://" + standin->host + request["target"].get<std::string>()) << "\n"
                << "request = " << quoted(request["method"].get<std::string>()) << "\n";
            for (const auto& [name, value] : request["headers"].items())
                if (::strcasecmp(name.c_str(), "Host") != 0 && ::strcasecmp(name.c_str(), "Content-Length") != 0)
                    out << "header = " << quoted(name + ": " + value.get<std::string>()) << "\n";
            // As our client does: the body follows its head at once, with no wait for "100 Continue".
            out << "header = \"Expect:\"\n";
            if (request.contains("bodyFile"))
                out << "data-binary = " << quoted("@" + request["bodyFile"].get<std::string>()) << "\n";
            out << "output = \"/dev/null\"\nwrite-out = \"%{num_connects}\\n\"\n";
        }
        out.close();
        test::ChildProcess curl("timeout 600 curl -sS -K " + test::cloud::shellQuoted(config.string()));
        const std::string connects = curl.readAll();
        if (curl.wait() != 0)
            return std::nullopt;
        int opened = 0;
        std::istringstream lines(connects);
        for (int count = 0; lines >> count;)
            opened += count;
        return opened;
    }

    // The account holds the tree once the first benchmark (or the second, run alone) sent it.
    bool filled = false;
    // What each direction sent, for its curl baseline.
    std::optional<Span> homeIntoAccount;
    std::optional<Span> accountIntoHome;

private:
    // A value of curl's configuration file, in its double quotes.
    static std::string quoted(const std::string& text)
    {
        std::string out = "\"";
        for (const char c : text)
            out += c == '"' || c == '\\' ? std::string { '\\', c } : std::string(1, c);
        return out + "\"";
    }

    fs::path folder;
    std::unique_ptr<test::cloud::StandinProcess> standin;
};

Cloud& cloud()
{
    static Cloud shared;
    return shared;
}

// One home signed in to the stand-in account with its own synchroniser.
class Home final {
public:
    // `filled`: the tree of documents is made in the catalogue and on disk first.
    Home(const fs::path& folder, bool filled)
    {
        ::setenv("QUILLON_HOME", folder.c_str(), 1);
        if (!kit::createHomeFolders())
            std::abort();
        kit::UserDefaults::standard()->setBool(CloudSynchroniser::kLoginKey, true);
        library = std::move(*DocumentLibrary::create(DocumentFolders::inHome()));
        auto& xml = library->catalogue();
        const int local = xml.getLocalRootKey() ? xml.getLocalRootKey() : xml.addRoot("Local");
        static_cast<void>(library->store().fileManager().createDirectory("Documents/Local", false));
        if (filled)
            makeTree(local);
        if (!library->store().writeXmlFile())
            std::abort();
        sync = std::make_unique<CloudSynchroniser>(*library);
        sync->internetReachable = true;
    }
    ~Home()
    {
        sync.reset(); // its client's replies reach it no more
        library.reset();
    }

    // Signs in, which starts the first full pass, and waits until the library and the account agree.
    bool signInAndSettle()
    {
        bool refused = false;
        sync->koofrLoginWithUserName(
            kEmail, "pw", [] {}, [&](const std::optional<kit::Error>&) { refused = true; });
        return settle([&] { return refused; }) && !refused;
    }
    bool passAndSettle()
    {
        sync->pass.syncKoofrMountsAndActivities(true, true);
        return settle([] { return false; });
    }

private:
    void makeTree(int local)
    {
        auto& xml = library->catalogue();
        const fs::path documents = fs::path(library->store().folders().userDataFolder()) / "Documents";
        int made = 0;
        for (int top = 0; top < kTopFolders; ++top) {
            const int topKey = newFolder(local, kit::format("Area %d", top));
            for (int sub = 0; sub < kSubfolders; ++sub) {
                const int subKey = newFolder(topKey, kit::format("Room %d", sub));
                const fs::path directory = documents / *xml.getFolderPath(subKey);
                for (int index = 0; index < kDocumentsPerFolder; ++index, ++made) {
                    const std::string name = kit::format("Plan %d.qlf", made);
                    std::ofstream(directory / name, std::ios::binary)
                        << kit::format("document %d ", made) << std::string(2048, 'q');
                    CatalogueFileFields fields;
                    fields.title = kit::deletingPathExtension(name);
                    fields.file = name;
                    fields.fileSize = 2048;
                    xml.addFileToFolder(subKey, fields);
                }
            }
        }
    }
    int newFolder(int parent, const std::string& title)
    {
        auto& xml = library->catalogue();
        CatalogueFolderFields fields;
        fields.title = title;
        fields.password = "";
        fields.passwordType = 0;
        const int key = xml.insertFolderToFolder(parent, fields, 0);
        static_cast<void>(
            library->store().fileManager().createDirectory("Documents/" + *xml.getFolderPath(key), false));
        return key;
    }
    // Every document of the catalogue holds the cloud's content hash.
    bool everyDocumentInStep() const
    {
        int inStep = 0;
        const std::function<bool(const CatalogueElement&)> walk = [&](const CatalogueElement& element) {
            for (std::size_t index = 0; index < element.childCount(); ++index) {
                const auto& child = element.child(index);
                if (const auto file = getFileFromXMLElement(child)) {
                    if (file->koofrHash.empty() || file->koofrHash == CloudTransfers::kDownloading
                        || file->koofrHash == CloudTransfers::kUpdateRequired)
                        return false;
                    ++inStep;
                } else if (!walk(child)) {
                    return false;
                }
            }
            return true;
        };
        return walk(library->catalogue().xmlDocument()) && inStep == kDocuments;
    }
    // Nothing more can come of the work started: no pass step, no record and no listing on its
    // way, and every document in step.
    bool settle(const std::function<bool()>& failed)
    {
        const auto& queue = sync->queue;
        return kit::RunLoop::main().runUntil(
            [&] {
                return failed()
                    || (sync->isLoggedInToKoofr() && !sync->pass.fetchingMounts && !sync->pass.fetchingActivities
                        && sync->comparison.listingsInFlight() == 0 && !queue.koofrActionExecuting && queue.koofrQueue
                        && queue.koofrQueue->empty() && everyDocumentInStep());
            },
            kSettleSeconds);
    }

    std::shared_ptr<DocumentLibrary> library;
    std::unique_ptr<CloudSynchroniser> sync;
};

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void report(benchmark::State& state, const Requests& first, const Requests& second, const char* direction)
{
    state.counters["requests"] = first.all;
    state.counters["listings"] = first.listings;
    state.counters["uploads"] = first.uploads;
    state.counters["downloads"] = first.downloads;
    state.counters["folders_made"] = first.folders;
    state.counters["second_pass_requests"] = second.all;
    state.counters["second_pass_changing"] = second.changing;
    std::printf("%s: a second pass sends %d requests, %d of them changing (target 0: %s)\n", direction, second.all,
        second.changing, second.changing == 0 ? "met" : "MISSED");
}

// Times `home`'s sign-in until it agrees with the account, then runs the second pass. Keeps the
// requests of the first in `sent`.
void syncAndPassAgain(benchmark::State& state, Home& home, const char* direction, std::optional<Span>& sent)
{
    auto& shared = cloud();
    const auto mark = shared.recorded();
    const auto start = std::chrono::steady_clock::now();
    if (!home.signInAndSettle()) {
        state.SkipWithError("the library and the account did not come to agree");
        return;
    }
    const double seconds = secondsSince(start);
    state.SetIterationTime(seconds);
    state.counters["documents_per_s"] = kDocuments / seconds;
    const Requests first = shared.since(mark);
    sent = Span { mark, mark + static_cast<std::size_t>(first.all) };
    const auto secondMark = shared.recorded();
    if (!home.passAndSettle()) {
        state.SkipWithError("the second pass did not end");
        return;
    }
    report(state, first, shared.since(secondMark), direction);
}

void BM_SyncHomeIntoEmptyAccount(benchmark::State& state)
{
    auto& shared = cloud();
    for (auto _ : state) {
        if (shared.filled) {
            state.SkipWithError("the account is no longer empty");
            return;
        }
        Home home(shared.home("sender"), true);
        syncAndPassAgain(state, home, "home into an empty account", shared.homeIntoAccount);
        shared.filled = true;
    }
}

void BM_SyncAccountIntoEmptyHome(benchmark::State& state)
{
    auto& shared = cloud();
    if (!shared.filled) { // run alone: the account is filled first, untimed
        Home sender(shared.home("sender"), true);
        if (!sender.signInAndSettle()) {
            state.SkipWithError("the account could not be filled");
            return;
        }
        shared.filled = true;
    }
    int run = 0;
    for (auto _ : state) {
        Home home(shared.home(kit::format("receiver-%d", run++)), false);
        syncAndPassAgain(state, home, "account into an empty home", shared.accountIntoHome);
    }
}

// Times curl sending the requests of `sent` again; `before` puts the account back as it was.
void replayWithCurl(benchmark::State& state, const std::optional<Span>& sent, const std::function<void()>& before)
{
    if (!sent) {
        state.SkipWithError("runs after its synchronisation benchmark");
        return;
    }
    for (auto _ : state) {
        before();
        const auto start = std::chrono::steady_clock::now();
        const auto connections = cloud().replayWithCurl(*sent);
        state.SetIterationTime(secondsSince(start));
        if (!connections) {
            state.SkipWithError("curl failed");
            return;
        }
        state.counters["requests"] = static_cast<double>(sent->to - sent->from);
        state.counters["connections"] = *connections;
    }
}

void BM_CurlHomeIntoEmptyAccount(benchmark::State& state)
{
    replayWithCurl(state, cloud().homeIntoAccount, [] { cloud().emptyAccount(); });
}

void BM_CurlAccountIntoEmptyHome(benchmark::State& state)
{
    replayWithCurl(state, cloud().accountIntoHome, [] {});
}

} // namespace

// In this order: each curl baseline sends the requests of the synchronisation before it, and the
// account the first baseline fills again is the one the second direction reads.
BENCHMARK(BM_SyncHomeIntoEmptyAccount)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurlHomeIntoEmptyAccount)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SyncAccountIntoEmptyHome)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurlAccountIntoEmptyHome)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // At least 100 documents a second each way.
    const bench::TimeClaim times[] = {
        { "home into an empty account", "BM_SyncHomeIntoEmptyAccount/iterations:1/manual_time", kDocuments / 100.0 },
        { "account into an empty home", "BM_SyncAccountIntoEmptyHome/iterations:1/manual_time", kDocuments / 100.0 },
    };
    const bench::RatioClaim ratios[] = {
        { "home into an empty account / the same requests one after another with curl",
            { "BM_SyncHomeIntoEmptyAccount/iterations:1/manual_time" },
            { "BM_CurlHomeIntoEmptyAccount/iterations:1/manual_time" }, 1.5 },
        { "account into an empty home / the same requests one after another with curl",
            { "BM_SyncAccountIntoEmptyHome/iterations:1/manual_time" },
            { "BM_CurlAccountIntoEmptyHome/iterations:1/manual_time" }, 1.5 },
    };
    return bench::runWithClaims(argc, argv, ratios, times);
}
