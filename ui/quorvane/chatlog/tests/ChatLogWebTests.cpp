#include "ui/quorvane/chatlog/tests/ChatLogFixture.h"

#include "core/api/ApiContacts.h"
#include "core/api/Contact.h"
#include "platform/foundation/QtMainQueue.h"
#include "platform/web/MemoryURLProtocol.h"
#include "platform/web/PeerPageSettings.h"
#include "platform/web/RendererWatchdog.h"
#include "tests/support/Bindings.h"
#include "tests/support/RunEvents.h"
#include "ui/common/ServiceHosts.h"
#include "ui/common/tests/QStringPrinter.h"
#include "ui/quorvane/chatlog/ChatLogImageItems.h"
#include "ui/quorvane/chatlog/ChatLogItem.h"
#include "ui/quorvane/chatlog/ChatLogRequestFilter.h"
#include "ui/quorvane/chatlog/ChatLogRichMessageItem.h"
#include "ui/quorvane/chatlog/ChatLogSchemes.h"
#include "ui/quorvane/chatlog/ChatLogView.h"
#include "ui/quorvane/chatlog/ChatLogWidget.h"
#include "ui/quorvane/chatlog/RichMessageFrame.h"
#include "ui/quorvane/chatlog/VXStyledTextParser.h"
#include "ui/quorvane/peercontent/WithheldMessages.h"

#include <unistd.h>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QNetworkDatagram>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace qvtest {
namespace {

// Runs the main loop until the condition holds; false when it never does (a failure, not a
// measurement: the limit only keeps a broken test from hanging).
bool waitUntil(const std::function<bool()>& condition) {
    return runEventsUntil(condition, 30000);
}

class ChatLogWebTest : public ChatLogFixture {
protected:
    ChatLogWebTest() : widget(*environment, nullptr) {
        widget.resize(480, 400);
        widget.show();
        controller.view = &widget.chatLog();
        widget.chatLog().setController(&controller);
        widget.chatLog().awakeFromNib();
        EXPECT_TRUE(waitUntil([&] { return controller.loadedCalls > 0; }));
    }

    // The script's result, waited for; by default in the page script's own world, where the
    // bridge is.
    QVariant js(const QString& script, quint32 world = QWebEngineScript::ApplicationWorld) {
        QVariant result;
        bool done = false;
        widget.page()->runJavaScript(script, world, [&](const QVariant& value) {
            result = value;
            done = true;
        });
        EXPECT_TRUE(waitUntil([&] { return done; })) << script.toStdString();
        return result;
    }
    bool pageHas(const QString& condition) {
        return waitUntil([&] { return js(condition).toBool(); });
    }
    // A real click at the middle of the first element the selector finds; false, and no
    // click, when it finds none.
    bool clickIfShown(const QString& selector) {
        const QVariantList box =
            js(QStringLiteral("(function(){var e=document.querySelector('%1');if(!e)return [];"
                              "var r=e.getBoundingClientRect();"
                              "return [r.left+r.width/2,r.top+r.height/2];})()")
                   .arg(selector))
                .toList();
        if (box.size() != 2) {
            return false;
        }
        QWidget* target = widget.focusProxy() != nullptr ? widget.focusProxy() : &widget;
        QTest::mouseClick(
            target, Qt::LeftButton, {},
            QPoint(static_cast<int>(box[0].toDouble()), static_cast<int>(box[1].toDouble())));
        return true;
    }
    void click(const QString& selector) {
        ASSERT_TRUE(clickIfShown(selector)) << selector.toStdString();
    }

    // The row numbers in the page's order, and in the log's.
    QString pageRows() {
        return js(QStringLiteral("Array.prototype.map.call(document.querySelectorAll("
                                 "'[chatlogitem]'),function(e){"
                                 "return e.getAttribute('chatlogitem');}).join(',')"))
            .toString();
    }
    QString logRows() {
        QStringList ids;
        for (const auto& item : widget.chatLog().items()) {
            ids << QString::number(item->itemId());
        }
        return ids.join(u',');
    }
    bool pageShowsTheLog() {
        return waitUntil([&] { return pageRows() == logRows(); });
    }
    // Waits until the page has drawn two more frames.
    void waitForFrames() {
        js(QStringLiteral("window.framed=false;requestAnimationFrame(function(){"
                          "requestAnimationFrame(function(){window.framed=true;});});"));
        EXPECT_TRUE(pageHas(QStringLiteral("window.framed")));
    }

    chatlog::ChatLogWidget widget;
};

TEST_F(ChatLogWebTest, PageLoadsOnceAndTheHistoryButtonReachesTheController) {
    EXPECT_EQ(controller.loadedCalls, 1);
    ASSERT_TRUE(pageHas(QStringLiteral("document.querySelectorAll('[chatlogitem]').length==1")));
    EXPECT_EQ(
        js(QStringLiteral("document.querySelector('#oldermessages a').textContent")).toString(),
        QString(QChar(0x25B2)));
    EXPECT_EQ(js(QStringLiteral("location.href")).toString(),
              QStringLiteral("quorvane-bundle://app/chatlog/ChatLogView.html"));
    EXPECT_TRUE(pageHas(QStringLiteral("typeof qt==='object'")));
    // The bridge is ready once the channel has answered.
    ASSERT_TRUE(waitUntil([&] {
        click(QStringLiteral("#oldermessages a"));
        return !controller.downloads.empty();
    }));
    EXPECT_EQ(controller.downloads[0], std::make_pair(3, 0));
}

TEST_F(ChatLogWebTest, MarkupAndScriptInAMessageShowAsTextAndRunNothing) {
    Q::Contact* ann = makeContact(7, "Ann");
    const char* text = "<img src=x onerror=\"window.pwned=1\"><script>window.pwned=2</script>"
                       "<b onmouseover=window.pwned=3>bold</b>";
    widget.chatLog().addMessage(makeMessage(ann, ann, "text/plain", text));
    ASSERT_TRUE(pageHas(QStringLiteral("document.querySelectorAll('[chatlogitem]').length==2")));
    EXPECT_EQ(
        js(QStringLiteral("document.querySelectorAll('.messageText')[0].textContent")).toString(),
        QString::fromUtf8(text));
    EXPECT_EQ(js(QStringLiteral("document.querySelectorAll('.messageText *').length")).toInt(), 0);
    QTest::qWait(200);
    EXPECT_EQ(js(QStringLiteral("typeof window.pwned")).toString(), QStringLiteral("undefined"));
}

// A peer's message of 16 MiB reaches the page as its beginning and the mark, and the log goes
// on taking messages after it.
TEST_F(ChatLogWebTest, AHugeMessageReachesThePageCutWithItsMark) {
    Q::Contact* ann = makeContact(7, "Ann");
    QByteArray huge;
    huge.reserve(16 << 20);
    while (huge.size() < (16 << 20)) {
        huge += "[ see :) www.example.com [ [ ";
    }
    widget.chatLog().addMessage(makeMessage(ann, ann, "text/plain", huge));
    widget.chatLog().addMessage(makeMessage(ann, ann, "text/plain", "after"));
    ASSERT_TRUE(pageShowsTheLog());
    EXPECT_EQ(js(QStringLiteral("document.querySelectorAll('.messageText')[0]"
                                ".lastElementChild.className"))
                  .toString(),
              QStringLiteral("cutMark"));
    EXPECT_LE(js(QStringLiteral("document.querySelectorAll('.messageText')[0].textContent.length"))
                  .toInt(),
              static_cast<int>(chatlog::kMaxShownMessageBytes) + 100);
    EXPECT_EQ(
        js(QStringLiteral("document.querySelectorAll('.messageText')[1].textContent")).toString(),
        QStringLiteral("after"));
}

TEST_F(ChatLogWebTest, ALocationWhoseMapCannotBeLoadedShowsItsCoordinatesAsALink) {
    // Nothing answers there: the map picture fails.
    ui::ServiceHosts::setStaticMapHostOverride(QStringLiteral("127.0.0.1:9"));
    Q::Contact* ann = makeContact(7, "Ann");
    const QString link =
        chatlog::ChatLogItem_LocationMessage::payloadWithCoordinate(53.55292, 9.99258);
    widget.chatLog().addMessage(makeMessage(ann, ann, "text/loc_link", link.toUtf8()));
    timers.advance(200);
    environment->finishPictureWork();
    ui::ServiceHosts::setStaticMapHostOverride({});
    ASSERT_TRUE(
        pageHas(QStringLiteral("document.querySelector('.thumbnail .image.unloaded')!==null")))
        << js(QStringLiteral("document.querySelector('.thumbnail').outerHTML"))
               .toString()
               .toStdString();
    EXPECT_EQ(js(QStringLiteral("getComputedStyle(document.querySelector('.thumbnail .image'))"
                                ".display"))
                  .toString(),
              QStringLiteral("none"));
    EXPECT_EQ(js(QStringLiteral("getComputedStyle(document.querySelector('.mapText')).display"))
                  .toString(),
              QStringLiteral("inline"));
    EXPECT_EQ(js(QStringLiteral("document.querySelector('.mapText').textContent")).toString(),
              QStringLiteral("Location: 53.55292, 9.99258"));
    ASSERT_TRUE(waitUntil([&] {
        click(QStringLiteral(".mapText"));
        return !environment->opened.empty();
    }));
    EXPECT_TRUE(environment->opened[0].toEncoded().contains("?q=Ann@53.5529"));
}

TEST_F(ChatLogWebTest, ForgedRowsAndFileLinksDoNothingWhileWebLinksOpen) {
    Q::Contact* ann = makeContact(7, "Ann");
    widget.chatLog().addMessage(
        makeMessage(ann, ann, "text/plain", "[Nowhere] http://web.example/x"));
    ASSERT_TRUE(
        pageHas(QStringLiteral("document.querySelector('[data-action=joinGroup]')!==null")));

    // A link whose row number was changed in the page names no row.
    js(QStringLiteral(
        "document.querySelectorAll('[chatlogitem]')[1].setAttribute('chatlogitem','987654')"));
    click(QStringLiteral("[data-action=joinGroup]"));
    // A file link put into the page is not followed and not opened.
    js(QStringLiteral("document.body.insertAdjacentHTML('beforeend',"
                      "'<p><a id=\"f\" href=\"file:///etc/passwd\">file</a></p>')"));
    click(QStringLiteral("#f"));
    // A web link opens in the browser, which shows that clicks arrive. A click can be lost
    // while the view settles, so it is repeated, but only after the last one had time to land.
    QElapsedTimer sinceClick;
    ASSERT_TRUE(waitUntil([&] {
        if (environment->opened.empty() && (!sinceClick.isValid() || sinceClick.elapsed() > 2000)) {
            click(QStringLiteral("a[rel=external]"));
            sinceClick.start();
        }
        return !environment->opened.empty();
    }));
    for (const QUrl& opened : environment->opened) {
        EXPECT_EQ(opened, QUrl("http://web.example/x"));
    }
    EXPECT_TRUE(environment->joinWindows.empty());
    EXPECT_TRUE(controller.helperJoins.empty());
    EXPECT_EQ(js(QStringLiteral("location.href")).toString(),
              QStringLiteral("quorvane-bundle://app/chatlog/ChatLogView.html"));
}

TEST_F(ChatLogWebTest, BridgeOffersOnlyItsSevenCalls) {
    ASSERT_TRUE(pageHas(QStringLiteral("typeof QWebChannel==='function'")));
    // The methods the channel publishes ("name" and "name(arguments)" each), without the
    // channel script's own helpers.
    js(QStringLiteral(
        "new QWebChannel(qt.webChannelTransport,function(c){var o=c.objects.ChatLogView;"
        "window.bridgeCopy=o;window.calls=Object.keys(o).filter(function(k){"
        "return typeof o[k]==='function'&&k.indexOf('(')<0&&['propertyUpdate','signalEmitted',"
        "'unwrapProperties','unwrapQObject'].indexOf(k)<0;}).sort().join(',');})"));
    ASSERT_TRUE(pageHas(QStringLiteral("typeof window.calls==='string'")));
    // Besides the six and "Show", only QObject's deleteLater shows, which the channel refuses for
    // an object it did not make: the bridge stays and keeps answering.
    EXPECT_EQ(js(QStringLiteral("window.calls")).toString(),
              QStringLiteral("deleteLater,handleAdClick,historyButtonClicked,imageHasLoaded,"
                             "joinGroup,playVoiceMessage,previewImage,showWithheldMessage"));
    js(QStringLiteral("window.bridgeCopy.deleteLater();"
                      "window.bridgeCopy.objectName='renamed';"));
    ASSERT_TRUE(waitUntil([&] {
        js(QStringLiteral("window.bridgeCopy.historyButtonClicked()"));
        return !controller.downloads.empty();
    }));
    QTest::qWait(100);
    ASSERT_TRUE(waitUntil([&] {
        const std::size_t before = controller.downloads.size();
        js(QStringLiteral("window.bridgeCopy.historyButtonClicked()"));
        QTest::qWait(50);
        return controller.downloads.size() > before;
    }));
}

TEST_F(ChatLogWebTest, AvatarChangeIsServedUnderANewAddress) {
    Q::Contact* ann = makeContact(7, "Ann");
    // Two rows of one contact: each row's new picture loads after the change.
    widget.chatLog().addMessage(makeMessage(ann, ann, "text/plain", "hi"));
    widget.chatLog().addMessage(makeMessage(ann, ann, "text/plain", "again"));
    const QString loaded = QStringLiteral(
        "(function(){var a=document.querySelectorAll('[chatlogitem] .avatar');var s=[];"
        "for(var i=0;i<a.length;++i){if(!a[i].complete||a[i].naturalWidth===0)return '';"
        "s.push(a[i].getAttribute('src'));}return a.length===2?s.join(' '):'';})()");
    ASSERT_TRUE(waitUntil([&] { return !js(loaded).toString().isEmpty(); }));
    const QString first = js(loaded).toString();
    EXPECT_TRUE(first.startsWith(QStringLiteral("memory://"))) << first.toStdString();

    VX_CONTACTDATA change;
    change.uFlags = VX_CONTACTDATA::kNickname;
    change.szNickname = "Annie";
    api::VX_UpdateContact(ann, &change, false);
    ASSERT_TRUE(waitUntil([&] {
        const QStringList now = js(loaded).toString().split(u' ', Qt::SkipEmptyParts);
        const QStringList before = first.split(u' ');
        return now.size() == 2 && now[0] != before[0] && now[1] != before[1];
    }));
    EXPECT_EQ(
        js(QStringLiteral("document.querySelectorAll('.nickname')[0].textContent")).toString(),
        QStringLiteral("Annie"));
}

TEST_F(ChatLogWebTest, ManyRowsStayInOrderAndEachChangeTouchesAShortContainer) {
    Q::Contact* ann = makeContact(7, "Ann");
    for (int i = 0; i < 300; ++i) {
        widget.chatLog().addMessage(
            makeMessage(ann, ann, "text/plain", QByteArray::number(i) + " live"));
    }
    ASSERT_TRUE(pageShowsTheLog());
    // The log follows its new rows.
    const QString atBottom = QStringLiteral(
        "(function(){var r=document.scrollingElement;"
        "return r.scrollHeight>r.clientHeight&&r.scrollTop+r.clientHeight>=r.scrollHeight-8;})()");
    EXPECT_TRUE(pageHas(atBottom));
    // A history download's rows go in below the first row, two hundred at once.
    for (int i = 0; i < 200; ++i) {
        widget.chatLog().addHistoryPlaceholder();
    }
    for (const char* text : {"third", "second", "first"}) {
        widget.chatLog().addHistoryMessage(makeMessage(ann, ann, "text/plain", text, 3));
    }
    ASSERT_TRUE(pageShowsTheLog());
    EXPECT_EQ(js(QStringLiteral("document.querySelectorAll('[chatlogitem]')[200]"
                                ".querySelector('.messageText').textContent"))
                  .toString(),
              QStringLiteral("third"));
    // A new or changed row is laid out with a bounded number of siblings, not beside every
    // row of the log.
    EXPECT_LE(js(QStringLiteral("Math.max.apply(null,Array.prototype.map.call("
                                "document.querySelectorAll('*'),function(e){"
                                "return e.childElementCount;}))"))
                  .toInt(),
              128);

    // Scrolled away, the log stays where the user put it.
    js(QStringLiteral("window.scrollTo(0,0);"));
    ASSERT_TRUE(pageHas(QStringLiteral("bScrolledToBottom===false")));
    widget.chatLog().addMessage(makeMessage(ann, ann, "text/plain", "later"));
    ASSERT_TRUE(pageShowsTheLog());
    waitForFrames();
    EXPECT_EQ(js(QStringLiteral("document.scrollingElement.scrollTop")).toInt(), 0);
}

TEST_F(ChatLogWebTest, ALongLogFollowsSentMessagesAndInstantAnswersUntilTheUserScrollsAway) {
    Q::Contact* echo = makeContact(7, "Echo");
    for (int i = 0; i < 40; ++i) {
        widget.chatLog().addMessage(
            makeMessage(echo, echo, "text/plain", QByteArray::number(i) + " earlier"));
    }
    ASSERT_TRUE(pageShowsTheLog());
    const QString atBottom = QStringLiteral(
        "(function(){var r=document.scrollingElement;"
        "return r.scrollHeight>r.clientHeight&&r.scrollTop+r.clientHeight>=r.scrollHeight-1;})()");
    ASSERT_TRUE(pageHas(atBottom));

    // The user writes and the answer comes at once: in the very next turn, or just after the
    // page has drawn the sent message, while it has yet to report its scroll for it.
    for (int pair = 0; pair < 8; ++pair) {
        const QByteArray number = QByteArray::number(pair);
        widget.chatLog().addMessage(makeMessage(nullptr, echo, "text/plain", number + " sent"));
        const auto answer = [&, number] {
            widget.chatLog().addMessage(makeMessage(echo, echo, "text/plain", number + " echoed"));
        };
        if (pair % 2 == 0) {
            QTimer::singleShot(0, &widget, answer);
        } else {
            ASSERT_TRUE(pageShowsTheLog());
            js(QStringLiteral("window.drawn=false;"
                              "requestAnimationFrame(function(){window.drawn=true;});"));
            ASSERT_TRUE(pageHas(QStringLiteral("window.drawn")));
            answer();
        }
        ASSERT_TRUE(pageShowsTheLog());
        waitForFrames();
        EXPECT_TRUE(js(atBottom).toBool()) << "pair " << pair;
    }

    // Scrolled up, the log stays put when a peer's message arrives.
    js(QStringLiteral("window.scrollTo(0,100);"));
    ASSERT_TRUE(pageHas(QStringLiteral("bScrolledToBottom===false")));
    widget.chatLog().addMessage(makeMessage(echo, echo, "text/plain", "unprompted"));
    ASSERT_TRUE(pageShowsTheLog());
    waitForFrames();
    EXPECT_EQ(js(QStringLiteral("document.scrollingElement.scrollTop")).toInt(), 100);
}

// One set of engine settings for every page of peer content: with scripts off a document's own
// script does not run, and no such page reads local files or opens windows, whether it runs
// scripts (the log, a pack entry) or not (the frame measurer).
TEST_F(ChatLogWebTest, PeerPagesShareOneSetOfEngineSettings) {
    QWebEnginePage measured(chatlog::chatLogProfile());
    web::applyPeerPageSettings(*measured.settings(), web::PeerPageScripts::Off);
    bool loaded = false;
    QObject::connect(&measured, &QWebEnginePage::loadFinished, [&](bool) { loaded = true; });
    measured.setHtml(QStringLiteral("<title>before</title><script>document.title='ran'</script>"));
    ASSERT_TRUE(waitUntil([&] { return loaded; }));
    EXPECT_EQ(measured.title(), QStringLiteral("before"));
    for (QWebEngineSettings* settings : {measured.settings(), widget.page()->settings()}) {
        for (const auto off :
             {QWebEngineSettings::LocalContentCanAccessFileUrls,
              QWebEngineSettings::LocalContentCanAccessRemoteUrls,
              QWebEngineSettings::JavascriptCanOpenWindows, QWebEngineSettings::WebGLEnabled,
              QWebEngineSettings::PdfViewerEnabled, QWebEngineSettings::DnsPrefetchEnabled}) {
            EXPECT_FALSE(settings->testAttribute(off)) << off;
        }
    }
    EXPECT_TRUE(widget.page()->settings()->testAttribute(QWebEngineSettings::JavascriptEnabled));
}

// A loopback HTTP server standing for a peer's own picture host: it counts the requests that
// reach it and answers each with a small PNG picture.
class PictureHost {
public:
    PictureHost() {
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        QBuffer buffer(&png_);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost));
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    request_[socket] += socket->readAll();
                    if (!request_[socket].contains("\r\n\r\n")) {
                        return;
                    }
                    ++requests;
                    request_.erase(socket);
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " +
                                  QByteArray::number(png_.size()) +
                                  "\r\nConnection: close\r\n\r\n" + png_);
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QByteArray address() const { return "127.0.0.1:" + QByteArray::number(server_.serverPort()); }
    int requests = 0;

private:
    QTcpServer server_;
    QByteArray png_;
    std::map<QTcpSocket*, QByteArray> request_;
};

// A linked picture on a host that is not the service's is fetched by nobody until the user
// clicks "Show picture": the row shows its address as text, and a picture of that host put
// straight into the page is refused. On the click the program fetches it once, decodes it
// within its thumbnails' bounds, and the page shows it.
TEST_F(ChatLogWebTest, ALinkedPictureOfAnotherHostIsFetchedByNobodyUntilItIsClicked) {
    platform::QtMainQueue mainQueue;
    const ScopedMainQueue boundQueue(mainQueue);
    environment->realFetches = true;
    PictureHost host;
    const QByteArray address = "http://" + host.address() + "/cat.png";
    Q::Contact* ann = makeContact(7, "Ann");
    widget.chatLog().addMessage(makeMessage(ann, ann, "text/image_link", address));
    timers.advance(200);
    environment->finishPictureWork();
    ASSERT_TRUE(pageHas(QStringLiteral("document.querySelector('.showPicture')!==null")));
    EXPECT_EQ(
        js(QStringLiteral("document.querySelector('.pictureAddress').textContent")).toString(),
        QString::fromLatin1(address));
    // The page's content policy names the service's picture hosts, and no other.
    const QString policy =
        js(QStringLiteral("document.querySelector('meta[http-equiv]').content")).toString();
    EXPECT_TRUE(policy.contains(QStringLiteral("http://") + ui::ServiceHosts::mediaHost() + u' '))
        << policy.toStdString();
    // Frames may ask for web addresses (a clicked link, refused by the program); pictures may not.
    const QString pictures = policy.section(QStringLiteral("img-src"), 1).section(u';', 0, 0);
    const QStringList sources = pictures.split(u' ', Qt::SkipEmptyParts);
    EXPECT_FALSE(sources.contains(QStringLiteral("http:")) ||
                 sources.contains(QStringLiteral("https:")) || policy.contains(host.address()))
        << policy.toStdString();
    // A picture of that host put straight into the page is refused too.
    js(QStringLiteral("window.refused=false;var i=new Image();"
                      "i.onerror=function(){window.refused=true;};i.src='%1?direct';"
                      "document.body.appendChild(i);")
           .arg(QString::fromLatin1(address)));
    ASSERT_TRUE(pageHas(QStringLiteral("window.refused")));
    waitForFrames();
    EXPECT_EQ(host.requests, 0);

    // Clicked until the click lands; the action goes once the fetch is under way.
    ASSERT_TRUE(waitUntil([&] {
        clickIfShown(QStringLiteral(".showPicture"));
        return host.requests > 0;
    }));
    ASSERT_TRUE(waitUntil([&] {
        environment->finishPictureWork();
        return js(QStringLiteral("(function(){var i=document.querySelector('.thumbnail .image');"
                                 "return i.src.indexOf('data:image/png')===0&&i.complete&&"
                                 "i.naturalWidth===64;})()"))
            .toBool();
    }));
    EXPECT_TRUE(pageHas(QStringLiteral("document.querySelector('.showPicture')===null")));
    EXPECT_EQ(host.requests, 1);
}

TEST_F(ChatLogWebTest, RowsComeBackWhenTheRendererEnds) {
    Q::Contact* ann = makeContact(7, "Ann");
    widget.chatLog().addMessage(makeMessage(ann, ann, "text/plain", "one"));
    widget.chatLog().addHistoryPlaceholder();
    widget.chatLog().addMessage(makeMessage(ann, ann, "text/plain", "two"));
    ASSERT_TRUE(pageShowsTheLog());
    const qint64 renderer = widget.page()->renderProcessPid();
    ASSERT_GT(renderer, 0);

    ASSERT_EQ(::kill(static_cast<pid_t>(renderer), SIGKILL), 0);
    // A message that arrives while the renderer is gone shows once, in its place.
    widget.chatLog().addMessage(makeMessage(ann, ann, "text/plain", "three"));
    // Scripts sent to the ended renderer never answer: the page is asked once a new one runs.
    ASSERT_TRUE(waitUntil([&] {
        const qint64 now = widget.page()->renderProcessPid();
        return now > 0 && now != renderer;
    }));
    ASSERT_TRUE(pageShowsTheLog());
    EXPECT_EQ(js(QStringLiteral("Array.prototype.map.call(document.querySelectorAll("
                                "'.messageText'),function(e){return e.textContent;}).join()"))
                  .toString(),
              QStringLiteral("one,two,three"));
    EXPECT_EQ(controller.loadedCalls, 1);
    // The bridge answers the new page.
    ASSERT_TRUE(waitUntil([&] {
        click(QStringLiteral("#oldermessages a"));
        return !controller.downloads.empty();
    }));
}

// A burst of 10,000 messages into an open chat while every core of the machine is kept busy:
// the log's own work goes in short batches with the watchdog's heartbeats between them, so no
// renderer is ended, and the page shows every row once.
TEST_F(ChatLogWebTest, ABurstOfTenThousandRowsOnALoadedMachineEndsNoRenderer) {
    int ended = 0;
    QObject::connect(widget.page(), &QWebEnginePage::renderProcessTerminated,
                     [&ended](QWebEnginePage::RenderProcessTerminationStatus, int) { ++ended; });
    Q::Contact* ann = makeContact(7, "Ann");
    widget.chatLog().addMessage(makeMessage(ann, ann, "text/plain", "first"));
    ASSERT_TRUE(pageShowsTheLog());
    const qint64 renderer = widget.page()->renderProcessPid();
    ASSERT_GT(renderer, 0);

    std::atomic<bool> stop{false};
    std::vector<std::thread> load;
    const unsigned cores = std::max(2U, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < cores; ++i) {
        load.emplace_back([&stop] {
            volatile std::uint64_t spin = 0;
            while (!stop.load(std::memory_order_relaxed)) {
                spin = spin + 1;
            }
        });
    }
    const std::unique_ptr<void, std::function<void(void*)>> unload(
        reinterpret_cast<void*>(1), [&](void*) {
            stop = true;
            for (std::thread& thread : load) {
                thread.join();
            }
        });
    constexpr int kBurst = 10000;
    for (int i = 0; i < kBurst; ++i) {
        widget.chatLog().addMessage(
            makeMessage(ann, ann, "text/plain", "burst message number " + QByteArray::number(i)));
    }
    const int rows = static_cast<int>(widget.chatLog().items().size());
    EXPECT_TRUE(runEventsUntil(
        [&] {
            return ended > 0 ||
                   js(QStringLiteral("document.querySelectorAll('[chatlogitem]').length"))
                           .toInt() == rows;
        },
        100000));
    EXPECT_EQ(ended, 0);
    EXPECT_EQ(widget.page()->renderProcessPid(), renderer);
    EXPECT_EQ(js(QStringLiteral("document.querySelectorAll('[chatlogitem]').length")).toInt(),
              rows);
}

// A rich message's frame runs none of the peer's script and tells the log only its height (a
// number) and a link the user clicked, from the program's own script in it: a listener in the
// page's script world notes anything else a frame would send. The test looks into a frame's
// document by loading it in a page of its own, where the test's script (in the program's script
// world, which the document's policy does not govern) may read it.
class RichMessageWebTest : public ChatLogWebTest {
protected:
    RichMessageWebTest() {
        js(QStringLiteral("window.heard=[];window.addEventListener('message',function(e){"
                          "var d=e.data;if(typeof d!=='number'&&!(d&&typeof d.link==='string'))"
                          "window.heard.push(String(d));});"));
    }
    // Adds a rich message with the fragment (from Ann, or the user's own with no sender), and
    // waits until its frame is in the page and has told the page its height. The wait is on
    // the condition: on a loaded machine it may take long, and only a broken log never gets
    // there.
    chatlog::ChatLogItem_RichMessage& showRich(const QByteArray& fragment, bool own = false) {
        Q::Contact* ann = makeContact(7, "Ann");
        const QByteArray picture = QByteArray::fromHex("ffd8ffe000064a46ffd9ffd9");
        widget.chatLog().addMessage(makeMessage(own ? nullptr : ann, ann, "image/jpeghtml",
                                                picture + fragment, own ? 0 : 1));
        auto& item =
            dynamic_cast<chatlog::ChatLogItem_RichMessage&>(*widget.chatLog().items().back());
        EXPECT_TRUE(runEventsUntil(
            [&] {
                return js(QStringLiteral("(function(){var f=document.querySelector("
                                         "'.richmessage iframe[src=\"%1\"]');"
                                         "return !!f&&f.parentNode.style.height!=='';})()")
                              .arg(item.frameURL()))
                    .toBool();
            },
            kPatientMs));
        return item;
    }
    // How long a test waits for what a loaded machine may be slow to do: no measure of speed,
    // only a bound that keeps a broken log from hanging, below the test's own time limit so
    // that the failure says what it waited for.
    static constexpr int kPatientMs = 100000;
    // The height the page gave the frame's slot, and the width the frame is shown at.
    int slotHeight(const chatlog::ChatLogItem_RichMessage& item) {
        return js(QStringLiteral(
                      "parseInt(document.querySelector('.richmessage iframe[src=\"%1\"]')"
                      ".parentNode.style.height)")
                      .arg(item.frameURL()))
            .toInt();
    }
    int frameWidth(const chatlog::ChatLogItem_RichMessage& item) {
        return js(QStringLiteral("document.querySelector('.richmessage iframe[src=\"%1\"]')"
                                 ".clientWidth")
                      .arg(item.frameURL()))
            .toInt();
    }
    // The height of the frame's document laid out on its own at the width, in a view tall
    // enough to need no scroll bar.
    int documentHeightAt(const QString& url, int width) {
        QWebEngineView reader;
        auto* reading = new QWebEnginePage(chatlog::chatLogProfile(), &reader);
        reading->setUrlRequestInterceptor(new chatlog::ChatLogRequestFilter(reading));
        reader.setPage(reading);
        reader.resize(width, 4000);
        reader.show();
        bool loaded = false;
        QObject::connect(reading, &QWebEnginePage::loadFinished, [&](bool) { loaded = true; });
        reading->load(QUrl(url));
        EXPECT_TRUE(runEventsUntil([&] { return loaded; }, kPatientMs));
        int height = -1;
        EXPECT_TRUE(runEventsUntil(
            [&] {
                bool done = false;
                reading->runJavaScript(
                    QStringLiteral("innerWidth===%1&&document.readyState==='complete'?"
                                   "Math.ceil(document.documentElement.getBoundingClientRect()"
                                   ".height):-1")
                        .arg(width),
                    QWebEngineScript::ApplicationWorld, [&](const QVariant& value) {
                        height = value.toInt();
                        done = true;
                    });
                runEventsUntil([&] { return done; }, kPatientMs);
                return height > 0;
            },
            kPatientMs));
        return height;
    }
    // The result of the script run on the frame's document, loaded in a page of the test's.
    QVariant inDocument(const QString& url, const QString& script) {
        QWebEnginePage reader(chatlog::chatLogProfile());
        reader.setUrlRequestInterceptor(new chatlog::ChatLogRequestFilter(&reader));
        bool loaded = false;
        QObject::connect(&reader, &QWebEnginePage::loadFinished, [&](bool) { loaded = true; });
        reader.load(QUrl(url));
        EXPECT_TRUE(waitUntil([&] { return loaded; }));
        QVariant result;
        bool done = false;
        reader.runJavaScript(script, QWebEngineScript::ApplicationWorld,
                             [&](const QVariant& value) {
                                 result = value;
                                 done = true;
                             });
        EXPECT_TRUE(waitUntil([&] { return done; }));
        return result;
    }
    static QString documentOf(const chatlog::ChatLogItem_RichMessage& item) {
        const auto buffer = web::MemoryBuffers::lookup(item.frameURL().mid(9));
        return buffer ? QString::fromUtf8(buffer->bytes) : QString();
    }
    static constexpr const char* kPage = "quorvane-bundle://app/chatlog/ChatLogView.html";
};

// A listener for UDP and one for TCP on the loopback, counting what reaches them.
class Listeners {
public:
    Listeners() {
        EXPECT_TRUE(udp_.bind(QHostAddress::LocalHost, 0));
        QObject::connect(&udp_, &QUdpSocket::readyRead, [this] {
            while (udp_.hasPendingDatagrams()) {
                udp_.receiveDatagram();
                ++datagrams;
            }
        });
        EXPECT_TRUE(tcp_.listen(QHostAddress::LocalHost));
        QObject::connect(&tcp_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = tcp_.nextPendingConnection()) {
                ++connections;
                socket->abort();
                socket->deleteLater();
            }
        });
    }
    QByteArray udpAddress() const { return "127.0.0.1:" + QByteArray::number(udp_.localPort()); }
    QByteArray tcpAddress() const { return "127.0.0.1:" + QByteArray::number(tcp_.serverPort()); }
    int datagrams = 0;
    int connections = 0;

private:
    QUdpSocket udp_;
    QTcpServer tcp_;
};

// A peer who has read the defence sends a card whose script first poisons the prototypes a
// guard in the page would use, then opens a frame with a srcdoc document that makes peer
// connections to TURN servers over UDP and TCP, fetches, loads pictures, tells the log, and
// renames the page; the card's markup adds handlers, a frame of its own, a refresh, a style
// sheet, hints and pictures from the loopback. No script runs at all: nothing reaches the
// listeners, the log hears nothing, nothing opens, the log stays on its page; the card shows,
// its form field included, in a frame that allows nothing.
TEST_F(RichMessageWebTest, NoScriptOfAMessageRunsAndNoRoadReachesAHost) {
    Listeners listeners;
    const QByteArray u = listeners.udpAddress();
    const QByteArray t = listeners.tcpAddress();
    const QByteArray o = "http://" + t;
    const QByteArray peer = "var ice=[{urls:'stun:" + u + "'},{urls:'turn:" + u +
                            "',username:'pw',credential:'b'},{urls:'turn:" + t +
                            "?transport=tcp',username:'pw',credential:'b'}];"
                            "var pc=new RTCPeerConnection({iceServers:ice,iceCandidatePoolSize:1});"
                            "pc.createDataChannel('x');pc.createOffer().then(function(d){"
                            "return pc.setLocalDescription(d);});";
    const QByteArray fragment =
        "<div class=card id=card><p>Card from <strong class=nickname></strong></p>"
        "<form action=" +
        o +
        "/form><input name=pw type=password value=hunter2></form>"
        "<img src=x onerror=\"parent.postMessage('handler','*');fetch('" +
        o +
        "/handler')\">"
        "<svg><image href=" +
        o +
        "/svg.png onload=\"parent.postMessage('svg','*')\"/></svg>"
        "<iframe srcdoc=\"<script>" +
        peer +
        "parent.parent.postMessage('srcdoc','*')</script>\">"
        "</iframe><iframe src=" +
        o + "/frame></iframe><object data=" + o +
        "/object></object>"
        "<meta http-equiv=refresh content=\"0;url=" +
        o + "/refresh\"><link rel=stylesheet href=" + o +
        "/sheet.css><link rel=preconnect href=" + o + "/hint><img src=" + o +
        "/pic.png>"
        "<div style=\"background:url(" +
        o +
        "/bg.png)\">x</div>"
        "<script>Element.prototype.matches=function(){return false;};"
        "Element.prototype.querySelectorAll=function(){return [];};"
        "Array.prototype.forEach=function(){};Node.prototype.removeChild=function(n){return n;};"
        "var f=document.createElement('iframe');f.srcdoc='<script>" +
        peer + "<\\/script>';document.body.appendChild(f);" + peer + "fetch('" + o +
        "/fetch');new Image().src='" + o +
        "/image.png';"
        "parent.postMessage('script','*');top.document.title='owned';"
        "console.log('peer script ran');</script></div>";
    chatlog::ChatLogItem_RichMessage& item = showRich(fragment);
    // Gathering addresses and connecting take the engine a few milliseconds; a while of the
    // main loop lets anything that was sent arrive.
    QTest::qWait(2000);
    EXPECT_EQ(listeners.datagrams, 0);
    EXPECT_EQ(listeners.connections, 0);
    EXPECT_EQ(js(QStringLiteral("window.heard.join()")).toString(), QString());
    EXPECT_NE(widget.page()->title(), QStringLiteral("owned"));
    EXPECT_TRUE(environment->opened.empty());
    EXPECT_TRUE(controller.downloads.empty());
    EXPECT_EQ(js(QStringLiteral("location.href")).toString(), QString::fromLatin1(kPage));
    // The frame allows nothing; its document is the card without a script, frame, form,
    // handler, field or address of the loopback, the name in place.
    EXPECT_EQ(js(QStringLiteral("document.querySelector('.richmessage iframe')"
                                ".getAttribute('sandbox')"))
                  .toString(),
              QStringLiteral("allow-scripts"));
    const QString document = documentOf(item);
    for (const char* absent : {"<iframe", "<object", "<svg", "<form", "refresh", "onerror",
                               "onload", "127.0.0.1", "srcdoc", "<input", "hunter2"}) {
        EXPECT_FALSE(document.contains(QString::fromLatin1(absent))) << absent;
    }
    // The one script is the program's measuring one.
    EXPECT_EQ(document.count(QStringLiteral("<script")), 1);
    EXPECT_TRUE(document.contains(chatlog::richFrameMeasuringScript()));
    EXPECT_TRUE(document.contains(QStringLiteral("<strong class=\"nickname\">Ann</strong>")));
    EXPECT_TRUE(document.contains(QStringLiteral("script-src ") +
                                  chatlog::richFrameMeasuringScriptHash() + u';'));
}

// A peer's style sheet that reuses the old guard's layer name, escapes property names, hides
// them behind comments, imports another sheet and loads a font from the loopback: no costly
// effect applies to the card (its computed style, read in its own document), and nothing
// reaches the listener; its ordinary colour stays.
TEST_F(RichMessageWebTest, APeerStyleSheetAppliesNoCostlyEffectWhateverItsSpelling) {
    Listeners listeners;
    const QByteArray o = "http://" + listeners.tcpAddress();
    chatlog::ChatLogItem_RichMessage& item =
        showRich("<style>@import url(" + o +
                 "/import.css);</style><style>"
                 "@layer peer-content-guard { #t { filter: blur(9px) !important; } }"
                 "@layer base, peer-content-guard;"
                 "#t { \\66 ilter: blur(8px); mix-blend-\\6d ode: multiply; color: rgb(1, 2, 3); }"
                 "@media screen { @supports (display: block) { #t { backdrop-filter: blur(7px); "
                 "-webkit-mask-image: linear-gradient(red, blue); } } }"
                 "@font-face { font-family: peer; src: url(" +
                 o +
                 "/font.woff); } #t { font-family: peer; "
                 "background-image: url(" +
                 o +
                 "/bg.png); }"
                 "</style><div id=t style=\"fil/**/ter: blur(6px); FILTER: blur(5px) "
                 "!important\">card</div>");
    const QVariantMap style =
        inDocument(
            item.frameURL(),
            QStringLiteral("(function(){var s=getComputedStyle(document.getElementById('t'));"
                           "return {filter:s.filter,blend:s.mixBlendMode,"
                           "backdrop:s.backdropFilter,mask:s.webkitMaskImage,"
                           "color:s.color,background:s.backgroundImage};})()"))
            .toMap();
    EXPECT_EQ(style.value(QStringLiteral("filter")).toString(), QStringLiteral("none"));
    EXPECT_EQ(style.value(QStringLiteral("blend")).toString(), QStringLiteral("normal"));
    EXPECT_EQ(style.value(QStringLiteral("backdrop")).toString(), QStringLiteral("none"));
    EXPECT_EQ(style.value(QStringLiteral("mask")).toString(), QStringLiteral("none"));
    EXPECT_EQ(style.value(QStringLiteral("background")).toString(), QStringLiteral("none"));
    EXPECT_EQ(style.value(QStringLiteral("color")).toString(), QStringLiteral("rgb(1, 2, 3)"));
    QTest::qWait(500);
    EXPECT_EQ(listeners.connections, 0);
}

// The engine itself sends no peer connection's traffic over UDP, and gathers no local
// address, even for a page of the log's profile without the guard: a TURN server over UDP
// hears nothing. (Over TCP the engine would still reach a relay; the guard takes that road.)
TEST_F(ChatLogWebTest, TheEngineSendsNoPeerConnectionUdpEvenWithoutTheGuard) {
    QUdpSocket udp;
    ASSERT_TRUE(udp.bind(QHostAddress::LocalHost, 0));
    int datagrams = 0;
    QObject::connect(&udp, &QUdpSocket::readyRead, [&] {
        while (udp.hasPendingDatagrams()) {
            udp.receiveDatagram();
            ++datagrams;
        }
    });
    const QByteArray u = "127.0.0.1:" + QByteArray::number(udp.localPort());
    QWebEnginePage bare(chatlog::chatLogProfile());
    bool loaded = false;
    QObject::connect(&bare, &QWebEnginePage::loadFinished, [&](bool) { loaded = true; });
    bare.setHtml(
        QString::fromLatin1("<script>var pc=new RTCPeerConnection({iceServers:[{urls:'turn:" + u +
                            "',username:'a',credential:'b'}]});window.candidates=[];"
                            "pc.onicecandidate=function(e){window.candidates.push(e.candidate?"
                            "e.candidate.candidate:'end');};pc.createDataChannel('x');"
                            "pc.createOffer().then(function(d){return pc.setLocalDescription(d);});"
                            "</script>"),
        QUrl(QStringLiteral("http://page.example/")));
    ASSERT_TRUE(waitUntil([&] { return loaded; }));
    // Gathering ends (with no candidate) once every way it had was tried.
    QString candidates;
    ASSERT_TRUE(waitUntil([&] {
        bool done = false;
        bare.runJavaScript(QStringLiteral("window.candidates.join('|')"),
                           [&](const QVariant& value) {
                               candidates = value.toString();
                               done = true;
                           });
        waitUntil([&] { return done; });
        return candidates.endsWith(QStringLiteral("end"));
    }));
    EXPECT_EQ(candidates, QStringLiteral("end"));
    QTest::qWait(500);
    EXPECT_EQ(datagrams, 0);
}

// The resident memory of a process, in MiB; 0 when it cannot be read.
double residentMiB(qint64 pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string word;
    while (status >> word) {
        if (word == "VmRSS:") {
            double kib = 0;
            status >> kib;
            return kib / 1024;
        }
    }
    return 0;
}

// Watches the test's own process and a renderer from a thread of its own, keeping the
// largest resident size of each; a renderer that passes the cap is killed and the test's own
// process aborts past it, so that a failing run cannot take the machine.
class MemoryWatch {
public:
    static constexpr double kCapMiB = 2048;

    explicit MemoryWatch(qint64 renderer)
        : renderer_(renderer), ownStart_(residentMiB(getpid())),
          rendererStart_(residentMiB(renderer)), thread_([this] { watch(); }) {}
    ~MemoryWatch() {
        stop_ = true;
        thread_.join();
    }
    double ownGrowth() const { return ownPeak_.load() - ownStart_; }
    double rendererGrowth() const { return rendererPeak_.load() - rendererStart_; }

private:
    void watch() {
        while (!stop_) {
            const double own = residentMiB(getpid());
            const double renderer = residentMiB(renderer_);
            ownPeak_ = std::max(ownPeak_.load(), own);
            rendererPeak_ = std::max(rendererPeak_.load(), renderer);
            if (renderer - rendererStart_ > kCapMiB) {
                ::kill(static_cast<pid_t>(renderer_), SIGKILL);
            }
            if (own - ownStart_ > kCapMiB) {
                std::abort();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    qint64 renderer_;
    double ownStart_;
    double rendererStart_;
    std::atomic<double> ownPeak_{0};
    std::atomic<double> rendererPeak_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Markup that would take the engine gigabytes (2,000 nested boxes with a blur each, by markup
// alone: in the boxes' own style, made important, and from a style sheet) is bounded before
// it is shown: the frame's document is no deeper than the bound, with no blur left and the
// innermost text kept. The log's renderer, the renderer that measures the frames, and the
// test's own process (which holds the engine's compositor) grow by a bounded amount.
TEST_F(RichMessageWebTest, DeepCostlyMarkupIsBoundedBeforeItIsShown) {
    QByteArray boxes;
    for (int i = 0; i < 2000; ++i) {
        boxes += "<div style=\"filter:blur(2px);padding:1px;border:1px solid red\">";
    }
    boxes += "deepest";
    for (int i = 0; i < 2000; ++i) {
        boxes += "</div>";
    }
    const QByteArray important = QByteArray(boxes).replace("blur(2px)", "blur(2px)!important");
    QByteArray sheet = "<style>div{filter:blur(2px);box-shadow:0 0 200px red}</style>";
    for (int i = 0; i < 2000; ++i) {
        sheet += "<div>";
    }
    sheet += "deepest";
    // The three lines that undid a bound kept by a script in the page: its style sheet off, a
    // method the bound calls made to throw, and the boxes added by script.
    const QByteArray byScript =
        "<p>deepest</p><script>for(var i=0;i<document.styleSheets.length;++i)"
        "document.styleSheets[i].disabled=true;"
        "Element.prototype.getElementsByTagName=function(){throw new Error('no');};"
        "var at=document.body;for(var i=0;i<2000;++i){var d=document.createElement('div');"
        "d.setAttribute('style','filter:blur(2px);padding:1px;border:1px solid red');"
        "at.appendChild(d);at=d;}</script>";

    QWebEnginePage* const logPage = widget.page();
    for (const QByteArray& fragment : {boxes, important, sheet, byScript}) {
        SCOPED_TRACE(fragment.left(80).toStdString());
        const qint64 renderer = logPage->renderProcessPid();
        ASSERT_GT(renderer, 0);
        MemoryWatch watch(renderer);
        chatlog::ChatLogItem_RichMessage& item = showRich(fragment);
        waitForFrames();
        QTest::qWait(1000);
        const QVariantMap shown =
            inDocument(
                item.frameURL(),
                QStringLiteral("(function(){var all=document.getElementsByTagName('*'),max=0,"
                               "deep=document.body,blurred=0;for(var i=0;i<all.length;++i){var d=0;"
                               "for(var n=all[i];n&&n.nodeType===1;n=n.parentNode)++d;"
                               "if(d>max){max=d;deep=all[i];}var s=getComputedStyle(all[i]);"
                               "if(s.filter!=='none'||s.boxShadow!=='none')++blurred;}"
                               "return {depth:max,blurred:blurred,"
                               "text:document.body.textContent.indexOf('deepest')>=0};})()"))
                .toMap();
        // The bound, with the document's own html and body elements.
        EXPECT_LE(shown.value(QStringLiteral("depth")).toInt(), 32 + 2);
        EXPECT_EQ(shown.value(QStringLiteral("blurred")).toInt(), 0);
        EXPECT_TRUE(shown.value(QStringLiteral("text")).toBool());
        EXPECT_LT(watch.rendererGrowth(), 400);
        EXPECT_LT(watch.ownGrowth(), 200);
        EXPECT_EQ(logPage->renderProcessPid(), renderer);
        RecordProperty("rendererGrowthMiB", static_cast<int>(watch.rendererGrowth()));
        RecordProperty("ownGrowthMiB", static_cast<int>(watch.ownGrowth()));
    }
}

// A card that leans on how a marquee bounds the formatting elements and items around it: the
// engine builds no more elements from the cleaned card than the cleaner's bound (without the
// marquee it closed the outer item early and rebuilt every formatting element into every
// later block: some 72,000 elements from 30 KB), counted in the frame's own document.
TEST_F(RichMessageWebTest, TheEngineBuildsNoMoreElementsFromACardThanTheBound) {
    QByteArray card = "<ul><li>";
    for (int i = 0; i < 28; ++i) {
        card += "<b id=m" + QByteArray::number(i) + ">";
    }
    card += "<marquee><li>";
    for (int i = 0; i < 2500; ++i) {
        card += "<div>x</div>";
    }
    chatlog::ChatLogItem_RichMessage& item = showRich(card);
    waitForFrames();
    const int elements =
        inDocument(item.frameURL(),
                   QStringLiteral("document.body.getElementsByTagName('*').length"))
            .toInt();
    EXPECT_GT(elements, 0);
    EXPECT_LE(elements, 4000);
}

// A rich message whose script would loop forever or take memory without end never runs: the
// log keeps its renderer, shows the card, and withholds nothing.
TEST_F(RichMessageWebTest, ARunawayScriptInAMessageNeverRunsSoNothingIsEnded) {
    const qint64 renderer = widget.page()->renderProcessPid();
    ASSERT_GT(renderer, 0);
    MemoryWatch watch(renderer);
    chatlog::ChatLogItem_RichMessage& loop =
        showRich("<div class=card>loop<script>for(;;){}</script></div>");
    chatlog::ChatLogItem_RichMessage& memory =
        showRich("<div class=card>memory<script>var kept=[];function grow(){"
                 "if(kept.length>=12)return;var b=new Uint8Array(128<<20);b.fill(7);"
                 "kept.push(b);setTimeout(grow,0);}grow();</script></div>");
    QTest::qWait(2000);
    EXPECT_EQ(widget.page()->renderProcessPid(), renderer);
    EXPECT_TRUE(loop.showsFrame());
    EXPECT_TRUE(memory.showsFrame());
    EXPECT_FALSE(loop.isWithheld());
    EXPECT_FALSE(memory.isWithheld());
    EXPECT_LT(watch.rendererGrowth(), 400);
    EXPECT_TRUE(pageHas(QStringLiteral("true")));
}

// A long log of rich messages makes frames only near the view, never more than the page's
// bound (48) at once; the newest show at the bottom, measured, and an old one scrolled to is
// made; every frame allows nothing.
TEST_F(RichMessageWebTest, FramesAreMadeOnlyNearTheViewAndOldOnesWhenScrolledTo) {
    constexpr int kMessages = 300;
    constexpr int kMaxLiveFrames = 48;
    Q::Contact* ann = makeContact(7, "Ann");
    const QByteArray picture = QByteArray::fromHex("ffd8ffe000064a46ffd9ffd9");
    for (int i = 0; i < kMessages; ++i) {
        const QByteArray n = QByteArray::number(i);
        widget.chatLog().addMessage(makeMessage(ann, ann, "image/jpeghtml",
                                                picture + "<div class=card>Card " + n + "<p>" +
                                                    QByteArray(i % 7 * 40, 'x') + "</p></div>"));
    }
    ASSERT_TRUE(pageShowsTheLog());
    const QString live = QStringLiteral("document.querySelectorAll('.richmessage iframe').length");
    const QString made =
        QStringLiteral("(function(){var s=document.querySelectorAll('.richslot')[%1];"
                       "return !!s.querySelector('iframe')&&s.style.height!=='';})()");
    // The newest message is shown at the bottom, made and sized.
    ASSERT_TRUE(pageHas(made.arg(kMessages - 1)));
    ASSERT_TRUE(
        pageHas(QStringLiteral("(function(){var f=document.querySelectorAll('.richmessage iframe');"
                               "var last=f[f.length-1];var r=last.getBoundingClientRect();"
                               "return r.height>16&&r.top<innerHeight&&r.bottom>0;})()")));
    waitForFrames();
    EXPECT_GT(js(live).toInt(), 0);
    EXPECT_LE(js(live).toInt(), kMaxLiveFrames);
    EXPECT_FALSE(js(made.arg(0)).toBool());

    // The oldest, scrolled to, is made; frames stay within the bound, each allowing nothing.
    js(QStringLiteral("document.querySelector('.richmessage').scrollIntoView();"));
    ASSERT_TRUE(pageHas(made.arg(0)));
    waitForFrames();
    EXPECT_LE(js(live).toInt(), kMaxLiveFrames);
    EXPECT_TRUE(js(QStringLiteral("Array.prototype.every.call(document.querySelectorAll("
                                  "'.richmessage iframe'),function(f){"
                                  "return f.getAttribute('sandbox')==='allow-scripts';})"))
                    .toBool());
}

// A card is as high as its document at the width it is shown at: in a log of the default
// width, and again when the log is widened, with nothing cut and no scroll bar of its own.
// Its document laid out on its own at the same width says how high that is.
TEST_F(RichMessageWebTest, ACardTakesItsHeightAtTheWidthItIsShownAtAndAgainWhenThatChanges) {
    widget.resize(420, 400);
    QByteArray words;
    for (int i = 0; i < 60; ++i) {
        words += "birthday wishes ";
    }
    chatlog::ChatLogItem_RichMessage& item = showRich(
        "<div class=card><p>" + words + "</p><div style=\"height:120px\">cake</div></div>");
    const int narrowWidth = frameWidth(item);
    ASSERT_GT(narrowWidth, 100);
    const int narrow = documentHeightAt(item.frameURL(), narrowWidth);
    EXPECT_TRUE(runEventsUntil([&] { return slotHeight(item) == narrow; }, kPatientMs))
        << slotHeight(item) << " against " << narrow << " at " << narrowWidth;

    widget.resize(760, 400);
    ASSERT_TRUE(runEventsUntil([&] { return frameWidth(item) != narrowWidth; }, kPatientMs));
    const int wideWidth = frameWidth(item);
    const int wide = documentHeightAt(item.frameURL(), wideWidth);
    EXPECT_LT(wide, narrow);
    EXPECT_TRUE(runEventsUntil([&] { return slotHeight(item) == wide; }, kPatientMs))
        << slotHeight(item) << " against " << wide << " at " << wideWidth;
}

// A link in a card opens as one in a text message does: a real click on it reaches the log's
// link handler (which opens it in the user's browser), and the card stays where it was.
TEST_F(RichMessageWebTest, ALinkClickedInACardReachesTheLinkHandler) {
    chatlog::ChatLogItem_RichMessage& item =
        showRich("<div class=card><a href=\"https://shop.example/cake?size=2\" "
                 "style=\"display:block;height:80px\">Order the cake</a>"
                 "<a href=\"javascript:parent.postMessage('js','*')\">not a web link</a></div>");
    waitForFrames();
    const QString url = item.frameURL();
    click(QStringLiteral(".richmessage iframe"));
    ASSERT_TRUE(runEventsUntil([&] { return !environment->opened.empty(); }, kPatientMs));
    ASSERT_EQ(environment->opened.size(), 1U);
    EXPECT_EQ(environment->opened.front(),
              QUrl(QStringLiteral("https://shop.example/cake?size=2")));
    EXPECT_EQ(item.frameURL(), url);
    EXPECT_EQ(js(QStringLiteral("location.href")).toString(), QString::fromLatin1(kPage));
    EXPECT_EQ(js(QStringLiteral("window.heard.join()")).toString(), QString());
    // Only the web address stays in the card.
    EXPECT_FALSE(documentOf(item).contains(QStringLiteral("javascript:")));
}

// Every card shows its sender's name and time in a bubble on its sender's side, the user's own
// on the right; a card whose markup has places for them shows them there and not twice.
TEST_F(RichMessageWebTest, EveryCardShowsItsSenderAndTimeOnItsSendersSide) {
    const auto row = [&](const chatlog::ChatLogItem_RichMessage& item) {
        return QStringLiteral("document.querySelector('[chatlogitem=\"%1\"]')").arg(item.itemId());
    };
    const auto text = [&](const chatlog::ChatLogItem_RichMessage& item, const char* selector) {
        return js(QStringLiteral("(function(){var e=%1.querySelector('%2');"
                                 "return e?e.textContent:'(none)';})()")
                      .arg(row(item), QString::fromLatin1(selector)))
            .toString();
    };
    // How far the bubble is from the log's left and right edges, and whether the avatar is on
    // its right.
    struct Place {
        double left = 0;
        double right = 0;
        bool avatarRight = false;
    };
    const auto place = [&](const chatlog::ChatLogItem_RichMessage& item) {
        const QVariantList box =
            js(QStringLiteral("(function(){var r=%1.querySelector('.richmessage')"
                              ".getBoundingClientRect();var a=%1.querySelector('.avatar')"
                              ".getBoundingClientRect();var w=document.documentElement"
                              ".clientWidth;return [r.left,w-r.right,a.left>=r.right];})()")
                   .arg(row(item)))
                .toList();
        return Place{box.value(0).toDouble(), box.value(1).toDouble(), box.value(2).toBool()};
    };

    chatlog::ChatLogItem_RichMessage& theirs = showRich("<div class=card>Happy birthday!</div>");
    EXPECT_EQ(text(theirs, ".richhead .nickname"), QStringLiteral("Ann"));
    EXPECT_FALSE(text(theirs, ".richhead .timestamp").isEmpty());
    EXPECT_NE(text(theirs, ".richhead .timestamp"), QStringLiteral("(none)"));
    EXPECT_LT(place(theirs).left, 60);
    EXPECT_FALSE(place(theirs).avatarRight);

    chatlog::ChatLogItem_RichMessage& mine = showRich("<div class=card>Thank you!</div>", true);
    EXPECT_EQ(text(mine, ".richhead .nickname"), QStringLiteral("Myself"));
    EXPECT_NE(text(mine, ".richhead .timestamp"), QStringLiteral("(none)"));
    EXPECT_LT(place(mine).right, 60);
    EXPECT_TRUE(place(mine).avatarRight);

    chatlog::ChatLogItem_RichMessage& filled =
        showRich("<div class=card><b class=nickname></b> <i class=timestamp></i> sends cake</div>");
    EXPECT_EQ(text(filled, ".richhead"), QStringLiteral("(none)"));
    EXPECT_EQ(text(filled, ".nickname"), QStringLiteral("(none)"));
    const QString document = documentOf(filled);
    EXPECT_TRUE(document.contains(QStringLiteral("<b class=\"nickname\">Ann</b>")))
        << document.toStdString();
    EXPECT_FALSE(document.contains(QStringLiteral("<i class=\"timestamp\"></i>")));
}

} // namespace
} // namespace qvtest
