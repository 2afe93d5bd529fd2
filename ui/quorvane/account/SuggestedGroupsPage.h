#pragma once

#include <QWidget>

#include <cstddef>
#include <memory>
#include <vector>

class QLabel;
class QPushButton;

namespace groups {
class GroupCollectionView;
class GroupModel;
} // namespace groups

namespace platform::appkit {
class ProgressSpinner;
} // namespace platform::appkit

namespace account {

// The suggested-groups page of the account window: a grid of groups to join, a progress
// indicator with "Loading..." while they come, a short text when they could not be had, and
// Continue, the page's default button. It only draws; the first-run view wires it.
class SuggestedGroupsPage final : public QWidget {
public:
    explicit SuggestedGroupsPage(QWidget* parent = nullptr);

    void setProgressVisible(bool visible);
    void setFailed(bool failed);
    void showGroups(const std::vector<std::shared_ptr<groups::GroupModel>>& models,
                    const std::vector<bool>& joined);
    // The tile's Join is offered no more; when it held the window's focus, Continue takes it
    // (left alone, the focus would move on to the next tile's Join).
    void showJoined(std::size_t index);

    [[nodiscard]] groups::GroupCollectionView& collectionView() const { return *grid_; }
    [[nodiscard]] platform::appkit::ProgressSpinner& progressIndicator() const {
        return *progress_;
    }
    [[nodiscard]] QLabel& loadingLabel() const { return *loading_; }
    [[nodiscard]] QLabel& failedLabel() const { return *failed_; }
    [[nodiscard]] QPushButton& continueButton() const { return *continue_; }

protected:
    // Continue is the window's default button while the page shows.
    void showEvent(QShowEvent* event) override;

private:
    groups::GroupCollectionView* grid_ = nullptr;
    platform::appkit::ProgressSpinner* progress_ = nullptr;
    QLabel* loading_ = nullptr;
    QLabel* failed_ = nullptr;
    QPushButton* continue_ = nullptr;
};

} // namespace account
