/*
 * Keeps settings in memory and saves them to a property list file. Reads copy a value out under
 * `mutex`, trying the stored map before the registered one, and the typed getters convert that
 * copy after the lock is released. Writes touch only the stored map and raise a change count.
 * synchronize() compares it with the count last saved, writes a snapshot with `mutex` free, and
 * then posts a notification. Where both locks are held, `writeMutex` is taken first.
 */
#include "kit/foundation/UserDefaults.h"

#include "kit/foundation/AtomicFile.h"
#include "kit/foundation/Date.h"
#include "kit/foundation/FileContents.h"
#include "kit/foundation/Locale.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/PropertyList.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/UserDefaultsWritten.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>

namespace kit {

namespace {

    // The platform's rule for reading a string as a bool.
    bool boolFromText(std::string_view text)
    {
        // Skips blanks, one sign and leading zeros, then looks at one character: " -007" is true
        // at "7", while "0" runs out and "0.5" stops at ".", both false.
        size_t at = text.find_first_not_of(" \t\n\r");
        if (at == std::string_view::npos)
            return false;
        if (text[at] == '+' || text[at] == '-')
            ++at;
        while (at < text.size() && text[at] == '0')
            ++at;
        return at < text.size() && std::string_view("YyTt123456789").find(text[at]) != std::string_view::npos;
    }

} // namespace

std::shared_ptr<UserDefaults> UserDefaults::standard()
{
    static std::mutex mutex;
    static std::shared_ptr<UserDefaults> current;
    // Worked out on each call, so a changed home is noticed and the store replaced; holders of the
    // old store keep it alive.
    const std::string path = appendPathComponent(appendPathComponent(libraryFolder(), "Preferences"), "quillon.plist");
    std::lock_guard lock(mutex);
    if (!current || current->path() != path) {
        current = std::make_shared<UserDefaults>(path);
        current->registerDefaults({ { "AppleLanguages", [] {
                                         Value::Array languages;
                                         for (auto& language : preferredLanguages())
                                             languages.emplace_back(std::move(language));
                                         return languages;
                                     }() } });
    }
    return current;
}

UserDefaults::UserDefaults(std::string path)
    : filePath(std::move(path))
{
    // Made before the store, the centre outlives one kept in a static, whose last write it is told.
    static_cast<void>(NotificationCenter::defaultCenter());
    // Needs no lock, as no other thread can know the object yet.
    load();
}

UserDefaults::~UserDefaults()
{
    static_cast<void>(synchronize()); // a failure is logged there
}

void UserDefaults::load()
{
    const auto text = readFileContents(filePath);
    if (!text)
        return; // no file yet: an empty store
    auto parsed = parsePropertyList(*text);
    if (parsed && parsed->dictionary()) {
        // Not counted as a change, so a store that is only read does not rewrite its file.
        stored = std::move(*parsed->dictionary());
        return;
    }
    const std::string reason = parsed ? "its top level is no dictionary" : parsed.error().message;
    const std::string aside
        = format("%@.damaged-%lld", filePath, static_cast<long long>(Date::now().timeIntervalSince1970));
    std::error_code error;
    // Moved out of the way because the next save would replace the file at this path. The
    // error_code form keeps a failed rename from throwing out of the constructor.
    std::filesystem::rename(filePath, aside, error);
    if (error) {
        logError(format("user defaults file %@ is damaged (%@) and could not be kept aside (%@); starting empty",
            filePath, reason, error.message()));
        return;
    }
    logError(format("user defaults file %@ is damaged (%@); kept as %@, starting empty", filePath, reason, aside));
}

// The pointer leads into one of the maps and holds only while the caller keeps `mutex`, since
// setObject() may replace or erase the entry.
const Value* UserDefaults::find(std::string_view key) const
{
    if (const auto found = stored.find(key); found != stored.end())
        return &found->second;
    if (const auto found = registered.find(key); found != registered.end())
        return &found->second;
    return nullptr;
}

bool UserDefaults::hasKey(std::string_view key) const
{
    std::lock_guard lock(mutex);
    return find(key) != nullptr;
}

std::optional<Value> UserDefaults::objectForKey(std::string_view key) const
{
    std::lock_guard lock(mutex);
    const Value* value = find(key);
    return value ? std::optional<Value>(*value) : std::nullopt;
}

bool UserDefaults::boolForKey(std::string_view key) const
{
    const auto value = objectForKey(key);
    if (!value)
        return false;
    if (const auto* text = value->string())
        return boolFromText(*text);
    return value->numberValue() != 0;
}

std::int64_t UserDefaults::integerForKey(std::string_view key) const
{
    const auto value = objectForKey(key);
    if (!value)
        return 0;
    // Returned as it is, because a double cannot hold every integer above 2^53.
    if (const auto* integer = value->integer())
        return *integer;
    const double number = value->string() ? doubleValue(*value->string()) : value->numberValue();
    // The limit lies just below 2^63, about 9.22e18; converting a double outside the 64-bit range
    // is undefined. What passes is cut towards zero, so -2.7 gives -2.
    if (!std::isfinite(number) || std::fabs(number) >= 9.2e18)
        return 0;
    return static_cast<std::int64_t>(number);
}

double UserDefaults::doubleForKey(std::string_view key) const
{
    const auto value = objectForKey(key);
    if (!value)
        return 0;
    return value->string() ? doubleValue(*value->string()) : value->numberValue();
}

std::optional<std::string> UserDefaults::stringForKey(std::string_view key) const
{
    const auto value = objectForKey(key);
    if (!value)
        return std::nullopt;
    if (const auto* text = value->string())
        return *text;
    // A bool is left out here, so a stored true has no text.
    if (value->integer() || value->real())
        return format("%@", value->integer() ? FormatArg(*value->integer()) : FormatArg(*value->real()));
    return std::nullopt;
}

std::optional<Value::Data> UserDefaults::dataForKey(std::string_view key) const
{
    const auto value = objectForKey(key);
    return value && value->data() ? std::optional(*value->data()) : std::nullopt;
}

std::optional<Value::Array> UserDefaults::arrayForKey(std::string_view key) const
{
    const auto value = objectForKey(key);
    return value && value->array() ? std::optional(*value->array()) : std::nullopt;
}

std::optional<Value::Dictionary> UserDefaults::dictionaryForKey(std::string_view key) const
{
    const auto value = objectForKey(key);
    return value && value->dictionary() ? std::optional(*value->dictionary()) : std::nullopt;
}

void UserDefaults::setObject(std::string_view key, Value value)
{
    std::lock_guard lock(mutex);
    // Erasing uncovers a registered default for the same key, if there is one.
    if (value.isNull())
        stored.erase(std::string(key));
    else
        stored.insert_or_assign(std::string(key), std::move(value));
    // Raised even when the value is the same as before or the key was absent, so the next
    // synchronize() writes the file.
    ++changes;
}

void UserDefaults::registerDefaults(const Value::Dictionary& defaults)
{
    std::lock_guard lock(mutex);
    // Leaves `changes` alone, since these values are not saved.
    for (const auto& [key, value] : defaults)
        registered.insert_or_assign(key, value);
}

Expected<void> UserDefaults::synchronize()
{
    {
        std::lock_guard writing(writeMutex);
        Value::Dictionary values;
        std::uint64_t taken = 0;
        {
            std::lock_guard lock(mutex);
            // A thread that waited for `writeMutex` may find its changes already saved by the one
            // before; it then returns without a notification.
            if (changes == changesWritten)
                return {};
            values = stored;
            taken = changes;
        }
        auto written = [&]() -> Expected<void> {
            auto xml = propertyListXml(Value(std::move(values)));
            if (!xml)
                return Unexpected(xml.error());
            std::error_code error;
            std::filesystem::create_directories(deletingLastPathComponent(filePath), error);
            return writeFileAtomically(filePath, std::string_view(*xml));
        }();
        // On failure `changesWritten` stays as it was, so the next call tries again.
        if (!written) {
            logError(format("cannot save user defaults: %@", written.error().message));
            return written;
        }
        std::lock_guard lock(mutex);
        // If 5 was taken and a setObject() made the count 6 during the write, storing 5 keeps the
        // two apart and the next call saves.
        changesWritten = taken; // changes made meanwhile wait for the next write
    }
    // Once the locks are let go: an observer may read or write the store again.
    NotificationCenter::defaultCenter().post(kUserDefaultsWrittenNotification, this);
    return {};
}

} // namespace kit
