#pragma once

#include "kit/host/HostOptions.h"

#include <span>

// The application's own command-line options, which the host accepts besides its own and hands
// to the application delegate in the launch options: local-network sharing off, and the ports of
// its file servers.
std::span<const kit::ApplicationOption> applicationOptions();
