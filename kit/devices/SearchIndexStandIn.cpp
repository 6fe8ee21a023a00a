/*
 * Keeps searchable items in a JSON file that is loaded, edited in memory and written back whole
 * for each change. The index and delete methods hand an edit to change, which runs this cycle on
 * one serial queue, so changes made by this process do not overwrite each other; the completion
 * then gets the outcome. Readers first wait for the queue, then load the file on their own thread.
 * No items are held between operations, so the file is the only state.
 */
#include "kit/devices/SearchIndex.h"

#include "kit/foundation/AtomicFile.h"
#include "kit/foundation/FileContents.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/SerialQueue.h"
#include "kit/foundation/Text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <map>

namespace kit {

namespace {

    constexpr unsigned kPrivateFile = 0600;
    using Items = std::map<std::string, SearchableItem>; // by identifier

    Error indexError(const std::string& message)
    {
        return Error { "kit.searchIndex", 1, message };
    }

    nlohmann::json toJson(const SearchableItem& item)
    {
        nlohmann::json record = {
            { "identifier", item.uniqueIdentifier },
            { "domain", item.domainIdentifier },
            { "contentType", item.contentType },
            { "title", item.title },
            { "contentDescription", item.contentDescription },
            { "thumbnailURL", item.thumbnailURL },
            { "expiresNever", item.expiresNever },
        };
        // Left out when unknown, so that fromJson gives back an empty optional and not a size of
        // 0.
        if (item.fileSize)
            record["fileSize"] = *item.fileSize;
        return record;
    }

    // Tolerant field by field: a key that is missing or of the wrong type leaves the default, so a
    // title stored as a number reads as an empty title and the rest of the item survives.
    SearchableItem fromJson(const nlohmann::json& record)
    {
        const auto text = [&](const char* key) {
            const auto found = record.find(key);
            return found != record.end() && found->is_string() ? found->get<std::string>() : std::string();
        };
        SearchableItem item;
        item.uniqueIdentifier = text("identifier");
        item.domainIdentifier = text("domain");
        item.contentType = text("contentType");
        item.title = text("title");
        item.contentDescription = text("contentDescription");
        item.thumbnailURL = text("thumbnailURL");
        if (const auto size = record.find("fileSize"); size != record.end() && size->is_number())
            item.fileSize = size->get<double>();
        if (const auto never = record.find("expiresNever"); never != record.end() && never->is_boolean())
            item.expiresNever = never->get<bool>();
        return item;
    }

    // A missing file is an empty index; a damaged one is an error, so it is never overwritten.
    Expected<Items> load(const std::string& path)
    {
        std::error_code missing;
        if (!std::filesystem::exists(path, missing))
            return Items {};
        const auto contents = readFileContents(path);
        if (!contents)
            return Unexpected(indexError("cannot read " + path));
        // With exceptions turned off, bad JSON comes back as a discarded value. The key is checked
        // before it is read, because operator[] on a const document must not be given a key it
        // lacks.
        const auto document = nlohmann::json::parse(*contents, nullptr, false);
        if (document.is_discarded() || !document.is_object() || !document.contains("items")
            || !document["items"].is_array())
            return Unexpected(indexError("damaged search index " + path));
        Items items;
        for (const auto& record : document["items"])
            if (record.is_object()) {
                auto item = fromJson(record);
                // An entry without an identifier is skipped, and so drops out of the file at the
                // next change; of two entries with the same identifier the later one wins.
                if (!item.uniqueIdentifier.empty())
                    items[item.uniqueIdentifier] = std::move(item);
            }
        return items;
    }

    Expected<void> store(const std::string& path, const Items& items)
    {
        nlohmann::json list = nlohmann::json::array();
        for (const auto& [identifier, item] : items)
            list.push_back(toJson(item));
        // If the folder cannot be made, the write below fails and reports it.
        std::error_code ignored;
        std::filesystem::create_directories(deletingLastPathComponent(path), ignored);
        return writeFileAtomically(path, nlohmann::json { { "items", list } }.dump(1), kPrivateFile);
    }

    bool inDomain(const std::string& itemDomain, const std::string& domain)
    {
        return itemDomain == domain
            || (itemDomain.size() > domain.size() && itemDomain.starts_with(domain) && itemDomain[domain.size()] == '.');
    }

    class SearchIndexStandIn final : public SearchIndex {
    public:
        void indexSearchableItems(std::vector<SearchableItem> added, Completion completion) override
        {
            change(std::move(completion), [added = std::move(added)](Items& items) {
                for (const auto& item : added)
                    items[item.uniqueIdentifier] = item;
            });
        }

        void deleteSearchableItemsWithIdentifiers(std::vector<std::string> identifiers, Completion completion) override
        {
            change(std::move(completion), [identifiers = std::move(identifiers)](Items& items) {
                for (const auto& identifier : identifiers)
                    items.erase(identifier);
            });
        }

        void deleteSearchableItemsWithDomainIdentifiers(std::vector<std::string> domains, Completion completion) override
        {
            change(std::move(completion), [domains = std::move(domains)](Items& items) {
                std::erase_if(items, [&](const auto& entry) {
                    return std::any_of(domains.begin(), domains.end(),
                        [&](const std::string& domain) { return inDomain(entry.second.domainIdentifier, domain); });
                });
            });
        }

        std::vector<SearchableItem> items() override
        {
            // Without the wait, a change this caller asked for just before could be missing from
            // the file.
            waitUntilIdle();
            std::vector<SearchableItem> all;
            // A file that cannot be loaded gives an empty list; the reason is not passed on. The
            // map's order is the identifier order promised to callers.
            if (auto loaded = load(searchIndexPath()))
                for (auto& [identifier, item] : *loaded)
                    all.push_back(std::move(item));
            return all;
        }

        std::vector<SearchableItem> search(std::string_view text) override
        {
            const std::string wanted = lowercased(text);
            std::vector<SearchableItem> found;
            for (auto& item : items())
                if (lowercased(item.title).find(wanted) != std::string::npos)
                    found.push_back(std::move(item));
            // Matching ignores case but sorting does not, so "Zebra" comes before "apple". Items
            // with equal titles keep their identifier order, since the sort is stable.
            std::stable_sort(found.begin(), found.end(),
                [](const SearchableItem& a, const SearchableItem& b) { return a.title < b.title; });
            return found;
        }

        void waitUntilIdle() override
        {
            // An empty task: once it has run, the tasks queued before it have run too.
            queue.dispatchSync([] { });
        }

    private:
        // The home is read on the caller's thread: it names the index the caller meant.
        void change(Completion completion, std::function<void(Items&)> edit)
        {
            queue.dispatch([path = searchIndexPath(), completion = std::move(completion), edit = std::move(edit)] {
                auto items = load(path);
                std::optional<Error> failure;
                if (!items) {
                    // The edit is not applied and nothing is written, so a damaged file stays as
                    // it was.
                    failure = items.error();
                } else {
                    edit(*items);
                    if (auto written = store(path, *items); !written)
                        failure = written.error();
                }
                // Runs on the queue's thread, once the write has ended; an empty failure means the
                // change is on file.
                if (completion)
                    completion(failure);
            });
        }

        SerialQueue queue { "search index" };
    };

} // namespace

std::string searchIndexPath()
{
    return appendPathComponent(libraryFolder(), "SearchIndex.json");
}

SearchIndex& searchIndex()
{
    static SearchIndexStandIn standIn;
    return standIn;
}

} // namespace kit
