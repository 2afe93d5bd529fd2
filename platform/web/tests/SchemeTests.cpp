/*
 * Exercises the custom scheme protocols without a web engine: each load is built directly on an
 * address, started, and judged by what the recording Client received. Fetcher and DeferredMaker
 * hold completions back until the test releases them, which lets it stop a load or drop a
 * registration in between. The memory tests follow bytes from registration to address to load and
 * past the end of the registration. The remaining tests check query parsing, also from several
 * threads, and the rules for bundle paths and page navigation.
 */
#include "platform/web/BundleScheme.h"
#include "platform/web/GuardedWebPage.h"
#include "platform/web/ImageMessageURLProtocol.h"
#include "platform/web/MemoryURLProtocol.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <thread>
#include <vector>

namespace {

// Records what a protocol reports.
struct Client final : web::URLLoadingClient {
    void didLoad(const QByteArray& type, const QByteArray& body, bool canCache) override {
        loads.push_back({type, body, canCache});
    }
    void didFail(int errorCode, const QVariantMap& info) override {
        failures.push_back(errorCode);
        // Holds the information of the latest failure, while the codes of all failures are kept in
        // order.
        userInfo = info;
    }
    struct Load {
        QByteArray type;
        QByteArray body;
        bool cacheable = false;
    };
    std::vector<Load> loads;
    std::vector<int> failures;
    QVariantMap userInfo;
};

// Answers image requests when the test says so.
struct Fetcher final : web::ImageMessageFetcher {
    std::uint64_t fetch(const QString& url, bool thumbnail, Completion done) override {
        requests.push_back({url, thumbnail});
        // Tickets count from 1, so 0 is not handed out here.
        completions[++last] = std::move(done);
        return last;
    }
    void clearCompletion(std::uint64_t ticket) override { completions.erase(ticket); }
    void reply(int code, const QByteArray& data) {
        // Answers the latest request. When its ticket was cleared or already answered, nothing is
        // found and the call does nothing.
        auto found = completions.find(last);
        if (found != completions.end()) {
            // Taken out of the map before it runs, so that a completion which calls the fetcher
            // again does not disturb the entry in use.
            auto done = found->second;
            completions.erase(found);
            done(code, data);
        }
    }
    std::vector<std::pair<QString, bool>> requests;
    std::map<std::uint64_t, Completion> completions;
    std::uint64_t last = 0;
};

TEST(MemoryBuffers, ServeOnlyRegisteredBytesWhileRegistered) {
    auto registration = web::MemoryBuffers::add("0123456789", "text/plain");
    ASSERT_TRUE(registration.isValid());
    const QString url = registration.url();
    // A number of the registration's own, nothing of where the bytes lie.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^memory://n[1-9][0-9]*/10/text/plain$"))
                    .match(url)
                    .hasMatch())
        << url.toStdString();
    EXPECT_TRUE(url.endsWith(QStringLiteral("/10/text/plain")));

    Client client;
    web::MemoryURLProtocol load(QUrl(url), client);
    load.startLoading();
    ASSERT_EQ(client.loads.size(), 1u);
    EXPECT_EQ(client.loads[0].body, QByteArray("0123456789"));
    EXPECT_EQ(client.loads[0].type, QByteArray("text/plain"));
    EXPECT_FALSE(client.loads[0].cacheable);

    // A wrong length or type, or an address nobody registered, reads nothing.
    const QString address = url.mid(9).section(u'/', 0, 0);
    // If the address part is "n5", the third and fourth entries are "5" and "n05": the letter is
    // required and a leading zero is refused, so a buffer has just one spelling.
    for (const QString& forged :
         {QStringLiteral("memory://%1/11/text/plain").arg(address),
          QStringLiteral("memory://%1/10/text/html").arg(address),
          QStringLiteral("memory://%1/10/text/plain").arg(address.mid(1)),
          QStringLiteral("memory://n0%1/10/text/plain").arg(address.mid(1)),
          QStringLiteral("memory://n999999999/10/text/plain"), QStringLiteral("memory://garbage"),
          QStringLiteral("memory://")}) {
        Client other;
        web::MemoryURLProtocol forgedLoad{QUrl(forged), other};
        forgedLoad.startLoading();
        EXPECT_TRUE(other.loads.empty()) << forged.toStdString();
        // Exactly one failure, so a refused load neither stays silent nor reports twice.
        EXPECT_EQ(other.failures.size(), 1u) << forged.toStdString();
    }

    // Gone with its registration, and the address is never handed out again.
    registration = {};
    Client after;
    web::MemoryURLProtocol gone(QUrl(url), after);
    gone.startLoading();
    EXPECT_TRUE(after.loads.empty());
    // The bytes and type are the same as before and each registration goes at the end of its turn,
    // which would expose an address made from the content or a number used again.
    for (int i = 0; i < 20; ++i) {
        auto again = web::MemoryBuffers::add("0123456789", "text/plain");
        EXPECT_NE(again.url(), url);
    }
}

TEST(MemoryBuffers, RefuseTypesThatCannotTravelInTheAddress) {
    EXPECT_FALSE(web::MemoryBuffers::add("x", "").isValid());
    EXPECT_FALSE(web::MemoryBuffers::add("x", "text/plain; charset=utf-8").isValid());
    // The two lengths mark the limit: 127 characters of type are accepted, 128 are not.
    EXPECT_FALSE(web::MemoryBuffers::add("x", QByteArray(128, 'a')).isValid());
    EXPECT_TRUE(web::MemoryBuffers::add("x", QByteArray(127, 'a')).isValid());
    // Fixed bytes may not be empty; a length of 0 in an address stands for bytes made when asked.
    EXPECT_FALSE(web::MemoryBuffers::add(QByteArray(), "text/plain").isValid());
}

// A maker whose answers wait until the test gives them, counting what it was asked.
struct DeferredMaker {
    web::MemoryBuffers::Maker maker() {
        // The maker points back at this object, so the object must outlive the registrations that
        // may call it. The tests declare it first for that reason.
        return [this](web::MemoryBuffers::Reply reply) {
            ++asked;
            replies.push_back(std::move(reply));
        };
    }
    void answer(const QByteArray& bytes) {
        // Moved out before the loop, so a reply that leads to another request adds to a fresh list
        // and not to the one being walked.
        std::vector<web::MemoryBuffers::Reply> now = std::move(replies);
        replies.clear();
        for (auto& reply : now) {
            reply(bytes);
        }
    }
    int asked = 0;
    std::vector<web::MemoryBuffers::Reply> replies;
};

void loadAddress(const web::MemoryBuffers::Registration& registration, Client& client,
                 std::optional<web::MemoryURLProtocol>& load) {
    // The load is built in place because protocols cannot be copied. The caller keeps the
    // optional, since the load must still exist when a late answer comes.
    load.emplace(QUrl(registration.url()), client);
    load->startLoading();
}

// Bytes made when asked: one making serves every load waiting for it, the result is kept
// while it is among the most recent within the bound and made again after, and a load finds
// nothing when the maker fails, the registration goes first or the load was stopped.
TEST(MemoryBuffers, BytesMadeWhenAskedAreMadeOnceKeptWithinTheBoundAndMadeAgain) {
    DeferredMaker document;
    auto registration = web::MemoryBuffers::addMadeWhenAsked("text/html", document.maker());
    ASSERT_TRUE(registration.isValid());
    // The length is 0 because the size is not known when the address is made.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^memory://n[1-9][0-9]*/0/text/html$"))
                    .match(registration.url())
                    .hasMatch())
        << registration.url().toStdString();
    const QString specifier = registration.url().mid(9);
    // The type can be told before any bytes exist; lookup finds nothing until they have been made,
    // and does not start the making.
    EXPECT_EQ(web::MemoryBuffers::typeOf(specifier), QByteArray("text/html"));
    EXPECT_FALSE(web::MemoryBuffers::lookup(specifier).has_value());

    // Two loads while it is being made, one making; a stopped load hears nothing.
    Client first;
    Client second;
    Client stopped;
    std::optional<web::MemoryURLProtocol> firstLoad;
    std::optional<web::MemoryURLProtocol> secondLoad;
    std::optional<web::MemoryURLProtocol> stoppedLoad;
    loadAddress(registration, first, firstLoad);
    loadAddress(registration, second, secondLoad);
    loadAddress(registration, stopped, stoppedLoad);
    // Stopping one waiting load must not cancel the making the other two depend on.
    stoppedLoad->stopLoading();
    EXPECT_EQ(document.asked, 1);
    EXPECT_TRUE(first.loads.empty());
    // 300 * 1024 is 307200, the length tried in a forged address further down.
    const QByteArray bytes(300 * 1024, 'd');
    document.answer(bytes);
    ASSERT_EQ(first.loads.size(), 1u);
    ASSERT_EQ(second.loads.size(), 1u);
    EXPECT_EQ(first.loads[0].body, bytes);
    EXPECT_EQ(second.loads[0].type, QByteArray("text/html"));
    EXPECT_TRUE(stopped.loads.empty());
    EXPECT_TRUE(stopped.failures.empty());
    // Kept: served again without making.
    Client again;
    std::optional<web::MemoryURLProtocol> againLoad;
    loadAddress(registration, again, againLoad);
    // The load is answered within startLoading, with no call of answer in between.
    ASSERT_EQ(again.loads.size(), 1u);
    EXPECT_EQ(document.asked, 1);

    // Others made after it push it out of the bound; what stays kept never passes it.
    const std::size_t heldBefore = web::MemoryBuffers::heldBytes();
    std::vector<web::MemoryBuffers::Registration> others;
    const QByteArray other(512 * 1024, 'o');
    // Two more than fit: were the bound 4 MiB, 512 KiB pieces would give 8 + 2 = 10, enough to
    // push out the document and the oldest of the pieces.
    const std::size_t count = web::MemoryBuffers::kMaxMadeBytes / other.size() + 2;
    for (std::size_t i = 0; i < count; ++i) {
        // The third argument supplies bytes as already made. The maker would answer with nothing,
        // so finding the last one below proves that these bytes were kept.
        others.push_back(web::MemoryBuffers::addMadeWhenAsked(
            "text/html", [](const web::MemoryBuffers::Reply& reply) { reply({}); }, other));
    }
    // Taking off the earlier total and adding the document's size leaves what the made bytes hold
    // now, without anything else that was held before.
    EXPECT_LE(web::MemoryBuffers::heldBytes() - heldBefore + bytes.size(),
              web::MemoryBuffers::kMaxMadeBytes);
    // The document was the oldest, so it went first, while the newest piece is still there.
    EXPECT_FALSE(web::MemoryBuffers::lookup(specifier).has_value());
    EXPECT_TRUE(web::MemoryBuffers::lookup(others.back().url().mid(9)).has_value());
    Client remade;
    std::optional<web::MemoryURLProtocol> remadeLoad;
    loadAddress(registration, remade, remadeLoad);
    // The address stays valid after its bytes were dropped; loading it asks the maker a second
    // time.
    EXPECT_EQ(document.asked, 2);
    document.answer(bytes);
    ASSERT_EQ(remade.loads.size(), 1u);
    EXPECT_EQ(remade.loads[0].body, bytes);

    // A made address with a length, or another type, names nothing.
    for (const QString& forged :
         {QString(registration.url()).replace(QStringLiteral("/0/"), QStringLiteral("/307200/")),
          QString(registration.url())
              .replace(QStringLiteral("text/html"), QStringLiteral("text/plain"))}) {
        // The length 307200 is the true size of the bytes, and is refused all the same: such an
        // address must say 0.
        Client client;
        web::MemoryURLProtocol forgedLoad(QUrl(forged), client);
        forgedLoad.startLoading();
        EXPECT_TRUE(client.loads.empty()) << forged.toStdString();
        EXPECT_EQ(client.failures, std::vector<int>{404}) << forged.toStdString();
    }

    // A failing maker fails the load; so does the registration going while it is made, and
    // the maker's late answer then reaches nobody.
    auto failing = web::MemoryBuffers::addMadeWhenAsked(
        "text/html", [](const web::MemoryBuffers::Reply& reply) { reply({}); });
    Client failed;
    std::optional<web::MemoryURLProtocol> failedLoad;
    loadAddress(failing, failed, failedLoad);
    // The maker answers with empty bytes inside startLoading, and empty bytes count as a failure.
    EXPECT_EQ(failed.failures, std::vector<int>{404});
    Client orphan;
    std::optional<web::MemoryURLProtocol> orphanLoad;
    DeferredMaker slow;
    auto going = web::MemoryBuffers::addMadeWhenAsked("text/html", slow.maker());
    loadAddress(going, orphan, orphanLoad);
    going = {};
    // The failure comes as soon as the registration goes, without waiting for the maker.
    EXPECT_EQ(orphan.failures, std::vector<int>{404});
    // The reply is still held by the maker and must be harmless to call now that its registration
    // is gone.
    slow.answer(bytes);
    EXPECT_TRUE(orphan.loads.empty());
    // Without a maker function there is nothing to ask, so the registration is refused at once.
    EXPECT_FALSE(web::MemoryBuffers::addMadeWhenAsked("text/html", {}).isValid());
}

TEST(ImageMessageProtocol, AsksForThePictureAndMapsFailures) {
    EXPECT_TRUE(web::VXImageMessageURLProtocol::canInitWithRequest(QUrl("quorvane-image://x")));
    EXPECT_TRUE(web::VXImageMessageURLProtocol::canInitWithRequest(QUrl("QUORVANE-IMAGE://x")));
    EXPECT_FALSE(web::VXImageMessageURLProtocol::canInitWithRequest(QUrl("http://x")));

    // The picture's address is escaped as a whole, so its own colon and slashes do not mix with
    // those of the outer address; "?thumb=1" stays outside it.
    const QUrl thumb("quorvane-image:http%3A%2F%2Fwww.quorvane.example%2Fa.jpg?thumb=1");
    Fetcher fetcher;
    Client client;
    web::VXImageMessageURLProtocol load(thumb, client, fetcher);
    load.startLoading();
    ASSERT_EQ(fetcher.requests.size(), 1u);
    EXPECT_EQ(fetcher.requests[0].first, QStringLiteral("http://www.quorvane.example/a.jpg"));
    EXPECT_TRUE(fetcher.requests[0].second);
    fetcher.reply(0, "JPEG");
    ASSERT_EQ(client.loads.size(), 1u);
    // The fetcher passed bytes without a type, so the protocol names the type itself.
    EXPECT_EQ(client.loads[0].type, QByteArray("image/jpeg"));
    EXPECT_EQ(client.loads[0].body, QByteArray("JPEG"));

    // Pairs of a fetcher code and the failure expected for it; 5 stands for a code without a
    // mapping of its own and gives 999.
    for (const auto& [code, error] :
         std::vector<std::pair<int, int>>{{2, 404}, {13, 403}, {5, 999}}) {
        Client failing;
        web::VXImageMessageURLProtocol full(
            QUrl("quorvane-image:http%3A%2F%2Fwww.quorvane.example%2Fa.jpg?thumb=0"), failing,
            fetcher);
        full.startLoading();
        EXPECT_FALSE(fetcher.requests.back().second);
        fetcher.reply(code, {});
        ASSERT_EQ(failing.failures, std::vector<int>{error}) << code;
        // The mapped code loses detail, so the fetcher's own code and the decoded address must
        // travel in the user information.
        EXPECT_EQ(failing.userInfo.value(QStringLiteral("QuorvaneErrorCode")).toInt(), code);
        EXPECT_EQ(failing.userInfo.value(QStringLiteral("URL")).toString(),
                  QStringLiteral("http://www.quorvane.example/a.jpg"));
    }
}

TEST(ImageMessageProtocol, StoppedLoadsHearNothingAndBadAddressesSendNothing) {
    Fetcher fetcher;
    Client client;
    {
        web::VXImageMessageURLProtocol load(
            QUrl("quorvane-image:http%3A%2F%2Fwww.quorvane.example%2Fa.jpg"), client, fetcher);
        load.startLoading();
        // Stopping has to clear the ticket at the fetcher, so that the reply below finds no
        // completion to run.
        load.stopLoading();
        fetcher.reply(0, "late");
    }
    EXPECT_TRUE(client.loads.empty());
    EXPECT_TRUE(client.failures.empty());

    // Taken before the bad addresses, so that the comparison at the end shows that none of them
    // reached the fetcher.
    const std::size_t sent = fetcher.requests.size();
    // No picture address at all, in three spellings, then a file, a web address without a host, a
    // script and an unescaped host: each must fail on its own.
    for (const char* address :
         {"quorvane-image:?thumb=1", "quorvane-image:", "quorvane-image://?thumb=1",
          "quorvane-image:file%3A%2F%2F%2Fetc%2Fpasswd", "quorvane-image:http%3A%2F%2F%2Fnohost",
          "quorvane-image:javascript%3Aalert(1)", "quorvane-image://host/x"}) {
        Client bad;
        web::VXImageMessageURLProtocol load{QUrl(address), bad, fetcher};
        load.startLoading();
        EXPECT_EQ(bad.failures.size(), 1u) << address;
    }
    EXPECT_EQ(fetcher.requests.size(), sent);
}

TEST(URLProtocol, ReadsQueryValues) {
    Client client;
    // Mixes both separators, repeats "a" to show that the first value wins, and gives "c" no "=".
    web::VXURLProtocol load(QUrl("x-test://h/p?a=1;b=two%20words&a=3&c&d=%C3%A9"), client);
    EXPECT_EQ(load.queryStringValueForKey("a"), QStringLiteral("1"));
    EXPECT_EQ(load.queryStringValueForKey("b"), QStringLiteral("two words"));
    // A key without "=" is present with an empty value, unlike "e" below, which is absent.
    EXPECT_EQ(load.queryStringValueForKey("c"), QString());
    EXPECT_EQ(load.queryStringValueForKey("d"), QStringLiteral("\u00e9"));
    EXPECT_FALSE(load.queryStringValueForKey("e").has_value());
    EXPECT_FALSE(web::VXURLProtocol::canInitWithRequest(QString(), QUrl("x-test://h")));
}

// Every lookup shares one compiled separator; lookups on several threads at once read the
// same values as one alone.
TEST(URLProtocol, QueryValuesAreTheSameOnEveryThread) {
    // Doubled separators leave empty pairs, which is why the empty key is found with an empty
    // value. "%7A=%26" reads as "z" with the value "&", and the plus in "a+b" as a space.
    const QUrl url("x-test://h/p?;;x=1&&y=a+b;%7A=%26&x=2");
    // Each call builds its own client and load, so the threads share just the constant address and
    // the compiled separator.
    const auto read = [&url] {
        Client client;
        const web::VXURLProtocol load(url, client);
        return std::vector<std::optional<QString>>{
            load.queryStringValueForKey("x"), load.queryStringValueForKey("y"),
            load.queryStringValueForKey("z"), load.queryStringValueForKey("")};
    };
    const std::vector<std::optional<QString>> expected{QStringLiteral("1"), QStringLiteral("a b"),
                                                       QStringLiteral("&"), QString()};
    // Settles the values on one thread first and ends the test if they are wrong, so a mismatch
    // below points to the threads.
    ASSERT_EQ(read(), expected);
    std::vector<std::thread> threads;
    // Atomic because the four threads add to it during their 2000 reads in all.
    std::atomic<int> mismatches{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                if (read() != expected) {
                    ++mismatches;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        // The threads use local variables by reference, so they must end before the count is read
        // and the test returns.
        thread.join();
    }
    EXPECT_EQ(mismatches.load(), 0);
}

TEST(BundleScheme, ServesOnlyThePagesFolders) {
    // The host is checked and dropped, and the path is put behind ":" to name a Qt resource.
    EXPECT_EQ(web::BundleURLProtocol::resourcePath(
                  QUrl("quorvane-bundle://app/chatlog/ChatLogView.html")),
              QStringLiteral(":/chatlog/ChatLogView.html"));
    EXPECT_EQ(web::BundleURLProtocol::resourcePath(QUrl("quorvane-bundle://app/images/a.png")),
              QStringLiteral(":/images/a.png"));
    // An unlisted folder, another host, a step upwards written plainly and in escapes, and another
    // scheme: each gives an empty path.
    for (const char* refused :
         {"quorvane-bundle://app/secret/x", "quorvane-bundle://other/chatlog/x",
          "quorvane-bundle://app/chatlog/../secret", "quorvane-bundle://app/chatlog/%2E%2E/x",
          "file:///chatlog/x"}) {
        EXPECT_TRUE(web::BundleURLProtocol::resourcePath(QUrl(refused)).isEmpty()) << refused;
    }
}

TEST(GuardedWebPage, LetsOnlyTheFirstLoadOfItsOwnPageThrough) {
    const QUrl own("quorvane-bundle://app/chatlog/ChatLogView.html");
    // Shared by the calls below, whose order matters: the two refusals must leave it set, and the
    // first permitted load uses it up, so the same call made again is refused.
    bool pending = true;
    EXPECT_FALSE(web::GuardedWebPage::allowsNavigation(own, QUrl("http://x"), true, pending));
    EXPECT_FALSE(web::GuardedWebPage::allowsNavigation(own, own, false, pending));
    EXPECT_TRUE(web::GuardedWebPage::allowsNavigation(own, own, true, pending));
    EXPECT_FALSE(web::GuardedWebPage::allowsNavigation(own, own, true, pending));
}

} // namespace
