#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>

// One kind of report that server threads pass on for the main thread (a reply sent, a document
// being read or written), each text at most once per turn of the main loop: a report whose text
// was passed on since the main loop last turned is dropped, so a fast copy costs the main loop a
// message per turn instead of one per reply. A text not passed on yet this turn, and every report
// made on the main thread, is passed on at once, so the receiver hears every document.
//
// Thread: any; locked inside. `deliver` runs on the reporting thread, with no lock held.
class CoalescedReport final {
public:
    using Deliver = std::function<void(const std::string&)>;

    explicit CoalescedReport(Deliver deliver);
    ~CoalescedReport();
    CoalescedReport(const CoalescedReport&) = delete;
    CoalescedReport& operator=(const CoalescedReport&) = delete;

    void report(const std::string& text);

private:
    // Shared with the one mark on its way to the main loop, which may outlive the report.
    struct Turn {
        std::mutex mutex; // guards `passed`
        // The texts passed on since the main loop last turned; while there are any, a mark that
        // empties the set waits in the main loop.
        std::set<std::string> passed;
    };
    // True when `text` was passed on since the main loop last turned; else counts it as passed now.
    bool passedOnThisTurn(const std::string& text);

    const Deliver deliver;
    std::shared_ptr<Turn> turn = std::make_shared<Turn>();
};
