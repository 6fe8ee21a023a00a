/*
 * Numbers each request as it is made and lets the gate, under its mutex, write bytes only if no
 * higher number has reached the disk.
 */
#include "app/library/CatalogueFileWriter.h"

#include "kit/foundation/AtomicFile.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Text.h"

CatalogueFileWriter::CatalogueFileWriter(std::string path)
    : path(std::move(path))
{
}

kit::Expected<void> CatalogueFileWriter::write(std::string_view bytes)
{
    return gate->write(path, bytes, ++asked);
}

void CatalogueFileWriter::writeLater(std::string bytes, Written written)
{
    // The lambda owns copies and shares the gate, so it needs nothing from the writer itself.
    queue.dispatch(
        [gate = gate, path = path, bytes = std::move(bytes), number = ++asked, written = std::move(written)] {
            auto result = gate->write(path, bytes, number);
            kit::dispatchMain([written, result = std::move(result)] { written(result); });
        });
}

kit::Expected<void> CatalogueFileWriter::Gate::write(
    const std::string& path, std::string_view bytes, std::uint64_t number)
{
    std::lock_guard lock(mutex);
    // With 5 on disk, a queued 4 answers success unwritten.
    if (number < newest)
        return {}; // newer bytes are on disk already
    auto written = kit::writeFileAtomically(path, bytes);
    if (!written) {
        kit::logError(kit::format("Catalogue: cannot write %@: %@", path, written.error().message));
        return written;
    }
    // Stays put after a failure: if 5 fails, a queued 4 may still be written.
    newest = number;
    return written;
}
