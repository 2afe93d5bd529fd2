#pragma once

#include "ui/quorvane/account/IdentityPageController.h"
#include "ui/quorvane/account/VXEditableImageView.h"

#include <QWidget>

#include <functional>

class QLineEdit;
class QMenu;
class QPushButton;

namespace media {
class CameraSource;
} // namespace media

namespace ui {
class AlertPresenter;
} // namespace ui

namespace account {

class PictureTakerSheet;

// The identity page drawn with Qt Widgets: the picture well beside the nickname and status
// fields, and Save. It shows what its controller decides and hands it every edit.
class IdentityPageWidget final : public QWidget,
                                 public IdentityPageView,
                                 public VXEditableImageViewDelegate {
public:
    static constexpr int kWellSide = 128;

    // The controller, the cameras and the alerts must outlive the page; `save` runs on Save.
    IdentityPageWidget(IdentityPageController& controller, media::CameraSource& cameras,
                       ui::AlertPresenter& alerts, std::function<void()> save,
                       QWidget* parent = nullptr);
    ~IdentityPageWidget() override;

    // IdentityPageView.
    void showNickname(const QString& text) override;
    void showStatusMessage(const QString& text) override;
    void showAvatar(const QImage& image) override;
    [[nodiscard]] int avatarWellHeight() const override;
    [[nodiscard]] bool avatarWellShown() const override;
    void beginPictureTaker(const QImage& input, bool cameraAvailable) override;

    // VXEditableImageViewDelegate.
    [[nodiscard]] QMenu* imageViewMenuForEvent(VXEditableImageView& view,
                                               QMouseEvent* event) override;

    // For tests and screenshots.
    [[nodiscard]] QLineEdit& nicknameField() const { return *nickname_; }
    [[nodiscard]] QLineEdit& statusField() const { return *status_; }
    [[nodiscard]] VXEditableImageView& imageWell() const { return *well_; }
    [[nodiscard]] QPushButton& saveButton() const { return *save_; }
    [[nodiscard]] QMenu& wellMenu() const { return *menu_; }
    // Null until the picture taker is first opened.
    [[nodiscard]] PictureTakerSheet* pictureTaker() const { return taker_; }

private:
    void fieldEdited(IdentityField field, QLineEdit& edit, const QString& text);

    IdentityPageController& controller_;
    media::CameraSource& cameras_;
    ui::AlertPresenter& alerts_;
    QLineEdit* nickname_ = nullptr;
    QLineEdit* status_ = nullptr;
    VXEditableImageView* well_ = nullptr;
    QPushButton* save_ = nullptr;
    QMenu* menu_ = nullptr;
    PictureTakerSheet* taker_ = nullptr;
};

} // namespace account
