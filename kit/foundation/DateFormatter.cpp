/*
 * Converts between Date's seconds and ICU's milliseconds, and from there to calendar parts or text
 * and back. Each setter of DateFormatter changes the stored pattern or styles and then calls
 * rebuild(), which makes a new ICU format from them. Formatting and parsing both go through that
 * format; while it is null they give the empty text and no date.
 */
#include "kit/foundation/DateFormatter.h"

#include "kit/foundation/Locale.h"

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

namespace kit {

struct DateFormatter::IcuFormat {
    std::unique_ptr<icu::DateFormat> format;
};

namespace {

    std::unique_ptr<icu::TimeZone> makeTimeZone(std::string_view name)
    {
        if (name.empty())
            return std::unique_ptr<icu::TimeZone>(icu::TimeZone::detectHostTimeZone());
        // ICU returns a zone that behaves as GMT for a name it does not know, not null.
        return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createTimeZone(
            icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<int32_t>(name.size())))));
    }

    icu::DateFormat::EStyle icuStyle(DateFormatter::Style style)
    {
        switch (style) {
        case DateFormatter::Style::none:
            return icu::DateFormat::kNone;
        case DateFormatter::Style::shortStyle:
            return icu::DateFormat::kShort;
        case DateFormatter::Style::medium:
            return icu::DateFormat::kMedium;
        case DateFormatter::Style::longStyle:
            return icu::DateFormat::kLong;
        case DateFormatter::Style::full:
            return icu::DateFormat::kFull;
        }
        return icu::DateFormat::kNone;
    }

    UDate icuDate(Date date)
    {
        return date.timeIntervalSince1970 * 1000.0;
    }

} // namespace

DateComponents dateComponents(Date date, std::string_view timeZone)
{
    UErrorCode status = U_ZERO_ERROR;
    // The calendar takes ownership of the zone, hence release(). ICU calls do nothing once
    // `status` holds a failure, so one check at the end covers them all.
    icu::GregorianCalendar calendar(makeTimeZone(timeZone).release(), icu::Locale::getRoot(), status);
    calendar.setTime(icuDate(date), status);
    const auto field = [&](UCalendarDateFields which) { return calendar.get(which, status); };
    // ICU counts months from 0, so January reads as 0 and becomes 1; its weekdays already start at
    // 1 for Sunday.
    DateComponents parts { field(UCAL_YEAR), field(UCAL_MONTH) + 1, field(UCAL_DATE), field(UCAL_HOUR_OF_DAY),
        field(UCAL_MINUTE), field(UCAL_SECOND), field(UCAL_DAY_OF_WEEK) };
    return U_SUCCESS(status) ? parts : DateComponents {};
}

DateFormatter::DateFormatter(std::string localeIdentifier, std::string timeZone)
    : localeIdentifier(localeIdentifier.empty() ? currentLocaleIdentifier() : std::move(localeIdentifier))
    , timeZone(std::move(timeZone))
{
    rebuild();
}

// Defined here because the unique_ptr needs the complete IcuFormat to delete it.
DateFormatter::~DateFormatter() = default;

void DateFormatter::setDateFormat(std::string newPattern)
{
    pattern = std::move(newPattern);
    // Forgetting the styles keeps an old one from returning later: after a medium date style and
    // then a pattern, setTimeStyle(shortStyle) shows the time alone.
    dateStyle = Style::none;
    timeStyle = Style::none;
    rebuild();
}

void DateFormatter::setDateStyle(Style style)
{
    // rebuild() prefers a pattern to the styles, so it must go for the style to count. The time
    // style is kept.
    pattern.clear();
    dateStyle = style;
    rebuild();
}

void DateFormatter::setTimeStyle(Style style)
{
    pattern.clear();
    timeStyle = style;
    rebuild();
}

void DateFormatter::rebuild()
{
    const icu::Locale locale(localeIdentifier.c_str());
    std::unique_ptr<icu::DateFormat> made;
    if (!pattern.empty()) {
        UErrorCode status = U_ZERO_ERROR;
        made = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString::fromUTF8(pattern), locale, status);
        // A pattern ICU rejects ends up like no pattern at all: `format` stays null.
        if (U_FAILURE(status))
            made = nullptr;
    } else if (dateStyle != Style::none || timeStyle != Style::none) {
        made.reset(icu::DateFormat::createDateTimeInstance(icuStyle(dateStyle), icuStyle(timeStyle), locale));
    } // both styles none: dates format as the empty text
    format = nullptr;
    if (made) {
        made->adoptTimeZone(makeTimeZone(timeZone).release());
        // A lenient format would roll month 13 over into January of the next year instead of
        // refusing it.
        made->setLenient(false);
        format = std::make_unique<IcuFormat>(IcuFormat { std::move(made) });
    }
}

std::string DateFormatter::stringFromDate(Date date) const
{
    if (!format)
        return {};
    icu::UnicodeString text;
    format->format->format(icuDate(date), text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::optional<Date> DateFormatter::dateFromString(std::string_view text) const
{
    if (!format)
        return std::nullopt;
    const auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    icu::ParsePosition position(0);
    const UDate parsed = format->format->parse(unicode, position);
    // Parsing stops where the text no longer fits, so the end position must be checked too: with
    // "yyyy-MM-dd", the text "2024-05-06x" stops at 10 of 11 units and is no date.
    if (position.getErrorIndex() >= 0 || position.getIndex() != unicode.length())
        return std::nullopt;
    return Date { parsed / 1000.0 };
}

} // namespace kit
