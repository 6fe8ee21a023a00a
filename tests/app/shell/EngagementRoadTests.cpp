/*
 * Runs a launched application through what follows the closing of the editor: the rating prompt,
 * its way through feedback to a sent mail, and then the tip on renaming. Both halves make the same
 * call with the same sample, and their order matters, as the first ends with the prompt answered
 * and the second expects the tip in its place. Delays are checked from both sides by advancing the
 * host.
 */
#include "app/filemanager/screen/FileManagerViewController.h"
#include "app/shell/AppDelegate.h"
#include "kit/devices/Analytics.h"
#include "kit/devices/ReviewPrompt.h"
#include "kit/devices/SharingFolders.h"
#include "kit/foundation/Date.h"
#include "kit/foundation/UserDefaults.h"
#include "tests/app/shell/LaunchedApplication.h"
#include "tests/support/Artefacts.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

// The assertion returns from this helper only; the calling test is marked as failed but goes on.
void keepScreen(test::LaunchedApplication& app, const char* name)
{
    const auto png = app.host().screenshot();
    ASSERT_TRUE(png);
    test::keepArtefact(*png, name);
}

// With the error code passed in, a missing outbox gives an empty range and a count of 0 instead of
// an exception.
std::size_t outboxCount()
{
    std::size_t count = 0;
    std::error_code error;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(kit::outboxFolder(), error))
        ++count;
    return count;
}

// The hand-back's last step is called as the editor's close of a document calls it.
TEST(EngagementRoad, AfterTheEditorTheRatingPromptThenTheRenameTip)
{
    test::LaunchedApplication app("iphone-x");
    kit::reviewPrompt().reset();
    kit::reviewPrompt().setAvailable(false);
    // Three days back, 259,200 seconds, and stored before the launch so that the application finds
    // it as an earlier first run.
    kit::UserDefaults::standard()->setObject(
        "firstRunDate", kit::Value(kit::Date { kit::Date::now().timeIntervalSince1970 - 3 * 86'400 }));
    app.launch();
    app.host().advance(2);
    auto screen = app.fileManager();
    ASSERT_TRUE(screen);
    ASSERT_EQ(screen->filesView().items().size(), 3u); // the samples
    auto sample = std::dynamic_pointer_cast<FMFileView>(screen->filesView().items().front());
    ASSERT_TRUE(sample);

    // A new document came back: the prompt fades in a second later.
    screen->setCanAskForRating(true);
    screen->afterHandBackEngagement(sample);
    app.host().advance(0.9);
    EXPECT_FALSE(screen->askForRating());
    // 0.9 + 1.5 makes 2.4 seconds, enough for the one-second delay and the fade.
    app.host().advance(1.5);
    auto prompt = screen->askForRating();
    ASSERT_TRUE(prompt);
    keepScreen(app, "road-rating-prompt.png");
    // Answering no leads to the feedback panel, whose yes button opens the mail.
    app.host().tap(*prompt->usefullPannel().noButton);
    app.host().advance(0.6);
    keepScreen(app, "road-rating-feedback.png");
    app.host().tap(*prompt->feedbackPannel().yesButton);
    app.host().advance(0.6);
    auto mail = prompt->mailViewController();
    ASSERT_TRUE(mail);
    keepScreen(app, "road-rating-mail.png");
    mail->send();
    app.host().advance(1);
    EXPECT_EQ(outboxCount(), 1u);
    EXPECT_FALSE(screen->askForRating());
    EXPECT_EQ(prompt->superview(), nullptr);
    EXPECT_FALSE(screen->renameHint()); // the prompt took the place of the tip
    EXPECT_EQ(kit::UserDefaults::standard()->integerForKey("stopAskingForReview"), 1);

    // A sample changed and closed: the rename tip a second later.
    screen->afterHandBackEngagement(sample);
    app.host().advance(0.9);
    EXPECT_FALSE(screen->renameHint());
    app.host().advance(0.5);
    ASSERT_TRUE(screen->renameHint());
    EXPECT_EQ(screen->renameHint()->object(), sample);
    keepScreen(app, "road-rename-hint.png");
    // The review prompt is shared beyond this application object, so its changed availability is
    // reset.
    kit::reviewPrompt().reset();
}

} // namespace
