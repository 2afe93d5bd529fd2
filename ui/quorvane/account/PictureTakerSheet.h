#pragma once

#include <QDialog>
#include <QImage>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;

namespace media {
class CameraCaptureWindow;
class CameraSource;
} // namespace media

namespace ui {
class AlertPresenter;
} // namespace ui

namespace account {

// The sheet in which the user picks a new picture for the well: from a file, as a snapshot
// from the camera (where there is one), or none at all. Set hands over the picture shown,
// Cancel nothing. Window-modal to the account window.
class PictureTakerSheet final : public QDialog {
public:
    // The return code of Set.
    static constexpr int kSet = 1;
    static constexpr int kPreviewSide = 160;

    using Done = std::function<void(int returnCode, const QImage& output)>;

    // The cameras and the alerts must outlive the sheet.
    PictureTakerSheet(media::CameraSource& cameras, ui::AlertPresenter& alerts,
                      QWidget* parent = nullptr);
    ~PictureTakerSheet() override;

    // Shows the sheet with the picture to start from; `done` hears how it ended.
    void begin(const QImage& input, bool cameraAvailable, Done done);

    // The picture that Set would hand over.
    [[nodiscard]] const QImage& outputImage() const { return output_; }
    // Shows the picture of the file; false, with nothing changed and the user told why, when
    // it cannot be used (too large, or not a picture).
    bool loadFile(const QString& path);
    // The camera's snapshot, or a picture from anywhere else, becomes the one shown. Set is
    // the default button while there is a picture.
    void showPicture(const QImage& image);

    // Where the file chooser opens: the user's Pictures folder, or the home folder when
    // there is none.
    [[nodiscard]] static QString chooserFolder();

    [[nodiscard]] QPushButton& chooseButton() const { return *choose_; }
    [[nodiscard]] QPushButton& cameraButton() const { return *camera_; }
    [[nodiscard]] QPushButton& clearButton() const { return *clear_; }
    [[nodiscard]] QPushButton& setButton() const { return *set_; }
    [[nodiscard]] QPushButton& cancelButton() const { return *cancel_; }

protected:
    void reject() override;

private:
    void chooseFile();
    void takeSnapshot();
    void finish(int returnCode);

    media::CameraSource& cameras_;
    ui::AlertPresenter& alerts_;
    std::unique_ptr<media::CameraCaptureWindow> cameraSheet_;
    QImage output_;
    Done done_;
    QLabel* preview_ = nullptr;
    QPushButton* choose_ = nullptr;
    QPushButton* camera_ = nullptr;
    QPushButton* clear_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* set_ = nullptr;
};

} // namespace account
