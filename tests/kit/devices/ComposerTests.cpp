/*
 * Sends mails and messages through the simulated composers and checks the files that land in the
 * outbox folder. A test may show a composer, tap its panel's buttons and advance the host's clock,
 * or call send() directly and run the posted work; after that it looks at what the recording
 * delegate was told and at the files. The written messages are read by a Python script, so their
 * format is judged by a second reader and not by the code that wrote them. The stage supplies the
 * host, the root controller and the folders.
 */
#include "kit/devices/MailComposer.h"
#include "kit/devices/MessageComposer.h"
#include "kit/devices/SharingPanel.h"
#include "kit/graphics/PdfContext.h"
#include "kit/ui/ActionSheet.h"
#include "kit/ui/Button.h"
#include "kit/ui/TextField.h"
#include "tests/kit/devices/PhotoFolder.h"
#include "tests/kit/devices/SharingStage.h"
#include "tests/support/Commands.h"
#include "tests/support/Files.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/Stage.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using kit::MailComposeResult;
using kit::MailComposer;
using kit::MessageComposeResult;
using kit::MessageComposer;

namespace {

// Gives two lowercase digits for each byte, the high half first, so 0x2F becomes "2f". The script
// reports attachments in the same form, which lets their bytes be compared as text.
std::string hex(const std::vector<std::uint8_t>& bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (auto byte : bytes) {
        out += kDigits[byte >> 4];
        out += kDigits[byte & 0xF];
    }
    return out;
}

// The message as Python's email package reads it.
nlohmann::json readMessage(const std::filesystem::path& path)
{
    // QUILLON_SOURCE_DIR has to be set, since a std::string cannot be built from a null pointer.
    // Both paths go in quotes because message files are named after their subjects, with blanks
    // and brackets in them.
    const std::string script = std::string(std::getenv("QUILLON_SOURCE_DIR")) + "/tests/kit/devices/read_message.py";
    const auto output = test::commandOutput("python3 '" + script + "' '" + path.string() + "'");
    EXPECT_TRUE(output) << path;
    return output ? nlohmann::json::parse(*output) : nlohmann::json::object();
}

std::vector<std::uint8_t> jpegBytes()
{
    auto jpeg = test::solidPicture(16, 12, 30, 120, 200).jpegData(0.8);
    EXPECT_TRUE(jpeg);
    return jpeg ? *jpeg : std::vector<std::uint8_t> {};
}

std::vector<std::uint8_t> pdfBytes()
{
    auto pdf = kit::PdfContext::createInMemory(kit::Rect::make(0, 0, 612, 792));
    pdf->beginPage();
    pdf->context().setFillColor(kit::Color::rgb255(200, 40, 40));
    pdf->context().fillRect(kit::Rect::make(50, 50, 100, 100));
    // close() finishes the document, so the bytes are taken only after it.
    EXPECT_TRUE(pdf->close());
    return pdf->data();
}

// One call to the delegate, with what was true at that moment. Whether the composer was still on
// screen cannot be found out later, so it is noted when the report comes in.
struct MailReport {
    MailComposeResult result;
    bool hadError;
    bool stillShown;
};

class RecordingMailDelegate final : public kit::MailComposeDelegate {
public:
    void mailComposeControllerDidFinish(
        MailComposer& composer, MailComposeResult result, const std::optional<kit::Error>& error) override
    {
        // A composer that has left the screen has no presenting controller, so this pointer tells
        // whether the report came before or after the dismissal.
        reports.push_back({ result, error.has_value(), composer.presentingViewController() != nullptr });
    }
    std::vector<MailReport> reports;
};

class RecordingMessageDelegate final : public kit::MessageComposeDelegate {
public:
    void messageComposeViewControllerDidFinish(MessageComposer&, MessageComposeResult result) override
    {
        results.push_back(result);
    }
    std::vector<MessageComposeResult> results;
};

class ComposerTest : public testing::Test, public test::SharingStage {
protected:
    // A mail to one recipient unless told otherwise.
    std::shared_ptr<MailComposer> mail(
        const std::string& subject, std::vector<std::string> recipients = { "ann@example.com" })
    {
        auto composer = std::make_shared<MailComposer>();
        composer->setMailComposeDelegate(mailDelegate);
        composer->setSubject(subject);
        composer->setToRecipients(std::move(recipients));
        return composer;
    }

    void present(const std::shared_ptr<kit::ViewController>& composer)
    {
        root->presentViewController(composer, true);
        // Half a second lets the animated presentation finish, so that the panel is in place for
        // the taps that follow.
        host.advance(0.5);
    }

    // Owned by the fixture, so the reports can still be read once the composer has gone.
    std::shared_ptr<RecordingMailDelegate> mailDelegate = std::make_shared<RecordingMailDelegate>();
};

} // namespace

TEST_F(ComposerTest, AMailWithoutARecipientIsNotSentUntilOneIsTyped)
{
    // The empty list takes the place of the helper's default recipient.
    auto composer = mail("Plan", {});
    present(composer);
    // On these panels the right button sends and the left one cancels.
    host.tap(*composer->panel().rightButton());
    host.advance(0.5);
    const auto alert = test::shownAlert();
    ASSERT_TRUE(alert) << "the user is told why nothing was sent";
    EXPECT_EQ(alert->title(), "No Recipients");
    // The alert has to go first, so that the next taps reach the composer beneath it.
    alert->dismissWithClickedButtonIndex(0, false);
    host.advance(0.5);
    EXPECT_TRUE(fileNames(outbox).empty());
    EXPECT_TRUE(mailDelegate->reports.empty()) << "the composer stays open";

    // Row 0 holds the recipients. The cast to a reference throws if the row's view is not a text
    // field, which fails the test right here instead of typing into the wrong view.
    auto& recipients = dynamic_cast<kit::TextField&>(*composer->panel().rowValue(0));
    host.tap(recipients);
    host.type("ann@example.com, bo@example.com");
    host.tap(*composer->panel().rightButton());
    host.advance(0.5);
    ASSERT_EQ(mailDelegate->reports.size(), 1u);
    EXPECT_EQ(mailDelegate->reports[0].result, MailComposeResult::sent);
    // The typed text is split at the comma, and the blank after the comma does not become part of
    // the second address.
    EXPECT_EQ(composer->message().toRecipients, (std::vector<std::string> { "ann@example.com", "bo@example.com" }));
    EXPECT_EQ(fileNames(outbox).size(), 1u);
}

TEST_F(ComposerTest, SentMailReadsBackWithSubjectBodyAndAttachments)
{
    const auto jpeg = jpegBytes();
    const auto pdf = pdfBytes();
    const auto accented = test::solidPicture(9, 9, 250, 200, 10).jpegData(0.6).value();
    // The subject has an accent, brackets and a comma, and one attachment below has accents in its
    // name. Mail headers need such letters encoded, so this shows that they survive writing and
    // reading back.
    auto composer = mail("Quillon Project (Küche, 3 files)");
    composer->setMessageBody("Notes:\nKitchen wall 2.45 m", false);
    composer->addAttachmentData(jpeg, "image/jpeg", "Kitchen.jpg");
    composer->addAttachmentData(pdf, "application/pdf", "Quillon Project.pdf");
    composer->addAttachmentData(accented, "image/jpeg", "Küche détail.jpg");
    ASSERT_TRUE(MailComposer::canSendMail());
    present(composer);
    keepScreen("mail-composer-phone.png");

    host.tap(*composer->panel().rightButton());
    host.advance(0.5);

    ASSERT_EQ(mailDelegate->reports.size(), 1u);
    EXPECT_EQ(mailDelegate->reports[0].result, MailComposeResult::sent);
    EXPECT_FALSE(mailDelegate->reports[0].hadError);
    EXPECT_FALSE(mailDelegate->reports[0].stillShown); // reported after it left the screen
    const auto files = fileNames(outbox);
    ASSERT_EQ(files.size(), 1u);
    // The file is named after the subject, with the accent and the brackets kept, and gets the
    // ending .eml.
    EXPECT_EQ(files[0], "Quillon Project (Küche, 3 files).eml");
    const auto message = readMessage(outbox / files[0]);
    EXPECT_EQ(message["subject"], "Quillon Project (Küche, 3 files)");
    EXPECT_EQ(message["contentType"], "multipart/mixed");
    EXPECT_EQ(message["bodyType"], "text/plain");
    EXPECT_EQ(message["body"], "Notes:\nKitchen wall 2.45 m");
    // Python's email package notes malformed parts as defects and reads on, so a message can look
    // right in the other checks and still be badly formed.
    EXPECT_TRUE(message["defects"].empty()) << message["defects"].dump();
    struct Expected {
        const char* type;
        const char* name;
        // A reference, so the three byte vectors above have to outlive this table.
        const std::vector<std::uint8_t>& bytes;
    };
    const Expected expected[] = {
        { "image/jpeg", "Kitchen.jpg", jpeg },
        { "application/pdf", "Quillon Project.pdf", pdf },
        { "image/jpeg", "Küche détail.jpg", accented },
    };
    ASSERT_EQ(message["attachments"].size(), std::size(expected));
    // Compared by position, so the attachments have to be in the message in the order in which
    // they were added.
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].name);
        const auto& attachment = message["attachments"][i];
        EXPECT_EQ(attachment["type"], expected[i].type);
        EXPECT_EQ(attachment["name"], expected[i].name);
        EXPECT_EQ(attachment["disposition"], "attachment");
        EXPECT_EQ(attachment["hex"], hex(expected[i].bytes));
    }
}

TEST_F(ComposerTest, BodyKeepsItsTypeAndHostileNamesStayInsideTheirPart)
{
    struct Case {
        const char* name;
        bool html;
        const char* bodyType;
    };
    const Case cases[] = { { "plain", false, "text/plain" }, { "html", true, "text/html" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts without an outbox, so exactly one file is expected and it keeps its
        // row's content. Sending has to create the folder again.
        std::filesystem::remove_all(outbox);
        auto composer = mail(std::string("Line one\r\nBcc: someone@example.org ") + c.name);
        composer->setToRecipients({ "help@example.org", "x@example.org\r\nBcc: evil@example.org" });
        composer->setMessageBody(c.html ? "<p>Wall <b>2.45 m</b></p>" : "Wall 2.45 m", c.html);
        composer->addAttachmentData({ 1, 2, 3 }, "text/plain\r\nX-Evil: 1", "a\"b\r\nX-Evil: 2.txt");
        // Sent without ever being shown. The outbox is read only after the posted work has run.
        composer->send();
        host.runPostedWork();
        const auto files = fileNames(outbox);
        ASSERT_EQ(files.size(), 1u);
        const auto message = readMessage(outbox / files[0]);
        EXPECT_EQ(message["bodyType"], c.bodyType);
        // The carriage return and the line feed each become a blank, so "Line one\r\nBcc" turns
        // into "Line one  Bcc" with two blanks. The words stay in the subject and do not start a
        // header of their own.
        EXPECT_EQ(message["subject"], std::string("Line one  Bcc: someone@example.org ") + c.name);
        // The second recipient has a line break in it and is left out as a whole, not shortened to
        // its first part.
        EXPECT_EQ(message["to"], "help@example.org");
        ASSERT_EQ(message["attachments"].size(), 1u);
        // A media type with a line break in it gives way to the general binary type. The file name
        // is treated differently: its quote and line break are encoded, so it reads back
        // unchanged.
        EXPECT_EQ(message["attachments"][0]["type"], "application/octet-stream");
        EXPECT_EQ(message["attachments"][0]["name"], "a\"b\r\nX-Evil: 2.txt");
        EXPECT_EQ(message["attachments"][0]["hex"], "010203");
        // The parsed values do not settle this alone, so the raw text is searched as well: no line
        // in it may begin with one of the planted headers.
        EXPECT_EQ(test::readFile(outbox / files[0]).find("\r\nX-Evil"), std::string::npos);
        EXPECT_EQ(test::readFile(outbox / files[0]).find("\r\nBcc"), std::string::npos);
    }
}

TEST_F(ComposerTest, CancelAsksWhetherToKeepTheDraft)
{
    struct Case {
        const char* name;
        const char* choice;
        MailComposeResult result;
        std::vector<std::string> saved;
    };
    const Case cases[] = {
        { "delete", "Delete Draft", MailComposeResult::cancelled, {} },
        { "save", "Save Draft", MailComposeResult::saved, { "Plan.eml" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Drafts and reports left by the row before would upset the exact comparisons at the end
        // of this one.
        std::filesystem::remove_all(home.path() / "Saved");
        mailDelegate->reports.clear();
        auto composer = mail("Plan");
        present(composer);
        host.tap(*composer->panel().leftButton());
        host.advance(0.5);
        auto sheet = composer->draftSheet();
        ASSERT_TRUE(sheet && sheet->isVisible());
        // The sheet looks the same in both rows, so one picture of it is enough.
        if (std::string(c.name) == "save")
            keepScreen("mail-composer-cancel-sheet.png");
        // The button is found by its title, so its place in the sheet does not matter. If no title
        // matches, the index stays at -1 and the assertion stops the test before the index is
        // used.
        int index = -1;
        for (int i = 0; i < sheet->numberOfButtons(); ++i)
            if (sheet->buttonTitleAtIndex(i) == c.choice)
                index = i;
        ASSERT_GE(index, 0);
        host.tap(*sheet->buttonAtIndex(index));
        // Time for the sheet and then the composer to leave the screen. The delegate hears of the
        // result only after that, as stillShown confirms.
        host.advance(0.6);
        ASSERT_EQ(mailDelegate->reports.size(), 1u);
        EXPECT_EQ(mailDelegate->reports[0].result, c.result);
        EXPECT_FALSE(mailDelegate->reports[0].stillShown);
        EXPECT_EQ(root->presentedViewController(), nullptr);
        EXPECT_TRUE(fileNames(outbox).empty());
        EXPECT_EQ(fileNames(home.path() / "Saved"), c.saved);
    }
}

TEST_F(ComposerTest, UnwritableOutboxFailsAndTurnsSendingOff)
{
    // A file where the outbox's folder would be: not writable, even by the superuser.
    ASSERT_TRUE(test::writeFile(home.path() / "blocked", "x"));
    test::ScopedEnvironment where { "QUILLON_OUTBOX", (home.path() / "blocked" / "Outbox").c_str() };
    // Mails and messages share the outbox, so one path that cannot be written turns both off.
    EXPECT_FALSE(MailComposer::canSendMail());
    EXPECT_FALSE(MessageComposer::canSendText());
    auto composer = mail("Plan");
    // send() is called although canSendMail() has said no. It must not fail silently: the delegate
    // gets one report, with the result failed and an error.
    composer->send();
    host.runPostedWork();
    ASSERT_EQ(mailDelegate->reports.size(), 1u);
    EXPECT_EQ(mailDelegate->reports[0].result, MailComposeResult::failed);
    EXPECT_TRUE(mailDelegate->reports[0].hadError);
}

TEST_F(ComposerTest, TwoMessagesNeverShareAFile)
{
    for (int i = 0; i < 2; ++i) {
        auto composer = mail("Plan");
        composer->setMessageBody("copy " + std::to_string(i), false);
        composer->send();
        host.runPostedWork();
    }
    const auto files = fileNames(outbox);
    ASSERT_EQ(files.size(), 2u);
    // The list is in name order. A blank sorts before a full stop, so "Plan 2.eml" comes first
    // although it was written second.
    EXPECT_EQ(files, (std::vector<std::string> { "Plan 2.eml", "Plan.eml" }));
    // The first mail keeps the plain name and its own body. The later one moves to a numbered name
    // and does not overwrite it.
    EXPECT_EQ(readMessage(outbox / "Plan.eml")["body"], "copy 0");
    EXPECT_EQ(readMessage(outbox / "Plan 2.eml")["body"], "copy 1");
}

TEST_F(ComposerTest, MessageCarriesItsAttachmentWithTheTypeIdentifier)
{
    const auto jpeg = jpegBytes();
    auto delegate = std::make_shared<RecordingMessageDelegate>();
    auto composer = std::make_shared<MessageComposer>();
    composer->setMessageComposeDelegate(delegate);
    composer->setSubject("Quillon Project (Kitchen)");
    ASSERT_TRUE(MessageComposer::canSendAttachments());
    // A message takes a type identifier where a mail takes a media type.
    ASSERT_TRUE(composer->addAttachmentData(jpeg, kit::kUniformTypeMessage, "Project.jpg"));
    present(composer);
    keepScreen("message-composer-phone.png");
    host.tap(*composer->panel().rightButton());
    host.advance(0.5);

    EXPECT_EQ(delegate->results, std::vector<MessageComposeResult> { MessageComposeResult::sent });
    const auto files = fileNames(outbox);
    ASSERT_EQ(files.size(), 1u);
    const auto message = readMessage(outbox / files[0]);
    EXPECT_EQ(message["subject"], "Quillon Project (Kitchen)");
    ASSERT_EQ(message["attachments"].size(), 1u);
    EXPECT_EQ(message["attachments"][0]["name"], "Project.jpg");
    // The caller never gave a media type, so image/jpeg has to be worked out by the composer. The
    // identifier that was passed in is kept next to it and not translated.
    EXPECT_EQ(message["attachments"][0]["type"], "image/jpeg");
    EXPECT_EQ(message["attachments"][0]["typeIdentifier"], "public.message");
    EXPECT_EQ(message["attachments"][0]["hex"], hex(jpeg));

    // This switch is static and holds for the whole process. It is set back to true below, or
    // later tests would find their attachments refused.
    MessageComposer::setCanSendAttachments(false);
    auto refusing = std::make_shared<MessageComposer>();
    EXPECT_FALSE(MessageComposer::canSendAttachments());
    EXPECT_FALSE(refusing->addAttachmentData(jpeg, kit::kUniformTypeMessage, "Project.jpg"));
    // A refused attachment has to leave the message as it was, without an empty or half-filled
    // entry.
    EXPECT_TRUE(refusing->message().attachments.empty());
    refusing->cancel();
    MessageComposer::setCanSendAttachments(true);
    // Still the one file from the first message, so the cancelled one wrote nothing.
    EXPECT_EQ(fileNames(outbox).size(), 1u);
}

TEST(ComposerPanels, TabletShowsTheComposerAsASheet)
{
    // The fixture's stage is made without naming a device, so this test stands apart from it and
    // builds its own stage for the tablet.
    test::SharingStage stage("ipad");
    auto composer = std::make_shared<MailComposer>();
    composer->setSubject("Quillon Project (Kitchen)");
    composer->setMessageBody("Notes:\nKitchen wall 2.45 m\nWindow 1.20 m", false);
    // Filler bytes will do, because no message is sent or read back in this test.
    composer->addAttachmentData(std::vector<std::uint8_t>(48'000, 7), "application/pdf", "Kitchen.pdf");
    stage.root->presentViewController(composer, true);
    stage.host.advance(0.5);
    const auto card = composer->panel().frame();
    EXPECT_LT(card.width(), kit::Device::screenBounds().width()); // a sheet, not the whole screen
    // The sheet is narrower than the screen and has to sit in the middle of it, to within one
    // point.
    EXPECT_NEAR(card.midX(), kit::Device::screenBounds().midX(), 1);
    stage.keepScreen("mail-composer-tablet.png");

    auto message = std::make_shared<MessageComposer>();
    message->setSubject("Quillon Project (Kitchen)");
    EXPECT_TRUE(message->addAttachmentData(std::vector<std::uint8_t>(9000, 1), kit::kUniformTypeMessage, "Project.jpg"));
    // Closes the mail without sending it. The root controller has to be free, and the closing
    // animation over, before it can present the message composer.
    composer->deleteDraft();
    stage.host.advance(0.5);
    stage.root->presentViewController(message, true);
    stage.host.advance(0.5);
    stage.keepScreen("message-composer-tablet.png");
}
