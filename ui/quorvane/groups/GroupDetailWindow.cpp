/*
 * Puts a group's details on screen and passes the user's clicks to a controller that decides what
 * is shown. The controller calls the show methods here: the general and location forms travel as
 * markup into web pages, where a script sets them, while title, buttons and avatar go straight to
 * widgets. A form page keeps its latest markup, so content may come before loading has finished
 * and is sent again after a reload. The avatar can take several passes, with the group's icon
 * standing in while the picture is decoded. Widgets are built before the controller, and the
 * controller is destroyed before them.
 */
#include "ui/quorvane/groups/GroupDetailWindow.h"

#include "platform/web/BundleScheme.h"
#include "platform/web/GuardedWebPage.h"
#include "platform/web/ScriptReplyGuard.h"
#include "ui/common/GroupIcons.h"
#include "ui/common/LocalizedStrings.h"
#include "ui/quorvane/groups/GroupDetailController.h"
#include "ui/quorvane/groups/GroupStatisticsView.h"
#include "ui/quorvane/groups/VXGroupPasswordWindowController.h"
#include "ui/quorvane/groups/VXProgressWindowController.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <utility>

namespace groups {

namespace {

constexpr int kAvatarSize = 160;

// One profile for every group page: off the record, with our schemes.
QWebEngineProfile* groupPageProfile() {
    // Made on the first call and then shared. The application object owns it, so that object must
    // exist before the first group window does.
    static QWebEngineProfile* profile = [] {
        auto* made = new QWebEngineProfile(QCoreApplication::instance());
        web::installSchemeHandlers(*made, nullptr);
        made->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        return made;
    }();
    return profile;
}

// A title of ours for a button, with "&" kept from becoming a mnemonic.
QString buttonTitle(QString title) {
    // For example, "A & B" becomes "A && B", which Qt draws as "A & B".
    return title.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

// A page of ours with one form whose content is set in one script call; content given before
// the page has loaded (or again after its renderer ended) is set once it has.
class GroupDetailWindow::FormPage final {
public:
    // Qt owns the view through parent and the page through the view; this object keeps plain
    // pointers to both and is destroyed before them.
    FormPage(GroupDetailWindow& window, int index, QWidget* parent)
        : window_(window), index_(index) {
        view_ = new QWebEngineView(parent);
        view_->setContextMenuPolicy(Qt::NoContextMenu);
        // The pages have no links of their own; whatever asks to leave one stays where it is.
        page_ = new web::GuardedWebPage(
            groupPageProfile(),
            QUrl(web::bundleURL(QStringLiteral("web/groupprops/GroupProperties.html"))),
            [](const QUrl& /*url*/) {}, view_);
        page_->setBackgroundColor(Qt::transparent);
        view_->setPage(page_);
        QObject::connect(page_, &QWebEnginePage::loadFinished, &window_, [this](bool ok) {
            // After a failed load this stays false, so setForm() only stores its markup until a
            // later load succeeds.
            loaded_ = ok;
            if (ok) {
                send();
            }
        });
        QObject::connect(page_, &QWebEnginePage::renderProcessTerminated, &window_, [this] {
            // Cleared at once, so that a setForm() before the reload only stores its markup. The
            // reload waits for the next turn of the event loop instead of running inside the
            // page's own signal; loadFinished then sends the stored markup again.
            loaded_ = false;
            QTimer::singleShot(0, &window_, [this] { page_->loadAgain(); });
        });
        page_->loadOnce();
    }
    // The connections have the window as their context but capture this object, and the page
    // outlives it, so they are cut here by receiver.
    ~FormPage() { page_->disconnect(&window_); }
    FormPage(const FormPage&) = delete;
    FormPage& operator=(const FormPage&) = delete;

    [[nodiscard]] QWebEngineView* view() const { return view_; }
    [[nodiscard]] QWebEnginePage* page() const { return page_; }
    // After two quick setForm() calls given_ is 2; the answer to the first script makes shown_ 1,
    // still not current, and the second makes it 2. The start values 0 and -1 keep a new page from
    // counting as current before its first answer.
    [[nodiscard]] bool isCurrent() const { return shown_ == given_; }

    void setForm(const QString& markup) {
        if (markup == markup_) {
            return;
        }
        markup_ = markup;
        ++given_;
        send();
    }

private:
    void send() {
        // Nothing is lost by returning: markup_ holds the newest content, and loadFinished calls
        // send() again. Older content replaced in the meantime is never sent.
        if (!loaded_) {
            return;
        }
        // The whole form in one call; its markup is ours, with every server text escaped.
        const QString literal =
            QString::fromUtf8(QJsonDocument(QJsonArray{markup_}).toJson(QJsonDocument::Compact));
        // A JSON array is used because it quotes and escapes the markup as a script literal: a"b
        // becomes ["a\"b"], and the trailing [0] takes the string out again.
        const QString script =
            QStringLiteral("(function(h){var f=document.forms[0];if(f){f.innerHTML=h;}})(") +
            literal + QStringLiteral("[0])");
        // Copied now, because given_ may have risen by the time the script answers.
        const int sent = given_;
        page_->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                             [alive = replies_.watch(), this, sent](const QVariant&) {
                                 // Checked before anything else, since this must not be touched
                                 // once the object has gone.
                                 if (alive.expired()) {
                                     return;
                                 }
                                 shown_ = sent;
                                 emit window_.pageShown(index_);
                             });
    }

    GroupDetailWindow& window_;
    int index_ = 0;
    QWebEngineView* view_ = nullptr;
    web::GuardedWebPage* page_ = nullptr;
    QString markup_;
    bool loaded_ = false;
    int given_ = 0;
    int shown_ = -1;
    // Last: the views (and their pages) go after this object, answering their pending calls.
    web::ScriptReplyGuard replies_;
};

GroupDetailWindow::GroupDetailWindow(ui::AlertPresenter& alerts,
                                     GroupStatsTop25Item::ContactNameLookup lookup,
                                     ui::AvatarPictureCache& pictures)
    : QWidget(nullptr, Qt::Window), pictures_(pictures) {
    setObjectName(QStringLiteral("GroupProperties"));
    setWindowTitle(ui::LocalizedString("Group"));

    avatar_ = new QLabel(this);
    avatar_->setObjectName(QStringLiteral("avatarImageView"));
    avatar_->setFixedSize(kAvatarSize, kAvatarSize);
    avatar_->setAlignment(Qt::AlignCenter);
    muteButton_ = new QPushButton(this);
    muteButton_->setObjectName(QStringLiteral("toggleMuteButton"));
    joinLeaveButton_ = new QPushButton(this);
    joinLeaveButton_->setObjectName(QStringLiteral("joinLeaveButton"));

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("tabView"));
    const char* const titles[] = {"General", "Location"};
    // The index i names both the tab and its form page. Statistics is added third, giving it index
    // 2, which has to match GroupDetailController::kStatisticsTab because the tab index is handed
    // on unchanged.
    for (int i = 0; i < 2; ++i) {
        auto* holder = new QWidget(tabs_);
        auto* holderLayout = new QVBoxLayout(holder);
        holderLayout->setContentsMargins(0, 0, 0, 0);
        pages_[i] = std::make_unique<FormPage>(*this, i, holder);
        holderLayout->addWidget(pages_[i]->view());
        tabs_->addTab(holder, ui::LocalizedString(titles[i]));
    }
    stats_ = new GroupStatisticsView(std::move(lookup), tabs_);
    tabs_->addTab(stats_, ui::LocalizedString("Statistics"));

    auto* side = new QVBoxLayout;
    side->setSpacing(8);
    side->addWidget(avatar_);
    side->addSpacing(4);
    side->addWidget(muteButton_);
    side->addWidget(joinLeaveButton_);
    side->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(16);
    layout->addLayout(side);
    layout->addWidget(tabs_, 1);
    resize(620, 480);

    // The controller gets this window as its view, so the widgets and form pages that the show
    // methods use must exist by now.
    controller_ = std::make_unique<GroupDetailController>(*this, alerts);
    connect(muteButton_, &QPushButton::clicked, this, [this] { controller_->toggleMuteAction(); });
    connect(joinLeaveButton_, &QPushButton::clicked, this,
            [this] { controller_->joinLeaveAction(joinLeaveTag_); });
    // Connected only after the tabs are in: adding the first tab to an empty QTabWidget emits
    // currentChanged, at a time when controller_ is still null.
    connect(tabs_, &QTabWidget::currentChanged, this,
            [this](int index) { controller_->tabSelected(index); });
}

GroupDetailWindow::~GroupDetailWindow() {
    // The controller goes first, while the view it refers to is still whole. The tab widget is
    // destroyed later, by the QWidget base, and may still emit currentChanged as its tabs go;
    // without the disconnect that would reach a controller that no longer exists.
    controller_.reset();
    tabs_->disconnect(this);
}

QWebEnginePage* GroupDetailWindow::page(int index) const {
    // The index goes straight into an array of two, so the Statistics tab's 2 is out of range
    // here.
    return pages_[index]->page();
}

bool GroupDetailWindow::pageIsCurrent(int index) const {
    return pages_[index]->isCurrent();
}

void GroupDetailWindow::showTitle(const QString& title) {
    // A window title is plain text.
    setWindowTitle(title);
}

void GroupDetailWindow::showGeneral(const ui::DomNode& form) {
    // Only the node's children are passed on, because the script fills the form element already in
    // the page.
    pages_[0]->setForm(form.innerHTML());
}

void GroupDetailWindow::showLocation(const ui::DomNode& form) {
    pages_[1]->setForm(form.innerHTML());
}

void GroupDetailWindow::showButtons(const GroupDetailButtons& buttons) {
    muteButton_->setText(buttonTitle(buttons.muteTitle));
    joinLeaveButton_->setText(buttonTitle(buttons.joinLeaveTitle));
    // Stored together with the title, so that a click acts on what the button currently says.
    joinLeaveTag_ = buttons.joinLeaveTag;
    joinLeaveButton_->setEnabled(buttons.joinLeaveEnabled);
}

void GroupDetailWindow::showAvatar(Q::Group* group, const QString& avatarFile) {
    bool awaiting = false;
    if (!avatarFile.isEmpty()) {
        QSize source;
        const QImage image = pictures_.picture(avatarFile, kAvatarSize, &source);
        // A null image means either "not decoded yet" or "no picture in the file"; only the second
        // may be reported to the controller as an invalid size. While decoding, the report waits
        // for a later pass. With an empty file name the controller is told nothing.
        awaiting = image.isNull() && pictures_.isDecoding(avatarFile, kAvatarSize);
        if (!awaiting) {
            controller_->avatarLoaded(image.isNull() ? QSize() : source);
        }
        if (!image.isNull()) {
            avatarReady_.reset();
            avatar_->setPixmap(QPixmap::fromImage(image));
            return;
        }
    }
    bool iconAwaiting = false;
    const QImage icon = ui::GroupIcons::groupIcon(group, kAvatarSize, pictures_, &iconAwaiting);
    // A null icon clears the label, so a previously shown group's picture does not remain.
    avatar_->setPixmap(icon.isNull() ? QPixmap() : QPixmap::fromImage(icon));
    // Listening goes on while either the file or the icon is awaited, and an existing listener is
    // kept instead of adding another. The callback is not told which picture is ready; if it was a
    // different one, the new pass finds the decoding still running and keeps waiting.
    if (!awaiting && !iconAwaiting) {
        avatarReady_.reset();
    } else if (avatarReady_ == nullptr) {
        // Asked afresh: the controller may show another group by then.
        avatarReady_ = pictures_.onPictureReady([this] {
            if (Q::Group* const shown = controller_->pGroup()) {
                showAvatar(shown, controller_->avatarFile());
            }
        });
    }
}

void GroupDetailWindow::loadStats(std::int64_t groupId) {
    stats_->setGroupId(groupId);
    stats_->loadStats();
}

GroupPasswordSheet& GroupDetailWindow::passwordSheet() {
    // The sheet outlives the controller, which the destructor resets first, so a reference the
    // controller obtained here stays valid for its whole life. The same holds for the progress
    // sheet.
    if (password_ == nullptr) {
        password_ = std::make_unique<VXGroupPasswordWindowController>(this);
    }
    return *password_;
}

ModalSheet& GroupDetailWindow::progressSheet() {
    if (progress_ == nullptr) {
        progress_ = std::make_unique<VXProgressWindowController>(this);
    }
    return *progress_;
}

} // namespace groups
