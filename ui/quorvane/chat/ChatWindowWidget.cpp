/*
 * Puts one chat on screen as a main window: log on top, composer bar and sliding tray below,
 * toolbar above, member drawer at the right. User input is passed to the controller, which drives
 * the window back through the ChatWindowView calls. Content is placed by hand: layoutContent()
 * runs when the content resizes, the text field changes height or the tray moves in or out.
 * Whether the window counts as miniaturised is worked out from its state and its exposure on
 * screen, and the controller is told when it comes back into sight. The content must be built
 * first, as layout and events rely on its parts.
 */
#include "ui/quorvane/chat/ChatWindowWidget.h"

#include "core/api/Records.h"
#include "platform/appkit/PlainText.h"
#include "support/logging/VxLog.h"
#include "ui/common/DockTilePainter.h"
#include "ui/common/ImageRounding.h"
#include "ui/common/ImageUtilities.h"
#include "ui/common/LocalizedStrings.h"
#include "ui/quorvane/chat/ChatComposerBar.h"
#include "ui/quorvane/chat/ChatLogViewAdapter.h"
#include "ui/quorvane/chat/ChatWindowController.h"
#include "ui/quorvane/chat/ComposePanels.h"
#include "ui/quorvane/chat/ComposerGeometry.h"
#include "ui/quorvane/chat/VXButton.h"
#include "ui/quorvane/chat/WindowManager.h"
#include "ui/quorvane/chatlog/ChatLogEnvironment.h"
#include "ui/quorvane/chatlog/ChatLogWidget.h"
#include "ui/quorvane/lists/contacts/ContactListWidget.h"
#include "ui/quorvane/media/EmoticonPanelController.h"
#include "ui/quorvane/media/MediaTrayWidget.h"
#include "ui/quorvane/media/MessagePackTrayWidget.h"
#include "ui/quorvane/peercontent/PeerContentRoom.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPixmap>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWindow>

#include <algorithm>

namespace chat {

namespace {

constexpr int kToolbarIconSize = 24;
constexpr int kAvatarSize = 32;
// Used twice, in the composer row's margins and in the frames that layoutContent() computes from
// the text field's height. Both must use the same value, or the bar's height would not fit its
// contents.
constexpr int kTextFieldBottomMargin = 7;
constexpr int kComposerSideMargin = 8;
// The chat column that the member drawer leaves at least when the screen has no room to widen
// the window: the window's own smallest width.
constexpr int kMinimumChatColumnWidth = 300;

QIcon iconNamed(const QString& name) {
    return QIcon(QPixmap::fromImage(ui::ImageUtilities::imageNamed(name, false)));
}

QIcon iconNamed(const char* name) {
    return iconNamed(QString::fromLatin1(name));
}

// The tip is a key for LocalizedString(), not the text shown. The parent owns the button, so
// callers keep a pointer only when they have to change it later.
QToolButton* toolButton(QWidget* parent, const char* icon, const char* tip) {
    auto* const button = new QToolButton(parent);
    button->setIcon(iconNamed(icon));
    button->setIconSize(QSize(kToolbarIconSize, kToolbarIconSize));
    button->setToolTip(ui::LocalizedString(tip));
    button->setAutoRaise(true);
    return button;
}

// A flexible spacer takes the width that the other toolbar items leave over and so pushes them
// apart; a fixed one is 24 + 8 = 32 wide.
QWidget* spacer(QWidget* parent, bool flexible) {
    auto* const space = new QWidget(parent);
    if (flexible) {
        space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    } else {
        space->setFixedWidth(kToolbarIconSize + 8);
    }
    return space;
}

} // namespace

ChatWindowWidget::ChatWindowWidget(ChatWindowController& controller)
    : ChatWindowWidget(controller, chatlog::SystemChatLogEnvironment::shared()) {}

ChatWindowWidget::ChatWindowWidget(ChatWindowController& controller,
                                   chatlog::ChatLogEnvironment& logEnvironment)
    : controller_(controller), logEnvironment_(logEnvironment) {
    // Closing must only hide the window: makeView() hands views out in a unique_ptr, and a widget
    // that deleted itself on close would be deleted a second time by its owner.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAcceptDrops(true);
    resize(420, 560);
    setMinimumSize(kMinimumChatColumnWidth, 320);
    buildContent();
    buildToolbar();

    auto* const escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, [this] { performClose(); });
    // The action is in no menu; adding it to the window is what makes its shortcut work.
    auto* const copyHTML = new QAction(this);
    copyHTML->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C));
    connect(copyHTML, &QAction::triggered, this, [this] { copyChatHTML(); });
    addAction(copyHTML);
}

ChatWindowWidget::~ChatWindowWidget() {
    // The text field is a child and is destroyed only by the base class, after this class's own
    // part is gone. Without this it could still report a size change or an Enter key to a dead
    // delegate.
    textField_->setEventsDelegate(nullptr);
    // The emoticon panel reads its controller, which goes with this object before the
    // children do.
    delete tray_;
    // layoutContent() tests this pointer, so a late layout pass leaves the deleted tray alone.
    tray_ = nullptr;
}

// Makes the items in the order the identifier list gives, which depends on whether the chat is a
// group. An empty identifier stands for a flexible space and "-" for a fixed one; an unknown
// identifier adds nothing. The list has to name ToolbarAvatar, because setTargetDetails() uses
// avatarLabel_ without a check.
void ChatWindowWidget::buildToolbar() {
    auto* const toolbar = new QToolBar(this);
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    toolbar->setContextMenuPolicy(Qt::PreventContextMenu);
    toolbar->setIconSize(QSize(kToolbarIconSize, kToolbarIconSize));
    addToolBar(Qt::TopToolBarArea, toolbar);

    for (const std::string& identifier :
         toolbarDefaultItemIdentifiers(controller_.targetIsGroup())) {
        if (identifier.empty() || identifier == "-") {
            toolbar->addWidget(spacer(toolbar, identifier.empty()));
        } else if (identifier == "ToolbarAvatar") {
            avatarLabel_ = new QLabel(toolbar);
            avatarLabel_->setFixedSize(kAvatarSize, kAvatarSize);
            avatarLabel_->setScaledContents(true);
            toolbar->addWidget(avatarLabel_);
        } else if (identifier == "ToolbarVoice") {
            auto* const voice = new VXButton(toolbar);
            voice->setIcon(iconNamed("chat_voice"));
            voice->setIconSize(QSize(kToolbarIconSize, kToolbarIconSize));
            voice->setAutoRaise(true);
            voice->setToolTip(ui::LocalizedString("Voice"));
            // Voice needs the press and the release as separate events, since recording follows
            // how long the button is held; a clicked signal would come only after the release.
            voice->mouseDown = [this] { controller_.audioButtonDown(); };
            voice->mouseUp = [this] { controller_.audioButtonUp(); };
            toolbar->addWidget(voice);
        } else if (identifier == "ToolbarCamera") {
            auto* const button = toolButton(toolbar, "chat_camera", "Camera");
            connect(button, &QToolButton::clicked, this,
                    [this] { controller_.showCameraPicker(); });
            toolbar->addWidget(button);
        } else if (identifier == "ToolbarPhotos") {
            auto* const button = toolButton(toolbar, "chat_photos", "Photos");
            connect(button, &QToolButton::clicked, this, [this] { controller_.showPhotoPicker(); });
            toolbar->addWidget(button);
        } else if (identifier == "ToolbarLocation") {
            auto* const button = toolButton(toolbar, "chat_location", "Location");
            connect(button, &QToolButton::clicked, this,
                    [this] { controller_.showLocationComposer(); });
            toolbar->addWidget(button);
        } else if (identifier == "ToolbarSidebar") {
            // Kept so that setSidebarImage() can change its picture; that method allows for a
            // toolbar without this item.
            sidebarButton_ = toolButton(toolbar, "mac_users", "Members");
            connect(sidebarButton_, &QToolButton::clicked, this,
                    [this] { controller_.toggleContactList(); });
            toolbar->addWidget(sidebarButton_);
        }
    }
}

// The message-pack panel's window: the chat window's controller, with links opened as the
// chat log opens them.
class ChatWindowWidget::PackTrayHost final : public media::MessagePackTrayHost {
public:
    // The window owns its host through packHost_, so the reference stays good for as long as the
    // host is there.
    explicit PackTrayHost(ChatWindowWidget& window) : window_(window) {}

    [[nodiscard]] ServiceHandle* service() const override { return window_.controller_.service(); }
    [[nodiscard]] Q::Contactable* target() const override { return window_.controller_.target(); }
    [[nodiscard]] ui::AlertPresenter& alerts() override { return window_.controller_.alerts(); }
    [[nodiscard]] const void* sheetWindow() const override { return window_.windowHandle(); }
    void toggleMessagePacks() override { window_.controller_.toggleMessagePacks(); }
    void setComposerBarEnabled(bool enabled) override { window_.setComposerBarEnabled(enabled); }
    void showOutgoingRichMessage(Q::Message* message) override {
        window_.controller_.showOutgoingRichMessage(message);
    }
    void scrollLogToBottom() override { window_.controller_.scrollLogToBottom(); }
    void openURL(const QString& url) override { window_.logEnvironment_.openURL(QUrl(url)); }

private:
    ChatWindowWidget& window_;
};

// The order matters: the tray is built from the composer bar and both panels, and the pack panel
// from its host, so each of these exists first. Resizes that arrive before tray_ is set are
// ignored by layoutContent().
void ChatWindowWidget::buildContent() {
    content_ = new QWidget(this);
    setCentralWidget(content_);
    // No layout manages the log, the bar and the tray, because the tray slides and the bar moves
    // with it. The filter catches the content's resizes and places them by hand.
    content_->installEventFilter(this);

    logWidget_ = new chatlog::ChatLogWidget(logEnvironment_, content_);
    // The controller never sees the log widget itself; chatLog() gives it this adapter.
    log_ = std::make_unique<ChatLogViewAdapter>(logWidget_->chatLog());

    composerBar_ = new ChatComposerBar(content_);
    auto* const row = new QHBoxLayout(composerBar_);
    row->setContentsMargins(kComposerSideMargin, kLogGap, kComposerSideMargin,
                            kTextFieldBottomMargin);
    row->setSpacing(6);
    mediaButton_ = toolButton(composerBar_, "chat_media", "Message Packs");
    connect(mediaButton_, &QToolButton::clicked, this,
            [this] { controller_.toggleMessagePacks(); });
    textField_ = new ExpandingTextView(composerBar_);
    // From here the field reports height changes and the Enter key to this window, until the
    // destructor takes the delegate away.
    textField_->setEventsDelegate(this);
    emoticonButton_ = toolButton(composerBar_, "chat_emoticon", "Emoticons");
    connect(emoticonButton_, &QToolButton::clicked, this,
            [this] { controller_.toggleEmoticons(); });
    readOnlyLabel_ = new QLabel(composerBar_);
    readOnlyLabel_->setTextFormat(Qt::PlainText);
    readOnlyLabel_->setAlignment(Qt::AlignCenter);
    // The label stands in for the text field in a read-only chat, so it takes at least the field's
    // height at this point.
    readOnlyLabel_->setMinimumHeight(textField_->height());
    readOnlyLabel_->hide();
    // Aligned to the bottom, the buttons stay beside the last line of text when the field grows
    // upwards.
    row->addWidget(mediaButton_, 0, Qt::AlignBottom);
    row->addWidget(textField_, 1, Qt::AlignBottom);
    row->addWidget(readOnlyLabel_, 1);
    row->addWidget(emoticonButton_, 0, Qt::AlignBottom);

    // The tray waits below the content and slides up under the composer bar.
    packHost_ = std::make_unique<PackTrayHost>(*this);
    // A sent pack message takes two ways: the host shows it in the log, and the function passed
    // here writes its finished form to the conversation store.
    packs_ = new media::MessagePackTrayWidget(*packHost_,
                                              &ChatWindowController::writeRichMessageToHistory,
                                              logEnvironment_.peerContent());
    emoticons_ = std::make_unique<media::EmoticonPanelController>(
        [this](const QString& code) { controller_.emoticonSelected(code); });
    tray_ = new media::MediaTrayWidget(*content_, *composerBar_, packs_, *emoticons_);
    tray_->hide();

    // The member drawer on the right edge; its list comes in on first use.
    drawer_ = new QDockWidget(this);
    drawer_->setObjectName(QStringLiteral("drawer"));
    drawer_->setFeatures(QDockWidget::NoDockWidgetFeatures);
    // No title bar: an empty widget whose empty layout gives it a height of 0 (without one
    // its height is unknown, which the dock takes for -1).
    auto* const titleBar = new QWidget(drawer_);
    (new QHBoxLayout(titleBar))->setContentsMargins(0, 0, 0, 0);
    drawer_->setTitleBarWidget(titleBar);
    // Until the member list comes, an empty view stands in its place.
    drawer_->setWidget(new QWidget(drawer_));
    addDockWidget(Qt::RightDockWidgetArea, drawer_);
    drawer_->hide();
}

ChatLog& ChatWindowWidget::chatLog() {
    return *log_;
}

void ChatWindowWidget::showWindow() {
    // show() alone would leave a minimised window minimised.
    if (isMinimized()) {
        showNormal();
    } else {
        show();
    }
    raise();
    activateWindow();
    // Comes after showing, because the native window may not exist before then.
    watchWindowSystem();
}

void ChatWindowWidget::showMiniaturised() {
    WindowManager::shared().showMinimised(*this);
    watchWindowSystem();
}

// Installs the event filter on the native window, which brings the expose events that
// updateMiniaturised() depends on. A handle that is watched already is left alone, and a new one
// replaces it. The state is then refreshed in either case, so it is right as soon as the window
// has been shown.
void ChatWindowWidget::watchWindowSystem() {
    QWindow* const window = QWidget::windowHandle();
    if (window != nullptr && window != watchedWindow_) {
        watchedWindow_ = window;
        window->installEventFilter(this);
    }
    updateMiniaturised();
}

// Called after showing, on state changes and on expose events, and acts only when the result
// differs from the last one. For example, a window minimised and not exposed gives true; when it
// is exposed again the result turns false and the controller is told once, however many expose
// events follow.
void ChatWindowWidget::updateMiniaturised() {
    // What the window system reports, not what was asked of it: a window left on screen
    // although it asked to start minimised (no window manager, or one that ignores the
    // request) is in sight, and so is one that is exposed again.
    const QWindow* const window = QWidget::windowHandle();
    // Without a native window there is nothing that could be exposed, so the minimised state alone
    // decides.
    const bool miniaturised = isMinimized() && (window == nullptr || !window->isExposed());
    if (miniaturised == miniaturised_) {
        return;
    }
    // Stored before the controller is told: windowDidDeminiaturize() runs catchUpLog(), which asks
    // the view whether it is miniaturised and loads nothing while the answer is yes.
    miniaturised_ = miniaturised;
    if (!miniaturised) {
        controller_.windowDidDeminiaturize();
    }
}

void ChatWindowWidget::requestUserAttention() {
    QApplication::alert(this);
}

// Goes through closeEvent() like the close button, so the controller hears of it the same way.
void ChatWindowWidget::performClose() {
    close();
}

void ChatWindowWidget::setTargetDetails(const QString& title, const QImage& image) {
    setWindowTitle(title);
    // The picture is kept as it came, since the window icon is painted from it and not from the
    // rounded copy.
    targetImage_ = image;
    const QImage rounded = ui::ImageRounding::roundedAvatar(image);
    // When rounding gives no picture, the avatar falls back to the square one.
    avatarLabel_->setPixmap(QPixmap::fromImage(rounded.isNull() ? image : rounded));
    updateWindowIcon();
}

void ChatWindowWidget::setComposePanels(const ComposePanels& panels) {
    platform::appkit::setPlainText(*readOnlyLabel_, panels.readOnlyText);
    readOnlyLabel_->setVisible(panels.readOnlyLabelVisible);
    textField_->setVisible(panels.textFieldVisible);
    mediaButton_->setVisible(panels.mediaButtonVisible);
    mediaButton_->setEnabled(panels.mediaButtonEnabled);
    emoticonButton_->setVisible(panels.emoticonButtonVisible);
    emoticonButton_->setEnabled(panels.emoticonButtonEnabled);
    // The tray's slide and the log's height are the tray controller's (resizeGutterToHeight).
}

void ChatWindowWidget::setDockBadgeLabel(const QString& label) {
    badgeLabel_ = label;
    updateWindowIcon();
}

// The badge is painted into the window's icon, so a change of picture or of label repaints the
// whole. A label set before the first picture is only remembered, and appears when
// setTargetDetails() brings one.
void ChatWindowWidget::updateWindowIcon() {
    if (targetImage_.isNull()) {
        return;
    }
    ui::DockTilePainter::Tile tile;
    tile.applicationIcon = targetImage_;
    tile.connected = true;
    tile.label = badgeLabel_;
    setWindowIcon(QIcon(QPixmap::fromImage(ui::DockTilePainter::paint(tile, 64))));
}

QString ChatWindowWidget::composerText() const {
    return textField_->toPlainText();
}

void ChatWindowWidget::setComposerText(const QString& text) {
    textField_->setPlainText(text);
}

void ChatWindowWidget::focusComposerAtEnd() {
    textField_->setFocus(Qt::OtherFocusReason);
    textField_->moveCursor(QTextCursor::End);
}

// Swaps the member list in for whatever the drawer shows. The old widget is deleted here because
// QDockWidget::setWidget() does not delete it, and it would live on as a child of the drawer.
void ChatWindowWidget::setDrawerContent(lists::ContactListController& memberList) {
    QWidget* const placeholder = drawer_->widget();
    // A member's questions (a kick) are sheets on this chat window, where the user acts.
    lists::MenuServices menus = memberMenus_;
    menus.mainWindow = this;
    memberList_ = new lists::ContactListWidget(memberList, menus, drawer_);
    drawer_->setWidget(memberList_);
    delete placeholder;
}

void ChatWindowWidget::setDrawerContentSizes(QSize minimum, QSize maximum, QSize size) {
    // On a side edge the drawer is as tall as the window: the heights only bound the window.
    drawer_->setMinimumSize(minimum);
    drawer_->setMaximumWidth(maximum.width());
    // Only a wish for the next opening: toggleDrawer() uses it once and clears it. A drawer that
    // is open now keeps its width, apart from the new limits.
    drawerWidth_ = size.width();
}

// Opens a closed drawer or closes an open one, and returns the new state. Opening widens the
// window where it can and records by how much it grew and moved left; closing undoes exactly that.
// If a window at x 1000, 420 wide, opens to x 946, 624 wide, growth is 204 and shift 54; closing
// gives 624 - 204 = 420 and 946 + 54 = 1000.
bool ChatWindowWidget::toggleDrawer() {
    const bool open = !drawer_->isVisible();
    // A maximised or full-screen window has no width to change: the drawer shares it.
    const bool resizes =
        isWindow() && (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) == 0;
    const int separator = style()->pixelMetric(QStyle::PM_DockWidgetSeparatorExtent, nullptr, this);
    if (!open) {
        // Read before hiding, so that a width the user dragged comes back at the next opening.
        lastDrawerWidth_ = drawer_->width();
        drawer_->setVisible(false);
        // Growth is 0 when the drawer was opened in a maximised or full-screen window, which then
        // has nothing to give back.
        if (resizes && drawerGrowth_ > 0) {
            // The chat column keeps its width: the window gives back what the drawer added.
            QRect frame = geometry();
            frame.setWidth(std::max(minimumWidth(), frame.width() - drawerGrowth_));
            frame.moveLeft(frame.x() + drawerShift_);
            setGeometry(frame);
        }
        // Cleared at each closing, because an opening that does not resize the window leaves both
        // values untouched and relies on their being 0.
        drawerGrowth_ = 0;
        drawerShift_ = 0;
        return false;
    }
    // A width asked for by setDrawerContentSizes() comes first, then the width at the last
    // closing, and at a first opening with neither, the drawer's own size hint.
    int wanted = drawerWidth_ > 0 ? drawerWidth_ : lastDrawerWidth_;
    if (wanted <= 0) {
        wanted = drawer_->sizeHint().width();
    }
    wanted = std::clamp(wanted, drawer_->minimumWidth(), drawer_->maximumWidth());
    drawerWidth_ = 0;
    int width = wanted;
    if (resizes) {
        // The drawer comes out beside the chat column rather than out of it.
        const QRect available = screen() != nullptr ? screen()->availableGeometry() : QRect();
        const QRect before = geometry();
        // The window's frame counts against the screen too.
        const int decoration = std::max(0, frameGeometry().width() - before.width());
        // The geometry leaves out the window's frame, so the room shrinks by it: with a content
        // width of 420 and a frame width of 436, a screen 1920 wide offers 1904.
        const QRect room =
            available.isValid() ? available.adjusted(0, 0, -decoration, 0) : available;
        // The strip between chat and drawer needs room too, so it is added to both widths here and
        // taken off the result. With a separator of 6, a wanted 200 is asked for as 206; if only
        // 180 is granted, the drawer gets 174.
        const DrawerOpening opening =
            frameWithDrawerOpen(before, wanted + separator, drawer_->minimumWidth() + separator,
                                kMinimumChatColumnWidth, room);
        width = opening.drawerWidth - separator;
        drawerGrowth_ = opening.frame.width() - before.width();
        drawerShift_ = before.x() - opening.frame.x();
        // The window grows before the drawer is shown, so the drawer finds its room already there.
        setGeometry(opening.frame);
    }
    drawer_->setVisible(true);
    // Follows setVisible(), as the drawer has to take part in the dock layout before it can be
    // given a width.
    resizeDocks({drawer_}, {width}, Qt::Horizontal);
    return true;
}

void ChatWindowWidget::setSidebarImage(const QString& imageName) {
    if (sidebarButton_ != nullptr) {
        sidebarButton_->setIcon(iconNamed(imageName));
    }
}

media::MediaTrayView& ChatWindowWidget::mediaTrayView() {
    return *tray_;
}

media::MessagePackPanel& ChatWindowWidget::messagePackPanel() {
    return *packs_;
}

void ChatWindowWidget::resizeTextFieldToFit() {
    textField_->resizeToFitText();
}

int ChatWindowWidget::composerBarHeight() const {
    return composerBar_->height();
}

// The gutter height includes the composer bar, so only a greater height means that the tray is in:
// with a bar of 40, 40 is out and 240 is in. The height serves only for this test; layoutContent()
// uses the tray's fixed height.
void ChatWindowWidget::resizeGutterToHeight(int height) {
    trayIn_ = height > composerBar_->height();
    layoutContent();
    log_->scrollToBottom();
}

// setComposePanels() sets the enabled state of the two buttons as well, so the later call wins.
void ChatWindowWidget::setComposerBarEnabled(bool enabled) {
    textField_->setEnabled(enabled);
    mediaButton_->setEnabled(enabled);
    emoticonButton_->setEnabled(enabled);
}

void ChatWindowWidget::copyChatHTML() {
    // The page answers later, through the callback. It captures nothing of this window, which may
    // be gone by then.
    logWidget_->page()->runJavaScript(
        QStringLiteral("document.documentElement.outerHTML"), [](const QVariant& result) {
            const QString html = result.toString();
            VX_LOG(logging::kLogInfo, "%s", html.toUtf8().constData());
            QApplication::clipboard()->setText(html);
        });
}

void ChatWindowWidget::closeEvent(QCloseEvent* event) {
    event->accept();
    controller_.windowWillClose();
}

void ChatWindowWidget::changeEvent(QEvent* event) {
    // The base class handles the change first; only then is the new window state looked at.
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange) {
        return;
    }
    updateMiniaturised();
}

bool ChatWindowWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched == content_ && event->type() == QEvent::Resize) {
        layoutContent();
    } else if (watched == watchedWindow_ && event->type() == QEvent::Expose) {
        // The window system has already noted the exposure when its event arrives.
        updateMiniaturised();
    }
    // Both events are only observed here and still reach the widget or window they were meant for.
    return QMainWindow::eventFilter(watched, event);
}

// Works out the frames from the content's size, the text field's height and the tray's height,
// which counts as 0 while the tray is out. The log is placed even during a slide; the bar and the
// tray wait until it ends.
void ChatWindowWidget::layoutContent() {
    if (tray_ == nullptr) {
        // Still being built, or already going.
        return;
    }
    constexpr int trayHeight = media::MediaTrayWidget::kHeight;
    const ChatWindowFrames frames = chatWindowFrames(
        content_->rect(), textField_->height(), kTextFieldBottomMargin, trayIn_ ? trayHeight : 0);
    logWidget_->setGeometry(frames.log);
    if (tray_->isSliding()) {
        // The slide moves the composer bar and the tray to where the tray's state puts them.
        return;
    }
    composerBar_->setGeometry(frames.composerBar);
    // While out, the tray waits just below the content, where its slide starts.
    tray_->setGeometry(trayIn_ ? frames.mediaTray
                               : QRect(0, content_->height(), content_->width(), trayHeight));
}

void ChatWindowWidget::expandingTextViewSizeChanged() {
    layoutContent();
    // The bottom of the conversation stays in sight while the page follows new rows.
    log_->scrollToBottom();
}

void ChatWindowWidget::expandingTextViewOnEnterKey() {
    controller_.expandingTextViewOnEnterKey();
}

// The action is set to copy whatever the source proposes, so a drag offered as a move does not
// make the source remove its data.
void ChatWindowWidget::dragEnterEvent(QDragEnterEvent* event) {
    if (controller_.draggingEntered(*event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

// The controller is asked again on every move, so its answer may change while the drag is over the
// window.
void ChatWindowWidget::dragMoveEvent(QDragMoveEvent* event) {
    if (controller_.draggingUpdated(*event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void ChatWindowWidget::dropEvent(QDropEvent* event) {
    // performDragOperation() runs only if the preparation agreed. If either says no, the event is
    // not accepted here.
    if (controller_.prepareForDragOperation(*event->mimeData()) &&
        controller_.performDragOperation(*event->mimeData())) {
        event->acceptProposedAction();
    }
}

} // namespace chat
