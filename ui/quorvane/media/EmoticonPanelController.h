#pragma once

#include "ui/quorvane/chatlog/VXEmoticons.h"

#include <QString>

#include <functional>
#include <utility>
#include <vector>

namespace media {

// The emoticon panel of the media tray: one entry per picture of the emoticon table, in the
// picker's order; selecting one inserts its code into the composer.
class EmoticonPanelController final {
public:
    using Selected = std::function<void(const QString& code)>;

    // Reads the process-wide emoticon table.
    explicit EmoticonPanelController(Selected emoticonSelected);
    // Entries made from the given codes, each with its address in the dictionary (codes the
    // dictionary lacks are left out, and so are entries equal to one already listed).
    EmoticonPanelController(const std::vector<QString>& sortedCodes,
                            const std::vector<std::pair<QString, QString>>& dictionary,
                            Selected emoticonSelected);

    [[nodiscard]] const std::vector<chatlog::EmoticonModel>& emoticons() const {
        return emoticons_;
    }
    // The panel's selection changed: the first selected entry's code goes to the composer.
    void selectionIndexesChanged(const std::vector<int>& indexes);

private:
    std::vector<chatlog::EmoticonModel> emoticons_;
    Selected emoticonSelected_;
};

} // namespace media
