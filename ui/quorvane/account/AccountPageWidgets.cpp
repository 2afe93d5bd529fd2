/*
 * Builds the pages of the account window as plain Qt widgets and returns each as a struct of
 * pointers to the parts its user needs. Small helpers fix the common look of headings, paragraphs,
 * fields and buttons, and the page builders arrange the results in a vertical layout. Nothing is
 * connected here, so the receiver attaches the behaviour. Qt's parent tree owns the widgets, and
 * the returned pointers are valid only while the page lives.
 */
#include "ui/quorvane/account/AccountPageWidgets.h"

#include "ui/common/LocalizedStrings.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace account {

namespace {

constexpr int kWideButtonWidth = 280;
// Shared by the text fields and the button row, which is what keeps their right edges in line.
constexpr int kFieldWidth = 230;

QString text(const char* key) {
    return ui::LocalizedString(key);
}

QLabel* heading(QWidget* parent, const QString& title) {
    auto* label = new QLabel(title, parent);
    // A label guesses the format by default and would render text that looks like markup; plain
    // text shows it as written.
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    // Scaling the inherited size keeps the heading in proportion to the system font: 10 points
    // become 14.5.
    font.setPointSizeF(font.pointSizeF() * 1.45);
    font.setBold(true);
    label->setFont(font);
    return label;
}

QLabel* paragraph(QWidget* parent, const QString& body) {
    auto* label = new QLabel(body, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QPalette palette = label->palette();
    // The muted tone is borrowed from the palette's placeholder colour, so it follows the colour
    // scheme instead of being fixed.
    palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    label->setPalette(palette);
    return label;
}

// The minimum width gives the stacked buttons an equal size, while a longer translated title can
// still widen its button.
QPushButton* wideButton(QWidget* parent, const QString& title, const char* name) {
    auto* button = new QPushButton(title, parent);
    button->setObjectName(QString::fromLatin1(name));
    // In a dialog, push buttons take Enter by default once focused; these are kept out of that.
    button->setAutoDefault(false);
    button->setMinimumWidth(kWideButtonWidth);
    button->setMinimumHeight(32);
    return button;
}

QPushButton* linkButton(QWidget* parent, const QString& title, const char* name) {
    auto* button = new QPushButton(title, parent);
    button->setObjectName(QString::fromLatin1(name));
    // Without its frame, and with the link colour and hand cursor set below, the button looks like
    // a hyperlink but keeps keyboard focus and the clicked signal.
    button->setFlat(true);
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, palette.color(QPalette::Link));
    button->setPalette(palette);
    return button;
}

// Appends the row to the end of the given layout, so a caller wanting it at the bottom must add
// its stretch first.
LinkButtons addLinkRow(QWidget* parent, QVBoxLayout& layout) {
    LinkButtons links;
    links.website = linkButton(parent, text("account - Website"), "websiteButton");
    links.support = linkButton(parent, text("account - Support"), "supportButton");
    links.twitter = linkButton(parent, text("account - Twitter"), "twitterButton");
    links.facebook = linkButton(parent, text("account - Facebook"), "facebookButton");
    auto* row = new QHBoxLayout;
    row->setSpacing(2);
    // Equal stretches on both sides keep the links centred at any width.
    row->addStretch(1);
    for (QPushButton* button : {links.website, links.support, links.twitter, links.facebook}) {
        row->addWidget(button);
    }
    row->addStretch(1);
    layout.addLayout(row);
    return links;
}

// The object name lets other code find the field with findChild; the fixed width makes all fields
// line up.
QLineEdit* field(QWidget* parent, const char* name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setFixedWidth(kFieldWidth);
    return edit;
}

// The layout is created without a parent: the caller must add it to a page's layout, which then
// owns it and gives its widgets their parent.
QFormLayout* form() {
    auto* layout = new QFormLayout;
    layout->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->setFormAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Keeps fields at their own width on platforms whose style would otherwise stretch them across
    // the form.
    layout->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    layout->setHorizontalSpacing(10);
    layout->setVerticalSpacing(8);
    return layout;
}

// Passing the page to the constructor installs the layout on it, so a page can go through here
// only once.
QVBoxLayout* pageLayout(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(28, 22, 28, 12);
    layout->setSpacing(10);
    return layout;
}

// The page's button under the fields, its right edge on theirs.
void addButtonRow(QFormLayout& fields, QPushButton* button) {
    // The button sits in a holder as wide as a field, and the stretch before it pushes it to the
    // right edge. The holder takes the button's parent, so the button must already have been
    // created on the page; the holder's layout then becomes its new home.
    auto* row = new QWidget(button->parentWidget());
    row->setFixedWidth(kFieldWidth);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 6, 0, 0);
    layout->addStretch(1);
    layout->addWidget(button);
    // The empty label keeps the holder in the field column; addRow with the widget alone would
    // span both columns.
    fields.addRow(QString(), row);
}

} // namespace

// Widgets are made in reading order, which Qt also uses as the default Tab order: new user,
// existing user, Facebook, then the links.
WelcomePage buildWelcomePage(QWidget* parent) {
    WelcomePage built;
    built.page = new QWidget(parent);
    QVBoxLayout* layout = pageLayout(built.page);

    auto* logo = new QLabel(built.page);
    logo->setPixmap(QIcon(QStringLiteral(":/images/account/welcome.svg")).pixmap(72, 72));
    logo->setAlignment(Qt::AlignCenter);
    QLabel* title = heading(built.page, text("account - Welcome to Quorvane"));
    title->setAlignment(Qt::AlignCenter);
    QLabel* intro = paragraph(built.page, text("account - welcome introduction"));
    // Replaces the left and top alignment that paragraph() sets.
    intro->setAlignment(Qt::AlignCenter);

    built.newUserButton =
        wideButton(built.page, text("account - Create a New Account"), "newUserButton");
    built.existingUserButton = wideButton(
        built.page, text("account - Sign In with an Existing Account"), "existingUserButton");
    built.facebookConnectButton =
        wideButton(built.page, text("account - Connect with Facebook"), "facebookConnectButton");

    layout->addWidget(logo);
    layout->addWidget(title);
    layout->addWidget(intro);
    layout->addSpacing(10);
    for (QPushButton* button :
         {built.newUserButton, built.existingUserButton, built.facebookConnectButton}) {
        // The alignment keeps each button at its own width; without it the layout would stretch
        // them across the page.
        layout->addWidget(button, 0, Qt::AlignHCenter);
    }
    // Takes up the spare height, which holds the content at the top and the links at the bottom.
    layout->addStretch(1);
    built.links = addLinkRow(built.page, *layout);
    return built;
}

RegistrationPage buildRegistrationPage(QWidget* parent) {
    RegistrationPage built;
    built.page = new QWidget(parent);
    QVBoxLayout* layout = pageLayout(built.page);

    // Starts empty and is handed out by pointer, so the text can be set later without rebuilding
    // the page.
    built.registerDescriptionHeaderField = paragraph(built.page, QString());
    built.registerDescriptionHeaderField->setObjectName(
        QStringLiteral("registerDescriptionHeaderField"));
    built.registerUsernameTextField = field(built.page, "registerUsernameTextField");
    built.registerPasswordTextField = field(built.page, "registerPasswordTextField");
    built.registerPasswordTextField->setEchoMode(QLineEdit::Password);
    built.registerPasswordConfirmField = field(built.page, "registerPasswordConfirmField");
    built.registerPasswordConfirmField->setEchoMode(QLineEdit::Password);
    // Unlike the wide buttons, this one keeps Qt's default setting, so in a dialog Enter can
    // trigger it.
    built.registerButtonCell = new QPushButton(text("account - Register"), built.page);
    built.registerButtonCell->setObjectName(QStringLiteral("registerButtonCell"));

    QFormLayout* fields = form();
    fields->addRow(text("account - Username:"), built.registerUsernameTextField);
    fields->addRow(text("account - Password:"), built.registerPasswordTextField);
    fields->addRow(text("account - Confirm Password:"), built.registerPasswordConfirmField);

    layout->addWidget(heading(built.page, text("account - Create an Account")));
    layout->addWidget(built.registerDescriptionHeaderField);
    layout->addSpacing(6);
    // Rows are appended, so this call has to follow the field rows for the button to end up
    // beneath them.
    addButtonRow(*fields, built.registerButtonCell);
    // From here the page's layout owns the form.
    layout->addLayout(fields);
    layout->addStretch(1);
    return built;
}

// Follows the pattern of the registration page, with two check boxes and a server field between
// the password and the button.
LoginPage buildLoginPage(QWidget* parent) {
    LoginPage built;
    built.page = new QWidget(parent);
    QVBoxLayout* layout = pageLayout(built.page);

    built.usernameTextField = field(built.page, "usernameTextField");
    built.passwordTextField = field(built.page, "passwordTextField");
    built.passwordTextField->setEchoMode(QLineEdit::Password);
    built.rememberSwitch = new QCheckBox(text("account - Remember me"), built.page);
    built.rememberSwitch->setObjectName(QStringLiteral("rememberSwitch"));
    built.signInAutoSwitch = new QCheckBox(text("account - Sign in automatically"), built.page);
    built.signInAutoSwitch->setObjectName(QStringLiteral("signInAutoSwitch"));
    // The server field starts empty with only a placeholder, which text() does not return, so an
    // untouched field reads as an empty string.
    built.debugServer = field(built.page, "debugServer");
    built.debugServer->setPlaceholderText(text("account - server placeholder"));
    built.loginButtonCell = new QPushButton(text("account - Sign In"), built.page);
    built.loginButtonCell->setObjectName(QStringLiteral("loginButtonCell"));

    QFormLayout* fields = form();
    fields->addRow(text("account - Username:"), built.usernameTextField);
    fields->addRow(text("account - Password:"), built.passwordTextField);
    // An empty label places the check boxes under the fields instead of in the label column.
    fields->addRow(QString(), built.rememberSwitch);
    fields->addRow(QString(), built.signInAutoSwitch);
    fields->addRow(text("account - Server:"), built.debugServer);

    layout->addWidget(heading(built.page, text("account - Sign In")));
    layout->addWidget(paragraph(built.page, text("account - sign in introduction")));
    layout->addSpacing(6);
    addButtonRow(*fields, built.loginButtonCell);
    layout->addLayout(fields);
    layout->addStretch(1);
    return built;
}

// Only the page and its links are returned, since the heading and the text are never changed
// afterwards through the struct.
HelpPage buildHelpPage(QWidget* parent) {
    HelpPage built;
    built.page = new QWidget(parent);
    QVBoxLayout* layout = pageLayout(built.page);
    layout->addWidget(heading(built.page, text("account - Help")));
    layout->addWidget(paragraph(built.page, text("account - help text")));
    layout->addStretch(1);
    built.links = addLinkRow(built.page, *layout);
    return built;
}

} // namespace account
