#pragma once

#include "app/foundation/DeviceProbe.h"
#include "app/foundation/LazyValue.h"
#include "kit/foundation/Value.h"
#include "kit/graphics/Image.h"

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>

// Thread: any. The process-wide values of the class-level services, shared by `FMSDCont` and its
// subclasses. Cached values are filled once on first use; the rest are atomics because the main
// thread writes them while the canvas's drawing thread may read them.
struct FMSDContValues {
    LazyValue<std::string> resourceFolder;
    LazyValue<std::string> documentsFolder;
    LazyValue<std::string> userDataFolder;
    LazyValue<std::string> libraryFolder;
    LazyValue<DeviceClass> device;
    LazyValue<bool> retinaDisplay;
    std::atomic<int> rememberedOrientation { 1 };
    std::atomic<int> sdContRememberedOrientation { 1 };
    std::atomic<unsigned> supportedOrientations { 0 };
    std::atomic<int> guiTheme { 0 };

    std::mutex imageCacheMutex;
    std::map<std::string, kit::Image, std::less<>> imageCache; // guarded by imageCacheMutex

    std::mutex templateMutex;
    std::optional<kit::Value::Array> cachedTemplate; // guarded by templateMutex

    void reset();
};

FMSDContValues& fmsdContValues();
