#include "ui/common/DesktopLinks.h"

#include "ui/common/AlertPresenter.h"

#include "tests/support/RunEvents.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestApplication.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <chrono>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using ui::DesktopLinks;

constexpr const char* kDigest = "0123456789abcdef0123456789abcdef";

// The automatic sign-in link, with characters that mean something in HTML and in scripts.
QUrl signInLink() {
    return QUrl(QStringLiteral("http://127.0.0.1:8080/c/autosigninredirect.php?platform=mac"
                               "&email=o'hara%22%3C%2Fscript%3E%26x&md5=%1&redirect=%2Fstore")
                    .arg(QLatin1String(kDigest)));
}

mode_t modeOf(const QString& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &status), 0) << path.toStdString();
    return status.st_mode & 07777;
}

QString htmlUnescaped(QString text) {
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    text.replace(QStringLiteral("&#39;"), QStringLiteral("'"));
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return text;
}

TEST(DesktopLinks, OnlyAnAddressWithADigestNeedsTheForwardingPage) {
    struct Case {
        const char* url;
        bool carries;
    };
    const Case cases[] = {
        {"http://h/c/autosigninredirect.php?platform=mac&email=a&md5=0123&redirect=%2F", true},
        {"http://h/x?MD5=0123", true},
        // A user without a name has no digest in the link.
        {"http://h/c/autosigninredirect.php?platform=mac&email=&md5=&redirect=%2F", false},
        {"https://h/help?x=md5", false},
        {"https://h/md5=0123", false},
        {"mailto:someone@example.org", false},
    };
    for (const Case& row : cases) {
        EXPECT_EQ(DesktopLinks::carriesPasswordDigest(QUrl(QString::fromLatin1(row.url))),
                  row.carries)
            << row.url;
    }
}

TEST(DesktopLinks, TheForwardingPageLeadsToTheExactAddressWhateverItHolds) {
    const QUrl link = signInLink();
    const QString address = QString::fromLatin1(link.toEncoded());
    ASSERT_TRUE(address.contains(u'\''));
    const QString page = QString::fromUtf8(DesktopLinks::forwardingPage(link));

    const QRegularExpressionMatch refresh =
        QRegularExpression(
            QStringLiteral("<meta http-equiv=\"refresh\" content=\"0; url=([^\"<>]*)\">"))
            .match(page);
    ASSERT_TRUE(refresh.hasMatch()) << page.toStdString();
    EXPECT_EQ(htmlUnescaped(refresh.captured(1)), address);

    const QRegularExpressionMatch script =
        QRegularExpression(
            QStringLiteral("<script>location\\.replace\\((\"[^\"<>]*\")\\);</script>"))
            .match(page);
    ASSERT_TRUE(script.hasMatch()) << page.toStdString();
    // The literal is also valid JSON: read it back as a script would.
    const QJsonDocument literal = QJsonDocument::fromJson("[" + script.captured(1).toUtf8() + "]");
    ASSERT_TRUE(literal.isArray());
    EXPECT_EQ(literal.array().at(0).toString(), address);

    const QRegularExpressionMatch anchor =
        QRegularExpression(QStringLiteral("<a href=\"([^\"<>]*)\">")).match(page);
    ASSERT_TRUE(anchor.hasMatch());
    EXPECT_EQ(htmlUnescaped(anchor.captured(1)), address);
    // Nothing of the address ends the script or opens an element of its own.
    EXPECT_EQ(page.count(QStringLiteral("</script")), 1);
    EXPECT_EQ(page.count(u'<'), page.count(u'>'));
}

TEST(DesktopLinks, TheDigestNeverReachesTheOpenersArgumentsAndItsPageGoes) {
    qvtest::testApplication<QGuiApplication>();
    const qvtest::TempFolder parent("qv-desktop-links");
    std::vector<QUrl> opened;
    QString folder;
    {
        DesktopLinks links(
            [&opened](const QUrl& url) {
                opened.push_back(url);
                return true;
            },
            QString::fromStdString(parent.path()), std::chrono::milliseconds(300));

        // A plain address goes as it is.
        const QUrl help(QStringLiteral("https://example.org/help?topic=store"));
        EXPECT_TRUE(links.open(help));
        ASSERT_EQ(opened.size(), 1U);
        EXPECT_EQ(opened[0], help);
        EXPECT_TRUE(links.folder().isEmpty());

        EXPECT_TRUE(links.open(signInLink()));
        ASSERT_EQ(opened.size(), 2U);
        const QUrl handed = opened[1];
        EXPECT_FALSE(handed.toString().contains(QLatin1String(kDigest)));
        EXPECT_FALSE(handed.toEncoded().contains(kDigest));
        ASSERT_TRUE(handed.isLocalFile());
        const QString page = handed.toLocalFile();

        folder = links.folder();
        EXPECT_EQ(QFileInfo(page).path(), folder);
        EXPECT_EQ(QFileInfo(folder).path(), QString::fromStdString(parent.path()));
        EXPECT_TRUE(QFileInfo(folder).fileName().startsWith(
            QStringLiteral("quorvane-links-%1-").arg(::getpid())));
        EXPECT_EQ(modeOf(folder), 0700U);
        EXPECT_EQ(modeOf(page), 0600U);
        QFile file(page);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), DesktopLinks::forwardingPage(signInLink()));

        // Gone once the browser has had its time; the folder stays for the next one.
        EXPECT_TRUE(qvtest::runEventsUntil([&page] { return !QFileInfo::exists(page); }));
        EXPECT_TRUE(QFileInfo::exists(folder));

        // Each link gets a page of its own.
        links.open(signInLink());
        links.open(signInLink());
        ASSERT_EQ(opened.size(), 4U);
        EXPECT_NE(opened[2], opened[3]);
        EXPECT_TRUE(QFileInfo::exists(opened[3].toLocalFile()));
    }
    // The pages still there go with the object, and their folder too.
    EXPECT_FALSE(QFileInfo::exists(opened[3].toLocalFile()));
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST(DesktopLinks, NoPageNoOpening) {
    // Where the page cannot be written, the address is not handed over at all.
    std::vector<QUrl> opened;
    DesktopLinks links(
        [&opened](const QUrl& url) {
            opened.push_back(url);
            return true;
        },
        QStringLiteral("/nonexistent-folder-for-links"));
    EXPECT_FALSE(links.open(signInLink()));
    EXPECT_TRUE(opened.empty());
}

TEST(DesktopLinks, ARefusedAddressIsToldToTheUserAsTextToCopy) {
    // A desktop without a browser or launcher refuses every address.
    std::vector<QUrl> offered;
    const qvtest::TempFolder parent("qv-desktop-links");
    DesktopLinks links(
        [&offered](const QUrl& url) {
            offered.push_back(url);
            return false;
        },
        QString::fromStdString(parent.path()));
    ui::RecordingAlertPresenter alerts;
    links.setAlerts(&alerts);

    struct Case {
        QUrl url;
        const char* message;
        QString shown;
    };
    const Case cases[] = {
        // Marks that mean something in HTML stay as the address writes them.
        {QUrl(QStringLiteral("https://example.org/a?b=<i>c</i>")), "Could not open the link",
         QStringLiteral("https://example.org/a?b=%3Ci%3Ec%3C/i%3E")},
        {QUrl::fromLocalFile(QStringLiteral("/tmp/previews/photo 1.jpg")),
         "Could not open the file", QStringLiteral("/tmp/previews/photo 1.jpg")},
        // The page that forwards the sign-in link is refused too; the user sees where it
        // leads, never the password digest.
        {signInLink(), "Could not open the link", QString()},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.url.toString().toStdString());
        const std::size_t before = alerts.alerts().size();
        EXPECT_FALSE(links.open(row.url));
        ASSERT_EQ(alerts.alerts().size(), before + 1);
        const ui::Alert& alert = alerts.alerts().back();
        EXPECT_EQ(alert.message, QString::fromLatin1(row.message));
        EXPECT_EQ(alert.buttons, QStringList());
        if (!row.shown.isEmpty()) {
            EXPECT_EQ(alert.informativeText, row.shown);
        }
        EXPECT_FALSE(alert.informativeText.contains(QLatin1String(kDigest)));
        EXPECT_EQ(alert.informativeText, DesktopLinks::shownAddress(row.url));
    }
    const QString signIn = alerts.alerts().back().informativeText;
    EXPECT_TRUE(signIn.startsWith(QLatin1String("http://127.0.0.1:8080/c/autosigninredirect.php")));
    EXPECT_TRUE(signIn.contains(QLatin1String("redirect=")));
    EXPECT_FALSE(signIn.contains(QLatin1String("md5")));
    EXPECT_EQ(offered.size(), 3U);
    EXPECT_TRUE(alerts.answer());

    // A desktop that takes the address says nothing; without a presenter nothing is shown.
    DesktopLinks accepting([](const QUrl&) { return true; }, QString::fromStdString(parent.path()));
    accepting.setAlerts(&alerts);
    EXPECT_TRUE(accepting.open(QUrl(QStringLiteral("https://example.org/"))));
    links.setAlerts(nullptr);
    EXPECT_FALSE(links.open(QUrl(QStringLiteral("https://example.org/"))));
    EXPECT_EQ(alerts.alerts().size(), 3U);
}

} // namespace
