/*
 * Checks which country code follows from the locale named in LC_ALL, including a locale without a
 * region.
 */
#include "kit/foundation/Locale.h"
#include "tests/support/ScopedEnvironment.h"

#include <gtest/gtest.h>

namespace {

TEST(Locale, CountryCodeIsTheRegionOfTheUsersLocale)
{
    struct Case {
        const char* lcAll;
        const char* expected;
    };
    const Case cases[] = {
        { "de_DE.UTF-8", "DE" }, { "pt_BR", "BR" }, { "de", "" }, { "C", "US" }, // no choice: the default locale
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lcAll);
        // LC_ALL outranks LANG and the other LC_ variables, so the machine's own settings do not
        // matter.
        test::ScopedEnvironment locale("LC_ALL", c.lcAll);
        EXPECT_EQ(kit::currentLocaleCountryCode(), c.expected);
    }
}

} // namespace
