// A message's styled text (links, emoticons, group links and line breaks, written out as the
// log's HTML) against escaping the same text as plain HTML, the least any rendering does:
// ordinary chat text, and a text of "[ " alone, each at 64 KiB (the most the log shows of a
// message) and at 1 MiB, where a cost that grows faster than the text would show. The two
// sides are sampled in turn.
// Then the work of a 16 MiB message arriving in a log: its row made and written out as the
// page gets it, all in one turn of the main loop, against the 50 ms that such a turn may take.

#include "benchmarks/common/Compare.h"
#include "core/api/ApiContacts.h"
#include "core/api/ApiMessages.h"
#include "core/api/ApiServices.h"
#include "core/api/Contact.h"
#include "core/api/DataStoreObjects.h"
#include "platform/foundation/UserDefaults.h"
#include "ui/common/DomNode.h"
#include "ui/quorvane/chatlog/ChatLogController.h"
#include "ui/quorvane/chatlog/ChatLogEnvironment.h"
#include "ui/quorvane/chatlog/ChatLogView.h"
#include "ui/quorvane/chatlog/MemoryChatLogPage.h"
#include "ui/quorvane/chatlog/VXStyledTextParser.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr qsizetype kShown = 64 * 1024;
constexpr qsizetype kLarge = 1024 * 1024;
constexpr double kGoal = 0.25;
constexpr double kTaskBudgetMs = 50;

// Messages as people write them: mostly words, some emoticons, links and group names, line
// breaks, markup characters, accented letters, CJK and emoji.
QString chatText(qsizetype size) {
    const char* const lines[] = {
        "Hey, are you coming tonight? :)\n",
        "sure, see you at 8 ;-) bring the pizza (pi)\n",
        "look at this www.example.com/photos/2024/summer it's great :D\n",
        "Tom & Jerry <3 \"quotes\" and 'apostrophes' are fine\n",
        "join us in [Hiking Friends] or [Board Games Tuesday] if you like\n",
        "caf\u00e9 na\u00efve r\u00e9sum\u00e9 \u2014 \u201cfancy\u201d \u20ac5\u2026\n",
        "\u4e2d\u6587\u6d88\u606f \U0001F600\U0001F44D\n",
        "https://example.org/watch?v=abc&t=42s (y) +1\n",
        "ok\r\n",
        "plain words keep coming in long runs without anything special in them at all, "
        "just what people say to each other every day of the week\n",
    };
    QString text;
    text.reserve(size + 256);
    for (std::size_t i = 0; text.size() < size; ++i) {
        text += QString::fromUtf8(lines[(i * 7 + i / 3) % std::size(lines)]);
    }
    text.truncate(size);
    return text;
}

QString bracketText(qsizetype size) {
    QString text;
    text.reserve(size);
    while (text.size() < size) {
        text += QStringLiteral("[ ");
    }
    return text;
}

chatlog::VXStyledTextParser logParser() {
    // As the log's text rows use it.
    chatlog::VXStyledTextParser parser;
    parser.parseLineBreaks = true;
    parser.parseURLs = true;
    parser.parseEmoticons = true;
    parser.parseGroupNames = true;
    parser.smileySize = 16;
    return parser;
}

void compareWithEscape(const std::string& name, const QString& text) {
    const qvbench::Work styled = [&](std::size_t iterations) {
        for (std::size_t i = 0; i < iterations; ++i) {
            QString html;
            chatlog::VXStyledTextParser parser = logParser();
            parser.parseText(text, html);
            qvbench::Keep(html.size());
        }
    };
    const qvbench::Work escape = [&](std::size_t iterations) {
        for (std::size_t i = 0; i < iterations; ++i) {
            const QString html = ui::escapeHTML(text);
            qvbench::Keep(html.size());
        }
    };
    const qvbench::Result result = qvbench::Compare(styled, escape);
    std::printf("%s: %lld characters, styled %.1f MiB/s, escaped %.1f MiB/s\n", name.c_str(),
                static_cast<long long>(text.size()),
                static_cast<double>(text.size()) * 2 / (1 << 20) / result.oursSeconds,
                static_cast<double>(text.size()) * 2 / (1 << 20) / result.theirsSeconds);
    qvbench::PrintRatio(name, result, kGoal, "per text");
}

struct Controller final : chatlog::ChatLogController, chatlog::JoinHelper {
    void chatLogLoaded() override { view->addHistoryScrollIndicator(); }
    void downloadMessageHistory(int, int) override {}
    int nHistoryDownloadRow() const override { return 0; }
    chatlog::JoinHelper& joinHelper() override { return *this; }
    void setGroupName(const QString&) override {}
    void joinGroup() override {}
    chatlog::ChatLogView* view = nullptr;
};

// Milliseconds of one turn that takes a 16 MiB message into a log: the row is made and
// written out, and the page's update is encoded as the web page would get it.
double hugeMessageTurnMs(const QByteArray& payload) {
    QTemporaryDir folder;
    platform::UserDefaults::setStandard(
        std::make_unique<platform::UserDefaults>(folder.path().toStdString() + "/quorvane.ini"));
    std::optional<vexilon::DataStoreObjects> store;
    store.emplace();
    ServiceHandle* service = api::VX_GetMyService();
    VX_CONTACTDATA contact;
    contact.uFlags =
        VX_CONTACTDATA::kContactId | VX_CONTACTDATA::kService | VX_CONTACTDATA::kNickname;
    contact.contactId = 2;
    contact.hService = service;
    contact.szNickname = "Ann";
    Q::Contact* ann = api::VX_CreateContact(&contact);
    VX_MESSAGEDATA record;
    record.uFlags = VX_MESSAGEDATA::kSource | VX_MESSAGEDATA::kTarget | VX_MESSAGEDATA::kType |
                    VX_MESSAGEDATA::kData | VX_MESSAGEDATA::kComplete |
                    VX_MESSAGEDATA::kDeliveryType;
    record.hSource = ann;
    record.hTarget = ann;
    record.szType = "text/plain";
    record.pData = payload.constData();
    record.cbData = static_cast<std::uint64_t>(payload.size());
    record.isComplete = true;
    record.deliveryType = 1;
    Q::Message* message = api::VX_CreateMessage(&record);

    double ms = 0;
    {
        chatlog::MemoryChatLogPage page;
        chatlog::ChatLogView view(page, chatlog::SystemChatLogEnvironment::shared());
        Controller controller;
        controller.view = &view;
        view.setController(&controller);
        view.awakeFromNib();
        page.finishLoading();

        QElapsedTimer clock;
        clock.start();
        view.addMessage(message);
        const ui::DomNode& row = page.row(page.rowCount() - 1);
        const QJsonArray update{QStringLiteral("a"), QStringLiteral("2"), row.outerHTML()};
        const QByteArray json = QJsonDocument(QJsonArray{update}).toJson(QJsonDocument::Compact);
        qvbench::Keep(json.size());
        ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    }
    api::VX_ReleaseMessage(message);
    api::VX_ReleaseContact(ann);
    api::VX_ReleaseService(service);
    store.reset();
    platform::UserDefaults::setStandard(nullptr);
    return ms;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    qvbench::ParseArguments(argc, argv);
    QGuiApplication app(argc, argv);

    compareWithEscape("styled_text_chat_64k_vs_escape", chatText(kShown));
    compareWithEscape("styled_text_chat_1m_vs_escape", chatText(kLarge));
    compareWithEscape("styled_text_brackets_64k_vs_escape", bracketText(kShown));
    compareWithEscape("styled_text_brackets_1m_vs_escape", bracketText(kLarge));

    // The same turn for messages of "[ " and of chat text, each the median of a few (a quick run
    // takes one of 2 MiB).
    const qsizetype mebibytes = qvbench::FullOrQuick(16, 2);
    for (const bool brackets : {true, false}) {
        const qsizetype size = mebibytes * kLarge;
        const QByteArray payload = (brackets ? bracketText(size) : chatText(size)).toUtf8();
        std::vector<double> samples;
        for (int i = 0; i < qvbench::FullOrQuick(5, 1); ++i) {
            samples.push_back(hugeMessageTurnMs(payload));
        }
        std::sort(samples.begin(), samples.end());
        const double ms = samples[samples.size() / 2];
        const char* kind = brackets ? "brackets" : "chat";
        std::printf("%lld MiB message of %s into the log: %.2f ms in one turn\n",
                    static_cast<long long>(mebibytes), kind, ms);
        // The turn's budget over its time: at least 1 keeps the main loop free.
        std::printf("ratio styled_text_16m_%s_turn_vs_50ms = %.2f (goal >= 1.00)\n", kind,
                    ms > 0 ? kTaskBudgetMs / ms : 0.0);
    }
    return 0;
}
