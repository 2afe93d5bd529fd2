/*
 * Draws the account window in one tab widget and passes what the user does to the account
 * controller. The pages sit in a map by page number; the tab widget holds just those the
 * controller keeps, so a tab's index and its page number are different things. Typed text goes
 * straight into the controller's login and registration forms, while presses, switches and tab
 * changes become controller calls. The other way, the controller sets pages, buttons, form values
 * and sheets through the view interface, and signals are blocked where such a change would
 * otherwise come back as if the user had made it.
 */
#include "ui/quorvane/account/ServiceEditWindowView.h"

#include "ui/common/DesktopLinks.h"
#include "ui/common/LocalizedStrings.h"
#include "ui/quorvane/account/CaptchaSheet.h"
#include "ui/quorvane/account/LoginPageController.h"
#include "ui/quorvane/account/PleaseWaitSheet.h"
#include "ui/quorvane/account/ProfilePageWidget.h"
#include "ui/quorvane/account/ServiceEditController.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace account {

namespace {

constexpr int kWindowWidth = 500;
constexpr int kWindowHeight = 480;

QString text(const char* key) {
    return ui::LocalizedString(key);
}

// The two pages of the account editor have titles. The others get an empty one, as their tab bar
// is hidden while the window works as a wizard.
QString pageTitle(int page) {
    switch (page) {
    case kIdentityPage:
        return text("account - Identity");
    case kProfilePage:
        return text("account - Profile");
    default:
        return QString();
    }
}

// A field's text changes only when it differs, so that the cursor stays where the user is.
void setFieldText(QLineEdit& field, const QString& value) {
    if (field.text() != value) {
        field.setText(value);
    }
}

// toggled fires for changes made in code too, so without the blocker showing a form would call
// OnSwitchChanged for each box that changes. Line edits need no such guard: they are wired to
// textEdited, which setText does not emit.
void setChecked(QCheckBox& box, bool on) {
    const QSignalBlocker quiet(box);
    box.setChecked(on);
}

} // namespace

ServiceEditWindowView::ServiceEditWindowView(ServiceEditController& controller,
                                             ProfilePageController& profile, QWidget* parent)
    : QDialog(parent), controller_(controller), profile_(profile) {
    setObjectName(QStringLiteral("ServiceEdit"));
    setWindowTitle(text("account - window title"));
    setSizeGripEnabled(false);

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("welcomeWizardTabView"));
    tabs_->setDocumentMode(true);
    tabs_->tabBar()->setVisible(false);
    buildPages();

    backButton_ = new QPushButton(text("account - Back"), this);
    backButton_->setObjectName(QStringLiteral("backButton"));
    // Push buttons in a QDialog are auto-default, so Return could press Back or Help. Turning that
    // off leaves the choice to setDefaultButton.
    backButton_->setAutoDefault(false);
    backButton_->setVisible(false);
    helpButton_ = new QPushButton(text("account - Help"), this);
    helpButton_->setObjectName(QStringLiteral("helpButton"));
    helpButton_->setAutoDefault(false);
    helpButton_->setVisible(false);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(16, 0, 16, 14);
    buttons->addWidget(backButton_);
    buttons->addStretch(1);
    buttons->addWidget(helpButton_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(tabs_, 1);
    layout->addLayout(buttons);
    setFixedSize(kWindowWidth, kWindowHeight);

    pleaseWait_ = new PleaseWaitSheet(this);
    captcha_ = new CaptchaSheet(this);
    // Comes last because it dereferences the pages, both buttons and the captcha sheet. The tab
    // changes caused by building the pages also happen before anything is connected, so the
    // controller does not hear of them.
    wireControls();
}

ServiceEditWindowView::~ServiceEditWindowView() {
    // The pages go after this body; their going must not reach the controller.
    tabs_->blockSignals(true);
    // The page widget given to the profile controller in buildPages is destroyed with this window,
    // so the pointer is withdrawn first. The profile controller must therefore still be alive when
    // the window goes.
    profile_.setView(nullptr);
}

std::vector<int> ServiceEditWindowView::builtPages() {
    return {kWelcomePage, kRegistrationPage, kLoginPage,          kIdentityPage,
            kProfilePage, kHelpPage,         kGettingStartedPage, kSuggestedGroupsPage};
}

void ServiceEditWindowView::buildPages() {
    welcome_ = buildWelcomePage(tabs_);
    registration_ = buildRegistrationPage(tabs_);
    login_ = buildLoginPage(tabs_);
    help_ = buildHelpPage(tabs_);
    profilePage_ = new ProfilePageWidget(profile_, tabs_);
    profile_.setView(profilePage_);
    // The places of the pages made beside the window, until setPage fills them.
    pages_ = {
        {kWelcomePage, welcome_.page},
        {kRegistrationPage, registration_.page},
        {kLoginPage, login_.page},
        {kIdentityPage, new QWidget(tabs_)},
        {kProfilePage, profilePage_},
        {kHelpPage, help_.page},
        {kGettingStartedPage, new QWidget(tabs_)},
        {kSuggestedGroupsPage, new QWidget(tabs_)},
    };
    // Each number in builtPages needs an entry in the map above, since at() throws for a missing
    // one.
    for (const int page : builtPages()) {
        tabs_->addTab(pages_.at(page), pageTitle(page));
    }
}

void ServiceEditWindowView::setPage(int page, QWidget* widget) {
    const auto found = pages_.find(page);
    // An unknown number or a null widget is ignored. The same widget given twice must also stop
    // here, or the delete at the end would destroy the page in use.
    if (found == pages_.end() || widget == nullptr || found->second == widget) {
        return;
    }
    // Removing the current tab makes another one current, which would reach the controller as a
    // tab the user picked.
    const QSignalBlocker quiet(tabs_);
    QWidget* const previous = found->second;
    const int index = tabs_->indexOf(previous);
    widget->setParent(tabs_);
    // The new page takes the old one's position: with all eight pages present, identity leaves
    // index 3 and its replacement goes in at 3. The index is -1 when the page has no tab, and then
    // only the map entry changes.
    if (index >= 0) {
        tabs_->removeTab(index);
        tabs_->insertTab(index, widget, pageTitle(page));
    }
    found->second = widget;
    // removeTab takes a page out without deleting it, so the replaced widget is destroyed here,
    // once the map no longer points to it.
    delete previous;
}

QWidget* ServiceEditWindowView::page(int page) const {
    const auto found = pages_.find(page);
    return found != pages_.end() ? found->second : nullptr;
}

void ServiceEditWindowView::wireControls() {
    ServiceEditController* const controller = &controller_;
    // The signal's tab index is dropped in favour of the page number. With only identity and
    // profile kept, index 0 is page 3 and index 1 is page 4.
    connect(tabs_, &QTabWidget::currentChanged, this,
            [this, controller](int) { controller->tabViewDidSelectPage(currentPage()); });
    connect(backButton_, &QPushButton::clicked, this,
            [controller] { controller->backButtonPressed(); });
    connect(helpButton_, &QPushButton::clicked, this,
            [controller] { controller->helpButtonPressed(); });

    connect(welcome_.newUserButton, &QPushButton::clicked, this,
            [controller] { controller->newUserButtonPressed(); });
    connect(welcome_.existingUserButton, &QPushButton::clicked, this,
            [controller] { controller->existingUserButtonPressed(); });
    connect(welcome_.facebookConnectButton, &QPushButton::clicked, this,
            [controller] { controller->facebookConnectButtonPressed(); });
    wireLinks(welcome_.links);
    wireLinks(help_.links);

    // The lambdas below keep a reference to the controller's own form and write to it on every
    // edit, so that form must stay in place for as long as the user can type here.
    LoginForm& loginForm = controller_.login().form();
    connect(login_.usernameTextField, &QLineEdit::textEdited, this,
            [&loginForm](const QString& value) { loginForm.username = value; });
    connect(login_.passwordTextField, &QLineEdit::textEdited, this,
            [&loginForm](const QString& value) { loginForm.password = value; });
    connect(login_.debugServer, &QLineEdit::textEdited, this,
            [&loginForm](const QString& value) { loginForm.debugServer = value; });
    connect(login_.rememberSwitch, &QCheckBox::toggled, this, [controller](bool on) {
        controller->OnSwitchChanged(LoginPageController::Switch::Remember, on);
    });
    connect(login_.signInAutoSwitch, &QCheckBox::toggled, this, [controller](bool on) {
        controller->OnSwitchChanged(LoginPageController::Switch::SignInAuto, on);
    });
    connect(login_.loginButtonCell, &QPushButton::clicked, this,
            [controller] { controller->OnLoginButton(); });

    RegisterForm& registerForm = controller_.registration().form();
    connect(registration_.registerUsernameTextField, &QLineEdit::textEdited, this,
            [&registerForm](const QString& value) { registerForm.username = value; });
    connect(registration_.registerPasswordTextField, &QLineEdit::textEdited, this,
            [&registerForm](const QString& value) { registerForm.password = value; });
    connect(registration_.registerPasswordConfirmField, &QLineEdit::textEdited, this,
            [&registerForm](const QString& value) { registerForm.passwordConfirm = value; });
    connect(registration_.registerButtonCell, &QPushButton::clicked, this,
            [controller] { controller->OnRegisterButton(); });

    // The captcha answer is stored in the registration form beside the username and password, so
    // the Continue press carries no argument.
    connect(&captcha_->answerField(), &QLineEdit::textEdited, this,
            [&registerForm](const QString& value) { registerForm.captchaAnswer = value; });
    connect(&captcha_->continueButton(), &QPushButton::clicked, this,
            [controller] { controller->OnCaptchaButton(); });
    captcha_->setCancelAction([controller] { controller->OnCaptchaCancel(); });

    connect(&profilePage_->saveButton(), &QPushButton::clicked, this,
            [controller] { controller->onProfileSaveButton(); });
}

void ServiceEditWindowView::wireLinks(const LinkButtons& links) {
    ServiceEditController* const controller = &controller_;
    connect(links.website, &QPushButton::clicked, this,
            [controller] { controller->onWebsiteButton(); });
    connect(links.support, &QPushButton::clicked, this,
            [controller] { controller->onSupportButton(); });
    connect(links.twitter, &QPushButton::clicked, this,
            [controller] { controller->onTwitterButton(); });
    connect(links.facebook, &QPushButton::clicked, this,
            [controller] { controller->onFacebookButton(); });
}

// Looks the current widget up in the map. An empty tab widget has a null current widget, which
// matches no page and gives -1.
int ServiceEditWindowView::currentPage() const {
    QWidget* const current = tabs_->currentWidget();
    for (const auto& [page, widget] : pages_) {
        if (widget == current) {
            return page;
        }
    }
    return -1;
}

void ServiceEditWindowView::setPages(const std::vector<int>& pages, bool tabsVisible) {
    // Each removal and the first tab added change the current tab. None of that is reported, so
    // the controller has to select the page it wants afterwards.
    const QSignalBlocker quiet(tabs_);
    // From the last: taking the current first would show each following page in turn, laying
    // out every one of them.
    while (tabs_->count() > 0) {
        const int last = tabs_->count() - 1;
        QWidget* const page = tabs_->widget(last);
        tabs_->removeTab(last);
        // The page is still owned and still in the map, so a later call can add it again. Until
        // then it must not remain visible as a child without a tab.
        page->hide();
    }
    for (const int page : pages) {
        const auto found = pages_.find(page);
        if (found != pages_.end()) {
            tabs_->addTab(found->second, pageTitle(page));
        }
    }
    tabs_->tabBar()->setVisible(tabsVisible);
    tabs_->setDocumentMode(!tabsVisible);
    // Tabs get a frame of their own inside the window's edges.
    const int margin = tabsVisible ? 12 : 0;
    // The bottom margin stays 0 in both modes because the button row brings its own 14.
    layout()->setContentsMargins(margin, margin, margin, 0);
    setWindowTitle(tabsVisible ? text("account - editor title") : text("account - window title"));
}

void ServiceEditWindowView::selectPage(int page) {
    const auto found = pages_.find(page);
    // A page can be in the map and yet have no tab, after setPages left it out. Such a request
    // changes nothing.
    if (found == pages_.end() || tabs_->indexOf(found->second) < 0) {
        return;
    }
    const QSignalBlocker quiet(tabs_);
    tabs_->setCurrentWidget(found->second);
}

void ServiceEditWindowView::setBackButtonVisible(bool visible) {
    backButton_->setVisible(visible);
}

void ServiceEditWindowView::setHelpButtonVisible(bool visible) {
    helpButton_->setVisible(visible);
}

void ServiceEditWindowView::setDefaultButton(DefaultButton button) {
    // Both buttons are set on each call, so choosing one clears the other and None clears both.
    registration_.registerButtonCell->setDefault(button == DefaultButton::Register);
    login_.loginButtonCell->setDefault(button == DefaultButton::Login);
}

void ServiceEditWindowView::setRegisterDescription(const QString& value) {
    registration_.registerDescriptionHeaderField->setText(value);
}

void ServiceEditWindowView::showLoginForm(const LoginForm& form) {
    setFieldText(*login_.usernameTextField, form.username);
    setFieldText(*login_.passwordTextField, form.password);
    login_.passwordTextField->setPlaceholderText(form.passwordPlaceholder);
    setFieldText(*login_.debugServer, form.debugServer);
    setChecked(*login_.rememberSwitch, form.remember);
    setChecked(*login_.signInAutoSwitch, form.signInAuto);
}

void ServiceEditWindowView::showProgressSheet() {
    pleaseWait_->begin();
}

void ServiceEditWindowView::hideProgressSheet() {
    pleaseWait_->end();
}

void ServiceEditWindowView::showCaptchaSheet(const QByteArray& image) {
    captcha_->begin(image);
}

void ServiceEditWindowView::hideCaptchaSheet() {
    captcha_->end();
}

void ServiceEditWindowView::centreWindow() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return;
    }
    // The frame includes the title bar and borders, and move() places that outer corner. For a 500
    // by 510 frame in an available area of 1920 by 1040 at the origin, the centre is (959, 519)
    // and the corner lands at (710, 265).
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
}

void ServiceEditWindowView::showWindow() {
    // show() does nothing for a window that is visible but covered, so it is also raised and asked
    // to take the focus.
    show();
    raise();
    activateWindow();
}

void ServiceEditWindowView::closeWindow() {
    // Goes through closeEvent, as the title bar's close button does, so both end the sheets. The
    // window is only hidden, since this class does not set delete-on-close, and showWindow can
    // bring it back.
    close();
}

void ServiceEditWindowView::openURL(const QString& url) {
    ui::openURLOnDesktop(QUrl(url));
}

// QDialog's own handler calls reject() and refuses the close if the dialog is still visible. As
// reject() is empty here, the window would never close that way. Both sheets are ended whether or
// not they are up.
void ServiceEditWindowView::closeEvent(QCloseEvent* event) {
    pleaseWait_->end();
    captcha_->end();
    // Not the dialog's own handling, which routes a close through reject().
    event->accept();
}

} // namespace account
