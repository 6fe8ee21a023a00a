#pragma once

#include "kit/foundation/Log.h"

namespace kit {

// Installs a watcher that sees every logged line whatever sink is installed, and returns the
// previous one: a test runner's, which turns the lines that mean a fault into failures of the
// running test. Called under the log's lock, so it must not log.
// Thread: any; locked by the log.
LogSink setLogWatcher(LogSink watcher);

} // namespace kit
