/*
 * Runs the real home widgets inside a QApplication and checks menus, page changes, clicks, tool
 * tips and painting as the user meets them. makePage builds the page and shows its widget, after
 * which tests find rows through the model and the outline's rectangles, and act by signals, menu
 * positions or mouse clicks. Delays still run on the fake clock, while layout and painting need
 * Qt's own event processing. The painting tests use a device that records texts and a picture
 * cache that reports where it decodes.
 */
#include "ui/quorvane/lists/home/tests/HomeFixture.h"

#include "ui/quorvane/lists/home/AwaitingContactsWidget.h"
#include "ui/quorvane/lists/home/HomeListCells.h"
#include "ui/quorvane/lists/home/HomePage.h"
#include "ui/quorvane/lists/home/HomeWidget.h"
#include "ui/quorvane/lists/home/ServiceMenu.h"

#include "core/api/ApiAvatarCache.h"
#include "core/api/ApiContacts.h"
#include "core/api/ApiServices.h"
#include "core/api/AwaitingContact.h"
#include "platform/appkit/PlainText.h"
#include "platform/foundation/Paths.h"
#include "tests/support/Bindings.h"
#include "tests/support/HandmadePNG.h"
#include "tests/support/PumpableMainQueue.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestApplication.h"
#include "ui/quorvane/lists/common/VXSectionedItemModel.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>
#include <QTextItem>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// A paint device that keeps only the texts painted on it and where their baselines start,
// so that a test can tell which row drew which text whatever the fonts look like.
class TextRecorder final : public QPaintDevice {
public:
    struct Text {
        QString text;
        // Start of the baseline in device coordinates, so it can be compared with the rectangles
        // of the rows whatever the painter's transform was.
        QPointF origin;
    };

    explicit TextRecorder(const QSize& size) : size_(size) {}

    [[nodiscard]] QPaintEngine* paintEngine() const override { return &engine_; }
    [[nodiscard]] const std::vector<Text>& texts() const { return engine_.texts; }

protected:
    // The painter and the font code size their output by these values. A fixed 96 dpi and a pixel
    // ratio of 1 keep the recorded positions equal to widget coordinates.
    [[nodiscard]] int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
        case PdmWidth:
            return size_.width();
        case PdmHeight:
            return size_.height();
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // Qt expects this ratio as an integer multiplied by the scale factor, so the factor
            // itself stands for a ratio of 1.
            return static_cast<int>(devicePixelRatioFScale());
        default:
            return QPaintDevice::metric(metric);
        }
    }

private:
    class Engine final : public QPaintEngine {
    public:
        // QPainter refuses to start on an engine whose begin returns false, so success is reported
        // though nothing has to be set up.
        bool begin(QPaintDevice* /*device*/) override { return true; }
        bool end() override { return true; }
        // The transform is the one piece of state that the recording needs; pens, fonts and clips
        // are ignored. It is remembered because later text calls give positions in the painter's
        // own coordinates.
        void updateState(const QPaintEngineState& changed) override {
            if ((changed.state() & DirtyTransform) != 0) {
                transform_ = changed.transform();
            }
        }
        // Pictures and shapes are swallowed, so that texts are all the device ends up with.
        void drawPixmap(const QRectF& /*r*/, const QPixmap& /*pm*/, const QRectF& /*sr*/) override {
        }
        // The base's polygon drawing calls the other overload, which calls this one.
        using QPaintEngine::drawPolygon;
        void drawPolygon(const QPointF* /*points*/, int /*count*/,
                         PolygonDrawMode /*mode*/) override {}
        void drawPath(const QPainterPath& /*path*/) override {}
        void drawTextItem(const QPointF& origin, const QTextItem& item) override {
            // The position is mapped now, because the transform changes again before the next row
            // is painted.
            texts.push_back({item.text(), transform_.map(origin)});
        }
        [[nodiscard]] Type type() const override { return User; }

        std::vector<Text> texts;

    private:
        QTransform transform_;
    };

    QSize size_;
    // paintEngine() is const in the base class but must return an engine that can be written to.
    mutable Engine engine_;
};

class HomeWidgetTest : public hometest::HomeFixture {
protected:
    // Widgets cannot be made without a QApplication, so it has to exist before a test body runs.
    HomeWidgetTest() { qvtest::testApplication<QApplication>(); }

    // Without the resize, the show and a round of events the layout is not settled, and the row
    // rectangles that tests aim at would not be reliable. The status, requests and location that a
    // test wants in the first build must be set before this call.
    lists::HomePage& makePage() {
        page_ = std::make_unique<lists::HomePage>(homeParts(),
                                                  [this](ServiceHandle* service, QWidget* parent) {
                                                      return menus_.makeMenu(service, parent);
                                                  });
        widget_ = static_cast<lists::HomeWidget*>(page_->view());
        widget_->resize(320, 480);
        widget_->show();
        QApplication::processEvents();
        return *page_;
    }

    // The centre of a row of the outline, in its viewport.
    [[nodiscard]] QPoint centreOf(const QModelIndex& index) const {
        return widget_->outlineView()->visualRect(index).center();
    }

    // The page goes before menus_ and windows_, which its menu callback uses through this.
    ~HomeWidgetTest() override { page_.reset(); }

    lists::ServiceMenuFactory menus_{windows_};
    std::unique_ptr<lists::HomePage> page_;
    // Belongs to the page, not to the fixture; it must not be used once page_ has been reset.
    lists::HomeWidget* widget_ = nullptr;
};

TEST_F(HomeWidgetTest, RightClickGivesThePresenceMenuOnlyOnTheAccountRow) {
    // Present and desired status differ on purpose: the tick is expected at Away, the desired 2,
    // and not at Online, the present 1.
    setMyService(1, 2);
    makePage();
    lists::VXSectionedItemModel& model = *widget_->model();
    ASSERT_EQ(model.rowCount(), 1);
    const QModelIndex section = model.index(0, 0);
    EXPECT_EQ(model.data(section, Qt::DisplayRole).toString(), QStringLiteral("Services"));
    const QModelIndex account = model.index(0, 0, section);
    ASSERT_TRUE(account.isValid());

    lists::HomeOutlineView& outline = *widget_->outlineView();
    EXPECT_EQ(outline.menuForPosition(centreOf(section)), nullptr);
    // A point near the bottom of the viewport, below the last row, must give no menu either.
    EXPECT_EQ(outline.menuForPosition(QPoint(10, outline.viewport()->height() - 2)), nullptr);

    // The caller owns the menu that is returned, hence the unique_ptr.
    std::unique_ptr<QMenu> menu(outline.menuForPosition(centreOf(account)));
    ASSERT_NE(menu, nullptr);
    // A right click also selects the row it opens the menu for.
    EXPECT_TRUE(outline.selectionModel()->isSelected(account));
    std::vector<QString> titles;
    QString checked;
    // Separators are written as dashes, so that the comparison covers the grouping of the entries
    // as well as their order.
    for (QAction* action : menu->actions()) {
        if (action->isSeparator()) {
            titles.push_back(QStringLiteral("-"));
            continue;
        }
        titles.push_back(action->text());
        if (action->isChecked()) {
            checked = action->text();
        }
    }
    EXPECT_EQ(titles, (std::vector<QString>{"Online", "-", "Away", "Busy", "Invisible", "-",
                                            "Offline", "-", "Edit Service..."}));
    EXPECT_EQ(checked, QStringLiteral("Away"));

    // Separators count as actions: Online is 0, the first dash 1, Away 2 and Busy 3. Busy must ask
    // for status 5.
    menu->actions().at(3)->trigger();
    ASSERT_EQ(presenceCalls_.size(), 1U);
    EXPECT_EQ(presenceCalls_[0].second, 5);
}

TEST_F(HomeWidgetTest, RightClickOnTheLocationRowGivesTheLocationMenu) {
    location_.shown = true;
    location_.mode = locationui::kModeAutomaticGPS;
    makePage();
    lists::VXSectionedItemModel& model = *widget_->model();
    ASSERT_EQ(model.rowCount(), 2);
    // The location row is the first child of the second section, after Services.
    const QModelIndex row = model.index(0, 0, model.index(1, 0));
    ASSERT_TRUE(row.isValid());

    std::unique_ptr<QMenu> menu(widget_->outlineView()->menuForPosition(centreOf(row)));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(location_.optIns, 1) << "opening the menu opts the user in";
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions().at(0)->text(), QStringLiteral("Enabled (Auto)"));
    EXPECT_TRUE(menu->actions().at(0)->isChecked());
    EXPECT_EQ(menu->actions().at(1)->text(), QStringLiteral("Disabled"));
    EXPECT_FALSE(menu->actions().at(1)->isChecked());
    menu->actions().at(1)->trigger();
    // Choosing the entry must go through to the plugin, with mode 0 for Disabled.
    EXPECT_EQ(location_.setModeCalls, (std::vector<std::pair<int, bool>>{{0, true}}));
}

TEST_F(HomeWidgetTest, TheLocationAccessoryIsGreyOnlyWhileSharingIsDisabled) {
    const QImage colour = lists::locationAccessory(false);
    const QImage grey = lists::locationAccessory(true);
    ASSERT_FALSE(colour.isNull());
    ASSERT_EQ(grey.size(), colour.size());
    // A sample point off the middle, at a quarter of the width and half the height; both pictures
    // have the same size, so it is the same spot in each.
    const QPoint centre(colour.width() / 4, colour.height() / 2);
    const QColor before = colour.pixelColor(centre);
    const QColor after = grey.pixelColor(centre);
    // Guards the test itself: on a spot that was grey from the start, the checks below would pass
    // without any conversion.
    EXPECT_NE(before.red(), before.blue()) << "the icon has colour";
    EXPECT_EQ(after.red(), after.green());
    EXPECT_EQ(after.green(), after.blue());
    // Greying out must not change how far the icon covers what lies behind it.
    EXPECT_EQ(after.alpha(), before.alpha());
}

TEST_F(HomeWidgetTest, FriendRequestPageSlidesInAndGoesASecondAfterBack) {
    addRequest(31, "hello", "A&B");
    makePage();
    lists::VXSectionedItemModel& model = *widget_->model();
    // With a request present the Account section comes first and holds the request row.
    const QModelIndex requests = model.index(0, 0, model.index(0, 0));
    ASSERT_TRUE(requests.isValid());
    // Neither the list's area nor the title moves when the back button appears.
    const QWidget& content = *widget_->outlineView()->parentWidget();
    // Both measures are taken before the page opens, to be compared once the back button is
    // visible.
    const QRect contentBefore = content.geometry();
    const int titleCentre = widget_->navigationTitle()->geometry().center().x();
    // Emitting the signal takes the place of a real double click and runs the same connected
    // slots.
    emit widget_->outlineView()->doubleClicked(requests);
    EXPECT_EQ(widget_->navigationTitle()->text(), QStringLiteral("Friend Requests"));
    QApplication::processEvents();
    EXPECT_EQ(content.geometry(), contentBefore);
    EXPECT_EQ(widget_->navigationTitle()->geometry().center().x(), titleCentre);
    // Half of an odd width cannot be met exactly in whole pixels, so one pixel of difference is
    // allowed.
    EXPECT_NEAR(titleCentre, widget_->width() / 2, 1);
    // A QPointer turns null by itself when the widget is deleted, which is how the test sees the
    // page go.
    QPointer<lists::AwaitingContactsWidget> pageView = widget_->awaitingContactsWidget();
    ASSERT_NE(pageView, nullptr);
    // Title and back button are on the home widget's own bar, so the page keeps its bar hidden.
    EXPECT_TRUE(pageView->navigationView()->isHidden());
    EXPECT_FALSE(widget_->navigationBackButton()->isHidden());

    // The page fills its table 100 ms after it is made; before that there is no row to
    // right-click.
    advanceMs(100);
    lists::AwaitingContactsTableView& table = *pageView->tableView();
    ASSERT_EQ(table.model()->rowCount(), 1);
    EXPECT_EQ(table.menuForPosition(QPoint(5, table.viewport()->height() - 2)), nullptr);
    {
        // The menu belongs to the table, which goes with the page.
        const std::unique_ptr<QMenu> menu(
            table.menuForPosition(table.visualRect(table.model()->index(0, 0)).center()));
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->actions().size(), 3);
    }

    widget_->navigationBackButton()->click();
    EXPECT_EQ(widget_->navigationTitle()->text(), QStringLiteral("Services"));
    // One millisecond short of a second the page view must still exist; the next one removes it.
    advanceMs(999);
    EXPECT_NE(pageView, nullptr);
    advanceMs(1);
    EXPECT_EQ(pageView, nullptr);
}

// Back is clicked as a user clicks it: at its centre, delivered by the window to whichever
// widget lies there, so that anything laid over the button would take the click instead.
TEST_F(HomeWidgetTest, BackTakesAUsersClickEveryTimeThePageIsOpened) {
    addRequest(31, "hello", "A&B");
    makePage();
    lists::VXSectionedItemModel& model = *widget_->model();
    QWindow* const window = widget_->windowHandle();
    ASSERT_NE(window, nullptr);
    // The second round checks that the first left nothing behind that would cover the button or
    // stop the page from opening again.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const QModelIndex requests = model.index(0, 0, model.index(0, 0));
        ASSERT_TRUE(requests.isValid());
        emit widget_->outlineView()->doubleClicked(requests);
        QApplication::processEvents();
        ASSERT_EQ(widget_->navigationTitle()->text(), QStringLiteral("Friend Requests"));
        QPointer<lists::AwaitingContactsWidget> pageView = widget_->awaitingContactsWidget();
        ASSERT_NE(pageView, nullptr);

        QPushButton& back = *widget_->navigationBackButton();
        ASSERT_TRUE(back.isVisible());
        // The widget is the top-level window here, so coordinates mapped to it are also the
        // window's coordinates for the click below.
        const QPoint centre = back.mapTo(widget_, back.rect().center());
        EXPECT_EQ(widget_->childAt(centre), &back) << "something lies over Back";
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre);
        EXPECT_EQ(widget_->navigationTitle()->text(), QStringLiteral("Services"));
        // Waits until the old page has been deleted, so that the next round starts from the plain
        // list.
        advanceMs(1000);
        EXPECT_EQ(pageView, nullptr);
    }
}

TEST_F(HomeWidgetTest, AFriendRequestsToolTipShowsTheNicknameAsWritten) {
    // Qt shows a tool tip that looks like HTML as rich text. The first two names would be read as
    // markup, while the third is a control without any.
    const char* nicknames[] = {"<img src=\"/dev/zero\">", "<b>Bo</b> & co", "Plain Bo"};
    long long id = 40;
    for (const char* nickname : nicknames) {
        // The ids run 41, 42, 43 in the order of the names, so row 0 holds the first name and row
        // 2 the last.
        addRequest(++id, "hello", nickname);
    }
    lists::AwaitingContactsViewController page(menus(), timers_);
    advanceMs(100);
    lists::AwaitingContactsModel model(page.dataSource());
    ASSERT_EQ(model.rowCount({}), 3);
    for (int row = 0; row < 3; ++row) {
        const QString nickname = QString::fromUtf8(nicknames[row]);
        SCOPED_TRACE(nickname.toStdString());
        const QModelIndex index = model.index(row, 0);
        EXPECT_EQ(model.data(index, Qt::ToolTipRole).toString(),
                  platform::appkit::plainToolTip(nickname));
        // Accessible text is not rendered as HTML, so it carries the nickname unchanged.
        EXPECT_EQ(model.data(index, Qt::AccessibleTextRole).toString(), nickname);
    }
    // Makes sure that plainToolTip does alter a name with markup; if it returned its input, the
    // comparison in the loop would prove nothing.
    EXPECT_NE(model.data(model.index(0, 0), Qt::ToolTipRole).toString(),
              QString::fromUtf8(nicknames[0]));
}

TEST_F(HomeWidgetTest, PageOutlivedByItsViewLeavesItHarmless) {
    makePage();
    QPointer<lists::HomeWidget> view = widget_;
    // With a parent of its own the view survives the page that made it, as when a window still
    // holds it. Deleting the owner then deletes the view too.
    auto* owner = new QWidget;
    view->setParent(owner);
    page_.reset();
    ASSERT_NE(view, nullptr);
    // Redrawing and double-clicking a view without its controller is safe.
    view->repaint();
    emit view->outlineView()->doubleClicked(QModelIndex());
    delete owner;
    EXPECT_TRUE(windows_.calls.empty());
}

// Each row of the outline paints its own texts and nothing else: a row drawn over by its
// section's title (the style reading stale display text) shows up as an extra text here.
TEST_F(HomeWidgetTest, EveryRowPaintsOnlyItsOwnTexts) {
    // The account has no user name here, so its row is expected to paint a single line.
    setMyService(1, 2);
    addRequest(31, "hello", "A&B");
    location_.shown = true;
    makePage();
    advanceMs(200);
    // The new size has to reach the layout before the recorder is made, because the recorder takes
    // its size from the viewport.
    widget_->resize(380, 400);
    QApplication::processEvents();

    lists::HomeOutlineView& outline = *widget_->outlineView();
    lists::VXSectionedItemModel& model = *widget_->model();
    ASSERT_EQ(model.rowCount(), 3);
    // Painted twice, as a view repaints: display text left over from an earlier paint must
    // not reach a later row.
    TextRecorder recorder(outline.viewport()->size());
    outline.viewport()->render(&recorder);
    // Marks where the second pass begins in the list. The second pass must add just as many texts,
    // and the ones it added are what the row checks look at.
    const std::size_t firstPass = recorder.texts().size();
    outline.viewport()->render(&recorder);
    ASSERT_EQ(recorder.texts().size(), 2 * firstPass);

    // Picks the texts whose baseline starts inside the rectangle, in the order they were painted.
    // A title painted over an item's row would therefore appear among that row's texts.
    const auto textsIn = [&recorder, firstPass](const QRect& rect) {
        std::vector<QString> texts;
        for (std::size_t i = firstPass; i < recorder.texts().size(); ++i) {
            const TextRecorder::Text& text = recorder.texts()[i];
            if (rect.contains(text.origin.toPoint())) {
                texts.push_back(text.text);
            }
        }
        return texts;
    };
    const std::vector<std::pair<QString, std::vector<QString>>> expected{
        {"Account", {"1 Friend Request"}},
        {"Services", {"Quorvane"}},
        {"Location", {"Location Sharing Disabled", "Double click to configure"}},
    };
    for (int s = 0; s < model.rowCount(); ++s) {
        const QModelIndex section = model.index(s, 0);
        SCOPED_TRACE(expected[static_cast<std::size_t>(s)].first.toStdString());
        EXPECT_EQ(outline.visualRect(section).height(), 18);
        // A section's row must hold its title and nothing more.
        EXPECT_EQ(textsIn(outline.visualRect(section)),
                  std::vector<QString>{expected[static_cast<std::size_t>(s)].first});
        ASSERT_EQ(model.rowCount(section), 1);
        const QRect row = outline.visualRect(model.index(0, 0, section));
        EXPECT_EQ(row.height(), 48);
        EXPECT_EQ(textsIn(row), expected[static_cast<std::size_t>(s)].second);
    }
}

// A picture of 5700 x 5700 red pixels in about 100 KB: every row is "Sub" filtered, one red
// pixel and then no change.
QByteArray hugeRedPNG() {
    constexpr int kSide = 5700;
    // One filter byte and three colour bytes per pixel: 1 + 5700 * 3 = 17101 bytes for a row, or
    // 97475700 for the whole picture before compression.
    QByteArray row(1 + kSide * 3, '\0');
    // Filter type 1 stores each byte as the difference from the pixel to the left. After one red
    // pixel the zeros therefore repeat red to the end of the row, and long runs of zeros compress
    // very well.
    row[0] = 1;
    row[1] = static_cast<char>(0xff);
    QByteArray rows;
    rows.reserve(row.size() * kSide);
    for (int y = 0; y < kSide; ++y) {
        rows.append(row);
    }
    // qCompress puts the length before the zlib stream.
    return qvtest::handmadePNG(kSide, kSide, qCompress(rows).mid(4));
}

int redPixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // The limits leave some room, so pixels slightly changed by scaling or blending still
            // count as red, while white and grey ones do not.
            count += pixel.red() > 200 && pixel.green() < 40 && pixel.blue() < 40 ? 1 : 0;
        }
    }
    return count;
}

TEST_F(HomeWidgetTest, AFriendRequestsHugeAvatarIsDecodedOnceAwayFromThePaint) {
    qvtest::PumpableMainQueue main;
    // Work that the cache posts to the main queue waits in main until pump() runs it, so the test
    // decides when a finished picture arrives.
    const qvtest::ScopedMainQueue bound(main);
    const qvtest::TempFolder folder("qv-home-avatars");
    // Clears the path override on leaving the test, even when an ASSERT returns early. It is
    // declared after folder and so is undone before the folder goes.
    struct CacheFolder {
        explicit CacheFolder(const std::string& root) { platform::Paths::SetRootOverride(root); }
        ~CacheFolder() { platform::Paths::SetRootOverride({}); }
    } const cacheFolder(folder.path());
    VX_SERVICEDATA account{};
    account.uFlags = VX_SERVICEDATA::kUserName;
    account.szUserName = "demo";
    api::VX_UpdateService(myService, &account);
    // Reads the record back after the user name was stored, because the avatar path below is made
    // from the account's hash.
    api::VX_GetServiceInfo(myService, &account);
    {
        // Anyone may ask to be a contact: nothing vouches for the asker's avatar.
        QFile file(QString::fromStdString(api::AvatarCachePath(account.szHash, "21")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(hugeRedPNG());
    }
    AwaitingContact& request = addRequest(21, "hi", "Zed");
    VX_CONTACTDATA online{};
    online.uFlags = VX_CONTACTDATA::kOnlineStatus;
    online.nOnlineStatus = 1;
    api::VX_UpdateContact(request.contact(), &online, true);
    lists::AwaitingContactsViewController page(menus(), timers_);
    advanceMs(100);
    ASSERT_EQ(page.dataSource().numberOfRows(), 1);

    // The decode function runs on another thread than the one that reads the list, so both take
    // the mutex. Both objects are declared before the cache, so they outlive it.
    std::mutex mutex;
    std::vector<std::thread::id> decodedOn;
    // Wraps the real decoder and notes the calling thread first, so the size of the list is the
    // number of decodes.
    ui::AvatarPictureCache pictures([&](const QString& path, int side) {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            decodedOn.push_back(std::this_thread::get_id());
        }
        return ui::AvatarPictureCache::decodeAvatarFile(path, side);
    });
    const lists::AwaitingContactListItemDelegate delegate(page.dataSource(), nullptr, pictures);
    // Supplies a valid index for row 0 and nothing else; the delegate takes the content from the
    // page's data source.
    QStandardItemModel model(1, 1);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 320, lists::AwaitingContactsViewController::kRowHeight);
    // Paints onto a fresh white image, so red pixels found in it can come only from this paint.
    const auto paintRow = [&] {
        QImage row(option.rect.size(), QImage::Format_ARGB32);
        row.fill(Qt::white);
        QPainter painter(&row);
        delegate.paint(&painter, option, model.index(0, 0));
        return row;
    };

    // These 99 paints and the one after them ask for the same picture while it is not yet
    // delivered, and must lead to a single decode.
    for (int paint = 0; paint < 99; ++paint) {
        (void)paintRow();
    }
    const QImage waiting = paintRow();
    // Holds even if the decoding has already finished, since the main queue has not been pumped
    // and the picture has not been handed over.
    EXPECT_EQ(redPixels(waiting), 0) << "a placeholder while the picture is decoded";

    // Without this wait the number of decodes would depend on how fast the worker is.
    pictures.waitForDecodes();
    {
        const std::lock_guard<std::mutex> lock(mutex);
        ASSERT_EQ(decodedOn.size(), 1U) << "decoded once for a hundred paints";
        EXPECT_NE(decodedOn[0], std::this_thread::get_id());
    }
    // Delivers the decoded picture to the cache, so the next paint can use it.
    main.pump();
    // At least 1353 red pixels are asked for, a lower bound that does not depend on how the edges
    // are drawn.
    EXPECT_GT(redPixels(paintRow()), 52 * 52 / 2);
}

} // namespace
