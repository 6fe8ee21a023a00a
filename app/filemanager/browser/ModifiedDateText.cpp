#include "app/filemanager/browser/ModifiedDateText.h"

#include "app/foundation/PopupResources.h"
#include "kit/foundation/DateFormatter.h"
#include "kit/foundation/Locale.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

constexpr double kDay = 86400;

bool sameDay(const kit::DateComponents& a, const kit::DateComponents& b)
{
    return a.day == b.day && a.month == b.month && a.year == b.year;
}

// A pattern that shows `word` literally before the time; quotes in the word are doubled, so a
// translation with an apostrophe cannot end the literal early.
std::string patternWithWord(const std::string& word)
{
    std::string quoted;
    for (const char c : word)
        quoted += c == '\'' ? std::string("''") : std::string(1, c);
    return "'" + quoted + "' HH:mm";
}

// The word for the day of `date` among the days around `now`, or none.
std::optional<std::string> relativeDayWord(kit::Date date, kit::Date now)
{
    // Far from `now` no word can apply, whatever the time zone's shifts: the calendar is spared.
    if (std::abs(date.timeIntervalSince1970 - now.timeIntervalSince1970) > 8 * kDay)
        return std::nullopt;
    const auto day = kit::dateComponents(date);
    const auto around = [&](double days) { return kit::Date { now.timeIntervalSince1970 + days * kDay }; };
    const std::array<std::pair<double, const char*>, 3> named { { { -1, "Yesterday" }, { 0, "Today" },
        { 1, "Tomorrow" } } };
    for (const auto& [offset, key] : named)
        if (sameDay(day, kit::dateComponents(around(offset))))
            return popup_resources::text(key);
    for (int back = 2; back <= 6; ++back) {
        const auto reference = kit::dateComponents(around(-back));
        if (sameDay(day, reference))
            return weekDayText(reference.weekday);
    }
    return std::nullopt;
}

// Making a formatter costs far more than using one, and a folder or a page of search results shows
// many dates: each thread keeps its three, made again when the user's locale or the device's time
// zone changes.
struct Formatters {
    std::string locale;
    std::string timeZone;
    std::unique_ptr<kit::DateFormatter> stored;
    std::unique_ptr<kit::DateFormatter> medium;
    std::unique_ptr<kit::DateFormatter> mediumDay;
};

Formatters& formatters()
{
    thread_local Formatters kept;
    const char* zone = std::getenv("TZ");
    std::string locale = kit::currentLocaleIdentifier();
    std::string timeZone = zone ? zone : "";
    if (!kept.stored || kept.locale != locale || kept.timeZone != timeZone) {
        kept.stored = std::make_unique<kit::DateFormatter>(locale);
        kept.stored->setDateFormat("yyyy-MM-dd HH:mm");
        kept.medium = std::make_unique<kit::DateFormatter>(locale);
        kept.medium->setDateStyle(kit::DateFormatter::Style::medium);
        kept.medium->setTimeStyle(kit::DateFormatter::Style::shortStyle);
        kept.mediumDay = std::make_unique<kit::DateFormatter>(locale);
        kept.mediumDay->setDateStyle(kit::DateFormatter::Style::medium);
        kept.mediumDay->setTimeStyle(kit::DateFormatter::Style::none);
        kept.locale = std::move(locale);
        kept.timeZone = std::move(timeZone);
    }
    return kept;
}

} // namespace

std::optional<std::string> weekDayText(std::int64_t weekday)
{
    static constexpr std::array<const char*, 7> keys { "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday",
        "Saturday" };
    if (weekday < 1 || weekday > 7)
        return std::nullopt;
    return popup_resources::text(keys[static_cast<std::size_t>(weekday - 1)]);
}

std::string modifiedDateText(std::string_view stored, kit::Date now)
{
    auto& kept = formatters();
    const auto date = kept.stored->dateFromString(stored);
    if (!date)
        return std::string(stored);
    if (const auto word = relativeDayWord(*date, now)) {
        kit::DateFormatter withWord(kept.locale);
        withWord.setDateFormat(patternWithWord(*word));
        return withWord.stringFromDate(*date);
    }
    return kept.medium->stringFromDate(*date);
}

std::optional<std::string> modifiedDayText(std::string_view stored, kit::Date now)
{
    auto& kept = formatters();
    const auto date = kept.stored->dateFromString(stored);
    if (!date)
        return std::nullopt;
    if (auto word = relativeDayWord(*date, now))
        return word;
    return kept.mediumDay->stringFromDate(*date);
}
