#pragma once

#include "ui/quorvane/media/MediaTrayController.h"

#include <QPointer>
#include <QWidget>

class QGraphicsOpacityEffect;
class QParallelAnimationGroup;

namespace media {

class EmoticonPanelController;
class EmoticonPanelView;

// The media tray on screen: the message-pack panel and the emoticon panel in one place, at the
// bottom of the chat window's content, sliding in under the composer bar, which rises on top
// of it. Its geometry at rest is the chat window's to set; the slide animates both frames.
class MediaTrayWidget final : public QWidget, public MediaTrayView {
public:
    static constexpr int kHeight = 150;
    // The platform's default animation length.
    static constexpr int kAnimationMs = 250;

    // The tray becomes a child of `content`; `composerBar` is the sibling that slides with
    // it; `packPanel` is taken over as the first panel.
    MediaTrayWidget(QWidget& content, QWidget& composerBar, QWidget* packPanel,
                    EmoticonPanelController& emoticons);
    ~MediaTrayWidget() override;

    // MediaTrayView
    [[nodiscard]] int trayHeight() const override { return kHeight; }
    double animateFrames(int trayOriginY, int composerBarOriginY) override;
    void setEmoticonPanelHidden(bool hidden) override;
    double setPanelAlphas(double packAlpha, double emoticonAlpha, bool animated) override;

    [[nodiscard]] EmoticonPanelView& emoticonView() const { return *emoticonView_; }
    // A slide of the tray and the composer bar is under way: their frames are its to set.
    [[nodiscard]] bool isSliding() const;
    [[nodiscard]] double packAlpha() const;
    [[nodiscard]] double emoticonAlpha() const;

private:
    QWidget& content_;
    QPointer<QWidget> composerBar_;
    QWidget* packPanel_ = nullptr;
    EmoticonPanelView* emoticonView_ = nullptr;
    QGraphicsOpacityEffect* packOpacity_ = nullptr;
    QGraphicsOpacityEffect* emoticonOpacity_ = nullptr;
    QPointer<QParallelAnimationGroup> slide_;
    QPointer<QParallelAnimationGroup> fade_;
};

} // namespace media
