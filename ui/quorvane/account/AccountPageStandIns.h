#pragma once

#include "ui/quorvane/account/AccountPages.h"

namespace account {

// Stand-ins for the pages that later versions build. They keep the account window whole and
// do nothing that the real ones decide.

// Stand-in first-run pages: nothing to fill.
class GettingStartedStandIn final : public GettingStartedPages {
public:
    void loadGettingStarted() override {}
    void loadSuggestedGroups() override {}
};

} // namespace account
