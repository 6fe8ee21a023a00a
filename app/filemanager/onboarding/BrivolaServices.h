#pragma once

#include "app/filemanager/onboarding/BrivolaProtocol.h"
#include "kit/foundation/Error.h"
#include "kit/foundation/Value.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

// Where the promotion server is and how requests are signed: the bundle's settings
// "QuillonPromotionHost", "QuillonPromotionSigningPattern" and "QuillonPromotionDotCode". The
// property list named by $QUILLON_PROMOTION_CONFIG replaces the host and names an extra
// certificate authority ("host", "caFile"); an empty host sends nothing. Thread: any.
struct BrivolaConfiguration {
    std::string host;
    std::string caFile;
    brivola::Signing signing;

    static BrivolaConfiguration load();
    // "https://host/" and the path; empty without a host.
    std::string address(std::string_view path) const;
};

// The store's search-ads attribution client. This platform has none: the default reports it not
// offered, so the upload never happens; tests put in one that answers.
// Thread: main.
class SearchAdsAttribution {
public:
    virtual ~SearchAdsAttribution() = default;
    virtual bool offered() const { return false; }
    // `done` gets the details, or the error, on the main thread.
    virtual void requestAttributionDetails(std::function<void(std::optional<kit::Value>, std::optional<kit::Error>)> done)
    {
        static_cast<void>(done);
    }
};

namespace brivola {

// One GET through a client of its own, started on the main thread; `done` gets the body of any
// reply (none on a failure, then the error) on the main thread. Nothing is logged of the address.
void fetch(const std::string& url, const std::string& caFile,
    std::function<void(std::optional<std::string> body, std::optional<kit::Error> error)> done);

} // namespace brivola
