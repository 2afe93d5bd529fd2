/*
 * Builds the details window of a contact: an avatar label over three web-view tabs, with two
 * buttons under the first tab. The controller decides what is shown and calls the show methods;
 * clicks go back to it with the tags last stored by showButtons. Pages are loaded again only when
 * their markup has changed. A picture still being decoded leaves a listening behind, which calls
 * showAvatar again once it is ready. The opener keeps no pointer to a window it makes, because
 * closing deletes it.
 */
#include "ui/quorvane/contactdetails/ContactDetailWindow.h"

#include "platform/web/BundleScheme.h"
#include "ui/common/AnimatedImage.h"
#include "ui/common/ContactIcons.h"
#include "ui/common/IconCanvas.h"
#include "ui/common/LocalizedStrings.h"
#include "ui/quorvane/groups/VXProgressWindowController.h"

#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace profile {

namespace {

// The pages' style: our own, written into each page.
constexpr const char* kStyle =
    "body{font-family:sans-serif;font-size:13px;margin:8px;background:transparent}"
    "h2{font-size:13px;margin:12px 0 4px}fieldset{border:1px solid #ccc;border-radius:4px;"
    "margin:0 0 8px;padding:6px}.row{display:flex;margin:2px 0}.row label{width:110px;"
    "color:#666;text-align:right;padding-right:8px;flex:none}.fieldText{flex:1;"
    "word-break:break-word}.normalText{margin:4px;white-space:pre-wrap}";

// The node's markup follows the head directly, so no body element is added here. The whole text is
// also what showPages compares, so a change of style would count as a change of page.
QString pageMarkup(const ui::DomNode& page) {
    return QStringLiteral("<!DOCTYPE html><html><head><meta charset='utf-8'><style>") +
           QString::fromLatin1(kStyle) + QStringLiteral("</style></head>") + page.outerHTML() +
           QStringLiteral("</html>");
}

} // namespace

ContactDetailWindow::ContactDetailWindow(ui::AlertPresenter& alerts, QWidget* parent,
                                         ui::AvatarPictureCache& pictures)
    : QWidget(parent, Qt::Window), pictures_(pictures) {
    // Closing deletes the window, so it has to live on the heap unless the caller clears this
    // attribute first.
    setAttribute(Qt::WA_DeleteOnClose, true);
    setObjectName(QStringLiteral("ContactProperties"));
    auto* layout = new QVBoxLayout(this);
    avatar_ = new QLabel(this);
    avatar_->setAlignment(Qt::AlignCenter);
    avatar_->setFixedHeight(72);
    layout->addWidget(avatar_);
    tabs_ = new QTabWidget(this);
    const char* const titles[] = {"General", "Profile", "Location"};
    // The index ties titles, pages_ and html_ together, and showPages relies on the same order: 0
    // general, 1 profile, 2 location.
    for (int i = 0; i < 3; ++i) {
        auto* page = new QWidget(tabs_);
        auto* pageLayout = new QVBoxLayout(page);
        pageLayout->setContentsMargins(0, 0, 0, 0);
        pages_[i] = new QWebEngineView(page);
        // The pages are our own markup with every outside text escaped; nothing in them runs.
        QWebEngineSettings* settings = pages_[i]->settings();
        settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        pageLayout->addWidget(pages_[i]);
        if (i == 0) {
            auto* buttons = new QHBoxLayout();
            addButton_ = new QPushButton(page);
            blockButton_ = new QPushButton(page);
            buttons->addStretch();
            buttons->addWidget(addButton_);
            buttons->addWidget(blockButton_);
            pageLayout->addLayout(buttons);
        }
        tabs_->addTab(page, ui::LocalizedString(titles[i]));
    }
    layout->addWidget(tabs_);
    // The controller is given a reference to the progress window, so the progress window has to
    // exist first.
    progress_ = std::make_unique<groups::VXProgressWindowController>(this);
    controller_ = std::make_unique<ContactDetailController>(*this, alerts, *progress_, this);
    // The tag is read from buttons_ at the time of the click, so it belongs to the title then on
    // the button, not to the one at construction.
    connect(addButton_, &QPushButton::clicked, this,
            [this] { controller_->addButton(buttons_.addTag); });
    connect(blockButton_, &QPushButton::clicked, this,
            [this] { controller_->blockButton(buttons_.blockTag); });
    showButtons(buttons_);
    resize(380, 460);
}

ContactDetailWindow::~ContactDetailWindow() {
    // The controller refers to this window as its view and to progress_, so it goes first, while
    // both are still whole.
    controller_.reset();
}

void ContactDetailWindow::showTitle(const QString& title) {
    setWindowTitle(title);
}

void ContactDetailWindow::showPages(const ui::DomNode& general, const ui::DomNode& profile,
                                    const ui::DomNode& location) {
    const ui::DomNode* const pages[] = {&general, &profile, &location};
    for (int i = 0; i < 3; ++i) {
        const QString markup = pageMarkup(*pages[i]);
        // html_ starts empty and the markup is never empty, so the first call loads all three
        // pages. Later calls leave a page with equal markup alone.
        if (markup != html_[i]) {
            html_[i] = markup;
            // Our own scheme as the base, as for every page of ours: the map picture of the
            // location page may then load over http.
            pages_[i]->setHtml(markup,
                               QUrl(web::bundleURL(QStringLiteral("ContactProperties.html"))));
        }
    }
}

void ContactDetailWindow::showButtons(const ContactDetailButtons& buttons) {
    buttons_ = buttons;
    // Our own titles, but "&" would still be read as a mnemonic.
    QString add = buttons.addTitle;
    QString block = buttons.blockTitle;
    // replace() edits in place, hence the copies: "A & B" goes to the button as "A && B" and is
    // drawn with a single "&".
    addButton_->setText(add.replace(QLatin1Char('&'), QStringLiteral("&&")));
    blockButton_->setText(block.replace(QLatin1Char('&'), QStringLiteral("&&")));
    addButton_->setVisible(buttons.addVisible);
    addButton_->setEnabled(buttons.addVisible);
    blockButton_->setVisible(buttons.blockVisible);
}

void ContactDetailWindow::showAvatar(Q::Contact* contact, const QString& avatarFile) {
    constexpr int kIconSize = 52;
    bool awaiting = false;
    if (!avatarFile.isEmpty()) {
        QSize source;
        const QImage image = pictures_.picture(avatarFile, avatar_->height(), &source);
        // A null image has two meanings: still being decoded, or no picture to be had. Asking with
        // the same file and height tells them apart, and no verdict on the size is given while
        // decoding goes on.
        awaiting = image.isNull() && pictures_.isDecoding(avatarFile, avatar_->height());
        // The size tested is the one reported in source, not that of the returned image. One short
        // side is enough: 52 x 300 counts as too small, 53 x 53 does not.
        if (!awaiting &&
            (image.isNull() || source.width() <= kIconSize || source.height() <= kIconSize)) {
            controller_->avatarTooSmall();
        }
        if (!image.isNull()) {
            avatarReady_.reset();
            avatar_->setPixmap(QPixmap::fromImage(image));
            return;
        }
    }
    bool iconAwaiting = false;
    if (awaiting) {
        // The file's own picture comes: meanwhile the contact's picture without avatar, so
        // that the same file is not decoded at a second size as well.
        const QImage plain = ui::IconCanvas::named(ui::ContactIcons::contactIconResource(contact));
        avatar_->setPixmap(plain.isNull() ? QPixmap() : QPixmap::fromImage(plain));
    } else {
        // The icon is asked for without motion, so its first frame is the whole picture.
        const ui::AnimatedImage icon = ui::ContactIcons::contactIcon(
            contact, kIconSize, true, pictures_, ui::ContactIcons::Motion::Still, &iconAwaiting);
        avatar_->setPixmap(icon.isNull() ? QPixmap() : QPixmap::fromImage(icon.frame(0)));
    }
    // One listening serves however many calls happen while waiting. It is dropped as soon as
    // neither the file nor the icon is awaited.
    if (!awaiting && !iconAwaiting) {
        avatarReady_.reset();
    } else if (avatarReady_ == nullptr) {
        // Asked afresh: the controller may show another contact by then.
        avatarReady_ = pictures_.onPictureReady([this] {
            if (Q::Contact* const shown = controller_->pContact()) {
                showAvatar(shown, controller_->avatarFile());
            }
        });
    }
}

void ContactDetailWindowOpener::showContactDetails(Q::Contact* contact) {
    if (contact == nullptr) {
        return;
    }
    // The contact is set before the window is shown, so it appears with its content. With no
    // parent, it lives until it is closed.
    auto* window = new ContactDetailWindow(alerts_);
    window->controller().setContactWithHandle(contact);
    window->show();
    window->raise();
}

} // namespace profile
