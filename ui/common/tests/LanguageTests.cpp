/*
 * Checks how the device language is chosen from the system's preferences, how languages are
 * ordered by it, and how the list loaded from the server reaches a combo box model. Tests set the
 * preferences through a process-wide override held by a guard object, except for one that runs the
 * program again in a German environment. The data source sends its request when it is made; a fake
 * client holds the request until the test replies, so the states before and after a reply can both
 * be seen. The model resets as the source changes.
 */
#include "ui/common/LanguageComboModel.h"
#include "ui/common/LanguageDataSource.h"
#include "ui/common/QuorvaneLanguage.h"

#include "tests/support/FakeWebApiClient.h"
#include "tests/support/TestApplication.h"
#include "ui/common/tests/QStringPrinter.h"

#include <QGuiApplication>
#include <QLocale>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

using ui::QuorvaneLanguage;

// The system's preferred languages as a test gives them, for the test's life.
class PreferredLanguages {
public:
    // The override is global to the process, so one guard should live at a time: the destructor
    // clears the override and does not bring back an outer one.
    explicit PreferredLanguages(const QStringList& preferred) {
        QuorvaneLanguage::setPreferredLanguagesForTesting(preferred);
    }
    ~PreferredLanguages() { QuorvaneLanguage::setPreferredLanguagesForTesting(std::nullopt); }
    PreferredLanguages(const PreferredLanguages&) = delete;
    PreferredLanguages& operator=(const PreferredLanguages&) = delete;
};

const QuorvaneLanguage kSvenska(32, QStringLiteral("Svenska"), QStringLiteral("sv"));
const QuorvaneLanguage kEnglish(1, QStringLiteral("English"), QStringLiteral("en"));
const QuorvaneLanguage kArabic(14, QStringLiteral("العربية"), QStringLiteral("ar"));
const QuorvaneLanguage kDansk(24, QStringLiteral("Dansk"), QStringLiteral("da"));

// The list is taken by value, so the caller's order stays as it was. Comparing ids makes a failure
// show the whole order at once, and the stable sort keeps languages that compare equal in their
// given order.
std::vector<std::int64_t> sortedIds(std::vector<QuorvaneLanguage> list) {
    std::stable_sort(list.begin(), list.end(),
                     [](const auto& a, const auto& b) { return a.compare(b) < 0; });
    std::vector<std::int64_t> ids;
    for (const QuorvaneLanguage& language : list) {
        ids.push_back(language.languageID());
    }
    return ids;
}

TEST(QuorvaneLanguage, TheBuiltInTable) {
    const QMap<QString, QString>& table = QuorvaneLanguage::languages();
    // The size and the gaps belong together: ids up to 45 less the nine missing ones make 36.
    EXPECT_EQ(table.size(), 36);
    EXPECT_EQ(table.value(QStringLiteral("1")), QStringLiteral("English"));
    EXPECT_EQ(table.value(QStringLiteral("11")), QStringLiteral("简体中文"));
    EXPECT_EQ(table.value(QStringLiteral("45")), QStringLiteral("Български"));
    for (const char* missing : {"2", "5", "7", "8", "9", "23", "26", "38", "40"}) {
        EXPECT_FALSE(table.contains(QLatin1String(missing))) << missing;
    }
    EXPECT_STREQ(QuorvaneLanguage::countryCodeFromLanguage(1), "GB");
    EXPECT_STREQ(QuorvaneLanguage::countryCodeFromLanguage(37), "BR");
    // Ids outside the table and gaps within it give a null pointer and not an empty string, so
    // callers have to test before they use the text.
    for (const std::int64_t none : {0, 2, 40, 46, -1}) {
        EXPECT_EQ(QuorvaneLanguage::countryCodeFromLanguage(none), nullptr) << none;
    }
}

TEST(QuorvaneLanguage, DeviceLanguageFromThePreferredLanguages) {
    // The preferences are tried in order and the first that matches the table wins, whatever its
    // case: "DE" before "fr" gives 3. A region is ignored, but a script counts: "zh-Hans-CN" gives
    // 11, while "zh-hant" matches nothing and falls back to English, 1.
    struct Case {
        QStringList preferred;
        std::int64_t id;
    };
    for (const Case& c : {
             Case{{"de"}, 3},
             Case{{"zh-hans"}, 11},
             Case{{"zh-Hans"}, 11},
             Case{{"DE", "fr"}, 3},
             Case{{"fr", "de"}, 6},
             Case{{"pt"}, 17},
             Case{{}, 1},
             // The forms the system gives: a region, a script, "_" in place of "-".
             Case{{"de-DE"}, 3},
             Case{{"de_AT"}, 3},
             Case{{"fr-FR", "en-US"}, 6},
             Case{{"pt-BR"}, 17},
             Case{{"zh-Hans-CN"}, 11},
             // As the system gives them for zh_CN and zh_TW.
             Case{{"zh-CN", "zh-Hans-CN", "zh"}, 11},
             Case{{"zh-TW", "zh-Hant-TW"}, 1},
             Case{{"en-US", "de-DE"}, 1},
             Case{{"en-gb", "de"}, 1},
             // No table language: the next preferred one, else English.
             Case{{"zh-Hant-TW", "ja-JP"}, 19},
             Case{{"zh-hant"}, 1},
             Case{{"C"}, 1},
             Case{{"C", "sv-SE"}, 32},
             Case{{""}, 1},
         }) {
        EXPECT_EQ(QuorvaneLanguage::deviceLanguageFor(c.preferred), c.id)
            << c.preferred.join(',').toStdString();
    }
    // The table above passes its preferences as arguments. From here on they come from the
    // override, which the calls without arguments read.
    const PreferredLanguages danish({QStringLiteral("da")});
    EXPECT_EQ(QuorvaneLanguage::deviceLanguage(), 24);
    EXPECT_EQ(QuorvaneLanguage::deviceLanguageID(), 24);
    EXPECT_TRUE(kDansk.isDeviceLanguage());
    EXPECT_FALSE(kEnglish.isDeviceLanguage());
}

// The device language in a German desktop session: the system's locale is read once per
// process, so the checks run in a child of this program started with LANG=de_DE.UTF-8 alone
// (scripts/setup generates that locale).
TEST(QuorvaneLanguage, InAGermanSessionTheSystemsLanguageIsGerman) {
    // This condition tells the child from the parent. The child's environment meets it, so the
    // child goes on to the checks and does not start another one. The other three variables must
    // be empty because they take precedence over LANG.
    const bool germanSession = qEnvironmentVariable("LANG").startsWith(QStringLiteral("de_DE")) &&
                               qEnvironmentVariableIsEmpty("LC_ALL") &&
                               qEnvironmentVariableIsEmpty("LC_MESSAGES") &&
                               qEnvironmentVariableIsEmpty("LANGUAGE");
    if (!germanSession) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LANG"), QStringLiteral("de_DE.UTF-8"));
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"}) {
            environment.remove(QString::fromLatin1(name));
        }
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // On Linux this path names the running program itself, so the child is the same test
        // binary wherever it was built.
        child.start(QStringLiteral("/proc/self/exe"),
                    {QStringLiteral("--gtest_filter=QuorvaneLanguage."
                                    "InAGermanSessionTheSystemsLanguageIsGerman")});
        ASSERT_TRUE(child.waitForFinished(60000));
        const QByteArray output = child.readAll();
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        // An exit code of 0 is not enough: a filter that matches no test also succeeds. The line
        // with the count shows that the test really ran, and fails if it is renamed without
        // changing the filter.
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
        return;
    }
    // Only the process started in the German session gets here, with no override set, so the
    // answer comes from the system's locale.
    EXPECT_EQ(QuorvaneLanguage::deviceLanguage(), 3)
        << QLocale::system().uiLanguages().join(',').toStdString();
    const QuorvaneLanguage deutsch(3, QStringLiteral("Deutsch"), QStringLiteral("de"));
    EXPECT_TRUE(deutsch.isDeviceLanguage());
    EXPECT_EQ(sortedIds({kSvenska, kEnglish, kArabic, deutsch}),
              (std::vector<std::int64_t>{3, 1, 14, 32}));
}

TEST(QuorvaneLanguage, ListsPutTheDeviceLanguageEnglishAndArabicFirst) {
    const std::vector<QuorvaneLanguage> list{kSvenska, kEnglish, kArabic, kDansk};
    {
        const PreferredLanguages danish({QStringLiteral("da")});
        // Danish is the device language and moves to the front; English and Arabic follow, and
        // Svenska comes last.
        EXPECT_EQ(sortedIds(list), (std::vector<std::int64_t>{24, 1, 14, 32}));
    }
    {
        const PreferredLanguages german({QStringLiteral("de")});
        // German is not in the list, so nothing takes the first place. English and Arabic lead,
        // and Dansk falls back among the rest, ahead of Svenska by name.
        EXPECT_EQ(sortedIds(list), (std::vector<std::int64_t>{1, 14, 24, 32}));
        // The rest by name, whatever the case.
        const QuorvaneLanguage eesti(39, QStringLiteral("eesti"), {});
        const QuorvaneLanguage dansk(24, QStringLiteral("DANSK"), {});
        EXPECT_GT(eesti.compare(dansk), 0);
        EXPECT_LT(dansk.compare(eesti), 0);
        EXPECT_EQ(dansk.compare(dansk), 0);
    }
    // The id alone decides equality: the name and the code differ here.
    EXPECT_TRUE(kDansk == QuorvaneLanguage(24, QStringLiteral("Danish"), {}));
    EXPECT_FALSE(kDansk == kSvenska);
}

// A languages reply with these (id, name) items, unsorted.
QByteArray languagesReply(std::initializer_list<std::pair<int, const char*>> languages) {
    // The names go into the JSON unescaped, so they must hold no quotes or backslashes. A comma is
    // put before each item but the first, and the code is the same "x" throughout, so it cannot
    // influence the order.
    QByteArray items;
    for (const auto& [id, name] : languages) {
        items += (items.isEmpty() ? "" : ",") +
                 QByteArray(R"({"name": "language", "value": {"language_id": )") +
                 QByteArray::number(id) + R"(, "name": ")" + name + R"(", "code": "x"}})";
    }
    return R"([{"name": "languages", "value": [)" + items + "]}]";
}

class LanguageDataSourceTest : public ::testing::Test {
protected:
    // With German preferred, the expected order does not depend on the machine that runs the
    // tests.
    PreferredLanguages preferred_{{QStringLiteral("de")}};
    qvtest::FakeWebApiClient api_;
};

// The first request is sent by the constructor, without a call to update(). The callback is set
// after that, so the one change counted below is the arrival of the reply.
TEST_F(LanguageDataSourceTest, LoadsOnceMadeAndSortsTheList) {
    ui::LanguageDataSource source(api_);
    int changes = 0;
    source.setChanged([&changes] { ++changes; });
    ASSERT_EQ(api_.calls().size(), 1U);
    EXPECT_EQ(api_.calls()[0].action, QStringLiteral("quorvane.locale.listlanguages"));
    EXPECT_TRUE(api_.calls()[0].fields.empty());
    EXPECT_TRUE(source.isLoading());
    EXPECT_EQ(source.numberOfItems(), 0);

    ASSERT_TRUE(api_.replyBody(
        languagesReply({{32, "Svenska"}, {3, "Deutsch"}, {14, "Arabic"}, {1, "English"}})));
    EXPECT_FALSE(source.isLoading());
    EXPECT_EQ(changes, 1);
    ASSERT_EQ(source.numberOfItems(), 4);
    EXPECT_EQ(source.objectValueForItemAtIndex(0), QStringLiteral("Deutsch"));
    EXPECT_EQ(source.objectValueForItemAtIndex(1), QStringLiteral("English"));
    EXPECT_EQ(source.objectValueForItemAtIndex(2), QStringLiteral("Arabic"));
    EXPECT_EQ(source.objectValueForItemAtIndex(3), QStringLiteral("Svenska"));
    // Positions outside the list, on either side, give an empty string.
    EXPECT_TRUE(source.objectValueForItemAtIndex(4).isEmpty());
    EXPECT_TRUE(source.objectValueForItemAtIndex(-1).isEmpty());

    // Loading again hides the list until the reply.
    source.update();
    EXPECT_TRUE(source.isLoading());
    EXPECT_EQ(source.numberOfItems(), 0);
    EXPECT_TRUE(source.objectValueForItemAtIndex(0).isEmpty());
    // Only the view of the list is hidden while loading. The languages themselves are kept, which
    // lets a failed load show them again.
    EXPECT_EQ(source.languages().size(), 4U);
}

TEST_F(LanguageDataSourceTest, RepliesThatDoNotParseOrFailKeepTheListAndEndLoading) {
    ui::LanguageDataSource source(api_);
    ASSERT_TRUE(api_.replyBody(languagesReply({{1, "English"}, {24, "Dansk"}})));
    // The four replies are markup, an empty body, JSON cut short with an error status, and no
    // answer from a server at all. After each one the two old items must be visible again.
    for (const ui::WebApiReply& reply :
         {ui::WebApiReply{true, 200, "<html>busy</html>"}, ui::WebApiReply{true, 200, ""},
          ui::WebApiReply{true, 500, "[{\"name\": \"languages\", "},
          ui::WebApiReply{false, 0, {}}}) {
        source.update();
        ASSERT_TRUE(api_.reply(reply));
        EXPECT_FALSE(source.isLoading()) << reply.body.toStdString();
        EXPECT_EQ(source.numberOfItems(), 2) << reply.body.toStdString();
    }
    // A reply that parses but lists nothing empties the list.
    source.update();
    // This body is well-formed JSON, so it counts as an answer with no languages in it, even
    // though it reports an error. The old list is dropped, unlike after the replies above.
    ASSERT_TRUE(api_.replyBody(R"([{"name": "error", "value": {"code": 7000}}])"));
    EXPECT_FALSE(source.isLoading());
    EXPECT_EQ(source.numberOfItems(), 0);
}

// The second load cancels the first, so a late reply to the old request cannot overwrite the newer
// one. Leaving the block destroys the source, which must cancel what is still waiting, or a reply
// would reach an object that has gone.
TEST_F(LanguageDataSourceTest, ALoadThatIsReplacedOrOutlivedIsCancelled) {
    {
        ui::LanguageDataSource source(api_);
        source.update();
        ASSERT_EQ(api_.calls().size(), 2U);
        EXPECT_TRUE(api_.calls()[0].cancelled);
        EXPECT_FALSE(api_.calls()[1].cancelled);
    }
    EXPECT_TRUE(api_.calls()[1].cancelled);
    EXPECT_EQ(api_.waiting(), 0U);
}

// The list shrinks when a load starts and grows when the reply arrives, and the model must reset
// at both moments so that a view does not keep rows that are no longer there.
TEST_F(LanguageDataSourceTest, TheComboModelFollowsTheDataSource) {
    qvtest::testApplication<QGuiApplication>();
    ui::LanguageDataSource source(api_);
    ui::LanguageComboModel model(source);
    int resets = 0;
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&resets] { ++resets; });
    EXPECT_EQ(model.rowCount(), 0);
    ASSERT_TRUE(api_.replyBody(languagesReply({{32, "Svenska"}, {1, "English"}})));
    EXPECT_EQ(resets, 1);
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.data(model.index(0), Qt::DisplayRole).toString(), QStringLiteral("English"));
    // The row shows the name, while the user role carries the id. After sorting, Svenska with id
    // 32 is in the second row although it came first in the reply.
    EXPECT_EQ(model.data(model.index(1), Qt::UserRole).toLongLong(), 32);
    EXPECT_FALSE(model.data(model.index(2), Qt::DisplayRole).isValid());
    source.update();
    // The second reset comes from the start of the new load, with no reply given yet.
    EXPECT_EQ(resets, 2);
    EXPECT_EQ(model.rowCount(), 0);
}

} // namespace
