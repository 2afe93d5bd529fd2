#pragma once

#include <QString>

#include <memory>
#include <vector>

namespace lists {

// An object that a sectioned list shows in one row (an account, a friend-request count...).
// Lists find out what a row is with dynamic_cast on this base.
class VXSectionedItem {
public:
    virtual ~VXSectionedItem() = default;

    // The text of the row when nothing more specific draws it.
    [[nodiscard]] virtual QString description() const { return {}; }

protected:
    VXSectionedItem() = default;
    VXSectionedItem(const VXSectionedItem&) = default;
    VXSectionedItem& operator=(const VXSectionedItem&) = default;
};

// The rows of one section, in display order. A section is known by this array itself: two
// sections whose rows happen to be equal are still two sections.
using VXSectionRows = std::vector<std::shared_ptr<VXSectionedItem>>;
using VXSectionRowsPtr = std::shared_ptr<VXSectionRows>;

// One entry of the outline: the top level (neither set), a section (its row array) or a row.
struct VXOutlineItem {
    const VXSectionRows* section = nullptr;
    VXSectionedItem* row = nullptr;

    [[nodiscard]] bool isTopLevel() const { return section == nullptr && row == nullptr; }
    friend bool operator==(const VXOutlineItem&, const VXOutlineItem&) = default;
};

// Data of a list made of titled sections with rows under them: `sections` holds the titles,
// `items` one row array per section at the same position. Lists derive from it and refill
// both arrays when they rebuild; VXSectionedItemModel shows it in a Qt view.
class VXSectionedDataSource {
public:
    VXSectionedDataSource() = default;
    virtual ~VXSectionedDataSource() = default;
    VXSectionedDataSource(const VXSectionedDataSource&) = delete;
    VXSectionedDataSource& operator=(const VXSectionedDataSource&) = delete;

    // The top level has one child per title; a section as many as its rows; a row none.
    [[nodiscard]] int numberOfChildrenOfItem(const VXOutlineItem& item) const;
    // The section at the index of the top level, or the row at the index of a section; the
    // top-level item (nothing) when there is no such child.
    [[nodiscard]] VXOutlineItem child(int index, const VXOutlineItem& item) const;
    // True exactly for sections.
    [[nodiscard]] bool isItemExpandable(const VXOutlineItem& item) const;
    // A section's title (found by the identity of its row array), else the row's description.
    [[nodiscard]] QString objectValueForItem(const VXOutlineItem& item) const;
    // The position of the section in `items`, searched by identity from the first; -1 when
    // the array is not one of them.
    [[nodiscard]] int sectionIndexOfRows(const VXSectionRows* rows) const;

    [[nodiscard]] const std::vector<VXSectionRowsPtr>& items() const { return items_; }
    void setItems(std::vector<VXSectionRowsPtr> items) { items_ = std::move(items); }
    [[nodiscard]] const std::vector<QString>& sections() const { return sections_; }
    void setSections(std::vector<QString> sections) { sections_ = std::move(sections); }

protected:
    // For subclasses that fill the arrays section by section.
    std::vector<QString>& mutableSections() { return sections_; }
    std::vector<VXSectionRowsPtr>& mutableItems() { return items_; }

private:
    std::vector<QString> sections_;
    std::vector<VXSectionRowsPtr> items_;
};

} // namespace lists
