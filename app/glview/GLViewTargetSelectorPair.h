#pragma once

#include <functional>
#include <memory>
#include <utility>

// One unit of work for a canvas's draw thread: a target, one of its operations and at most one
// argument, kept as comparable identities (object addresses and an operation identity) so that
// equal pushes can be recognised. An operation is a member function taking nothing, or taking its
// argument as `const std::shared_ptr<A>&`; it is named at compile time
// (`make<&MainDrawView::loadFile>(canvas, path)`), which gives every operation its own identity.
// The target and the argument are held strongly. The completion runs once, right after the first
// perform, on the performing thread, and is then dropped, also on a repeating item.
// Thread: made on any thread; performed on the thread that runs the canvas's cycles.
class GLViewTargetSelectorPair final {
public:
    using Callback = std::function<void()>;

    template <auto Operation, typename Target>
    static std::shared_ptr<GLViewTargetSelectorPair> make(
        const std::shared_ptr<Target>& target, Callback callbackBlock = {})
    {
        using Traits = OperationTraits<decltype(Operation)>;
        static_assert(!Traits::takesObject, "this operation takes an argument");
        std::shared_ptr<typename Traits::Target> typedTarget = target;
        return std::shared_ptr<GLViewTargetSelectorPair>(new GLViewTargetSelectorPair(std::move(typedTarget),
            &operationIdentity<Operation>, &invoke<Operation>, nullptr, std::move(callbackBlock)));
    }

    template <auto Operation, typename Target, typename Argument>
    static std::shared_ptr<GLViewTargetSelectorPair> make(
        const std::shared_ptr<Target>& target, const std::shared_ptr<Argument>& object, Callback callbackBlock = {})
    {
        using Traits = OperationTraits<decltype(Operation)>;
        static_assert(Traits::takesObject, "this operation takes no argument");
        std::shared_ptr<typename Traits::Target> typedTarget = target;
        std::shared_ptr<typename Traits::Argument> typedObject = object;
        return std::shared_ptr<GLViewTargetSelectorPair>(new GLViewTargetSelectorPair(std::move(typedTarget),
            &operationIdentity<Operation>, &invoke<Operation>, std::move(typedObject), std::move(callbackBlock)));
    }

    GLViewTargetSelectorPair(const GLViewTargetSelectorPair&) = delete;
    GLViewTargetSelectorPair& operator=(const GLViewTargetSelectorPair&) = delete;

    // What makes two pushes ask for the same work, as a key for finding an equal item among many
    // waiting: the same target, the same operation and the same argument object (two nulls are the
    // same). Items without a target are never equal to any. The completion and the repeating flag
    // are not part of it. The addresses stay valid while the item holds its target and argument.
    struct Identity {
        const void* target = nullptr;
        const void* selector = nullptr;
        const void* object = nullptr;

        bool operator==(const Identity&) const = default;
    };
    struct IdentityHash {
        std::size_t operator()(const Identity& identity) const noexcept;
    };
    Identity identity() const { return { target.get(), selector, object1.get() }; }
    // Calls the operation (nothing for a null target), then the completion once.
    void perform();

    bool repeats() const { return repeating; }
    void setRepeats(bool repeats) { repeating = repeats; }

private:
    using Invoker = void (*)(void* target, const std::shared_ptr<void>& object);

    template <typename> struct OperationTraits;
    template <typename T> struct OperationTraits<void (T::*)()> {
        using Target = T;
        static constexpr bool takesObject = false;
    };
    template <typename T, typename A> struct OperationTraits<void (T::*)(const std::shared_ptr<A>&)> {
        using Target = T;
        using Argument = A;
        static constexpr bool takesObject = true;
    };

    // One distinct address per operation: variables, unlike functions, are never merged.
    template <auto Operation> static constexpr char operationIdentity = 0;

    template <auto Operation> static void invoke(void* target, const std::shared_ptr<void>& object)
    {
        using Traits = OperationTraits<decltype(Operation)>;
        auto* typedTarget = static_cast<typename Traits::Target*>(target);
        if constexpr (Traits::takesObject)
            (typedTarget->*Operation)(std::static_pointer_cast<typename Traits::Argument>(object));
        else
            (typedTarget->*Operation)();
    }

    GLViewTargetSelectorPair(std::shared_ptr<void> target, const void* selector, Invoker invoker,
        std::shared_ptr<void> object, Callback callbackBlock);

    std::shared_ptr<void> target;
    const void* selector = nullptr;
    Invoker invoker = nullptr;
    std::shared_ptr<void> object1;
    bool repeating = false;
    Callback callbackBlock;
};
