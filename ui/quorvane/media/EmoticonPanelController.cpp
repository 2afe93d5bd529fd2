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
    : emoticonSelected_(std::move(emoticonSelected)) {
    for (const QString& code : sortedCodes) {
        const auto entry = std::find_if(dictionary.begin(), dictionary.end(),
                                        [&code](const auto& pair) { return pair.first == code; });
        if (entry == dictionary.end()) {
            continue;
        }
        chatlog::EmoticonModel model(code, entry->second);
        if (std::find(emoticons_.begin(), emoticons_.end(), model) == emoticons_.end()) {
            emoticons_.push_back(std::move(model));
        }
    }
}

void EmoticonPanelController::selectionIndexesChanged(const std::vector<int>& indexes) {
    if (indexes.empty() || !emoticonSelected_) {
        return;
    }
    const int first = *std::min_element(indexes.begin(), indexes.end());
    if (first < 0 || static_cast<std::size_t>(first) >= emoticons_.size()) {
        return;
    }
    emoticonSelected_(emoticons_[static_cast<std::size_t>(first)].code());
}

} // namespace media
