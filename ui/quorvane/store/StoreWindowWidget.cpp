/*
 * Builds the store window's four tabs and carries out what StoreWindowController asks of its view:
 * filling pop-ups, enabling buttons, showing details, loading the credits page. User actions go
 * the other way, as Qt signals turned into controller calls. Product rows are not copied here: the
 * list model reads the controller's products on demand, so a change of them has to be followed by
 * reloadProducts(). Icons come from ProductIcons, possibly after the first paint, and
 * iconsArrived() then draws rows and details again.
 */
#include "ui/quorvane/store/StoreWindowWidget.h"

#include "platform/appkit/ProgressSpinner.h"
#include "platform/web/LoadFailure.h"
#include "ui/common/ImageRounding.h"
#include "ui/common/LocalizedStrings.h"
#include "ui/quorvane/groups/VXProgressWindowController.h"
#include "ui/quorvane/store/ProductIcons.h"
#include "ui/quorvane/store/VXProductCell.h"

#include <QAbstractListModel>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace store {

namespace {

// The tab identifiers, by index: the credits page has none.
constexpr int kTabIdentifiers[] = {0, 1, 3, 4};
// Side in pixels of the square a detail icon is fitted into; its label is 10 larger each way, 42 +
// 10 = 52.
constexpr int kDetailIconSize = 42;

// The credits page: the service's own web site, signed in. It may go anywhere on that site
// (the sign-in redirects, the credit forms) and nowhere else; it opens no windows and reads
// no local files. Nothing of the program is exposed to it.
class CreditsWebPage final : public QWebEnginePage {
public:
    CreditsWebPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {
        // These are the page's own settings, made in the constructor so that they hold before
        // anything is loaded.
        QWebEngineSettings* s = settings();
        s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
        s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    }

    // Has to come before the load: acceptNavigationRequest() is asked about the first address too
    // and compares it with this one.
    void setSite(const QUrl& address) { site_ = address; }

protected:
    // Frames inside the page fall under the same rule as the page itself. Host and port must match
    // the site and the scheme must be http or https, so file: and data: addresses are refused.
    // Ports are compared as written: QUrl::port() gives -1 when an address names none, so two
    // addresses without a port match, while 8080 against none does not.
    bool acceptNavigationRequest(const QUrl& url, NavigationType /*type*/,
                                 bool /*isMainFrame*/) override {
        const QString scheme = url.scheme().toLower();
        return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
               url.host().compare(site_.host(), Qt::CaseInsensitive) == 0 &&
               url.port() == site_.port();
    }
    // The JavascriptCanOpenWindows setting covers scripts that open a window without a click; the
    // null here also turns down links that ask for a new one.
    QWebEnginePage* createWindow(WebWindowType /*type*/) override { return nullptr; }

private:
    QUrl site_;
};

// QLabel guesses by default whether its text is rich text. Product names and prices pass through
// these labels, so the format is fixed and any markup in them shows as typed.
QLabel* plainLabel(const QString& text = {}) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

// The rows of a product pane, drawn by VXProductCell.
class ProductListModel final : public QAbstractListModel {
public:
    // Keeps a reference to the controller, which must outlive the model, and no products of its
    // own.
    ProductListModel(const StoreWindowController& controller, StorePane pane, QObject* parent)
        : QAbstractListModel(parent), controller_(controller), pane_(pane) {}

    // The list is flat: a valid parent is a row, and rows have no children.
    [[nodiscard]] int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(controller_.products(pane_).size());
    }
    // The delegate paints the row itself, so the name given here serves screen readers and the
    // list's type-to-select rather than the drawing.
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override {
        const auto product = productAt(index.row());
        if (product == nullptr) {
            return {};
        }
        if (role == Qt::AccessibleTextRole || role == Qt::DisplayRole) {
            return product->name();
        }
        return {};
    }
    // Null for a row outside the controller's present list, -1 included. An index held by the view
    // can outlast its row, because the list is read live; data() and the delegate rely on the
    // null.
    [[nodiscard]] std::shared_ptr<VXStoreProduct> productAt(int row) const {
        const StoreProducts& list = controller_.products(pane_);
        return row >= 0 && static_cast<std::size_t>(row) < list.size()
                   ? list[static_cast<std::size_t>(row)]
                   : nullptr;
    }
    // There are no rows to swap, so the reset just makes the view ask for everything again. It
    // also clears the list's current index without a currentChanged signal, so the controller
    // hears nothing of it.
    void reload() {
        beginResetModel();
        endResetModel();
    }

private:
    const StoreWindowController& controller_;
    StorePane pane_;
};

namespace {

// Takes the product from the model by row, not through data(), since drawing needs the whole
// product and its icon.
class ProductCellDelegate final : public QStyledItemDelegate {
public:
    ProductCellDelegate(ProductListModel& model, ProductIcons& icons, QObject* parent)
        : QStyledItemDelegate(parent), model_(model), icons_(icons) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const auto product = model_.productAt(index.row());
        // The highlight is filled first because the cell draws only picture and text over it; the
        // same flag switches the cell to its white text.
        const bool selected = (option.state & QStyle::State_Selected) != 0;
        if (selected) {
            painter->fillRect(option.rect, option.palette.highlight());
        }
        if (product == nullptr) {
            return;
        }
        // Never waits: an icon still on its way is drawn when it comes.
        const QImage icon = icons_.avatarWithSize(product, VXProductCell::kIconSize);
        VXProductCell::drawInteriorWithFrame(*painter, option.rect, *product, icon, selected);
    }
    // Every row has the same size, which setUniformItemSizes(true) on the list depends on.
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& /*option*/,
                                 const QModelIndex& /*index*/) const override {
        return {260, VXProductCell::kRowHeight};
    }

private:
    ProductListModel& model_;
    ProductIcons& icons_;
};

} // namespace

StoreWindowWidget::StoreWindowWidget(StoreWindowController& controller, ProductIcons& icons,
                                     QWidget* parent)
    : QWidget(parent), controller_(controller), icons_(icons) {
    setWindowTitle(ui::LocalizedString("Quorvane Store"));
    resize(760, 540);
    tabs_ = new QTabWidget(this);
    // The order of these calls fixes the tab indexes that selectTabAtIndex() and kTabIdentifiers
    // rely on; a tab moved here has to move there too.
    tabs_->addTab(makeCreditsTab(), ui::LocalizedString("Credits"));
    tabs_->addTab(makePremiumTab(), ui::LocalizedString("Premium Groups"));
    tabs_->addTab(makeProductTab(StorePane::Bots, ui::LocalizedString("Add to group:")),
                  ui::LocalizedString("Bots"));
    tabs_->addTab(makeProductTab(StorePane::MessagePacks, ui::LocalizedString("Buy for:")),
                  ui::LocalizedString("Message Packs"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    // Connected after the tabs are added: the first addTab() already changes the current index,
    // and the controller must not take that for a choice by the user.
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
        // Index and identifier part ways after the second tab: index 2 (bots) is sent as 3 and
        // index 3 (message packs) as 4. The test also drops the -1 that QTabWidget reports when it
        // has no current tab.
        if (index >= 0 && index < static_cast<int>(std::size(kTabIdentifiers))) {
            controller_.tabSelected(kTabIdentifiers[index]);
        }
    });
}

StoreWindowWidget::~StoreWindowWidget() {
    // The page goes before the profile that it uses.
    if (creditsView_ != nullptr) {
        delete creditsView_->page();
    }
}

QWidget* StoreWindowWidget::makeCreditsTab() {
    auto* tab = new QWidget;
    auto* layout = new QVBoxLayout(tab);
    layout->setContentsMargins(0, 0, 0, 0);
    creditsView_ = new QWebEngineView(tab);
    // A private profile: the sign-in's cookies live as long as the window, in memory only.
    auto* profile = new QWebEngineProfile(tab);
    // Made without a parent, so that the widget's destructor decides when it goes; the profile
    // belongs to the tab and is deleted later, with the child widgets.
    auto* page = new CreditsWebPage(profile, nullptr);
    creditsView_->setPage(page);
    // A page that did not load is told of in an alert, in words; the engine's own error page
    // would show its error name under it.
    page->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    connect(page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
        switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
            controller_.creditsPageLoadStarted();
            break;
        case QWebEngineLoadingInfo::LoadSucceededStatus:
            controller_.creditsPageLoadFinished();
            break;
        // A stopped load is passed on as -999, the code the controller takes for a cancelled load,
        // whatever code the engine gave.
        case QWebEngineLoadingInfo::LoadStoppedStatus:
            controller_.creditsPageLoadFailed(-999, info.errorString());
            break;
        case QWebEngineLoadingInfo::LoadFailedStatus:
            // The engine's error name ("net::ERR_NAME_NOT_RESOLVED") means nothing to the
            // user: the alert says what failed and what to do.
            controller_.creditsPageLoadFailed(
                info.errorCode(),
                platform::web::loadFailureText(info.errorDomain(), info.errorCode()));
            break;
        }
    });
    // The view takes all the stretch, and a hidden spinner takes no room in the layout, so the
    // page has the full height until the spinner is shown.
    layout->addWidget(creditsView_, 1);
    creditsSpinner_ = new platform::appkit::ProgressSpinner(tab);
    creditsSpinner_->setFixedSize(20, 20);
    creditsSpinner_->hide();
    layout->addWidget(creditsSpinner_, 0, Qt::AlignHCenter);
    return tab;
}

QWidget* StoreWindowWidget::makePremiumTab() {
    auto* tab = new QWidget;
    auto* layout = new QVBoxLayout(tab);
    layout->setContentsMargins(24, 24, 24, 24);
    auto* title = plainLabel(ui::LocalizedString("Premium Groups"));
    QFont big = title->font();
    big.setPointSizeF(big.pointSizeF() * 1.4);
    big.setBold(true);
    title->setFont(big);
    layout->addWidget(title);
    premiumHeader_ = plainLabel();
    premiumHeader_->setWordWrap(true);
    // Stays hidden, leaving no gap, until setPremiumHeader() has a text for it.
    premiumHeader_->hide();
    layout->addWidget(premiumHeader_);
    layout->addSpacing(12);
    auto* row = new QHBoxLayout;
    row->addWidget(plainLabel(ui::LocalizedString("Group:")));
    premiumPopUp_ = new QComboBox;
    premiumPopUp_->setMinimumWidth(260);
    row->addWidget(premiumPopUp_, 1);
    premiumPurchase_ = new QPushButton(ui::LocalizedString("Purchase"));
    // Starts disabled; setPurchaseEnabled() is what turns it on.
    premiumPurchase_->setEnabled(false);
    row->addWidget(premiumPurchase_);
    layout->addLayout(row);
    layout->addStretch(1);
    connect(premiumPurchase_, &QPushButton::clicked, this,
            [this] { controller_.onPurchasePremiumGroupButton(); });
    return tab;
}

// Fills the ProductPane of the given pane as it builds, so the other methods can use its pointers
// once the constructor is done. Meant for Bots and MessagePacks only.
QWidget* StoreWindowWidget::makeProductTab(StorePane which, const QString& popUpTitle) {
    ProductPane& p = pane(which);
    auto* tab = new QWidget;
    auto* layout = new QHBoxLayout(tab);
    p.model = new ProductListModel(controller_, which, tab);
    p.list = new QListView;
    p.list->setModel(p.model);
    p.list->setItemDelegate(new ProductCellDelegate(*p.model, icons_, p.list));
    p.list->setSelectionMode(QAbstractItemView::SingleSelection);
    p.list->setUniformItemSizes(true);
    p.list->setMinimumWidth(280);
    layout->addWidget(p.list, 1);

    p.detail = new QWidget;
    auto* detail = new QVBoxLayout(p.detail);
    auto* top = new QHBoxLayout;
    p.image = new QLabel;
    p.image->setFixedSize(kDetailIconSize + 10, kDetailIconSize + 10);
    top->addWidget(p.image);
    p.name = plainLabel();
    QFont bold = p.name->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    p.name->setFont(bold);
    p.name->setWordWrap(true);
    top->addWidget(p.name, 1);
    detail->addLayout(top);
    auto* form = new QFormLayout;
    p.cost = plainLabel();
    p.period = plainLabel();
    form->addRow(plainLabel(ui::LocalizedString("Cost:")), p.cost);
    form->addRow(plainLabel(ui::LocalizedString("Subscription:")), p.period);
    detail->addLayout(form);
    p.description = new QPlainTextEdit;
    p.description->setReadOnly(true);
    detail->addWidget(p.description, 1);
    auto* buy = new QHBoxLayout;
    buy->addWidget(plainLabel(popUpTitle));
    p.popUp = new QComboBox;
    p.popUp->setMinimumWidth(180);
    buy->addWidget(p.popUp, 1);
    p.purchase = new QPushButton(ui::LocalizedString("Purchase"));
    p.purchase->setEnabled(false);
    buy->addWidget(p.purchase);
    detail->addLayout(buy);
    p.detail->hide();
    layout->addWidget(p.detail, 1);

    // Has to follow setModel(), which gives the list a new selection model; a connection to an
    // earlier one would never fire. An invalid index, when no row is current, is passed on as -1.
    connect(p.list->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this, which](const QModelIndex& current) {
                if (which == StorePane::Bots) {
                    controller_.botSelected(current.isValid() ? current.row() : -1);
                } else {
                    controller_.messagePackSelected(current.isValid() ? current.row() : -1);
                }
            });
    connect(p.purchase, &QPushButton::clicked, this, [this, which] {
        if (which == StorePane::Bots) {
            controller_.onPurchaseBotButton();
        } else {
            controller_.onPurchaseMessagePackButton();
        }
    });
    return tab;
}

// Whatever is not Bots gives packs_, PremiumGroups included. Methods that also serve the premium
// pane therefore test for it first, as popUp() and purchaseButton() do.
StoreWindowWidget::ProductPane& StoreWindowWidget::pane(StorePane which) {
    return which == StorePane::Bots ? bots_ : packs_;
}

const StoreWindowWidget::ProductPane& StoreWindowWidget::pane(StorePane which) const {
    return which == StorePane::Bots ? bots_ : packs_;
}

// Changing the tab this way also emits currentChanged, so the controller's tabSelected() runs as
// for a click; choosing the tab already in front does nothing.
void StoreWindowWidget::selectTabAtIndex(int index) {
    tabs_->setCurrentIndex(index);
}

void StoreWindowWidget::loadCreditsPage(const QString& address) {
    const QUrl url(address);
    // The cast holds because makeCreditsTab() gives the view a CreditsWebPage and no other page is
    // set here.
    static_cast<CreditsWebPage*>(creditsView_->page())->setSite(url);
    creditsView_->load(url);
}

void StoreWindowWidget::setCreditsProgressVisible(bool visible) {
    // The page gives up the strip at its bottom where the indicator turns.
    creditsSpinner_->setVisible(visible);
    if (visible) {
        creditsSpinner_->startAnimation();
    } else {
        creditsSpinner_->stopAnimation();
    }
}

void StoreWindowWidget::setPremiumHeader(const QString& text) {
    premiumHeader_->setText(text);
    premiumHeader_->show();
}

// Replaces the whole list. Each item, a separator too, takes one row, so an index in the box is
// the same index in `items`: with a group, a separator and a group, the second group is 2 in both.
void StoreWindowWidget::setPopUpItems(StorePane which, const std::vector<PopUpItem>& items) {
    QComboBox& box = popUp(which);
    box.clear();
    for (const PopUpItem& item : items) {
        if (item.separator) {
            box.insertSeparator(box.count());
            continue;
        }
        box.addItem(item.title, QVariant::fromValue<qlonglong>(item.tag));
        if (!item.enabled) {
            // A combo box's default model is a QStandardItemModel, which can disable one row. The
            // row just added is the last, count() - 1; it stays visible but cannot be picked.
            if (auto* model = qobject_cast<QStandardItemModel*>(box.model())) {
                model->item(box.count() - 1)->setEnabled(false);
            }
        }
    }
    // The first row is chosen even if it is disabled, such as a heading, so popUpSelectedIndex()
    // may give 0 for it. An empty list gives -1.
    box.setCurrentIndex(items.empty() ? -1 : 0);
}

int StoreWindowWidget::popUpSelectedIndex(StorePane which) const {
    return popUp(which).currentIndex();
}

void StoreWindowWidget::setPurchaseEnabled(StorePane which, bool enabled) {
    purchaseButton(which).setEnabled(enabled);
}

void StoreWindowWidget::reloadProducts(StorePane which) {
    ProductPane& p = pane(which);
    p.model->reload();
    // The table shows new rows: no row is selected and no detail is shown.
    p.shown = nullptr;
    p.detail->hide();
}

// Reads the current index, the same one whose changes are reported to the controller; after a
// reload it is -1 until a row is chosen.
int StoreWindowWidget::selectedProductRow(StorePane which) const {
    const QModelIndex current = pane(which).list->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void StoreWindowWidget::showProductDetail(StorePane which,
                                          const std::shared_ptr<VXStoreProduct>& product) {
    ProductPane& p = pane(which);
    // Set before showDetailImage(), which reads it, and kept so that iconsArrived() can look for
    // the icon again.
    p.shown = product;
    if (product == nullptr) {
        p.detail->hide();
        return;
    }
    p.name->setText(product->name());
    p.cost->setText(product->creditsString());
    p.period->setText(product->validForDaysString());
    p.description->setPlainText(product->description());
    showDetailImage(p);
    p.detail->show();
}

// Runs when a product is shown and again whenever icons arrive. With no product, no image address
// or no icon yet, the label is cleared, so the picture of the product shown before does not stay.
void StoreWindowWidget::showDetailImage(ProductPane& p) {
    QImage icon;
    if (p.shown != nullptr && !p.shown->imageURL().isNull()) {
        icon = icons_.avatarWithSize(p.shown, kDetailIconSize);
    }
    if (icon.isNull()) {
        p.image->setPixmap(QPixmap());
        return;
    }
    // The mask rounds a picture of its own size: the icon fills it, and the rounded picture is
    // shown at the detail's size.
    const QImage mask = ui::ImageRounding::roundedAvatar(QImage());
    // Were the mask 50 by 50, an icon of 64 by 48 would be stretched to 50 by 50, rounded, then
    // brought down to 42 by 42. Without a mask the icon keeps its own size for the rounding.
    const QSize maskSize = mask.isNull() ? icon.size() : mask.deviceIndependentSize().toSize();
    const QImage rounded = ui::ImageRounding::roundedAvatar(
        icon.scaled(maskSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    p.image->setPixmap(QPixmap::fromImage(rounded.scaled(
        kDetailIconSize, kDetailIconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void StoreWindowWidget::iconsArrived() {
    for (ProductPane* p : {&bots_, &packs_}) {
        // The rows are painted on the viewport, so that is what must be updated; the delegate then
        // asks ProductIcons again.
        p->list->viewport()->update();
        showDetailImage(*p);
    }
}

groups::ModalSheet& StoreWindowWidget::progressSheet() {
    if (progress_ == nullptr) {
        progress_ = std::make_unique<groups::VXProgressWindowController>(this);
    }
    return *progress_;
}

QListView& StoreWindowWidget::productList(StorePane which) const {
    return *pane(which).list;
}

// Const, yet it gives a box that can be changed: the panes hold plain pointers, and const does not
// reach what they point to.
QComboBox& StoreWindowWidget::popUp(StorePane which) const {
    return which == StorePane::PremiumGroups ? *premiumPopUp_ : *pane(which).popUp;
}

QPushButton& StoreWindowWidget::purchaseButton(StorePane which) const {
    return which == StorePane::PremiumGroups ? *premiumPurchase_ : *pane(which).purchase;
}

} // namespace store
