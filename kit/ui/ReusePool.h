#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kit {

// Views set aside for reuse, by identifier: a table puts away the cells that scrolled out and hands
// them back when its data source asks for one of the same identifier, so scrolling a long list
// keeps only about a screenful of cells alive. Thread: main.
template <typename Item> class ReusePool final {
public:
    void put(const std::string& identifier, std::shared_ptr<Item> item)
    {
        if (item)
            waiting[identifier].push_back(std::move(item));
    }

    // The most recently put-away item of that identifier, or none.
    std::shared_ptr<Item> take(const std::string& identifier)
    {
        auto found = waiting.find(identifier);
        if (found == waiting.end() || found->second.empty())
            return nullptr;
        auto item = std::move(found->second.back());
        found->second.pop_back();
        return item;
    }

    std::size_t count(const std::string& identifier) const
    {
        auto found = waiting.find(identifier);
        return found == waiting.end() ? 0 : found->second.size();
    }

    void clear() { waiting.clear(); }

private:
    std::map<std::string, std::vector<std::shared_ptr<Item>>> waiting;
};

} // namespace kit
