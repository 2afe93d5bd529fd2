/*
 * Holds the emoticon entries, built once at construction, and turns a selection of rows into one
 * callback with an emoticon's code. Row numbers are positions in emoticons_, so a view must list
 * the entries in that order.
 */
#include "ui/quorvane/media/EmoticonPanelController.h"

#include <algorithm>
#include <utility>

namespace media {

EmoticonPanelController::EmoticonPanelController(Selected emoticonSelected)
    : EmoticonPanelController(chatlog::VXEmoticons::sortedEmoticons(),
                              chatlog::VXEmoticons::instance().emoticonDictionary(),
                              std::move(emoticonSelected)) {}

EmoticonPanelController::EmoticonPanelController(
    const std::vector<QString>& sortedCodes,
    const std::vector<std::pair<QString, QString>>& dictionary, Selected emoticonSelected)
    : emoticons_(chatlog::EmoticonModel::pickerEntries(sortedCodes, dictionary)),
      emoticonSelected_(std::move(emoticonSelected)) {}

void EmoticonPanelController::selectionIndexesChanged(const std::vector<int>& indexes) {
    if (indexes.empty() || !emoticonSelected_) {
        return;
    }
    // The lowest row wins whatever order the indexes come in: {7, 3} picks entry 3.
    const int first = *std::min_element(indexes.begin(), indexes.end());
    // A row outside the list is ignored without a callback.
    if (first < 0 || static_cast<std::size_t>(first) >= emoticons_.size()) {
        return;
    }
    emoticonSelected_(emoticons_[static_cast<std::size_t>(first)].code());
}

} // namespace media
