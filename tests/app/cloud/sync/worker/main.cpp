// cloud-queue-worker EMAIL PASSWORD: signs the home in $QUILLON_HOME in to the cloud that
// $QUILLON_CLOUD_CONFIG names, as a start of the application would, and works off the home's stored
// queue of cloud actions. Prints "signed in" once the account answered; exits 0 when the queue is
// empty and no folder listing is still to be compared, with the catalogue written, 1 when it did
// not get there within two minutes.

#include "app/cloud/CloudSynchroniser.h"
#include "app/library/DocumentLibrary.h"

#include "kit/foundation/RunLoop.h"

#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: cloud-queue-worker EMAIL PASSWORD\n";
        return 2;
    }
    auto library = DocumentLibrary::create(DocumentFolders::inHome());
    if (!library)
        return 2;
    CloudSynchroniser sync(**library);
    sync.internetReachable = true;
    bool refused = false;
    sync.koofrLoginWithUserName(
        argv[1], argv[2], [] { std::cout << "signed in" << std::endl; },
        [&](const std::optional<kit::Error>&) { refused = true; });
    const auto& queue = sync.queue;
    const bool idle = kit::RunLoop::main().runUntil(
        [&] {
            return refused
                || (sync.isLoggedInToKoofr() && !sync.pass.fetchingMounts && !sync.pass.fetchingActivities
                    && sync.comparison.listingsInFlight() == 0 && !queue.koofrActionExecuting && queue.koofrQueue
                    && queue.koofrQueue->empty() && queue.batchesWriting == 0);
        },
        120);
    return idle && !refused && (*library)->store().writeXmlFile() ? 0 : 1;
}
