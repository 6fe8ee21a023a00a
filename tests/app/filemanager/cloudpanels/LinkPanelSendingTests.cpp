/*
 * Drives the panel's mail, text message and clipboard actions and checks what comes out:
 * composers, outbox messages, pasteboard text, alerts and analytics events. A shared table gives
 * the expected texts, and openFor() turns one of its rows into an open panel with no recorded
 * hits, so event lists start with the action under test. The panel holds a composer until its
 * result arrives; the tests then let the host run before they check that it was released. The
 * outbox and the owner outlast a single panel, so tests that count their contents clear them
 * between rows.
 */
#include "tests/app/filemanager/cloudpanels/LinkPanelStage.h"

#include "app/foundation/FMSDCont.h"
#include "app/foundation/PopupResources.h"
#include "kit/devices/Analytics.h"
#include "kit/devices/MailComposer.h"
#include "kit/devices/MessageComposer.h"
#include "kit/devices/SharingFolders.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Pasteboard.h"
#include "tests/support/ExportReaders.h"
#include "tests/support/Stage.h"

#include <filesystem>

namespace {

using test::cloud::LinkPanelTest;
using Links = KoofrManager::Links;

// The folder is tested first because the iterator throws on a missing one, and the tests delete it
// themselves. The order of the entries is unspecified, so callers require exactly one before they
// take the front.
std::vector<std::filesystem::path> outbox()
{
    std::vector<std::filesystem::path> found;
    if (std::filesystem::exists(kit::outboxFolder()))
        for (const auto& entry : std::filesystem::directory_iterator(kit::outboxFolder()))
            found.push_back(entry.path());
    return found;
}

// The texts the panel hands on, for each kind of item and link.
struct TextCase {
    const char* name;
    bool file;
    bool receive;
    bool password;
    // The subject is compared for mail alone, the body for both mail and text messages. The
    // clipboard has a shorter form with its own wording for the password.
    const char* subject;
    const char* body;
    const char* clipboard;
};

// A document's subject is its title, "Plan", while its body names the file, "Plan.qlf". The
// receive row names no item at all, and a password adds a second paragraph after an empty line.
const TextCase kTexts[] = {
    { "public download link of a document", true, false, false, "Plan",
        "Hi!\n\nI'm sending you file Plan.qlf: https://localhost/s/d1", "https://localhost/s/d1" },
    { "protected download link of a document", true, false, true, "Plan",
        "Hi!\n\nI'm sending you file Plan.qlf: https://localhost/s/d1\n\nLink is protected with password: Xk3vQ9",
        "https://localhost/s/d1\n\nPassword: Xk3vQ9" },
    { "download link of a folder, named by its title", false, false, false, "Walls",
        "Hi!\n\nI'm sending you file Walls: https://localhost/s/d1", "https://localhost/s/d1" },
    { "protected receive link", false, true, true, "You can send me your files",
        "Please open this link to send me files https://localhost/s/d1\n\nLink is protected with password: Xk3vQ9",
        "https://localhost/s/d1\n\nPassword: Xk3vQ9" },
};

class LinkPanelSendingTest : public LinkPanelTest {
protected:
    FMKoofrLinkView& openFor(const TextCase& c)
    {
        const std::shared_ptr<ZEBItemView> item
            = c.file ? std::shared_ptr<ZEBItemView>(document()) : std::shared_ptr<ZEBItemView>(folder());
        // No path is given, so a folder is opened with the document's default path. The "Walls"
        // expected in its texts can therefore not come from the path and has to come from the
        // title.
        auto& shown = open(item, { link(c.receive, "https://localhost/s/d1", c.password) });
        // Opening the panel sends an event of its own, which would otherwise head the lists the
        // tests compare.
        kit::analytics().clearRecordedHits();
        return shown;
    }
    // The two sides have separate handlers, so the kind of link decides which one is called.
    static void tapMail(FMKoofrLinkView& shown, bool receive)
    {
        receive ? shown.receiveMailButtonAction() : shown.downloadMailButtonAction();
    }
    static void tapSms(FMKoofrLinkView& shown, bool receive)
    {
        receive ? shown.receiveSmsButtonAction() : shown.downloadSmsButtonAction();
    }
};

} // namespace

TEST_F(LinkPanelSendingTest, MailLeavesOneMessageWithTheLinkText)
{
    for (const auto& c : kTexts) {
        SCOPED_TRACE(c.name);
        // Clears what the previous row left, so that the count of one below speaks for this row
        // alone.
        std::filesystem::remove_all(kit::outboxFolder());
        auto& shown = openFor(c);
        tapMail(shown, c.receive);
        ASSERT_EQ(owner->presented.size(), 1u);
        // This copy keeps the composer alive for the steps below, while the panel gives up its
        // own.
        const auto composer = shown.mailViewController();
        ASSERT_TRUE(composer);
        EXPECT_EQ(owner->presented.front(), composer);
        composer->setToRecipients({ "ann@example.com" }); // as the user types it
        composer->send();
        // Time must pass on the host before the release, the dismissal and the outbox are checked.
        host->advance(1);
        EXPECT_FALSE(shown.mailViewController()) << "the panel lets go of the composer";
        EXPECT_EQ(owner->dismissed, 1);
        const auto sent = outbox();
        ASSERT_EQ(sent.size(), 1u);
        const auto mail = test::readMail(sent.front(), home.path() / "parts");
        EXPECT_EQ(mail.subject, c.subject);
        EXPECT_EQ(mail.body, c.body);
        EXPECT_EQ(linkEvents(), (std::vector<std::string> { "sendMail", "linkMailSent" }));
        // The owner belongs to the fixture and serves the panels of all rows, so without this
        // reset the next row would find two composers and fail.
        owner->presented.clear();
        owner->dismissed = 0;
    }
}

TEST_F(LinkPanelSendingTest, TextMessagesCarryTheLinkText)
{
    for (const auto& c : kTexts) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(kit::outboxFolder());
        auto& shown = openFor(c);
        tapSms(shown, c.receive);
        const auto composer = shown.smsViewController();
        ASSERT_TRUE(composer);
        // The text is checked twice, here in the composer and after sending in the outbox, so a
        // fault can be placed before or after the handover.
        EXPECT_EQ(composer->message().body, c.body);
        composer->send();
        host->advance(1);
        ASSERT_EQ(outbox().size(), 1u);
        EXPECT_EQ(test::readMail(outbox().front(), home.path() / "parts").body, c.body);
        EXPECT_EQ(linkEvents(), (std::vector<std::string> { "sendSms", "linkSmsSent" }));
        EXPECT_FALSE(shown.smsViewController());
    }
}

TEST_F(LinkPanelSendingTest, TheClipboardHoldsTheShortAddressAndThePasswordLine)
{
    for (const auto& c : kTexts) {
        SCOPED_TRACE(c.name);
        auto& shown = openFor(c);
        c.receive ? shown.receiveClipboardButtonAction() : shown.downloadClipboardButtonAction();
        EXPECT_EQ(kit::Pasteboard::general().string(), c.clipboard);
        EXPECT_EQ(linkEvents(), std::vector<std::string> { "copyToClipboard" });
        // The copied notice stands for one second and fades for another, so 2.5 seconds see it
        // gone before the next row opens a panel.
        host->advance(2.5);
    }
}

TEST_F(LinkPanelSendingTest, ADeviceThatCannotSendSaysSo)
{
    struct Case {
        const char* name;
        // Selects the button to press and also which of the two abilities is switched off.
        bool mail;
        const char* title;
        const char* message;
    };
    const Case cases[] = {
        { "mail", true, "Info", "_DLG_NO_MAIL_" },
        { "text message", false, "", "This device cannot send sms" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Just one ability is missing in each row, so the alert has to come from the check that
        // belongs to the pressed button. TearDown() switches both on again.
        kit::MailComposer::setCanSendMail(!c.mail);
        kit::MessageComposer::setCanSendText(c.mail);
        auto& shown = openFor(kTexts[0]);
        c.mail ? shown.downloadMailButtonAction() : shown.downloadSmsButtonAction();
        EXPECT_TRUE(owner->presented.empty());
        const auto alert = test::shownAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title(), c.title);
        EXPECT_EQ(alert->message(), popup_resources::text(c.message));
        EXPECT_EQ(alert->buttonTitleAtIndex(0), "OK");
        // The events "sendMail" and "sendSms" must not be sent when no composer could be shown.
        EXPECT_TRUE(linkEvents().empty());
        // Closes the alert, so that the next row finds its own and not this one.
        host->tap(*alert->buttonAtIndex(0));
        host->advance(0.5);
    }
}

TEST_F(LinkPanelSendingTest, EachComposerResultSendsItsEvent)
{
    struct Case {
        const char* name;
        // Ends the composer in the way the row describes, either through the composer itself or by
        // calling the panel's delegate method with the result.
        std::function<void(FMKoofrLinkView&)> finish;
        std::vector<std::string> events;
    };
    // A failure adds no second event: the list stops at the one sent when the composer was opened.
    // The other results add one label each.
    const Case cases[] = {
        { "mail cancelled",
            [](FMKoofrLinkView& shown) {
                shown.mailComposeControllerDidFinish(
                    *shown.mailViewController(), kit::MailComposeResult::cancelled, {});
            },
            { "sendMail", "linkMailCanceled" } },
        { "mail saved", [](FMKoofrLinkView& shown) { shown.mailViewController()->saveDraft(); },
            { "sendMail", "linkMailSaved" } },
        { "mail failed",
            [](FMKoofrLinkView& shown) {
                shown.mailComposeControllerDidFinish(
                    *shown.mailViewController(), kit::MailComposeResult::failed, kit::Error { "mail", 1, "" });
            },
            { "sendMail" } },
        { "message cancelled", [](FMKoofrLinkView& shown) { shown.smsViewController()->cancel(); },
            { "sendSms", "linkSmsCanceled" } },
        { "message failed",
            [](FMKoofrLinkView& shown) {
                shown.messageComposeViewControllerDidFinish(
                    *shown.smsViewController(), kit::MessageComposeResult::failed);
            },
            { "sendSms" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& shown = openFor(kTexts[0]);
        // The first expected event tells which button the row needs, so every events list must
        // begin with "sendMail" or "sendSms".
        if (c.events.front() == "sendMail")
            shown.downloadMailButtonAction();
        else
            shown.downloadSmsButtonAction();
        c.finish(shown);
        host->advance(1);
        EXPECT_EQ(linkEvents(), c.events);
        // Whatever the result, including failure, the panel must let go of its composer.
        EXPECT_FALSE(shown.mailViewController());
        EXPECT_FALSE(shown.smsViewController());
    }
}

TEST_F(LinkPanelSendingTest, TheCopiedNoticeShowsForASecondThenFadesAway)
{
    auto& shown = openFor(kTexts[1]);
    // Counted before the notice is added, for the comparison at the end of the test.
    const auto before = shown.subviews().size();
    shown.downloadClipboardButtonAction();
    const auto notice = shown.copiedNotice();
    ASSERT_TRUE(notice);
    const auto size = FMSDCont::shared().sizeOfString(
        popup_resources::text("Copied to clipboard"), popup_resources::font("HelveticaNeue", 16));
    // The extra 30 and 14 are margins of 15 at each side and 7 above and below, which is why the
    // caption starts at (15, 7).
    EXPECT_DOUBLE_EQ(notice->frame().width(), size.width + 30);
    EXPECT_DOUBLE_EQ(notice->frame().height(), size.height + 14);
    EXPECT_DOUBLE_EQ(notice->frame().midX(), shown.bounds().width() / 2);
    EXPECT_DOUBLE_EQ(notice->frame().midY(), shown.bounds().height() / 2);
    EXPECT_EQ(notice->backgroundColor(), kit::Color::black().withAlpha(0.8));
    EXPECT_EQ(notice->layer().cornerRadius(), 7);
    EXPECT_EQ(shown.subviews().back(), notice) << "on top of the panel";
    ASSERT_EQ(notice->subviews().size(), 1u);
    const auto caption = std::dynamic_pointer_cast<kit::Label>(notice->subviews().front());
    ASSERT_TRUE(caption);
    EXPECT_EQ(caption->text(), popup_resources::text("Copied to clipboard"));
    EXPECT_EQ(caption->frame().minX(), 15);
    EXPECT_EQ(caption->frame().minY(), 7);

    // Shown whole for a second, then half faded half-way through the next second (linear).
    host->advance(0.9);
    EXPECT_DOUBLE_EQ(notice->layer().presentation().opacity, 1);
    // Brings the time to 0.9 + 0.6 = 1.5 seconds, the middle of the fade. The last step of 0.6
    // ends at 2.1, just after the fade is over at 2.
    host->advance(0.6);
    EXPECT_NEAR(notice->layer().presentation().opacity, 0.5, 0.05);
    host->advance(0.6);
    EXPECT_FALSE(notice->superview());
    EXPECT_EQ(shown.subviews().size(), before) << "no view left behind";
}
