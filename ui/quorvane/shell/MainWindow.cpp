/*
 * Builds the main window's widgets and carries out what the controller asks through the view
 * interface; clicks, keys and resizes travel back to the controller when one is set. The
 * constructor makes the tool bar and the content area, and the pages arrive later through addPage.
 * Their slots are guarded pointers, so a view deleted elsewhere reads as null and is skipped. The
 * children of the content area are placed by hand, and the status bar has to stay on top of them
 * because the notification button slides behind it.
 */
#include "ui/quorvane/shell/MainWindow.h"

#include "ui/quorvane/shell/MainWindowController.h"
#include "ui/quorvane/shell/MainWindowPages.h"
#include "ui/quorvane/shell/PresenceMenu.h"
#include "ui/quorvane/shell/StatusBarWidget.h"

#include "platform/appkit/PlainText.h"
#include "ui/common/LocalizedStrings.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>

namespace shell {

namespace {

// The characters of a key without its modifiers: Ctrl turns letters and some digits into
// control characters in the event's text.
QString charactersIgnoringModifiers(const QKeyEvent& event) {
    const int key = event.key();
    // Ctrl+2 arrives as Qt::Key_2, and the offset 2 from Key_0 gives the character '2' whatever
    // the event's text holds.
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        return QString(QChar('0' + (key - Qt::Key_0)));
    }
    // Letters come out in lower case even with Shift held.
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        return QString(QChar('a' + (key - Qt::Key_A)));
    }
    return event.text();
}

} // namespace

MainWindow::MainWindow(PresenceMenuFactory& presenceMenus, QWidget* parent)
    : QMainWindow(parent), presenceMenus_(presenceMenus) {
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Quorvane"));
    setUnifiedTitleAndToolBarOnMac(true);

    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("mainToolBar"));
    bar->setMovable(false);
    bar->setFloatable(false);
    // The main window's context menu lists this action; while it is invisible, the user is not
    // offered a way to hide the tool bar.
    bar->toggleViewAction()->setVisible(false);
    auto* strip = new QWidget(bar);
    auto* stripLayout = new QHBoxLayout(strip);
    stripLayout->setContentsMargins(4, 2, 4, 2);
    stripLayout->setSpacing(0);

    stateButton_ = new QToolButton(strip);
    stateButton_->setObjectName(QStringLiteral("stateButton"));
    stateButton_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    stateButton_->setAutoRaise(true);
    // The controller is looked up at click time, because it is set after construction and may be
    // unset again.
    connect(stateButton_, &QToolButton::clicked, this, [this] {
        if (controller_ != nullptr) {
            controller_->onStateButton();
        }
    });
    stripLayout->addWidget(stateButton_);
    // This stretch and the equal one after the segments centre them in the room to the right of
    // the state button.
    stripLayout->addStretch(1);

    segments_ = new QButtonGroup(this);
    segments_->setExclusive(true);
    const char* titles[] = {"Home", "Chats", "Contacts", "Groups"};
    // The loop index becomes the button's id, its object name and the page index, so the titles
    // must keep the order of MainWindowPageIndex. The shortcut in the tool tip is one higher:
    // index 2 shows Ctrl+3.
    for (int index = 0; index < 4; ++index) {
        auto* segment = new QToolButton(strip);
        segment->setObjectName(QStringLiteral("segment%1").arg(index));
        segment->setText(ui::LocalizedString(titles[index]));
        segment->setCheckable(true);
        segment->setProperty("segment", true);
        segment->setToolTip(QStringLiteral("%1 (Ctrl+%2)").arg(segment->text()).arg(index + 1));
        segments_->addButton(segment, index);
        stripLayout->addWidget(segment);
    }
    // The home page's segment is the one selected when the window is made.
    segments_->button(0)->setChecked(true);
    // idClicked comes from clicks and not from setChecked, so the controller can call
    // selectSegment without being called back.
    connect(segments_, &QButtonGroup::idClicked, this, [this](int index) {
        if (controller_ != nullptr) {
            controller_->segmentedControlClicked(index);
        }
    });
    stripLayout->addStretch(1);
    // The four buttons read as one segmented control: joined, the selected one filled.
    strip->setStyleSheet(QStringLiteral(
        "QToolButton[segment=\"true\"] { border: 1px solid palette(dark); border-left: none;"
        " padding: 3px 7px; background: palette(button); }"
        "QToolButton[segment=\"true\"]:checked { background: palette(highlight);"
        " color: palette(highlighted-text); }"
        "#segment0 { border-left: 1px solid palette(dark); border-top-left-radius: 5px;"
        " border-bottom-left-radius: 5px; }"
        "#segment3 { border-top-right-radius: 5px; border-bottom-right-radius: 5px; }"));
    bar->addWidget(strip);
    addToolBar(Qt::TopToolBarArea, bar);

    content_ = new QWidget(this);
    content_->setObjectName(QStringLiteral("content"));
    // The filter is how the window learns that the content area has a new size, which eventFilter
    // answers with a new layout.
    content_->installEventFilter(this);
    setCentralWidget(content_);

    statusBar_ = new StatusBarWidget(content_);
    notificationButton_ = new QPushButton(content_);
    notificationButton_->setObjectName(QStringLiteral("notificationButton"));
    notificationButton_->setFlat(true);
    // Hidden and disabled match the state the controller starts with, so no layout is needed to
    // put the button away.
    notificationButton_->setHidden(true);
    notificationButton_->setEnabled(false);
    notificationButton_->setStyleSheet(QStringLiteral(
        "#notificationButton { color: white; border: none; border-bottom: 1px solid black;"
        " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #38bdf7, stop:1 #1a9ed9); }"
        "#notificationButton:pressed { background: #1a9ed9; }"));
    connect(notificationButton_, &QPushButton::clicked, this, [this] {
        if (controller_ != nullptr) {
            controller_->notificationButtonClicked();
        }
    });

    resize(380, 620);
    setMinimumSize(360, 400);
}

MainWindow::~MainWindow() = default;

QSizeF MainWindow::contentSize() const {
    return content_->size();
}

StatusBarView& MainWindow::statusBarView() {
    return *statusBar_;
}

double MainWindow::statusBarHeight() const {
    return StatusBarWidget::kHeight;
}

// Lays the bar along the bottom edge over the full width. Raising it matters as much as the
// position, since the pages and the notification button are siblings that may overlap it.
void MainWindow::placeStatusBar() {
    statusBar_->setGeometry(0, content_->height() - StatusBarWidget::kHeight, content_->width(),
                            StatusBarWidget::kHeight);
    statusBar_->raise();
}

void MainWindow::addPage(int index, MainWindowPage& page, const QRectF& frame) {
    QWidget* view = page.view();
    // A page without a view, or an index outside 0 to 3, is left out without an error; later calls
    // for that index then find no view.
    if (view == nullptr || index < 0 || index >= static_cast<int>(pages_.size())) {
        return;
    }
    // setParent hides a widget, so show has to come after it. The controller decides later which
    // page stays visible.
    view->setParent(content_);
    view->setGeometry(frame.toRect());
    view->show();
    pages_[index] = view;
    placeStatusBar();
}

void MainWindow::setPageHidden(int index, bool hidden) {
    // An index with no view, or one whose view has been deleted, is ignored.
    if (QWidget* view = pageView(index)) {
        view->setHidden(hidden);
    }
}

QWidget* MainWindow::pageView(int index) const {
    return index >= 0 && index < static_cast<int>(pages_.size()) ? pages_[index].data() : nullptr;
}

int MainWindow::segmentCount() const {
    return static_cast<int>(segments_->buttons().size());
}

void MainWindow::selectSegment(int index) {
    // An id without a button gives null and leaves the selection as it was. The group is
    // exclusive, so checking one segment unchecks the previous one.
    if (QAbstractButton* segment = segments_->button(index)) {
        segment->setChecked(true);
    }
}

int MainWindow::selectedSegment() const {
    return segments_->checkedId();
}

void MainWindow::setStateButtonTitle(const QString& title) {
    platform::appkit::setPlainTitle(*stateButton_, title);
}

void MainWindow::popUpPresenceMenu() {
    // The null service asks for the menu of the user's own account. A new menu is made for each
    // click, and without WA_DeleteOnClose the old ones would pile up as children of the window.
    QMenu* menu = presenceMenus_.makeMenu(nullptr, this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The point is the button's lower left corner, and popup returns without waiting for a choice.
    menu->popup(stateButton_->mapToGlobal(QPoint(0, stateButton_->height())));
}

QSizeF MainWindow::notificationButtonSize() const {
    // The width follows the content area, so the size has to be asked for again after a resize.
    return QSizeF(content_->width(), kNotificationButtonHeight);
}

void MainWindow::setNotificationButtonHidden(bool hidden) {
    notificationButton_->setHidden(hidden);
}

void MainWindow::setNotificationButtonEnabled(bool enabled) {
    notificationButton_->setEnabled(enabled);
}

// Puts the button and every page at the layout's rectangles, hidden pages too, so that a page
// shown later already has the right size. A duration of 0 or less sets the geometry at once, as
// relayout needs it; otherwise all widgets slide together.
void MainWindow::animateLayout(const MainWindowLayout& layout, int durationMs) {
    placeStatusBar();
    if (durationMs <= 0) {
        notificationButton_->setGeometry(layout.notificationButton.toRect());
        for (const QPointer<QWidget>& page : pages_) {
            if (page != nullptr) {
                page->setGeometry(layout.pages.toRect());
            }
        }
        statusBar_->raise();
        return;
    }
    auto* group = new QParallelAnimationGroup(this);
    const auto slide = [group, durationMs](QWidget* widget, const QRect& to) {
        // With no start value, the animation sets out from the geometry the widget has when it
        // starts.
        auto* move = new QPropertyAnimation(widget, "geometry", group);
        move->setDuration(durationMs);
        move->setEndValue(to);
        group->addAnimation(move);
    };
    slide(notificationButton_, layout.notificationButton.toRect());
    for (const QPointer<QWidget>& page : pages_) {
        if (page != nullptr) {
            slide(page, layout.pages.toRect());
        }
    }
    // The button slides out from behind the status bar.
    statusBar_->raise();
    // start returns at once; the group deletes itself at the end, together with the animations it
    // owns.
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    if (controller_ == nullptr) {
        QMainWindow::keyPressEvent(event);
        return;
    }
    // Escape is taken here before routing, so it does not reach a list as an ordinary key.
    if (event->key() == Qt::Key_Escape) {
        controller_->clearSearchTermForActiveController();
        return;
    }
    KeyInput key;
    key.command = (event->modifiers() & Qt::ControlModifier) != 0;
    key.charactersIgnoringModifiers = charactersIgnoringModifiers(*event);
    key.key = event->key();
    key.text = event->text();
    // The base class is not called, so a key that the controller drops goes no further than this
    // window.
    controller_->keyDown(key);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Without a callback the close goes ahead. A false answer must also ignore the event, or Qt
    // would close the window.
    if (shouldClose_ && !shouldClose_()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == content_ && event->type() == QEvent::Resize) {
        // The status bar follows the new size even when no controller is set; the pages and the
        // button need the controller's layout.
        placeStatusBar();
        if (controller_ != nullptr) {
            controller_->relayout();
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

} // namespace shell
