/*
 * Lays out the create-group form as a top-level window and serves as the controller's view. Edits
 * and clicks go to the controller, which reads the fields back through the getters and writes
 * filtered text through the setters. The category and language choosers stay empty until the data
 * sources are handed over, then show them through list models owned here. Both choosers are kept
 * without a selection until the user picks a row, since the controller treats -1 as no choice. The
 * two sheets are created when first asked for and reused afterwards.
 */
#include "ui/quorvane/groups/CreateGroupWidget.h"

#include "ui/common/DesktopLinks.h"
#include "ui/common/LanguageComboModel.h"
#include "ui/common/LanguageDataSource.h"
#include "ui/common/LocalizedStrings.h"
#include "ui/quorvane/groups/CategoryDataSource.h"
#include "ui/quorvane/groups/CreateGroupCompleteWindow.h"
#include "ui/quorvane/groups/VXProgressWindowController.h"

#include <QAbstractListModel>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace groups {

namespace {

// The category data source as the rows of a combo box: each category's name, as plain text.
class CategoryComboModel final : public QAbstractListModel {
public:
    // The source reports changes through a callback, which is turned into a full model reset, so
    // attached views read the row count and names afresh. The source must outlive the model, whose
    // destructor still calls it.
    explicit CategoryComboModel(CategoryDataSource& source) : source_(source) {
        source_.setChanged([this] {
            beginResetModel();
            endResetModel();
        });
    }
    // The callback captures this, so it is removed before the model goes; a later change in the
    // source would otherwise reach a dead object.
    ~CategoryComboModel() override { source_.setChanged({}); }
    CategoryComboModel(const CategoryComboModel&) = delete;
    CategoryComboModel& operator=(const CategoryComboModel&) = delete;

    // A valid parent means a row of this flat list, and rows have no children.
    [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : source_.numberOfItems();
    }
    // Roles other than display and edit get an empty value, which leaves the font, colour and icon
    // to the view's defaults.
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) {
            return {};
        }
        return source_.objectValueForItemAtIndex(index.row());
    }

private:
    CategoryDataSource& source_;
};

QComboBox* chooser(const char* objectName, const char* placeholder, QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(objectName));
    // Nothing chosen until the user chooses: a group needs neither.
    box->setPlaceholderText(ui::LocalizedString(placeholder));
    box->setCurrentIndex(-1);
    // The size hint follows the minimum of 16 characters instead of the longest row, so rows that
    // load later do not change the width the chooser asks for.
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(16);
    return box;
}

QCheckBox* checkBox(const char* objectName, const char* title, QWidget* parent) {
    auto* box = new QCheckBox(ui::LocalizedString(title), parent);
    box->setObjectName(QString::fromLatin1(objectName));
    return box;
}

} // namespace

// It has no parent, so its creator must delete it; the controller is held by reference and must
// stay alive for as long as the form can send it input.
CreateGroupWidget::CreateGroupWidget(CreateGroupController& controller)
    : QWidget(nullptr, Qt::Window), controller_(controller) {
    setObjectName(QStringLiteral("CreateGroup"));
    setWindowTitle(ui::LocalizedString("Create Group"));

    auto* intro = new QLabel(
        ui::LocalizedString("Create a public group that people can find, join and chat in."), this);
    intro->setWordWrap(true);
    nameField_ = new QLineEdit(this);
    nameField_->setObjectName(QStringLiteral("nameField"));
    nameField_->setPlaceholderText(ui::LocalizedString("2 to 50 characters"));
    descriptionField_ = new QLineEdit(this);
    descriptionField_->setObjectName(QStringLiteral("descriptionField"));
    descriptionField_->setPlaceholderText(ui::LocalizedString("Optional, up to 50 characters"));
    categoryComboBox_ = chooser("categoryComboBox", "Choose a category", this);
    languageComboBox_ = chooser("languageComboBox", "Choose a language", this);

    exDirectoryButton_ =
        checkBox("exDirectoryButton", "Ex-directory (not shown in searches)", this);
    matureButton_ = checkBox("matureButton", "Mature content", this);
    adultButton_ = checkBox("adultButton", "Adult content", this);
    consentCheckBox_ =
        checkBox("consentCheckBox", "I accept the Quorvane Community Guidelines", this);
    auto* guidelines = new QPushButton(ui::LocalizedString("Read the Guidelines"), this);
    guidelines->setObjectName(QStringLiteral("guidelinesButton"));
    guidelines->setFlat(true);
    guidelines->setCursor(Qt::PointingHandCursor);
    QFont underlined = guidelines->font();
    underlined.setUnderline(true);
    guidelines->setFont(underlined);
    guidelines->setAutoDefault(false);

    createButton_ = new QPushButton(ui::LocalizedString("Create"), this);
    createButton_->setObjectName(QStringLiteral("createButton"));
    createButton_->setDefault(true);
    createButton_->setAutoDefault(true);
    cancelButton_ = new QPushButton(ui::LocalizedString("Cancel"), this);
    cancelButton_->setObjectName(QStringLiteral("cancelButton"));
    cancelButton_->setAutoDefault(false);

    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setHorizontalSpacing(10);
    form->setVerticalSpacing(8);
    form->addRow(ui::LocalizedString("Name:"), nameField_);
    form->addRow(ui::LocalizedString("Description:"), descriptionField_);
    form->addRow(ui::LocalizedString("Category:"), categoryComboBox_);
    form->addRow(ui::LocalizedString("Language:"), languageComboBox_);
    auto* flags = new QVBoxLayout;
    flags->setSpacing(4);
    flags->addWidget(exDirectoryButton_);
    flags->addWidget(matureButton_);
    flags->addWidget(adultButton_);
    form->addRow(ui::LocalizedString("Settings:"), flags);

    auto* consent = new QHBoxLayout;
    consent->addWidget(consentCheckBox_);
    consent->addWidget(guidelines);
    consent->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancelButton_);
    buttons->addWidget(createButton_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(12);
    layout->addWidget(intro);
    layout->addLayout(form);
    layout->addLayout(consent);
    layout->addStretch(1);
    layout->addLayout(buttons);
    // The size hint is taken only now, with the layout filled; before that it would not account
    // for the rows.
    resize(460, sizeHint().height());

    // textChanged, unlike textEdited, is also emitted for text set by code, so what the controller
    // writes back passes through the filter again.
    connect(nameField_, &QLineEdit::textChanged, this,
            [this] { controller_.textDidChange(CreateGroupController::Field::Name); });
    connect(descriptionField_, &QLineEdit::textChanged, this,
            [this] { controller_.textDidChange(CreateGroupController::Field::Description); });
    connect(createButton_, &QPushButton::clicked, this,
            [this] { controller_.createButtonPressed(); });
    connect(cancelButton_, &QPushButton::clicked, this,
            [this] { controller_.cancelButtonPressed(); });
    connect(guidelines, &QPushButton::clicked, this,
            [this] { controller_.quorvaneCommunityGuidelines(); });
}

// The models go before the combo boxes, which then fall back to empty models of their own.
CreateGroupWidget::~CreateGroupWidget() = default;

void CreateGroupWidget::keyPressEvent(QKeyEvent* event) {
    // A plain window has no default button of its own: the fields and check boxes pass Return
    // on to it, and it goes to Create, which says what is missing when anything is.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Enter on the numeric keypad carries KeypadModifier, so that bit is masked out before the
    // test for no modifiers. Keypad Enter thus counts as a plain Return, while Shift+Return goes
    // on to the base class.
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
        createButton_->isEnabled()) {
        event->accept();
        // Clicking the button, rather than calling the controller directly, keeps one path for
        // mouse and keyboard.
        createButton_->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

QString CreateGroupWidget::nameText() const {
    return nameField_->text();
}

// Changed text makes the field emit textChanged, so the controller's textDidChange() is entered
// again before this returns.
void CreateGroupWidget::setNameText(const QString& text) {
    nameField_->setText(text);
}

QString CreateGroupWidget::descriptionText() const {
    return descriptionField_->text();
}

void CreateGroupWidget::setDescriptionText(const QString& text) {
    descriptionField_->setText(text);
}

// Gives -1 while nothing is chosen, and the controller then leaves the category out of the
// request's arguments.
int CreateGroupWidget::selectedCategoryIndex() const {
    return categoryComboBox_->currentIndex();
}

int CreateGroupWidget::selectedLanguageIndex() const {
    return languageComboBox_->currentIndex();
}

bool CreateGroupWidget::exDirectoryChecked() const {
    return exDirectoryButton_->isChecked();
}

bool CreateGroupWidget::matureChecked() const {
    return matureButton_->isChecked();
}

bool CreateGroupWidget::adultChecked() const {
    return adultButton_->isChecked();
}

bool CreateGroupWidget::consentChecked() const {
    return consentCheckBox_->isChecked();
}

// Call this once the controller has made both sources. The models keep using them, so the sources
// have to outlive this widget's models.
void CreateGroupWidget::setDataSources(CategoryDataSource& categories,
                                       ui::LanguageDataSource& languages) {
    categoryModel_ = std::make_unique<CategoryComboModel>(categories);
    languageModel_ = std::make_unique<ui::LanguageComboModel>(languages);
    // A combo box does not take ownership of a model set on it; the unique_ptr members keep both
    // models alive.
    categoryComboBox_->setModel(categoryModel_.get());
    languageComboBox_->setModel(languageModel_.get());
    // A combo box chooses its first row when its rows arrive; the lists load once, while the
    // user has chosen nothing yet, and a group needs neither a category nor a language.
    for (QComboBox* box : {categoryComboBox_, languageComboBox_}) {
        box->setCurrentIndex(-1);
        // Slots run in the order they were connected, and the box connected its own reset handler
        // in setModel(). This one therefore runs last: when a reset brings in 12 rows, the box may
        // settle on row 0 first, and -1 is what remains. Any choice the user had made is cleared
        // by a reset too.
        connect(box->model(), &QAbstractItemModel::modelReset, box,
                [box] { box->setCurrentIndex(-1); });
    }
}

// Later requests get the same sheet, so the one the controller ends is the one it began.
ModalSheet& CreateGroupWidget::progressSheet() {
    if (progress_ == nullptr) {
        progress_ = std::make_unique<VXProgressWindowController>(this);
    }
    return *progress_;
}

// The callback may capture this because the widget owns the sheet. The sheet also has the widget
// as its parent, but the unique_ptr member is destroyed before the QWidget base deletes its
// remaining children, so it is deleted once only.
ModalSheet& CreateGroupWidget::completeSheet() {
    if (complete_ == nullptr) {
        complete_ = std::make_unique<CreateGroupCompleteWindow>(
            [this] { controller_.finishedButtonPressed(); }, this);
    }
    return *complete_;
}

void CreateGroupWidget::openURL(const QString& url) {
    ui::openURLOnDesktop(QUrl(url));
}

} // namespace groups
