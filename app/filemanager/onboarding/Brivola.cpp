// The cross-promotion service's protocol side: the query, its parameters and signature, events,
// goals and the attribution upload.
#include "app/filemanager/onboarding/Brivola.h"

#include "app/filemanager/onboarding/BrivolaSDCont.h"
#include "app/foundation/FMSDCont.h"
#include "app/sharing/afp/AFPUUID.h"
#include "kit/foundation/Bundle.h"
#include "kit/foundation/Completion.h"
#include "kit/foundation/Locale.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Md5.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/Application.h"
#include "kit/ui/Device.h"

#include <nlohmann/json.hpp>

namespace {

// The platform's default request time-out, and a little more for the hop to the main thread.
constexpr double kQueryDeadline = 75;

std::shared_ptr<kit::UserDefaults> defaults()
{
    return kit::UserDefaults::standard();
}

std::mutex attributionMutex; // guards attributionClient
std::shared_ptr<SearchAdsAttribution> attributionClient = std::make_shared<SearchAdsAttribution>();

// A stored random identifier: this platform has neither an advertising nor a vendor identifier.
std::string storedIdentifier(const char* key)
{
    static std::mutex mutex; // makes the first one once, even when two threads ask
    std::lock_guard lock(mutex);
    if (auto stored = defaults()->stringForKey(key); stored && !stored->empty())
        return *stored;
    const std::string made = randomUUIDText();
    defaults()->setString(key, made);
    static_cast<void>(defaults()->synchronize());
    return made;
}

// Copies a value tree into JSON by trying each kind in turn and recursing into lists and
// dictionaries; a value of no listed kind becomes null.
nlohmann::json toJson(const kit::Value& value)
{
    if (const auto* text = value.string())
        return *text;
    if (const auto* flag = value.boolean())
        return *flag;
    if (const auto* number = value.integer())
        return *number;
    if (const auto* number = value.real())
        return *number;
    if (const auto* list = value.array()) {
        auto array = nlohmann::json::array();
        for (const auto& item : *list)
            array.push_back(toJson(item));
        return array;
    }
    if (const auto* dictionary = value.dictionary()) {
        auto object = nlohmann::json::object();
        for (const auto& [key, item] : *dictionary)
            object[key] = toJson(item);
        return object;
    }
    return nullptr;
}

// Sends one signed report; the reply and any failure are ignored unless `reply` is given.
void sendReport(
    const char* path, const brivola::Params& params, std::function<void(std::optional<std::string>)> reply = {})
{
    const auto configuration = BrivolaConfiguration::load();
    const std::string address = configuration.address(path);
    // Without an address nothing is sent and `reply` is not called.
    if (address.empty())
        return;
    brivola::fetch(brivola::appendParams(address, brivola::encodeParams(params)), configuration.caFile,
        [reply](std::optional<std::string> body, std::optional<kit::Error>) {
            if (reply)
                reply(std::move(body));
        });
}

} // namespace

std::shared_ptr<Brivola> Brivola::create(std::weak_ptr<BrivolaDelegate> delegate)
{
    return std::make_shared<Brivola>(std::move(delegate));
}

Brivola::Brivola(std::weak_ptr<BrivolaDelegate> owner)
    : kit::View(FMSDCont::shared().screenRect())
    , delegate(std::move(owner))
{
    // The handler holds a bare `this`, which stays valid only because the destructor removes the
    // observer.
    endObserver = kit::NotificationCenter::defaultCenter().addObserver(
        kit::kApplicationWillTerminateNotification, nullptr, [this](const kit::Notification&) { abandonQueries(); });
}

Brivola::~Brivola()
{
    kit::NotificationCenter::defaultCenter().removeObserver(endObserver);
    pendingOpen.cancel();
    pendingSweep.cancel();
    for (const auto id : videoObservers)
        kit::NotificationCenter::defaultCenter().removeObserver(id);
}

std::shared_ptr<Brivola> Brivola::self()
{
    return std::static_pointer_cast<Brivola>(shared_from_this());
}

void Brivola::setBVCustomAppString(std::string text)
{
    std::lock_guard lock(customMutex);
    customAppString = std::move(text);
}

std::string Brivola::BVCustomAppString() const
{
    std::lock_guard lock(customMutex);
    return customAppString;
}

std::string Brivola::getMD5FromString(const std::string& text)
{
    return kit::md5Hex(text);
}

std::string Brivola::getAdvertisingIdentifier()
{
    return storedIdentifier("advertisingIdentifier");
}

std::string Brivola::getIdentifierForVendor()
{
    return storedIdentifier("identifierForVendor");
}

std::string Brivola::getSystemVersion()
{
    return brivola::reducedSystemVersion(kit::Device::systemVersion());
}

std::string Brivola::getAppParams(const std::string& customString)
{
    const auto configuration = BrivolaConfiguration::load();
    const auto& bundle = kit::Bundle::main();
    const std::string advertisingId = getAdvertisingIdentifier();
    const std::string bundleId = bundle.bundleIdentifier();
    const auto languages = kit::preferredLanguages();
    // The signature under "k" is computed from the same advertising and bundle identifiers that
    // are sent as "u" and "ai", so these must stay in step. With no preferred language "l" is
    // empty.
    return brivola::encodeParams({
        { "m", BrivolaSDCont::deviceName() },
        { "v", getSystemVersion() },
        { "u", advertisingId },
        { "l", languages.empty() ? std::string() : languages.front() },
        { "r", kit::currentLocaleCountryCode() },
        { "ai", bundleId },
        { "av", brivola::twoDecimals(bundle.shortVersionString()) },
        { "cs", customString },
        { "jb", "0" },
        { "ver", brivola::kProtocolVersion },
        { "uv", getIdentifierForVendor() },
        { "k", brivola::signature(configuration.signing, advertisingId, bundleId) },
    });
}

std::string Brivola::appendParamsToURL(const std::string& url) const
{
    return brivola::appendParams(url, getAppParams(BVCustomAppString()));
}

// Registers the query, blocks until it is answered, parses the reply and posts it to the main
// thread. Answers true when the reply has a button URL; a failed or timed-out query still reaches
// the delegate, with the values of a default reply.
bool Brivola::sendBrivolaRequest()
{
    const auto configuration = BrivolaConfiguration::load();
    const std::string address = configuration.address("bv_q.php");
    struct Outcome {
        kit::Completion done;
        std::optional<std::string> body;
        std::optional<kit::Error> error;
    };
    // Shared with the fetch callback, so an answer that comes after the wait was given up still
    // writes into a live object.
    auto outcome = std::make_shared<Outcome>();
    {
        std::lock_guard lock(queryMutex);
        // The flag is tested and the query registered under one lock: either this query sees that
        // the application ended, or abandonQueries finds it in the list and wakes it.
        if (applicationEnded)
            return false;
        std::erase_if(runningQueries, [](const auto& query) { return query.expired(); });
        // Points at `done` but shares ownership of the whole outcome, so the entry expires with
        // the outcome and locking it keeps all of it alive.
        runningQueries.push_back(std::shared_ptr<kit::Completion>(outcome, &outcome->done));
    }
    if (!address.empty()) {
        brivola::fetch(appendParamsToURL(address), configuration.caFile,
            [outcome](std::optional<std::string> body, std::optional<kit::Error> error) {
                outcome->body = std::move(body);
                outcome->error = std::move(error);
                outcome->done.signal();
            });
        // Wakes on the answer, on abandonQueries, or after 75 seconds; only the last sets the
        // time-out error.
        if (!outcome->done.waitFor(kQueryDeadline))
            outcome->error = kit::Error { "Brivola", 1, "no answer in time" };
    }
    brivola::Reply reply;
    // An abandoned query is signalled without a body, so it takes the failure branch, with code 0.
    if (outcome->body && outcome->done.isSignalled()) {
        reply = brivola::parseReply(*outcome->body);
    } else if (!address.empty()) {
        // The code and the host only: the address carries identifiers and the custom text. A
        // promotion server out of reach is no fault of this device: the button just stays hidden.
        const auto code = outcome->error ? outcome->error->code : 0;
        kit::logInfo(
            kit::format("sendBrivolaRequest ERROR: %@", kit::format("error %d, host %@", code, configuration.host)));
    }
    std::weak_ptr<kit::View> weakSelf = shared_from_this();
    // The block may run after the view is gone, hence the weak pointer; the fields are written
    // here because the main thread reads them without a lock.
    kit::dispatchMain([weakSelf, reply] {
        auto view = weakSelf.lock();
        if (!view)
            return;
        auto& brivola = static_cast<Brivola&>(*view);
        brivola.applyReply(reply);
        if (auto owner = brivola.delegate.lock())
            owner->BrivolaState(brivola);
    });
    // Taken from the local reply: the block above may not have run yet, so `buttonURL` could still
    // be the old one.
    return !reply.buttonURL.empty();
}

// Sets the flag so that later queries return at once, then wakes the ones that are waiting; an
// entry whose query is over fails to lock and is skipped.
void Brivola::abandonQueries()
{
    std::lock_guard lock(queryMutex);
    applicationEnded = true;
    for (const auto& running : runningQueries)
        if (const auto query = running.lock())
            query->signal();
}

// A failed query brings a default reply, which overwrites the mode, type and URL too; the custom
// parameters change only with a marked reply.
void Brivola::applyReply(const brivola::Reply& reply)
{
    buttonMode = reply.buttonMode;
    pannelType = reply.pannelType;
    buttonURL = reply.buttonURL;
    if (reply.marked)
        customParams = reply.customParams;
}

// The signature is made from the advertising identifier and the action; category and label are
// outside it. An empty category sends nothing.
void Brivola::brivolaEvent(const std::string& category, const std::string& action, const std::string& label)
{
    if (category.empty())
        return;
    const auto configuration = BrivolaConfiguration::load();
    const std::string advertisingId = getAdvertisingIdentifier();
    sendReport("bv_event.php",
        { { "u", advertisingId }, { "ai", kit::Bundle::main().bundleIdentifier() },
            { "ver", brivola::kProtocolVersion }, { "aet", category }, { "aei", action }, { "aep", label },
            { "k", brivola::signature(configuration.signing, advertisingId, action) } });
}

// Sends the event once per category and action: "shop" and "buy" give the key "bvg-shop_buy", and
// a set key ends the call. The label is not in the key, so a second label for the same pair sends
// nothing.
void Brivola::brivolaGoal(const std::string& category, const std::string& action, const std::string& label)
{
    if (category.empty())
        return;
    const std::string key = kit::format("bvg-%@_%@", category, action);
    if (defaults()->boolForKey(key))
        return;
    brivolaEvent(category, action, label);
    // Set without knowing whether the event arrived, so a lost one is not sent again.
    defaults()->setBool(key, true);
    static_cast<void>(defaults()->synchronize());
}

void Brivola::setAttributionClient(std::shared_ptr<SearchAdsAttribution> client)
{
    std::lock_guard lock(attributionMutex);
    // A null client becomes the default one, because brivolaAttribution uses the pointer without a
    // check.
    attributionClient = client ? std::move(client) : std::make_shared<SearchAdsAttribution>();
}

void Brivola::brivolaAttribution()
{
    std::shared_ptr<SearchAdsAttribution> client;
    {
        std::lock_guard lock(attributionMutex);
        // Copied under the lock and used outside it, so a client replaced meanwhile stays alive
        // for this call.
        client = attributionClient;
    }
    if (defaults()->boolForKey("attributionSent") || !client->offered())
        return;
    kit::logInfo("iOS 10 call exists");
    client->requestAttributionDetails([](std::optional<kit::Value> details, std::optional<kit::Error> error) {
        if (error || !details)
            return;
        const std::string json = toJson(*details).dump();
        if (json.empty())
            return;
        const auto configuration = BrivolaConfiguration::load();
        const std::string advertisingId = getAdvertisingIdentifier();
        // The signature covers the same `json` string that is sent, so any change to the text has
        // to come before both.
        sendReport("bv_keyword.php",
            { { "u", advertisingId }, { "ai", kit::Bundle::main().bundleIdentifier() },
                { "ver", brivola::kProtocolVersion }, { "json", json },
                { "k", brivola::signature(configuration.signing, advertisingId, json) } },
            [](std::optional<std::string> body) {
                // The body must be exactly "OK"; any other answer, like a failure, leaves the flag
                // unset and a later call tries again.
                if (body && *body == "OK") {
                    defaults()->setBool("attributionSent", true);
                    static_cast<void>(defaults()->synchronize());
                }
            });
    });
}
