// A rich message's markup reaches no reader of Qt's that loads files or takes time without
// bound: its text comes from the cleaned tree, and its cleaning can run away from the window.

#include "ui/quorvane/chatlog/tests/ChatLogFixture.h"

#include "core/api/Contact.h"
#include "core/api/Message.h"
#include "ui/common/tests/QStringPrinter.h"
#include "ui/quorvane/chatlog/ChatLogRichMessageItem.h"
#include "ui/quorvane/chatlog/RichMessageFragment.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>

namespace qvtest {
namespace {

QByteArray jpeg() {
    return QByteArray::fromHex("ffd8ffe000064a46ffd9ffd9");
}

// A named pipe that tells whether anything opened it to read: a writer waits for a reader on a
// thread of its own. A reader that finds it gets the end of the file at once, so the old way
// of reading markup (which loads what the markup names) ends and is caught, rather than
// waiting for good.
class WatchedPipe {
public:
    explicit WatchedPipe(std::string path) : path_(std::move(path)) {
        if (::mkfifo(path_.c_str(), 0600) != 0) {
            return;
        }
        writer_ = std::thread([this] {
            const int fd = ::open(path_.c_str(), O_WRONLY);
            if (fd >= 0) {
                if (!released_) {
                    opened_ = true;
                }
                ::close(fd);
            }
        });
    }
    ~WatchedPipe() { release(); }
    WatchedPipe(const WatchedPipe&) = delete;
    WatchedPipe& operator=(const WatchedPipe&) = delete;

    [[nodiscard]] bool made() const { return writer_.joinable(); }
    [[nodiscard]] const std::string& path() const { return path_; }
    // Whether anything but this opened it; the writer is let go.
    [[nodiscard]] bool opened() {
        release();
        return opened_;
    }

private:
    void release() {
        if (!writer_.joinable()) {
            return;
        }
        released_ = true;
        const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK);
        writer_.join();
        if (fd >= 0) {
            ::close(fd);
        }
    }

    std::string path_;
    std::thread writer_;
    std::atomic<bool> released_{false};
    std::atomic<bool> opened_{false};
};

// The program's resident memory, in bytes.
std::size_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    std::size_t resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

class RichMessageCleaningTest : public ChatLogFixture {
protected:
    RichMessageCleaningTest() { loadPage(); }

    chatlog::ChatLogItem_RichMessage& addCard(const QByteArray& html) {
        Q::Contact* ann = makeContact(7, "Ann");
        view->addMessage(makeMessage(ann, ann, "image/jpeghtml", jpeg() + html));
        return dynamic_cast<chatlog::ChatLogItem_RichMessage&>(*view->items().back());
    }
};

// Cards that name a local file where a rich-text reader would load it: the whole path of a
// rich message (cleaning, its text, its frame, the text mode) opens none of them, and a card
// that names an endless file leaves the program's memory as it was.
TEST_F(RichMessageCleaningTest, NoFileACardNamesIsOpened) {
    const std::string directory = folder.path();
    const QByteArray forms[] = {
        "<style>@import \"%1\";</style><p>a</p>",
        "<table background=\"%1\"><tr><td>b</td></tr></table>",
        "<body background=\"%1\"><p style=\"background-image:url('%1')\">c</p>",
        "<style>p{background:url(\"%1\")}</style><img src=\"%1\"><p>d</p>",
    };
    int n = 0;
    for (const QByteArray& form : forms) {
        WatchedPipe pipe(directory + "/pipe" + std::to_string(n++));
        ASSERT_TRUE(pipe.made());
        QByteArray card = form;
        card.replace("%1", QByteArray::fromStdString(pipe.path()));
        SCOPED_TRACE(card.toStdString());
        chatlog::ChatLogItem_RichMessage& item = addCard(card);
        item.showAsText();
        EXPECT_FALSE(item.messageElement()->innerText().isEmpty());
        ASSERT_FALSE(pipe.opened());
        const std::optional<chatlog::RichFrameContent> content = chatlog::cleanRichMessage(card);
        ASSERT_TRUE(content.has_value());
        EXPECT_FALSE(content->body.contains(QString::fromStdString(pipe.path())));
        EXPECT_FALSE(content->styleSheet.contains(QString::fromStdString(pipe.path())));
    }
    // The 59-byte card that grew the program by gigabytes.
    const std::size_t before = residentBytes();
    for (const QByteArray& card :
         {QByteArray("<style>@import \"/dev/zero\";</style>"),
          QByteArray("<table background=\"/dev/zero\"><tr><td>x</td></tr></table>")}) {
        chatlog::ChatLogItem_RichMessage& item = addCard(card);
        item.showAsText();
    }
    EXPECT_LT(residentBytes(), before + 50 * 1024 * 1024);
}

// The text of a card (for the text mode, previews, copies and search) is what its cleaned tree
// shows: no style, script or dropped element, and blocks on lines of their own.
TEST_F(RichMessageCleaningTest, TheTextIsWhatTheCleanedCardShows) {
    chatlog::ChatLogItem_RichMessage& item =
        addCard("<style>p{color:red}</style><h1>Happy <b>birthday</b></h1><p>Tom &amp; Jerry"
                "</p><script>no()</script><form><input value=no><button>Send</button></form>");
    item.showAsText();
    EXPECT_EQ(item.messageElement()->innerText(),
              QStringLiteral("Happy birthday\nTom & Jerry\nSend"));
}

// The asynchronous entry returns before the work runs, and the answer comes through the
// runner's done; the worst shapes at the input bound come back cleaned within the bounds.
TEST(RichMessageCleaning, CleanAsyncReturnsAtOnceAndAnswersThroughTheRunner) {
    QByteArray worst = "<p>";
    for (int i = 0; i < 500; ++i) {
        worst += "<b id=f" + QByteArray::number(i) + ">";
    }
    while (worst.size() + 12 <= static_cast<qsizetype>(chatlog::kMaxRichFragmentBytes)) {
        worst += "<div>x</div>";
    }
    std::function<void()> work;
    std::function<void()> done;
    std::optional<chatlog::RichFrameContent> answer;
    bool answered = false;
    chatlog::cleanAsync(
        worst,
        [&](std::function<void()> w, std::function<void()> d) {
            work = std::move(w);
            done = std::move(d);
        },
        [&](std::optional<chatlog::RichFrameContent> content) {
            answered = true;
            answer = std::move(content);
        });
    ASSERT_TRUE(work && done);
    EXPECT_FALSE(answered);
    // The work runs on a thread of its own, as the log's queue runs it.
    std::thread(work).join();
    EXPECT_FALSE(answered);
    done();
    ASSERT_TRUE(answered);
    ASSERT_TRUE(answer.has_value());
    EXPECT_LE(answer->body.toUtf8().size(), 512 * 1024);
    EXPECT_TRUE(answer->text.startsWith(QStringLiteral("x")));
}

} // namespace
} // namespace qvtest
