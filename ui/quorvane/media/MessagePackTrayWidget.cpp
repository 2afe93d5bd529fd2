/*
 * Draws the message-pack panel and runs each entry's HTML in a web page of its own. The widget is
 * the view of the controller it builds: button and tile clicks go to the controller, which calls
 * back to fill the tiles, entries, error and mask. Entries lie side by side in one container, and
 * the current index decides which is in sight, which is asked for values and which one Return
 * sends. An entry page can swap its content for a fixed sentence once its renderer has run away.
 * Answers from scripts come later, so each callback first tests a token that expires with the
 * widget.
 */
#include "ui/quorvane/media/MessagePackTrayWidget.h"

#include "platform/web/BundleScheme.h"
#include "platform/web/PeerPageSettings.h"
#include "platform/web/RendererWatchdog.h"
#include "ui/common/DomNode.h"
#include "ui/common/LocalizedStrings.h"
#include "ui/quorvane/chatlog/ChatLogSchemes.h"
#include "ui/quorvane/media/MessagePackTileViews.h"
#include "ui/quorvane/media/PackEntryRequestFilter.h"
#include "ui/quorvane/peercontent/PeerContentRoom.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <cmath>
#include <utility>

namespace media {

namespace {

constexpr int kEntryHeight = 140;
// Margin on the left and right of an entry: in a container 500 wide, an entry is 480 wide and
// starts at 10.
constexpr int kEntryInset = 10;
constexpr int kControlsWidth = 96;
constexpr int kSlideMs = 250;

// An entry's page: the HTML it was given and nothing else. Its own scripts run (they ask the
// user for values), but it cannot navigate, open windows, read local files or load anything
// but pictures of the service's hosts, and it has no bridge to the program. A watchdog ends its
// renderer when the entry takes too much memory or time; the entry is then held back for good
// (marked by its pack, number and content) and the page shows a sentence in its place, with
// scripts off. An entry whose renderer was ended for another page's sake is loaded again.
class EntryPage final : public QWebEnginePage {
public:
    EntryPage(peercontent::PeerContentRoom& room, QObject* parent)
        : QWebEnginePage(chatlog::chatLogProfile(), parent), room_(room) {
        web::applyPeerPageSettings(*settings(), web::PeerPageScripts::On);
        setUrlRequestInterceptor(new PackEntryRequestFilter(this));
        // The callback just records the cause. The page is replaced later, when the end of the
        // renderer is reported, because there is nothing to load into before that.
        watchdog_ = new web::RendererWatchdog(
            *this, QWebEngineScript::ApplicationWorld, room_.programCosts(),
            [this](web::RendererWatchdog::Cause) {
                // Tells the termination handler that this entry, not another page in the same
                // renderer, was the cause.
                ranAway_ = true;
                // The key is empty until loadEntry has run; an empty key would mark no particular
                // entry.
                if (!key_.isEmpty()) {
                    room_.withheldMessages().add(key_);
                }
            },
            this);
        // Keeps the last real process id. The id turns to zero when the renderer goes away, yet
        // the termination handler still needs it to ask who ended that process.
        connect(this, &QWebEnginePage::renderProcessPidChanged, this, [this](qint64 pid) {
            if (pid > 0) {
                pid_ = pid;
            }
        });
        connect(this, &QWebEnginePage::renderProcessTerminated, this,
                [this](RenderProcessTerminationStatus status, int) {
                    // The entry's own runaway is tested before the shared-renderer case, so the
                    // culprit gets the sentence and not a reload. The exchange clears the flag, so
                    // a later termination is judged afresh.
                    if (std::exchange(ranAway_, false)) {
                        // The zero timer lets the signal handler return before a new load starts.
                        // With the page as its context, the call is dropped if the page is deleted
                        // first.
                        QTimer::singleShot(0, this, [this] { showWithheld(); });
                    } else if (room_.programCosts().endedByWatchdog(pid_)) {
                        // Another page's runaway shared this renderer: this entry did nothing.
                        QTimer::singleShot(0, this, [this] { loadAgain(); });
                    } else if (status != NormalTerminationStatus) {
                        // An entry that ended its renderer by itself is not run again either.
                        QTimer::singleShot(0, this, [this] { showWithheld(); });
                    }
                });
        // Becomes true when the sentence itself has loaded, not when it is requested, so a load of
        // the entry that was cut short does not count as withheld.
        connect(this, &QWebEnginePage::loadFinished, this,
                [this](bool ok) { withheldLoaded_ = withheldShown_ && ok; });
    }

    // Loads the entry's page; `message` is the entry whose HTML the page holds.
    void loadEntry(const QString& html, const ui::VXMessagePackMessage& message, const QUrl& base) {
        base_ = base;
        html_ = html;
        // Set before any load, since the watchdog may need the key as soon as the entry runs.
        key_ =
            peercontent::WithheldMessages::keyOf(kEntryKind, QByteArray::number(message.packID()),
                                                 message.entryID(), message.content().toUtf8());
        // An entry already marked goes straight to the sentence, and its HTML is not loaded at
        // all.
        if (room_.withheldMessages().contains(key_)) {
            showWithheld();
            return;
        }
        loadAgain();
    }

    // The page shows the sentence in the entry's place.
    [[nodiscard]] bool isWithheld() const { return withheldLoaded_; }

protected:
    // Lets one typed main-frame navigation through for each setHtml call, which arms
    // firstLoadPending_ beforehand. After that the main frame stays where it is: a script that
    // sets the location or a clicked link is refused. Subframes may load, except through a clicked
    // link.
    bool acceptNavigationRequest(const QUrl& /*url*/, NavigationType type,
                                 bool isMainFrame) override {
        if (isMainFrame && firstLoadPending_ && type == NavigationTypeTyped) {
            firstLoadPending_ = false;
            return true;
        }
        return !isMainFrame && type != NavigationTypeLinkClicked;
    }
    // With no page returned, a script's window.open or a link to a new window opens nothing.
    QWebEnginePage* createWindow(WebWindowType /*type*/) override { return nullptr; }
    // Drops the entry's console output, which the base class would write to the program's log.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel /*level*/,
                                  const QString& /*message*/, int /*lineNumber*/,
                                  const QString& /*sourceID*/) override {}

private:
    static constexpr char kEntryKind[] = "message-pack-entry";

    // Also the path of a first load. A reload that was queued before the sentence was shown must
    // not bring the entry back, hence the test.
    void loadAgain() {
        if (withheldShown_) {
            return;
        }
        // Armed before setHtml, because that call passes through acceptNavigationRequest and would
        // be refused otherwise.
        firstLoadPending_ = true;
        setHtml(html_, base_);
    }

    // A one-way step: nothing resets withheldShown_, so the page keeps the sentence until it is
    // deleted, and a second call does nothing.
    void showWithheld() {
        if (withheldShown_) {
            return;
        }
        withheldShown_ = true;
        watchdog_->stop();
        // Switched off before the new HTML is set, so that the sentence's page starts without
        // scripts.
        settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
        firstLoadPending_ = true;
        // The sentence is escaped because it is put into markup as text. The base address stays
        // that of the entry.
        setHtml(QStringLiteral("<html><head><link rel='stylesheet' type='text/css' href='%1' />"
                               "</head><body class='mac'><p>%2</p></body></html>")
                    .arg(web::bundleURL(QStringLiteral("chatlog/theme_messages.css")),
                         ui::escapeHTML(ui::LocalizedString(peercontent::kWithheldEntrySentence))),
                base_);
    }

    peercontent::PeerContentRoom& room_;
    // Owned by the page, its QObject parent.
    web::RendererWatchdog* watchdog_ = nullptr;
    QByteArray key_;
    QString html_;
    QUrl base_;
    // The last process id above zero, kept after the renderer has ended.
    qint64 pid_ = 0;
    // True while a setHtml call still has its one navigation to make.
    bool firstLoadPending_ = true;
    bool ranAway_ = false;
    bool withheldShown_ = false;
    bool withheldLoaded_ = false;
};

// The busy overlay: the panel dimmed, with a busy line in its middle.
class ProgressMask final : public QWidget {
public:
    explicit ProgressMask(QWidget* parent) : QWidget(parent) {
        // Without a system background the panel below stays visible through the half-transparent
        // fill.
        setAttribute(Qt::WA_NoSystemBackground);
        auto* const label = new QLabel(ui::LocalizedString("Loading..."), this);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignCenter);
        label->setStyleSheet(QStringLiteral("color: white; font-weight: bold;"));
        auto* const layout = new QVBoxLayout(this);
        layout->addWidget(label);
    }

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        // An alpha of 110 out of 255 covers the panel with about 43 percent black.
        painter.fillRect(rect(), QColor(0, 0, 0, 110));
    }
};

QToolButton* arrowButton(QWidget* parent, Qt::ArrowType arrow, const char* tip) {
    auto* const button = new QToolButton(parent);
    button->setArrowType(arrow);
    button->setToolTip(ui::LocalizedString(tip));
    button->setAutoRaise(false);
    return button;
}

} // namespace

// False for an index out of range, and also while the sentence is still loading.
bool MessagePackTrayWidget::isEntryWithheld(std::size_t index) const {
    if (index >= entryViews_.size()) {
        return false;
    }
    // A dynamic_cast, since EntryPage has no Q_OBJECT macro and qobject_cast would not compile for
    // it.
    const auto* page = dynamic_cast<const EntryPage*>(entryViews_[index]->page());
    return page != nullptr && page->isWithheld();
}

MessagePackTrayWidget::MessagePackTrayWidget(MessagePackTrayHost& host,
                                             MessagePackTrayController::HistoryWriter writeHistory,
                                             peercontent::PeerContentRoom& peerContent,
                                             CachedWebGet* web, QWidget* parent)
    : QWidget(parent), peerContent_(peerContent) {
    // With no fetcher given, the widget makes and owns one. The controller keeps a reference to
    // it, so it has to live until the controller is gone.
    if (web == nullptr) {
        ownWeb_ = std::make_unique<HttpCachedWebGet>();
        web = ownWeb_.get();
    }
    pages_ = new QStackedWidget(this);

    // Page 0: the pack tiles, or the error with its retry button.
    auto* const listPage = new QWidget(pages_);
    auto* const listLayout = new QVBoxLayout(listPage);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    packScroll_ = new QScrollArea(listPage);
    packScroll_->setFrameShape(QFrame::NoFrame);
    // The scroll area leaves the grid's size alone; layoutTiles works it out from the number of
    // tiles.
    packScroll_->setWidgetResizable(false);
    packScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    packScroll_->viewport()->setAutoFillBackground(false);
    // Made without a parent, as setWidget hands it to the scroll area.
    packGrid_ = new QWidget;
    packScroll_->setWidget(packGrid_);
    // Set after setWidget, which makes the widget fill its background: the tray's shows through.
    packGrid_->setAutoFillBackground(false);
    auto* const errorRow = new QWidget(listPage);
    auto* const errorLayout = new QHBoxLayout(errorRow);
    errorLayout->setContentsMargins(12, 4, 12, 6);
    errorLabel_ = new QLabel(errorRow);
    errorLabel_->setTextFormat(Qt::PlainText);
    errorLabel_->setWordWrap(true);
    retryButton_ = new QPushButton(ui::LocalizedString("Try Again"), errorRow);
    errorLayout->addWidget(errorLabel_, 1);
    errorLayout->addWidget(retryButton_, 0);
    listLayout->addWidget(packScroll_, 1);
    listLayout->addWidget(errorRow, 0);
    errorLabel_->hide();
    retryButton_->hide();
    // The order of the two addWidget calls on pages_ gives the page numbers: this one must be
    // kPackListPage, 0, and the entries page kEntriesPage, 1.
    pages_->addWidget(listPage);

    // Page 1: the entries side by side, and the controls beside them.
    auto* const entriesPage = new QWidget(pages_);
    auto* const entriesLayout = new QHBoxLayout(entriesPage);
    entriesLayout->setContentsMargins(0, 0, 4, 0);
    entriesLayout->setSpacing(0);
    entryContainer_ = new QWidget(entriesPage);
    entryContainer_->setMinimumHeight(kEntryHeight);
    auto* const controls = new QWidget(entriesPage);
    controls->setFixedWidth(kControlsWidth);
    auto* const controlsLayout = new QVBoxLayout(controls);
    controlsLayout->setContentsMargins(0, 6, 0, 6);
    controlsLayout->setSpacing(4);
    backButton_ = new QPushButton(ui::LocalizedString("Back"), controls);
    auto* const selector = new QWidget(controls);
    auto* const selectorLayout = new QHBoxLayout(selector);
    selectorLayout->setContentsMargins(0, 0, 0, 0);
    selectorLayout->setSpacing(0);
    previousButton_ = arrowButton(selector, Qt::LeftArrow, "Previous");
    nextButton_ = arrowButton(selector, Qt::RightArrow, "Next");
    selectorLayout->addWidget(previousButton_);
    selectorLayout->addWidget(nextButton_);
    sendButton_ = new QPushButton(ui::LocalizedString("Send"), controls);
    sendButton_->setDefault(true);
    controlsLayout->addWidget(backButton_);
    controlsLayout->addStretch(1);
    controlsLayout->addWidget(selector, 0, Qt::AlignHCenter);
    controlsLayout->addStretch(1);
    controlsLayout->addWidget(sendButton_);
    entriesLayout->addWidget(entryContainer_, 1);
    entriesLayout->addWidget(controls, 0);
    pages_->addWidget(entriesPage);

    auto* const layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pages_);

    // Both filters wait for resizes: the entries and the tiles are placed by hand, so no layout
    // moves them.
    entryContainer_->installEventFilter(this);
    packScroll_->viewport()->installEventFilter(this);
    // Made after the pages, so it lies above them. It is in no layout; resizeEvent and
    // setMaskVisible give it its size.
    mask_ = new ProgressMask(this);
    mask_->hide();

    // Built after the widgets, because the controller receives this object as its view and the
    // view methods use them without null checks. The buttons are connected afterwards, as their
    // handlers call the controller.
    controller_ =
        std::make_unique<MessagePackTrayController>(host, *this, *web, std::move(writeHistory));
    connect(retryButton_, &QPushButton::clicked, this, [this] { controller_->reloadPackList(); });
    connect(backButton_, &QPushButton::clicked, this, [this] { controller_->navigateBack(); });
    connect(previousButton_, &QToolButton::clicked, this,
            [this] { controller_->segmentSelected(0); });
    connect(nextButton_, &QToolButton::clicked, this, [this] { controller_->segmentSelected(1); });
    connect(sendButton_, &QPushButton::clicked, this,
            [this] { controller_->sendCurrentMessage(); });
}

MessagePackTrayWidget::~MessagePackTrayWidget() {
    // The controller goes first: its requests end before the view they report to.
    controller_.reset();
}

void MessagePackTrayWidget::requestMessagePackListAndClearCache(bool clear) {
    controller_->requestMessagePackListAndClearCache(clear);
}

void MessagePackTrayWidget::showPage(int page) {
    pages_->setCurrentIndex(page);
}

int MessagePackTrayWidget::currentPage() const {
    return pages_->currentIndex();
}

// The mask appears and goes at once, whether or not animation is asked for. It is sized and raised
// on showing, so it covers the panel as it is now.
void MessagePackTrayWidget::setMaskVisible(bool visible, bool /*animated*/) {
    if (visible) {
        mask_->setGeometry(rect());
        mask_->raise();
    }
    mask_->setVisible(visible);
}

bool MessagePackTrayWidget::isMaskVisible() const {
    // Asks for the mask's own state. isVisible would also be false whenever the panel or its
    // window is not on screen.
    return !mask_->isHidden();
}

void MessagePackTrayWidget::showError(const QString& text) {
    errorLabel_->setText(text);
    errorLabel_->show();
    retryButton_->show();
}

void MessagePackTrayWidget::hideError() {
    errorLabel_->hide();
    retryButton_->hide();
}

// The last text set, which stays after hideError.
QString MessagePackTrayWidget::errorText() const {
    return errorLabel_->text();
}

bool MessagePackTrayWidget::isErrorVisible() const {
    // Holds even while the panel itself is hidden, as isHidden looks at the label's own state.
    return !errorLabel_->isHidden();
}

// Replaces the whole grid. The old tiles are deleted at once, so this must not be called from
// within a tile's own event handler.
void MessagePackTrayWidget::setPacks(const std::vector<std::shared_ptr<ui::VXMessagePack>>& packs) {
    // tiles() returns a separate list, so deleting does not disturb the walk over the grid's
    // children.
    for (VXMPMessagePacksView* tile : tiles()) {
        delete tile;
    }
    for (const std::shared_ptr<ui::VXMessagePack>& pack : packs) {
        auto* const tile = new VXMPMessagePacksView(
            [this](const std::shared_ptr<ui::VXMessagePack>& chosen) {
                controller_->messagePackChosen(chosen);
            },
            [this](VXMPMessagePacksView* clicked) { selectTile(clicked); }, packGrid_);
        tile->setItem(pack);
        // A child added to a parent that is already visible stays hidden until it is shown.
        tile->show();
    }
    layoutTiles();
}

// Fills rows from the left with a margin of 4 on each side. If a tile were 100 wide and the
// viewport 308, there would be (308 - 8) / 100 = 3 columns; the tile at index 5 goes to column 2,
// row 1, and 7 tiles need (7 + 2) / 3 = 3 rows.
void MessagePackTrayWidget::layoutTiles() {
    // At least one column, even in a viewport narrower than a tile, since the count is a divisor
    // below.
    const int columns =
        std::max(1, (packScroll_->viewport()->width() - 8) / VXMPMessagePacksView::kWidth);
    int index = 0;
    for (VXMPMessagePacksView* tile : tiles()) {
        tile->move(4 + (index % columns) * VXMPMessagePacksView::kWidth,
                   4 + (index / columns) * VXMPMessagePacksView::kHeight);
        ++index;
    }
    const int rows = (index + columns - 1) / columns;
    // An empty grid keeps the height of one row.
    packGrid_->resize(8 + columns * VXMPMessagePacksView::kWidth,
                      8 + std::max(rows, 1) * VXMPMessagePacksView::kHeight);
}

// The grid's children are the one record of the tiles, so a deleted tile drops out by itself. They
// come in the order they were created, which is the order of the packs.
std::vector<VXMPMessagePacksView*> MessagePackTrayWidget::tiles() const {
    std::vector<VXMPMessagePacksView*> found;
    for (QObject* child : packGrid_->children()) {
        if (auto* const tile = dynamic_cast<VXMPMessagePacksView*>(child)) {
            found.push_back(tile);
        }
    }
    return found;
}

// Leaves the chosen tile as the single selected one and repaints just the tiles whose state
// changes.
void MessagePackTrayWidget::selectTile(VXMPMessagePacksView* chosen) {
    for (VXMPMessagePacksView* tile : tiles()) {
        const bool selected = tile == chosen;
        if (tile->selected() != selected) {
            tile->setSelected(selected);
            tile->update();
        }
    }
}

void MessagePackTrayWidget::setMessages(const std::vector<ui::VXMessagePackMessage>& messages) {
    // The slide moves the views deleted below, so it stops first.
    if (entrySlide_ != nullptr) {
        entrySlide_->stop();
    }
    for (QWebEngineView* view : entryViews_) {
        delete view;
    }
    entryViews_.clear();
    // Back to the first entry before layoutEntries reads the index.
    currentEntry_ = 0;
    // Relative addresses in an entry's HTML resolve against this folder of the bundle.
    const QUrl base(web::bundleURL(QStringLiteral("web/messagepack/")));
    for (const ui::VXMessagePackMessage& message : messages) {
        auto* const view = new QWebEngineView(entryContainer_);
        // Before the page: the widget that takes the page's keys is added with it or later.
        view->installEventFilter(this);
        // The view is the page's parent, so deleting the view above also ends its page.
        auto* const page = new EntryPage(peerContent_, view);
        view->setPage(page);
        page->setBackgroundColor(Qt::transparent);
        view->setContextMenuPolicy(Qt::NoContextMenu);
        page->loadEntry(MessagePackTrayController::entryPageHTML(message), message, base);
        entryViews_.push_back(view);
    }
    layoutEntries();
}

// Places each entry by its distance from the current one. With a container 400 wide and entry 1
// current, entry 1 lies at 10, entry 2 at 410 and entry 0 at -390, each 380 wide.
void MessagePackTrayWidget::layoutEntries() {
    const int width = entryContainer_->width();
    for (std::size_t i = 0; i < entryViews_.size(); ++i) {
        QWebEngineView* const view = entryViews_[i];
        const int offset = static_cast<int>(i) - currentEntry_;
        // The width stays at least 1 when the container is narrower than the two insets.
        view->setGeometry(offset * width + kEntryInset, 0, std::max(width - 2 * kEntryInset, 1),
                          kEntryHeight);
        // Neighbours are hidden; a slide shows them again while it runs.
        view->setVisible(offset == 0);
    }
}

// Slides from wherever the views stand now. The index is not checked here, so the caller must pass
// that of an existing entry.
void MessagePackTrayWidget::scrollToMessage(int index) {
    if (entrySlide_ != nullptr) {
        // A slide stopped midway does not emit finished, so the old one causes no layout in the
        // middle of the new one.
        entrySlide_->stop();
        entrySlide_->deleteLater();
    }
    // Changed before the movement starts, so sending and the Return key already mean the new entry
    // while it slides in.
    currentEntry_ = index;
    const int width = entryContainer_->width();
    auto* const group = new QParallelAnimationGroup(this);
    for (std::size_t i = 0; i < entryViews_.size(); ++i) {
        QWebEngineView* const view = entryViews_[i];
        view->show();
        // No start value is set, so the animation begins at the view's present position, even
        // after an interrupted slide.
        auto* const move = new QPropertyAnimation(view, "pos", group);
        move->setDuration(kSlideMs);
        // Going to entry 1 in a container 400 wide, entry 0 ends at -390 and entry 1 at 10, the
        // same places that layoutEntries gives.
        move->setEndValue(QPoint(
            static_cast<int>(std::floor((static_cast<double>(i) - index) * width + kEntryInset)),
            view->y()));
        group->addAnimation(move);
    }
    // The final layout hides the entries out of sight and takes in any resize that eventFilter
    // left aside during the slide.
    connect(group, &QParallelAnimationGroup::finished, this, [this] { layoutEntries(); });
    entrySlide_ = group;
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

void MessagePackTrayWidget::setSelector(bool visible, bool previousEnabled, bool nextEnabled) {
    previousButton_->setVisible(visible);
    nextButton_->setVisible(visible);
    previousButton_->setEnabled(previousEnabled);
    nextButton_->setEnabled(nextEnabled);
}

void MessagePackTrayWidget::setSendButtonEnabled(bool enabled) {
    sendButton_->setEnabled(enabled);
}

void MessagePackTrayWidget::evaluateInVisibleEntry(const QString& script,
                                                   std::function<void(const QString&)> done) {
    // With no entry in sight, the callback runs at once, before this method returns, with empty
    // text.
    if (currentEntry_ < 0 || currentEntry_ >= static_cast<int>(entryViews_.size())) {
        done(QString());
        return;
    }
    // Runs in the page's main world, where the script can reach what the entry's own scripts
    // define. Qt may call back during the page's destruction with an invalid value; the token is
    // tested first, so nothing is reported after the widget has gone.
    entryViews_[static_cast<std::size_t>(currentEntry_)]->page()->runJavaScript(
        script, [alive = replies_.watch(), done = std::move(done)](const QVariant& result) {
            if (!alive.expired()) {
                done(result.isValid() ? result.toString() : QString());
            }
        });
}

void MessagePackTrayWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    mask_->setGeometry(rect());
}

// Sees resizes of the container and the tile viewport, children added to entry views, and keys
// pressed in those children. It just observes: the base class returns false, so the events go on
// to their receivers.
bool MessagePackTrayWidget::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ChildAdded) {
        // The widget that takes an entry page's keys comes with its first rendering.
        if (auto* const child = dynamic_cast<QWidget*>(static_cast<QChildEvent*>(event)->child());
            child != nullptr && isEntryView(watched)) {
            child->installEventFilter(this);
        }
    } else if (event->type() == QEvent::KeyPress && watched->parent() != nullptr &&
               isEntryView(watched->parent())) {
        enterOnEntryPage(*static_cast<QWebEngineView*>(watched->parent()),
                         *static_cast<QKeyEvent*>(event));
    } else if (event->type() == QEvent::Resize) {
        // During a slide the animation sets the positions, so the layout waits for its end.
        if (watched == entryContainer_ && entrySlide_ == nullptr) {
            layoutEntries();
        } else if (watched == packScroll_->viewport()) {
            layoutTiles();
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool MessagePackTrayWidget::isEntryView(const QObject* object) const {
    // Also while the view is being made, before it joins the list.
    return object->parent() == entryContainer_ && qobject_cast<const QWebEngineView*>(object);
}

// Shared by both key paths. A disabled or hidden Send button blocks the key just as it blocks a
// click.
bool MessagePackTrayWidget::sendsOnEnter(const QKeyEvent& event) const {
    const bool enter = event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
    // Enter on the number pad carries the keypad modifier, so that one is ignored; Shift, Ctrl,
    // Alt or Meta with Return does not send.
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    // A held key sends once.
    return enter && modifiers == Qt::NoModifier && !event.isAutoRepeat() &&
           currentPage() == kEntriesPage && sendButton_->isEnabled() && sendButton_->isVisible();
}

// Asks the page where the focus is and presses Send when the answer comes. An email input is not
// in the script's list, so it gives true and sends; a checkbox is in the list, and a text area is
// no INPUT, so both give false. An input without a type counts as text.
void MessagePackTrayWidget::enterOnEntryPage(QWebEngineView& view, const QKeyEvent& event) {
    if (!sendsOnEnter(event)) {
        return;
    }
    // The page goes on with the key (a text area breaks its line); Send is pressed only when
    // the focus is in a one-line field, or in no field at all. Asked in a world of our own, so
    // the page's scripts cannot answer for the document, and only for a key the user pressed.
    view.page()->runJavaScript(
        QStringLiteral(
            "(function(){var e=document.activeElement;"
            "if(!e||e===document.body||e===document.documentElement)return true;"
            "if(e.isContentEditable||e.tagName!=='INPUT')return false;"
            "return ['button','submit','reset','checkbox','radio','file','image','color',"
            "'range'].indexOf((e.type||'text').toLowerCase())<0;})()"),
        QWebEngineScript::ApplicationWorld,
        [this, alive = replies_.watch(),
         shown = QPointer<QWebEngineView>(&view)](const QVariant& oneLine) {
            // The answer comes later, when the widget or the view may be gone or another entry in
            // sight; then the key is dropped. The token comes first in the test, as the later
            // parts read members of this widget.
            if (alive.expired() || shown.isNull() || !oneLine.toBool() || currentEntry_ < 0 ||
                currentEntry_ >= static_cast<int>(entryViews_.size()) ||
                entryViews_[static_cast<std::size_t>(currentEntry_)] != shown.data()) {
                return;
            }
            // Checked again, since the button may have been disabled or the page changed since the
            // key was pressed.
            if (currentPage() == kEntriesPage && sendButton_->isEnabled()) {
                // A click takes the same path as the mouse, through the button's signal to the
                // controller.
                sendButton_->click();
            }
        });
}

// Takes keys that reach the panel itself. The current page decides what Return means: Send on the
// entries page, opening a pack on the list page.
void MessagePackTrayWidget::keyPressEvent(QKeyEvent* event) {
    if (sendsOnEnter(*event)) {
        event->accept();
        sendButton_->click();
        return;
    }
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
        !event->isAutoRepeat() && currentPage() == kPackListPage) {
        // Return on the selected tile opens it, as a double click does.
        for (VXMPMessagePacksView* tile : tiles()) {
            // A selected tile without an item is passed over, and the key then goes to the base
            // class.
            if (tile->selected() && tile->item() != nullptr) {
                event->accept();
                controller_->messagePackChosen(tile->item());
                return;
            }
        }
    }
    // The base class ignores keys it does not use, so they travel on to the parent widget.
    QWidget::keyPressEvent(event);
}

// Paints the background that shows through the tile grid, whose own fill is turned off.
void MessagePackTrayWidget::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    drawTrayBackground(*this, painter);
}

} // namespace media
