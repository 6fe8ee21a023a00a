/*
 * Checks how command line options change the default sharing settings, using a table of cases.
 * Each row's options are applied to freshly constructed settings, and the result is either empty,
 * for a refused value, or compared field by field with the row.
 */
#include "app/sharing/connections/SharingSettings.h"

#include <gtest/gtest.h>

TEST(SharingSettings, TakesTheApplicationsCommandLineOptions)
{
    // The NetBIOS ports come last with default values, so only a row that changes them has to list
    // them.
    struct Case {
        const char* name;
        kit::Value::Dictionary options;
        bool enabled;
        std::uint16_t smbPort;
        std::uint16_t afpPort;
        bool fails;
        std::uint16_t namePort = 137;
        std::uint16_t datagramPort = 138;
    };
    // Port 0 is accepted for AFP but refused for SMB and the NetBIOS name port. 65536 is one more
    // than a 16-bit port can hold, and "54x" starts with digits but is refused as a whole.
    const Case cases[] = {
        { "none: the protocols' ports", {}, true, 445, 0, false },
        { "sharing off", { { "--no-sharing", kit::Value(true) } }, false, 445, 0, false },
        { "both ports", { { "--smb-port", kit::Value("4450") }, { "--afp-port", kit::Value("5480") } }, true, 4450,
            5480, false },
        { "the system's AFP port", { { "--afp-port", kit::Value("0") } }, true, 445, 0, false },
        { "no SMB port 0", { { "--smb-port", kit::Value("0") } }, true, 445, 0, true },
        { "too large", { { "--smb-port", kit::Value("65536") } }, true, 445, 0, true },
        { "not a number", { { "--afp-port", kit::Value("54x") } }, true, 445, 0, true },
        { "NetBIOS ports",
            { { "--netbios-name-port", kit::Value("1137") }, { "--netbios-datagram-port", kit::Value("1138") } }, true,
            445, 0, false, 1137, 1138 },
        { "no NetBIOS name port 0", { { "--netbios-name-port", kit::Value("0") } }, true, 445, 0, true },
        { "NetBIOS datagram port not a number", { { "--netbios-datagram-port", kit::Value("x") } }, true, 445, 0,
            true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto settings = SharingSettings().applyingApplicationOptions(kit::Value(c.options));
        // Ends the test on a mismatch, so the reads below never touch an empty result. Rows that
        // should fail stop here, and their port columns are not compared.
        ASSERT_EQ(settings.has_value(), !c.fails);
        if (c.fails)
            continue;
        EXPECT_EQ(settings->sharingEnabled, c.enabled);
        EXPECT_EQ(settings->smbPort, c.smbPort);
        EXPECT_EQ(settings->afpPort, c.afpPort);
        EXPECT_EQ(settings->netbiosNamePort, c.namePort);
        EXPECT_EQ(settings->netbiosDatagramPort, c.datagramPort);
    }
}
