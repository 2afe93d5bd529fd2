/*
 * Answers an outline view's questions (how many children, which child, what text) from two
 * parallel arrays, section titles and row arrays. An item from child() is passed back in to go one
 * level deeper, and an empty item stands for the top level.
 */
#include "ui/quorvane/lists/common/VXSectionedDataSource.h"

namespace lists {

int VXSectionedDataSource::numberOfChildrenOfItem(const VXOutlineItem& item) const {
    if (item.isTopLevel()) {
        return static_cast<int>(sections_.size());
    }
    if (item.section != nullptr) {
        return static_cast<int>(item.section->size());
    }
    return 0;
}

VXOutlineItem VXSectionedDataSource::child(int index, const VXOutlineItem& item) const {
    // Checked before the cast, which would turn -1 into a huge position.
    if (index < 0) {
        return {};
    }
    const auto at = static_cast<std::size_t>(index);
    if (item.isTopLevel()) {
        // A title without its row array (a subclass that filled one array short) shows no
        // section rather than reading past the end.
        if (at >= sections_.size() || at >= items_.size() || items_[at] == nullptr) {
            return {};
        }
        return {.section = items_[at].get()};
    }
    if (item.section != nullptr && at < item.section->size()) {
        // The item only borrows the row: its pointer holds as long as the section's array owns
        // that object, so items must not outlive a refill.
        return {.row = (*item.section)[at].get()};
    }
    return {};
}

bool VXSectionedDataSource::isItemExpandable(const VXOutlineItem& item) const {
    return item.section != nullptr;
}

int VXSectionedDataSource::sectionIndexOfRows(const VXSectionRows* rows) const {
    if (rows == nullptr) {
        return -1;
    }
    // Compares addresses, not contents, so two empty sections keep their own positions and titles.
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (items_[i].get() == rows) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

QString VXSectionedDataSource::objectValueForItem(const VXOutlineItem& item) const {
    if (item.section != nullptr) {
        const int position = sectionIndexOfRows(item.section);
        // The row array may have no title at its position; the text is then empty.
        if (position >= 0 && static_cast<std::size_t>(position) < sections_.size()) {
            return sections_[static_cast<std::size_t>(position)];
        }
        return {};
    }
    if (item.row != nullptr) {
        return item.row->description();
    }
    return {};
}

} // namespace lists
