#pragma once

#include "kit/ui/View.h"

#include <memory>
#include <string>

namespace kit {

class Label;

// The word a sharing stand-in gives once it has delivered. Where the device would have sent the
// mail, printed the pages or handed the file to another application, the stand-in wrote a file
// into a folder of the home; this card tells the user what happened and the file's path. It stands
// near the bottom of the key window, lets touches through, stays a few seconds, then fades out and
// leaves, keeping itself alive until then. The same words go to the log, for a run without a
// window.
// Thread: main.
class DeliveryNotice final : public View {
public:
    static constexpr double kShownSeconds = 4;
    static constexpr double kFadeDuration = 0.3;

    DeliveryNotice(const std::string& title, const std::string& path, double width);

    // Logs the delivery and shows a notice over the key window, if there is one.
    static void show(const std::string& title, const std::string& path);

    const std::shared_ptr<Label>& titleLabel() const { return title; }
    const std::shared_ptr<Label>& pathLabel() const { return path; }

private:
    std::shared_ptr<Label> title;
    std::shared_ptr<Label> path;
};

} // namespace kit
