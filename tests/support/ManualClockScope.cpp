/*
 * Saves whichever clock the main run loop has and reinstates it, so scopes nest when destroyed in
 * reverse order.
 */
#include "tests/support/ManualClockScope.h"

#include "kit/foundation/RunLoop.h"

namespace test {

ManualClockScope::ManualClockScope()
    : previous(kit::RunLoop::main().clock())
{
    kit::RunLoop::main().setClock(manual);
}

ManualClockScope::~ManualClockScope()
{
    kit::RunLoop::main().setClock(previous);
}

} // namespace test
