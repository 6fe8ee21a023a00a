/*
 * Starts and stops the file server and turns its reports into questions and signs on the screen.
 * The server works from an XML volume map built from the library's catalogue, handed over at the
 * start and replaced after changes. A consent question is kept in consentQuestions until its alert
 * is dismissed, and the entry found there tells which address the answer is for. Messages and
 * transfers restart delayed actions, so their effects end a fixed time after the last report. The
 * object must be held by a shared pointer, because the server, the alerts and the delayed actions
 * get weak pointers to it.
 */
#include "app/filemanager/screen/FileManagerSharing.h"

#include "app/filemanager/screen/FileManagerViewController.h"
#include "app/foundation/FMInfoView.h"
#include "app/foundation/NewAlertView.h"
#include "app/foundation/PopupResources.h"
#include "app/library/DocumentLibrary.h"
#include "app/sharing/FileServer.h"
#include "app/sharing/ServerCatalogue.h"
#include "app/sharing/volume/VolumeMapBuilder.h"
#include "kit/devices/SystemSound.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/Application.h"

#include <algorithm>

namespace {

constexpr int kVibrationSound = 4095;
constexpr int kAlertSound = 1106;

std::shared_ptr<kit::UserDefaults> defaults()
{
    return kit::UserDefaults::standard();
}

// Parent mode wins: with both settings on, the result is false. The defaults are read at each
// call, so a value stored just before counts.
bool sharingAllowed()
{
    return defaults()->boolForKey("wifiDriveEnabled") && !defaults()->boolForKey("parentMode");
}

using popup_resources::text;

} // namespace

// Objects have to be made this way or through another shared pointer, since startServer and the
// alerts call shared_from_this.
std::shared_ptr<FileManagerSharing> FileManagerSharing::create(FileManagerViewController& screen)
{
    return std::make_shared<FileManagerSharing>(screen);
}

// The note reader captures the library and not this object, so the library must outlive the server
// catalogue. The catalogue's own observer is set later, in startServer, because shared_from_this
// does not work inside a constructor.
FileManagerSharing::FileManagerSharing(FileManagerViewController& screen)
    : screen(screen)
    , library(screen.documentLibrary())
    , serverCatalogue(ServerCatalogue::create(screen.documentLibrary(),
          [&library = screen.documentLibrary()](const std::string& path) { return library.noteOfDocument(path); }))
{
}

FileManagerSharing::~FileManagerSharing()
{
    for (const auto& token : { idleTimerToken, enableIndicatorToken, disableIndicatorToken, clearWritingToken })
        token.cancel();
}

// May be called while a server exists: that server then gets a fresh map and is told to start
// again, and no second one is made.
void FileManagerSharing::startServer()
{
    if (!sharingAllowed())
        return;
    const std::string map = fileServerXmlText(library.catalogue());
    if (server)
        server->setXmlString(map);
    else {
        serverCatalogue->setObserver(std::weak_ptr<ServerCatalogueObserver>(shared_from_this()));
        // This object owns the server, so the server gets weak pointers back; strong ones would
        // form a cycle that keeps both alive.
        server = std::make_shared<FileServer>(std::weak_ptr<FileServerDelegate>(shared_from_this()),
            std::weak_ptr<FileServerCatalogue>(serverCatalogue), map);
    }
    server->startServer();
}

// Dropping the server makes the next startServer build a new one, and an answer to a question
// still open then goes nowhere.
void FileManagerSharing::stopServer()
{
    if (server)
        server->stopServer();
    server.reset();
}

// Rebuilds the whole map. Without a server nothing is lost, because startServer builds its map
// from the catalogue as it is at that time.
void FileManagerSharing::fileOrDirChanged()
{
    if (server)
        server->setXmlString(fileServerXmlText(library.catalogue()));
}

// The new value must be stored in the defaults before this call. Turning on "wifiDriveEnabled" in
// parent mode calls startServer, which returns at its own check. Turning off "parentMode" while
// "wifiDriveEnabled" is off ends in stopServer, which does nothing if no server runs.
void FileManagerSharing::settingChanged(const std::string& name)
{
    if (name == "wifiDriveEnabled") {
        if (defaults()->boolForKey("wifiDriveEnabled"))
            startServer();
        else
            stopServer();
    } else if (name == "parentMode") {
        if (sharingAllowed())
            startServer();
        else
            stopServer();
    } else if (name == "windowsWorkgroup" && sharingAllowed()) {
        // The name service registers the workgroup when it starts.
        stopServer();
        startServer();
    }
}

// The work may run after the caller has returned, so it must capture its values by copy, as the
// callers here do. If this object is gone by then, the work is dropped.
void FileManagerSharing::onMain(std::function<void(FileManagerSharing&)> work)
{
    kit::dispatchMain([weakSelf = weak_from_this(), work = std::move(work)] {
        if (auto self = weakSelf.lock())
            work(*self);
    });
}

void FileManagerSharing::canConnectToIp(const std::string& address, const std::string& name)
{
    if (!kit::isMainThread()) {
        onMain([address, name](FileManagerSharing& self) { self.canConnectToIp(address, name); });
        return;
    }
    kit::systemSound().play(kVibrationSound);
    kit::systemSound().play(kAlertSound);
    // A computer may announce any name, so the address always shows beside it.
    const std::string title = name.empty() ? kit::format(text("_DLG_ALLOW_CONNECTION_IP_"), address)
                                           : kit::format(text("_DLG_ALLOW_CONNECTION_"), name + " (" + address + ")");
    // The order of the buttons matters: alertViewDidDismissWithButtonIndex takes 0 as "No" and 1
    // as "Yes".
    auto alert = std::make_shared<NewAlertView>(title, "", std::weak_ptr<kit::AlertViewDelegate>(shared_from_this()),
        text("No"), std::vector<std::string> { text("Yes") });
    alert->setTag(kConsentAlertTag);
    // Recorded before the alert shows, so that a dismissal finds its entry.
    consentQuestions.push_back({ alert, address });
    alert->show();
}

void FileManagerSharing::computerGaveUp(const std::string& address)
{
    if (!kit::isMainThread()) {
        onMain([address](FileManagerSharing& self) { self.computerGaveUp(address); });
        return;
    }
    const auto question = std::find_if(consentQuestions.begin(), consentQuestions.end(),
        [&](const ConsentQuestion& asked) { return asked.ip == address; });
    // No entry means the question was already answered or was never asked, so there is no alert to
    // close.
    if (question == consentQuestions.end())
        return;
    // Taken out before the erase, which destroys the entry.
    const auto alert = question->alert.lock();
    // Forgotten first, so that the dismissal answers nothing for the address.
    consentQuestions.erase(question);
    if (alert)
        alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), true);
}

void FileManagerSharing::alertViewDidDismissWithButtonIndex(kit::AlertView& alert, int buttonIndex)
{
    if (alert.tag() != kConsentAlertTag)
        return;
    const auto question = std::find_if(consentQuestions.begin(), consentQuestions.end(),
        [&](const ConsentQuestion& asked) { return asked.alert.lock().get() == &alert; });
    // The entry is missing when computerGaveUp removed it before closing the alert; no answer is
    // sent then.
    if (question == consentQuestions.end())
        return;
    // Copied because the erase below destroys the entry. The entry goes even if sharing has
    // stopped in the meantime.
    const std::string ip = question->ip;
    consentQuestions.erase(question);
    if (!server)
        return;
    if (buttonIndex == 1)
        server->allowConnectionToIp(ip);
    else if (buttonIndex == 0)
        server->denyConnectionToIp(ip);
}

void FileManagerSharing::messageReceived(const std::string& server)
{
    if (!kit::isMainThread()) {
        onMain([server](FileManagerSharing& self) { self.messageReceived(server); });
        return;
    }
    auto& application = kit::Application::shared();
    if (!application.idleTimerDisabled())
        application.setIdleTimerDisabled(true);
    // Each message starts the wait afresh: with messages at 0 and 20 seconds, the idle timer is
    // enabled again at 50 seconds.
    idleTimerToken.cancel();
    std::weak_ptr<FileManagerSharing> weakSelf = shared_from_this();
    idleTimerToken = kit::dispatchAfter(kIdleTimerDelay, [weakSelf] {
        if (auto self = weakSelf.lock())
            self->enableIdleTimer();
    });
}

void FileManagerSharing::enableIdleTimer()
{
    kit::Application::shared().setIdleTimerDisabled(false);
}

void FileManagerSharing::writingFileAtPath(const std::string& path)
{
    transferStarted("Writing", path, true);
}

void FileManagerSharing::readingFileAtPath(const std::string& path)
{
    transferStarted("Reading", path, false);
}

void FileManagerSharing::transferStarted(const std::string& titleKey, const std::string& path, bool writing)
{
    // Server threads only post the path; the indicator's state and its delayed actions belong to
    // the main thread.
    std::weak_ptr<FileManagerSharing> weakSelf = shared_from_this();
    kit::dispatchMain([weakSelf, titleKey, path, writing] {
        auto self = weakSelf.lock();
        if (!self)
            return;
        auto& sharing = *self;
        if (writing)
            sharing.currentWritingFile = path;
        else
            sharing.currentReadingFile = path;
        // A write takes precedence over a read in the text shown. If a read is reported half a
        // second after a write, the popup keeps naming the written file; a read reported after
        // clearCurrentWritingFile has run takes over the text.
        if (writing || sharing.currentWritingFile.empty()) {
            sharing.infoTitle = text(titleKey);
            sharing.infoValue = kit::lastPathComponent(path);
            if (sharing.copyingInfoView) {
                sharing.copyingInfoView->setTitleText(sharing.infoTitle);
                sharing.copyingInfoView->setValueText(sharing.infoValue);
            }
        }
        const auto later = [weakSelf](void (FileManagerSharing::*action)()) {
            return kit::dispatchAfter(kCopyIndicatorDelay, [weakSelf, action] {
                if (auto owner = weakSelf.lock())
                    ((*owner).*action)();
            });
        };
        sharing.enableIndicatorToken = later(&FileManagerSharing::enableCopyIndicator);
        // Restarted by each report, so the indicator goes off one second after the last one:
        // reports at 0, 0.6 and 1.2 seconds turn it off at 2.2.
        sharing.disableIndicatorToken.cancel();
        sharing.disableIndicatorToken = later(&FileManagerSharing::disableCopyIndicator);
        if (writing) {
            // Restarted by writes alone, so a run of reads cannot prolong a finished write's hold
            // on the text.
            sharing.clearWritingToken.cancel();
            sharing.clearWritingToken = later(&FileManagerSharing::clearCurrentWritingFile);
        }
    });
}

void FileManagerSharing::enableCopyIndicator()
{
    screen.toolbar().enableCopyIndicatorButton(true);
}

void FileManagerSharing::disableCopyIndicator()
{
    screen.toolbar().enableCopyIndicatorButton(false);
    if (!copyingPopup)
        return;
    // The local copy keeps the popup alive while it fades. The members are cleared at once, so a
    // tap during the fade can open a new popup.
    auto popup = copyingPopup;
    copyingPopup.reset();
    copyingInfoView.reset();
    kit::View::animate(
        0.2, [popup] { popup->setAlpha(0); }, [popup](bool) { popup->removeFromSuperview(); });
}

void FileManagerSharing::onToolbarCopyIndicator(kit::Button& sender)
{
    if (copyingPopup)
        return;
    copyingInfoView = std::make_shared<FMInfoView>(kit::Rect::make(0, 0, 300, 50));
    // The stored text covers a popup opened in the middle of a transfer; transferStarted updates
    // it from then on. The fallbacks serve when no report has set a text yet.
    copyingInfoView->setTitleText(infoTitle.empty() ? text("Writing") : infoTitle);
    copyingInfoView->setValueHeadText(text("file:"));
    copyingInfoView->setValueText(infoValue.empty() ? kit::lastPathComponent(currentWritingFile) : infoValue);
    const kit::Point anchor { sender.convertPointToView({ sender.bounds().midX(), 0 }, nullptr).x, 45 };
    copyingPopup = std::make_shared<CustomPopupView>(anchor, true, kit::Size { 310, 70 });
    copyingPopup->setDelegate(std::weak_ptr<CustomPopupDelegate>(shared_from_this()));
    copyingPopup->addContentSubview(copyingInfoView);
    copyingPopup->setAlpha(0);
    screen.addSubview(copyingPopup);
    auto popup = copyingPopup;
    kit::View::animate(0.2, [popup] { popup->setAlpha(1); });
}

void FileManagerSharing::customPopupWillClose(CustomPopupView& popup)
{
    // A popup that is already fading out, or was replaced by a newer one, must not clear the
    // pointers to the current one.
    if (copyingPopup.get() != &popup)
        return;
    copyingPopup.reset();
    copyingInfoView.reset();
}
