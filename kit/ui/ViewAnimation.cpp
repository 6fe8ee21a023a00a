// Block animations of views: the open animation blocks and the batches that report completion.

#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/RunLoop.h"
#include "kit/ui/Animation.h"
#include "kit/ui/View.h"

#include <algorithm>
#include <vector>

namespace kit {

namespace {

    // The animations one block started, and the completion waiting for all of them.
    struct Batch {
        // Animations started but not yet reported as stopped.
        int pending = 0;
        bool allFinished = true;
        // Set once the block's function has returned. Until then the count may touch zero between
        // two changes, and completion must not run.
        bool closed = false;
        std::function<void(bool)> completion;
        // Used only to compare addresses, so entries may outlast their animations.
        std::vector<const Animation*> members;

        void settle()
        {
            if (closed && pending == 0 && completion) {
                // Moved out before the call, so completion runs at most once even if it leads back
                // here.
                auto done = std::move(completion);
                completion = nullptr;
                done(allFinished);
            }
        }
    };

    struct Block {
        double duration = 0;
        double delay = 0;
        unsigned options = 0;
        std::shared_ptr<Batch> batch;
    };

    // A stack, innermost block last; nested blocks push and pop their own entry, and changes read
    // only the last one.
    std::vector<Block>& openBlocks()
    {
        static std::vector<Block> blocks;
        return blocks;
    }

    TimingFunction curveOf(unsigned options)
    {
        // The curve sits in bits 16 to 19: 2u << 16 gives 2, ease-out. The mask drops higher bits,
        // so the cross dissolve value alone gives 0, the default curve.
        switch ((options >> 16) & 0xF) {
        case 1:
            return TimingFunction::easeIn();
        case 2:
            return TimingFunction::easeOut();
        case 3:
            return TimingFunction::linear();
        default:
            return TimingFunction::easeInEaseOut();
        }
    }

    // The view properties block animations move, by their layer key paths.
    constexpr const char* kAnimatedKeys[] = { "position", "bounds", "transform", "opacity", "backgroundColor" };

} // namespace

void View::animate(double duration, double delay, unsigned options, const std::function<void()>& animations,
    std::function<void(bool finished)> completion)
{
    KIT_ASSERT(isMainThread());
    auto batch = std::make_shared<Batch>();
    batch->completion = std::move(completion);
    openBlocks().push_back({ duration, delay, options, batch });
    if (animations)
        animations();
    openBlocks().pop_back();
    batch->closed = true;
    if (batch->pending == 0) {
        // Deferred, so that completion does not run before `animate` returns; the closure keeps
        // the batch alive until then.
        RunLoop::main().schedule(0, [batch] { batch->settle(); });
        return;
    }
    batch->settle();
}

void View::animate(
    double duration, const std::function<void()>& animations, std::function<void(bool finished)> completion)
{
    animate(duration, 0, 0, animations, std::move(completion));
}

void View::changeState(const std::function<void(LayerState&)>& change)
{
    // Only the innermost block counts, so a block with no duration and no delay makes its changes
    // at once even inside an animated one.
    if (openBlocks().empty() || (openBlocks().back().duration <= 0 && openBlocks().back().delay <= 0)) {
        change(viewLayer.mutableModel());
        return;
    }
    const Block block = openBlocks().back();
    const bool fromScreen = (block.options & kViewAnimationOptionBeginFromCurrentState) != 0;
    // Gives the start value only; whether a property changed is judged between the old and new
    // model. If alpha is heading for 1 and shows 0.4, setting it to 0 from the current state
    // animates 0.4 to 0.
    const LayerState before = fromScreen ? viewLayer.presentation() : viewLayer.model();
    const LayerState oldModel = viewLayer.model();
    change(viewLayer.mutableModel());
    const LayerState& after = viewLayer.model();
    const double now = RunLoop::main().now();
    for (const char* key : kAnimatedKeys) {
        if (BasicAnimation::read(oldModel, key) == BasicAnimation::read(after, key))
            continue;
        auto animation = std::make_shared<BasicAnimation>(key);
        animation->fromValue = BasicAnimation::read(before, key);
        auto& members = block.batch->members;
        auto earlier = std::dynamic_pointer_cast<BasicAnimation>(viewLayer.animationForKey(key));
        if (earlier && std::find(members.begin(), members.end(), earlier.get()) != members.end()) {
            // The same block changed this property twice: one animation from the first start.
            animation->fromValue = earlier->fromValue;
            // Must happen before `addAnimation` replaces the earlier one under this key. Otherwise
            // its stop would lower the count again and report false for a block that merely set a
            // property twice.
            earlier->completion = nullptr;
            --block.batch->pending;
        }
        animation->toValue = BasicAnimation::read(after, key);
        // A keyed animation of duration 0 takes the default length; a block of duration 0 (with
        // a delay) jumps at its end instead.
        constexpr double kInstant = 1e-9;
        // Kept just above 0, so a block of duration 0 and delay 2 holds the old look for 2 seconds
        // and then jumps.
        animation->duration = std::max(block.duration, kInstant);
        animation->timingFunction = curveOf(block.options);
        if (block.delay > 0) {
            animation->beginTime = now + block.delay;
            animation->fillMode = FillMode::backwards; // the old look holds through the delay
        }
        auto batch = block.batch;
        // Counted before the animation is added, so a report that comes early can't take the count
        // below zero.
        ++batch->pending;
        members.push_back(animation.get());
        // Holds the batch, which must outlive `animate`; one unfinished animation makes the whole
        // result false.
        animation->completion = [batch](bool finished) {
            --batch->pending;
            batch->allFinished = batch->allFinished && finished;
            batch->settle();
        };
        const bool blocksInteraction = (block.options & kViewAnimationOptionAllowUserInteraction) == 0;
        viewLayer.addAnimation(animation, key, blocksInteraction);
    }
}

} // namespace kit
