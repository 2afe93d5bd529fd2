#pragma once

#include "ui/quorvane/groups/GroupDiscoveryController.h"

#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;

namespace platform::appkit {
class ProgressSpinner;
} // namespace platform::appkit

namespace groups {

class GroupCollectionView;
class VXGroupPasswordWindowController;
class VXProgressWindowController;

// The "GroupDiscovery" window on screen: the outline of recommendations and categories on the
// left; the search field, the grid of groups found, the progress indicator, the no-results
// label and More on the right. Names from the server are drawn as plain text. It forwards the
// input to its controller.
class GroupDiscoveryWidget final : public QWidget, public GroupDiscoveryView {
public:
    // What "Properties" of a result does with its group.
    using PropertiesAction = std::function<void(Q::Group* group)>;

    explicit GroupDiscoveryWidget(GroupDiscoveryController& controller,
                                  PropertiesAction properties = {});
    ~GroupDiscoveryWidget() override;
    GroupDiscoveryWidget(const GroupDiscoveryWidget&) = delete;
    GroupDiscoveryWidget& operator=(const GroupDiscoveryWidget&) = delete;

    // GroupDiscoveryView.
    [[nodiscard]] const void* window() const override { return this; }
    [[nodiscard]] QString windowTitle() const override { return QWidget::windowTitle(); }
    void reloadCategories() override;
    void selectOutlineItem(const DiscoveryNode& item) override;
    void reloadResults() override;
    void scrollToResult(std::size_t index) override;
    void setMoreEnabled(bool enabled) override;
    void setNoResultsVisible(bool visible) override;
    void setLoading(bool loading) override;
    void showJoined(std::size_t index, bool joined) override;
    GroupPasswordSheet& passwordSheet() override;
    ModalSheet& progressSheet() override;
    void hide() override { QWidget::hide(); }

    [[nodiscard]] QSplitter& splitView() const { return *splitView_; }
    [[nodiscard]] QTreeWidget& categoriesOutlineView() const { return *outline_; }
    [[nodiscard]] QLineEdit& searchField() const { return *searchField_; }
    [[nodiscard]] GroupCollectionView& resultsCollectionView() const { return *results_; }
    [[nodiscard]] QScrollArea& resultsScrollView() const { return *scroll_; }
    [[nodiscard]] QPushButton& moreButton() const { return *moreButton_; }
    [[nodiscard]] QLabel& noResultsLabel() const { return *noResults_; }
    [[nodiscard]] const platform::appkit::ProgressSpinner& progressIndicator() const {
        return *spinner_;
    }
    // The outline's row of the item; null when it is not shown.
    [[nodiscard]] QTreeWidgetItem* rowOf(const DiscoveryNode& item) const;

private:
    void outlineSelectionChanged();
    void addOutlineRows(QTreeWidgetItem* parent, const DiscoveryNode* item);

    GroupDiscoveryController& controller_;
    PropertiesAction properties_;
    QSplitter* splitView_ = nullptr;
    QTreeWidget* outline_ = nullptr;
    QLineEdit* searchField_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    GroupCollectionView* results_ = nullptr;
    QPushButton* moreButton_ = nullptr;
    QLabel* noResults_ = nullptr;
    platform::appkit::ProgressSpinner* spinner_ = nullptr;
    std::unique_ptr<VXGroupPasswordWindowController> password_;
    std::unique_ptr<VXProgressWindowController> progress_;
};

} // namespace groups
