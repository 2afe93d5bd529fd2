/*
 * Checks the helpers that write HTML for web views, rewrite picture addresses and create temporary
 * files and folders. The HTML tests mostly compare whole serialized strings, so a change in
 * escaping, attribute order or spacing fails them. Expected addresses are put together from
 * ServiceHosts at run time and follow the hosts in force. The file tests look at real permissions
 * and at what is left on disk after an object has gone.
 */
#include "ui/common/DomNode.h"
#include "ui/common/ServiceHosts.h"
#include "ui/common/VXFrameworkFunctions.h"
#include "ui/common/VXTemporaryFile.h"
#include "ui/common/WebViewBuilders.h"

#include "tests/support/CommaLocale.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <sys/stat.h>

namespace {

// Escaping happens when the tree is written out, while the nodes keep the plain characters.
TEST(DomNode, WritesTextAndAttributesEscaped) {
    ui::DomNode row = ui::DomNode::element(QStringLiteral("DIV"));
    row.setAttribute(QStringLiteral("title"), QStringLiteral("a\"b<c>&"));
    // A name with a space or a quote would break out of the attribute when written, so neither
    // this attribute nor the next appears in the output.
    row.setAttribute(QStringLiteral("bad name"), QStringLiteral("x"));
    row.setAttribute(QStringLiteral("x\"onclick"), QStringLiteral("x"));
    // Text is taken literally: the "&amp;" in it is five characters, not an entity, and is written
    // as "&amp;amp;".
    row.appendChild(ui::DomNode::text(QStringLiteral("<script>&amp;</script>")));
    row.appendChild(ui::DomNode::element(QStringLiteral("br")));
    // The tag given as "DIV" is written in lower case, and br gets no closing tag.
    EXPECT_EQ(row.outerHTML(), QStringLiteral("<div title=\"a&quot;b&lt;c&gt;&amp;\">"
                                              "&lt;script&gt;&amp;amp;&lt;/script&gt;<br></div>"));
    EXPECT_EQ(row.innerText(), QStringLiteral("<script>&amp;</script>"));
}

// The same string goes through the text and the markup builders. The text builders escape it;
// rowWithHTML passes it through untouched, so its caller must escape whatever is not meant as
// markup.
TEST(WebViewBuilders, RowsHoldTextAsTextAndMarkupAsMarkup) {
    const QString bold = QStringLiteral("<b>x</b>");
    EXPECT_EQ(ui::WebViewBuilders::headerWithText(bold).outerHTML(),
              QStringLiteral("<h2>&lt;b&gt;x&lt;/b&gt;</h2>"));
    // The value is the first argument and the label the second, the reverse of their order in the
    // output.
    EXPECT_EQ(ui::WebViewBuilders::rowWithText(bold, QStringLiteral("Name")).outerHTML(),
              QStringLiteral("<div class=\"row\"><label>Name</label>"
                             "<span class=\"fieldText\">&lt;b&gt;x&lt;/b&gt;</span></div>"));
    EXPECT_EQ(ui::WebViewBuilders::rowWithHTML(bold).outerHTML(),
              QStringLiteral("<div class=\"row\"><p class=\"normalText\"><b>x</b></p></div>"));
}

// A page without a form is left unchanged; with two forms only the first gets the map.
TEST(WebViewBuilders, MapGoesIntoTheFirstFormOnly) {
    ui::DomNode page = ui::DomNode::element(QStringLiteral("body"));
    ui::WebViewBuilders::addMapWithLatitude(page, 51.5f, -0.25f);
    EXPECT_EQ(page.childCount(), 0u);

    page.appendChild(ui::DomNode::element(QStringLiteral("form")));
    page.appendChild(ui::DomNode::element(QStringLiteral("form")));
    ui::WebViewBuilders::addMapWithLatitude(page, 51.5f, -0.25f);
    ASSERT_EQ(page.child(0).childCount(), 1u);
    EXPECT_EQ(page.child(1).childCount(), 0u);
    // The steps down are the first form, the row added to it and the element inside that row which
    // carries the style.
    const ui::DomNode& map = page.child(0).child(0).child(0);
    // Coordinates are written with four decimals, so 51.5 becomes 51.5000. The %7C is an encoded
    // vertical bar between the icon address and the position.
    EXPECT_EQ(map.attribute(QStringLiteral("style")),
              QStringLiteral("background: url(http://") + ui::ServiceHosts::staticMapHost() +
                  QStringLiteral("/maps/api/staticmap?size=320x140&markers=icon:") +
                  ui::ServiceHosts::mapMarkerIconURL() +
                  QStringLiteral("%7C51.5000,-0.2500&sensor=false&zoom=11) no-repeat center "
                                 "center;height: 160px"));
}

// A comma also separates latitude from longitude, so a decimal comma would turn the pair into four
// numbers: -33,8675,151,2500.
TEST(WebViewBuilders, MapCoordinatesKeepTheirPointInEveryLocale) {
    const qvtest::CommaLocale commaLocale;
    // A default-constructed QLocale copies the current default, which is put back before the
    // expectations run so that later tests do not inherit the German one.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    ui::DomNode page = ui::DomNode::element(QStringLiteral("body"));
    page.appendChild(ui::DomNode::element(QStringLiteral("form")));
    ui::WebViewBuilders::addMapWithLatitude(page, -33.8675f, 151.25f);
    QLocale::setDefault(previous);
    const QString style = page.child(0).child(0).child(0).attribute(QStringLiteral("style"));
    EXPECT_TRUE(style.contains(QStringLiteral("%7C-33.8675,151.2500&sensor")))
        << style.toStdString();
}

// Own addresses are wrapped in the quorvane-image scheme, others come back unchanged.
TEST(ImageMessageAddresses, RewriteOnlyTheServicesOwnPictures) {
    const QString web = ui::ServiceHosts::webDomain();
    const QString own = QStringLiteral("http://www.") + web + QStringLiteral("/p/a.jpg");
    EXPECT_TRUE(ui::VXIsOwnDomainURL(own));
    // The whole address is percent-encoded, colon and slashes included, so it stays one piece in
    // front of the thumb query.
    EXPECT_EQ(ui::VXImageMessageURLString(own, true),
              QStringLiteral("quorvane-image:http%3A%2F%2Fwww.") + web +
                  QStringLiteral("%2Fp%2Fa.jpg?thumb=1"));
    EXPECT_TRUE(ui::VXImageMessageURLString(own, false).endsWith(QStringLiteral("?thumb=0")));
    // The scheme is matched without regard to case, and the bare domain counts as well as the www
    // host.
    EXPECT_TRUE(ui::VXIsOwnDomainURL(QStringLiteral("HTTPS://") + web));
    EXPECT_TRUE(ui::VXIsOwnDomainURL(QStringLiteral("https://") +
                                     ui::ServiceHosts::shortLinkDomain() + QStringLiteral("/x")));
    EXPECT_TRUE(ui::VXIsOwnDomainURL(
        QStringLiteral("http://") + ui::ServiceHosts::testFileServerHost() + QStringLiteral("/f")));
    // Each entry resembles an own address in one respect: a foreign host, another scheme, the
    // domain as the start of a longer host, a subdomain two levels deep, and the domain as a file
    // path.
    for (const QString& other :
         {QStringLiteral("http://pictures.example/a.jpg"), QStringLiteral("ftp://www.") + web,
          QStringLiteral("http://") + web + QStringLiteral(".attacker.example/a.jpg"),
          QStringLiteral("http://a.b.") + web + QStringLiteral("/x"),
          QStringLiteral("file:///") + web}) {
        EXPECT_FALSE(ui::VXIsOwnDomainURL(other)) << other.toStdString();
        EXPECT_EQ(ui::VXImageMessageURLString(other, true), other);
    }
}

// The path stays the same across calls on one object and differs between objects.
TEST(VXTemporaryFile, NamesFilesInAPrivateFolder) {
    ui::VXTemporaryFile first(QStringLiteral("png"));
    ui::VXTemporaryFile second;
    const QString a = first.path();
    EXPECT_EQ(first.path(), a);
    EXPECT_NE(second.path(), a);
    EXPECT_TRUE(a.endsWith(QStringLiteral(".png")));
    const QFileInfo folder(ui::VXTemporaryFile::privateFolder());
    EXPECT_TRUE(a.startsWith(ui::VXTemporaryFile::privateFolder()));
    // Masking with the group and other bits must leave nothing, whatever the owner's own bits are.
    EXPECT_EQ(folder.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                      QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
              QFile::Permissions());
}

// The inner scope ends the folder object, after which the path must be gone from disk.
TEST(PrivateTemporaryFolder, IsTheOwnersAloneAndGoesWithEverythingInIt) {
    QString path;
    {
        ui::PrivateTemporaryFolder folder;
        path = folder.path();
        ASSERT_FALSE(path.isEmpty());
        // The closing slash lets callers append a file name directly, as is done below with
        // preview.png.
        EXPECT_TRUE(path.endsWith(u'/'));
        EXPECT_EQ(folder.path(), path);
        struct stat status {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
        // The mask 07777 keeps the set-user, set-group and sticky bits too, so any of those would
        // also fail the comparison.
        EXPECT_EQ(status.st_mode & 07777, 0700u);
        QFile file(path + QStringLiteral("preview.png"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("bytes");
        file.close();
        // With a file and a subfolder inside, a plain rmdir would fail; the removal has to be
        // recursive.
        ASSERT_TRUE(QDir(path).mkdir(QStringLiteral("inner")));
    }
    EXPECT_FALSE(QFileInfo::exists(path));
}

// Level 0 has a word of its own instead of "Level 0", and the sign changes between 113 and 114.
TEST(PlainFunctions, LevelsAndSigns) {
    EXPECT_EQ(ui::VXLevelString(0), QStringLiteral("None"));
    EXPECT_EQ(ui::VXLevelString(3), QStringLiteral("Level 3"));
    EXPECT_EQ(ui::VXSignFor114(114), 1);
    EXPECT_EQ(ui::VXSignFor114(113), -1);
    EXPECT_EQ(ui::VXWebAPIURLString(), QStringLiteral("http://") + ui::ServiceHosts::webHost() +
                                           QStringLiteral("/c/api.php"));
}

} // namespace
