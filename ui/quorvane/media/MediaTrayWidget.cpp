/*
 * Lays the two panels over each other and runs two independent animations: the slide, which moves
 * the tray together with the composer bar, and the fade, which changes the panels' opacities.
 * Starting one ends the earlier one of its kind, while a slide and a fade may overlap. Both return
 * their length in seconds, by which the controller times what has to follow.
 */
#include "ui/quorvane/media/MediaTrayWidget.h"

#include "ui/quorvane/media/EmoticonPanelView.h"

#include <QGraphicsOpacityEffect>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QStackedLayout>

namespace media {

namespace {

// No start value is set, so Qt starts from the property's current value: a slide reversed halfway
// turns round where it stands instead of jumping.
QPropertyAnimation* animation(QObject* target, const char* property, const QVariant& end,
                              QObject* parent) {
    auto* const step = new QPropertyAnimation(target, property, parent);
    step->setDuration(MediaTrayWidget::kAnimationMs);
    step->setEndValue(end);
    return step;
}

void stop(QPointer<QParallelAnimationGroup>& group) {
    if (group != nullptr) {
        group->stop();
        // A stopped group would delete itself only in a later pass of the event loop; deleting it
        // here makes the guarded pointer null at once.
        delete group;
    }
}

} // namespace

MediaTrayWidget::MediaTrayWidget(QWidget& content, QWidget& composerBar, QWidget* packPanel,
                                 EmoticonPanelController& emoticons)
    : QWidget(&content), content_(content), composerBar_(&composerBar), packPanel_(packPanel) {
    setAutoFillBackground(true);
    auto* const layout = new QStackedLayout(this);
    // Both panels must be visible together during a cross-fade; the default stacking shows just
    // the current one.
    layout->setStackingMode(QStackedLayout::StackAll);
    layout->setContentsMargins(0, 0, 0, 0);
    if (packPanel_ == nullptr) {
        packPanel_ = new QWidget(this);
    }
    packPanel_->setParent(this);
    emoticonView_ = new EmoticonPanelView(emoticons, this);
    layout->addWidget(packPanel_);
    layout->addWidget(emoticonView_);
    packOpacity_ = new QGraphicsOpacityEffect(packPanel_);
    packOpacity_->setOpacity(1.0);
    packPanel_->setGraphicsEffect(packOpacity_);
    emoticonOpacity_ = new QGraphicsOpacityEffect(emoticonView_);
    emoticonOpacity_->setOpacity(0.0);
    emoticonView_->setGraphicsEffect(emoticonOpacity_);
    // Opacity 0 does not keep a widget from taking the mouse, so the transparent panel is hidden
    // as well.
    emoticonView_->hide();
    setFixedHeight(kHeight);
}

MediaTrayWidget::~MediaTrayWidget() {
    stop(slide_);
    stop(fade_);
}

double MediaTrayWidget::animateFrames(int trayOriginY, int composerBarOriginY) {
    stop(slide_);
    const int bottom = content_.height();
    auto* const group = new QParallelAnimationGroup(this);
    // Qt counts y downwards from the top. In a content 600 high, origin 0 gives a top of 450 and
    // origin -150 gives 600, just out of sight. A bar of 40 at origin 150 gets the top 410 and so
    // ends at 450, where the tray begins.
    QRect tray(0, bottom - trayOriginY - kHeight, content_.width(), kHeight);
    group->addAnimation(animation(this, "geometry", tray, group));
    if (composerBar_ != nullptr) {
        QRect bar = composerBar_->geometry();
        bar.moveTop(bottom - composerBarOriginY - bar.height());
        group->addAnimation(animation(composerBar_, "geometry", bar, group));
    }
    show();
    raise();
    if (composerBar_ != nullptr) {
        // Raised after the tray, so that the tray passes beneath the bar.
        composerBar_->raise();
    }
    slide_ = group;
    group->start(QAbstractAnimation::DeleteWhenStopped);
    return kAnimationMs / 1000.0;
}

bool MediaTrayWidget::isSliding() const {
    // Stays true until the finished group is deleted, slightly after the last frame.
    return slide_ != nullptr;
}

void MediaTrayWidget::setEmoticonPanelHidden(bool hidden) {
    emoticonView_->setHidden(hidden);
    if (!hidden) {
        emoticonView_->raise();
    }
}

double MediaTrayWidget::setPanelAlphas(double packAlpha, double emoticonAlpha, bool animated) {
    // Needed for the direct case too: a fade still running would overwrite the opacities set
    // below.
    stop(fade_);
    if (!animated) {
        packOpacity_->setOpacity(packAlpha);
        emoticonOpacity_->setOpacity(emoticonAlpha);
        return 0.0;
    }
    auto* const group = new QParallelAnimationGroup(this);
    group->addAnimation(animation(packOpacity_, "opacity", packAlpha, group));
    group->addAnimation(animation(emoticonOpacity_, "opacity", emoticonAlpha, group));
    fade_ = group;
    group->start(QAbstractAnimation::DeleteWhenStopped);
    return kAnimationMs / 1000.0;
}

double MediaTrayWidget::packAlpha() const {
    return packOpacity_->opacity();
}

double MediaTrayWidget::emoticonAlpha() const {
    return emoticonOpacity_->opacity();
}

} // namespace media
