#pragma once

#include <cstdint>
#include <deque>
#include <vector>

namespace peercontent {

// Finds which piece of content from other people made a renderer run away, by evidence, for a
// page that shows many (a chat log's rich messages and pictures). Arrival alone convicts
// nothing: a piece that reached the renderer shortly before it ended may have come at the
// wrong moment. The suspects are set aside (not shown, not marked), the page comes back
// without them, and they are brought back one at a time, each alone on trial until the page
// has stayed quiet for a while; the one on trial when the renderer ends again is the culprit.
// A renderer that keeps ending with nothing to blame is not started without end: after a few
// ends in a row that no trial explained the page shows every piece as text; a trial that
// clears every suspect starts that count again. Pieces are named by the caller's numbers
// (never 0). Main thread only.
class SuspectTrial final {
public:
    using Id = std::uint64_t;

    // Ends in a row without a verdict, and not followed by a trial that cleared every suspect,
    // after which the page shows the content as text.
    static constexpr int kMaxEndsInARow = 3;

    struct Verdict {
        // Held back for good: the caught culprit.
        std::vector<Id> withhold;
        // Set aside until their trial.
        std::vector<Id> setAside;
        // From now on every piece is shown as text.
        bool asText = false;
        // Whether anything changed: the page comes back without what ran.
        [[nodiscard]] bool heldBack() const {
            return !withhold.empty() || !setAside.empty() || asText;
        }
    };

    // The renderer ended: by its watchdog (`ranAway`) or by itself; either way it is the same
    // evidence. `fresh` are the pieces that reached it shortly before; `live` every piece that
    // ran in it. The one on trial and the fresh ones are the suspects, or, when there are
    // none, every piece that ran.
    Verdict rendererEnded(const std::vector<Id>& fresh, const std::vector<Id>& live, bool ranAway);
    // The page has shown everything for a quiet while: the one on trial is cleared, and the
    // next suspect, returned (0 for none), is brought back alone. Once the last suspect is
    // cleared the ends so far are explained by none of them: they no longer count.
    Id pageQuiet();
    // The piece's row went: it is no suspect any more.
    void forget(Id id);

    [[nodiscard]] bool isSetAside(Id id) const;
    [[nodiscard]] Id onTrial() const { return onTrial_; }
    [[nodiscard]] bool asText() const { return asText_; }

private:
    std::deque<Id> setAside_;
    Id onTrial_ = 0;
    int endsInARow_ = 0;
    bool asText_ = false;
};

} // namespace peercontent
