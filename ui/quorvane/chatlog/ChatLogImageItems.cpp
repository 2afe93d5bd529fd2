/*
 * Draws the picture rows of the log: pictures carried in a message, linked pictures, maps of a
 * location and adverts. An update marks a delayed updater, whose callback decodes the picture as
 * background work and comes back on the main thread with a source for the page. That source passes
 * through applyImageSource, which alone writes it to the image element and leaves it out while the
 * row is set aside or withheld. Linked pictures try the thumbnail cache first, then sources the
 * page may load itself, and otherwise show the address until the user asks for the picture.
 */
#include "ui/quorvane/chatlog/ChatLogImageItems.h"

#include "core/api/Contactable.h"
#include "core/api/Message.h"
#include "core/libcommon/Md5.h"
#include "platform/web/UrlSchemes.h"
#include "ui/common/BoundedImageReader.h"
#include "ui/common/ImageUtilities.h"
#include "ui/common/LocalizedStrings.h"
#include "ui/common/ServiceHosts.h"
#include "ui/common/VXFrameworkFunctions.h"
#include "ui/common/VXString.h"
#include "ui/quorvane/chatlog/ChatLogEnvironment.h"
#include "ui/quorvane/chatlog/ChatLogRequestFilter.h"
#include "ui/quorvane/chatlog/ChatLogView.h"
#include "ui/quorvane/chatlog/FetchedThumbnails.h"
#include "ui/quorvane/peercontent/PeerContentPolicy.h"
#include "ui/quorvane/peercontent/PeerContentRoom.h"
#include "ui/quorvane/peercontent/WithheldMessages.h"

#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QSaveFile>

#include <algorithm>
#include <charconv>
#include <iterator>
#include <string>

namespace chatlog {

namespace {

// The format of picture bytes ("jpeg", "png"...), as far as their header tells without
// decoding; empty when they are no raster picture of an acceptable size.
QByteArray pictureFormat(const QByteArray& bytes) {
    const ui::BoundedImageReader reader(bytes);
    return reader.status() == ui::BoundedImageReader::Status::Readable ? reader.format()
                                                                       : QByteArray();
}

// The format of picture bytes that decode whole; empty otherwise. Decodes: picture work only.
QByteArray decodedPictureFormat(const QByteArray& bytes) {
    ui::BoundedImageReader reader(bytes);
    return reader.read().isNull() ? QByteArray() : reader.format();
}

// The format name serves as the extension except for "jpeg": "png" stays "png", "jpeg" gives
// "jpg".
QString extensionFor(const QByteArray& format) {
    return format == "jpeg" ? QStringLiteral("jpg") : QString::fromLatin1(format);
}

// Writes the bytes whole or not at all.
bool writeAtomically(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    // The result needs no test here: QSaveFile remembers a failed write and commit() then returns
    // false, leaving an existing file untouched.
    file.write(bytes);
    return file.commit();
}

// Whether a thumbnail source may go into the page: our own schemes and the web.
bool isLoadableSource(const QString& source) {
    // Judges the scheme alone. An empty source has none and is refused, as are "file:" and
    // "data:"; which hosts may be asked is decided by isLogPictureSource.
    const QUrl url(source);
    const QString scheme = url.scheme().toLower();
    return scheme == u"http" || scheme == u"https" || scheme == u"quorvane-image";
}

// Whether the page loads the source itself: a picture over the chat connection, or one of the
// hosts the log's page may take pictures from.
bool isLogPictureSource(const QString& source) {
    const QUrl url(source);
    return url.scheme().compare(QLatin1String(web::kImageMessageScheme), Qt::CaseInsensitive) ==
               0 ||
           peercontent::isOnHosts(url, ChatLogRequestFilter::pictureHosts());
}

// Bytes from anybody as a thumbnail the page can show: decoded within the bounds of the log's
// own thumbnails and written again as PNG; empty when they are no picture of an acceptable
// size. Decodes: picture work only.
QByteArray thumbnailPNG(const QByteArray& bytes, int width, int height) {
    // The page receives a PNG written by this program and no larger than the given box, whatever
    // format and size the sender chose. That is why callers can mark the result as bounded.
    ui::BoundedImageReader reader(bytes);
    const QImage thumbnail = reader.readFitting(width, height);
    return thumbnail.isNull() ? QByteArray() : ui::ImageUtilities::PNGRepresentation(thumbnail);
}

// The picture travels inside the attribute, so the page makes no request for it. Base64 turns 3
// bytes into 4 characters: a PNG of 30,000 bytes becomes 40,000 characters.
QString pngSource(const QByteArray& png) {
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

} // namespace

// ChatLogItem_ImageMessage

ChatLogItem_ImageMessage::~ChatLogItem_ImageMessage() {
    // The updater's callback holds a plain pointer to this item, so it is suspended before the
    // members go. The pointer is null when awake() has not run.
    if (delayedUpdater_) {
        delayedUpdater_->setSuspended(true);
    }
}

void ChatLogItem_ImageMessage::awake() {
    ChatLogItem_BubbledMessage::awake();
    // The updater must exist before update() is called, because update() skips the request for a
    // thumbnail when there is none. The callback calls the virtual updateThumbnail(), so derived
    // rows supply their own way of getting a picture.
    delayedUpdater_ = std::make_unique<ui::VXDelayedUpdater>([this] { updateThumbnail(); }, 0.2);
    update();
}

bool ChatLogItem_ImageMessage::thumbnailUpdatePending() const {
    return delayedUpdater_ && delayedUpdater_->needsUpdate();
}

void ChatLogItem_ImageMessage::buildElement(ui::DomNode& element) {
    ChatLogItem_BubbledMessage::buildElement(element);
    ui::DomNode& area = *messageElement();
    area.setClassName(QStringLiteral("thumbnail"));
    // Starts from an empty area, so a rebuild does not leave a second picture. Pointers to the old
    // child nodes are stale from here on and are set again below.
    area.removeAllChildren();
    // Before the picture: what follows it directly (a location's coordinates) shows in its
    // place when it cannot be loaded.
    ui::DomNode& notice = area.appendChild(ui::DomNode::element(QStringLiteral("span")));
    notice.setClassName(QStringLiteral("withheldPicture"));
    // A borrowed pointer: the node belongs to the tree. The same holds for image_, and both are
    // valid until the area is cleared.
    notice_ = &notice;
    ui::DomNode& picture = area.appendChild(ui::DomNode::element(QStringLiteral("img")));
    picture.setClassName(QStringLiteral("image"));
    picture.setAttribute(QStringLiteral("data-action"), clickAction());
    picture.setAttribute(QStringLiteral("data-onload"), QStringLiteral("imageHasLoaded"));
    image_ = &picture;
}

void ChatLogItem_ImageMessage::update() {
    refreshBubble();
    // The bytes may have changed, so the next preview writes a new file. The old one stays in the
    // preview folder.
    imageTempFile_.clear();
    // Updates that arrive while one is pending are covered by it, so a burst of changes asks for a
    // single thumbnail.
    if (delayedUpdater_ && !delayedUpdater_->needsUpdate()) {
        delayedUpdater_->setNeedsUpdate(true);
    }
    elementChanged();
}

// The source is kept even while the row may not show it, so that showOnce() or setAside(false) can
// bring the picture back without decoding again. The bounded flag tells costsRenderer() whether
// the picture's size was limited here.
void ChatLogItem_ImageMessage::setImageSource(const QString& source, bool bounded) {
    source_ = source;
    boundedSource_ = bounded;
    applyImageSource();
}

// Builds the key from data of the message alone, so a new item for the same message finds the mark
// an earlier item left. A message without a sender gets an empty sender part.
QByteArray ChatLogItem_ImageMessage::withheldKey() const {
    Q::Message* message = hMessage();
    const QByteArray sender =
        message->sender() != nullptr ? QByteArray::number(message->sender()->id) : QByteArray();
    // One number for the whole time: 12 seconds and 345 microseconds give 12000345.
    const std::int64_t time =
        message->serverTime.Seconds() * 1000000 + message->serverTime.Microseconds();
    return peercontent::WithheldMessages::keyOf("picture:" + contentType().toUtf8(), sender, time,
                                                payload());
}

void ChatLogItem_ImageMessage::applyImageSource() {
    // Makes sure the element is built, since image_ and notice_ are set by buildElement().
    DOMElement();
    if (!withheldRead_ && !source_.isEmpty()) {
        // Read once the row has a picture to show: the message is complete by then.
        withheldRead_ = true;
        // The store is asked once per item and its answer kept in withheld_. A row the user has
        // already opened skips the lookup.
        withheld_ =
            !shownOnce_ &&
            chatLogView().environment().peerContent().withheldMessages().contains(withheldKey());
    }
    // The two states hide the picture alike, but only a withheld row explains itself and offers a
    // link.
    const bool held = setAside_ || withheld_;
    if (source_.isEmpty() || held) {
        // The attribute is removed, not emptied, so the element names no picture at all.
        image_->removeAttribute(QStringLiteral("src"));
    } else {
        image_->setAttribute(QStringLiteral("src"), source_);
    }
    // The notice is made anew on each call. This clears it once the row is shown again and keeps
    // repeated calls from adding a second link.
    notice_->removeAllChildren();
    if (withheld_) {
        // The text goes in before the link, because setting the inner text replaces the node's
        // content.
        notice_->setInnerText(ui::LocalizedString(peercontent::kWithheldSentence) + u' ');
        ui::DomNode& show = notice_->appendChild(ui::DomNode::element(QStringLiteral("a")));
        show.setAttribute(QStringLiteral("href"), QStringLiteral("#"));
        show.setAttribute(QStringLiteral("data-action"), QStringLiteral("showWithheldMessage"));
        show.setClassName(QStringLiteral("showwithheld"));
        show.setInnerText(ui::LocalizedString("Show"));
    }
    elementChanged();
}

// Counts a row only while the page is really given a picture whose size was not limited here. A
// hidden row, an empty one or a bounded thumbnail does not count.
bool ChatLogItem_ImageMessage::costsRenderer() const {
    return !setAside_ && !withheld_ && !source_.isEmpty() && !boundedSource_;
}

// A passing state: nothing is written to the store of withheld messages, and source_ stays, so
// turning it off restores the picture. Repeating the current state does nothing.
void ChatLogItem_ImageMessage::setAside(bool aside) {
    if (setAside_ != aside) {
        setAside_ = aside;
        applyImageSource();
    }
}

// Turns a row set aside into one withheld lastingly. The mark is stored just on the change to
// withheld, so a second call adds nothing.
void ChatLogItem_ImageMessage::withhold() {
    setAside_ = false;
    if (!withheld_) {
        withheld_ = true;
        // Counts as read, so that applyImageSource() does not replace the decision with an answer
        // from the store.
        withheldRead_ = true;
        shownOnce_ = false;
        chatLogView().environment().peerContent().withheldMessages().add(withheldKey());
    }
    // Runs even when the row was withheld before, since setAside_ may have changed.
    applyImageSource();
}

// Changes this item alone. The key stays in the store, so another item made for the same message
// starts withheld again.
void ChatLogItem_ImageMessage::showOnce() {
    if (withheld_) {
        withheld_ = false;
        shownOnce_ = true;
        applyImageSource();
    }
}

// Ties the follow-up to the item's life. The work itself runs even when the row has gone, so it
// must capture copies and never this; done may use this, because it is dropped once alive_ has
// expired. An empty done is allowed.
void ChatLogItem_ImageMessage::runPictureWork(std::function<void()> work,
                                              std::function<void()> done) {
    const std::weak_ptr<int> alive = alive_;
    chatLogView().environment().runPictureWork(std::move(work), [alive, done = std::move(done)] {
        if (!alive.expired() && done) {
            done();
        }
    });
}

// The work writes the shared string and done reads it. Done starts after the work has ended, so no
// lock is needed. The bytes are taken here, before the work leaves this thread. Bytes that do not
// decode leave the string empty, and the row then shows no picture.
void ChatLogItem_ImageMessage::updateThumbnail() {
    auto source = std::make_shared<QString>();
    runPictureWork(
        [bytes = pictureBytes(), source] {
            const QByteArray png = thumbnailPNG(bytes, thumbnailWidth, thumbnailHeight);
            if (!png.isEmpty()) {
                *source = pngSource(png);
            }
        },
        [this, source] { setImageSource(*source, true); });
}

QUrl ChatLogItem_ImageMessage::previewItemURL() {
    // Later previews reuse the file until update() clears the path.
    if (imageTempFile_.isEmpty()) {
        const QByteArray bytes = pictureBytes();
        // Only a picture is written out, under the extension of what it really is, so the
        // desktop opens it with a picture viewer whatever the sender claimed.
        const QByteArray format = pictureFormat(bytes);
        const QString folder = chatLogView().environment().previewFolder();
        // The format comes from the header without decoding, so this is cheap enough to do
        // directly. An empty URL tells the caller there is nothing to open.
        if (format.isEmpty() || folder.isEmpty()) {
            return {};
        }
        // A random name keeps previews apart and takes nothing from the message. The number is
        // written in hexadecimal without padding: 255 for a PNG would give "ff.png".
        const QString path = folder +
                             QString::number(QRandomGenerator::system()->generate64(), 16) + u'.' +
                             extensionFor(format);
        // The path is stored after a successful write only, so a failed one is tried again at the
        // next call.
        if (!writeAtomically(path, bytes)) {
            return {};
        }
        imageTempFile_ = path;
    }
    return QUrl::fromLocalFile(imageTempFile_);
}

// ChatLogItem_LinkedImageMessage

ChatLogItem_LinkedImageMessage::~ChatLogItem_LinkedImageMessage() = default;

// Adds the place for the address after the picture. Location rows skip this step and leave
// peerPicture_ null, which the methods below test for.
void ChatLogItem_LinkedImageMessage::buildElement(ui::DomNode& element) {
    ChatLogItem_ImageMessage::buildElement(element);
    ui::DomNode& place =
        messageElement()->appendChild(ui::DomNode::element(QStringLiteral("span")));
    place.setClassName(QStringLiteral("peerPicture"));
    peerPicture_ = &place;
}

// Replaces whatever the place held. With the action the address gets a link to ask for the
// picture; without it the address stands alone, as while a fetch is running.
void ChatLogItem_LinkedImageMessage::showAddress(bool withAction) {
    DOMElement();
    if (peerPicture_ == nullptr) {
        return;
    }
    peerPicture_->removeAllChildren();
    // The peer's text: a text node, never markup.
    ui::DomNode& address = peerPicture_->appendChild(ui::DomNode::element(QStringLiteral("span")));
    address.setClassName(QStringLiteral("pictureAddress"));
    // The whole address is shown, so the user can see which host would be asked before clicking.
    address.setInnerText(fullURL());
    if (withAction) {
        peerPicture_->appendChild(ui::DomNode::text(QStringLiteral(" ")));
        ui::DomNode& show = peerPicture_->appendChild(ui::DomNode::element(QStringLiteral("a")));
        show.setClassName(QStringLiteral("showPicture"));
        show.setAttribute(QStringLiteral("data-action"), QStringLiteral("previewImage"));
        show.setInnerText(ui::LocalizedString("Show picture"));
    }
    elementChanged();
}

// Fetches another host's picture after a click. It does nothing unless updateThumbnail() has put
// the row in the waiting state, and further clicks are ignored until the running fetch has ended.
// The result goes from the fetch to the main thread, on to picture work and back again.
void ChatLogItem_LinkedImageMessage::showPicture() {
    if (!awaitsClick_ || fetching_) {
        return;
    }
    fetching_ = true;
    showAddress(false);
    // The fetch is not bound to the row and may answer after it has gone, so the callback tests
    // this before it touches any member.
    const std::weak_ptr<int> alive = fetchAlive_;
    chatLogView().environment().fetchPicture(
        QUrl(fullURL()), [this, alive, path = pathForCachedThumbnail()](const QByteArray& bytes) {
            if (alive.expired()) {
                return;
            }
            auto png = std::make_shared<QByteArray>();
            // An empty body from a failed fetch takes the same way: it yields no PNG and ends in
            // the retry below.
            runPictureWork(
                [bytes, path, png] {
                    *png = thumbnailPNG(bytes, thumbnailWidth, thumbnailHeight);
                    // Shown from the cache next time, without asking the host again.
                    if (!png->isEmpty() && !path.isEmpty()) {
                        // A failed write is ignored; the picture is still shown now, and just the
                        // cached copy is missing later.
                        writeAtomically(path, *png);
                    }
                },
                [this, png] {
                    // Cleared for both outcomes, otherwise a failed fetch would block every later
                    // click.
                    fetching_ = false;
                    if (png->isEmpty()) {
                        // Nothing to show: the user may ask again.
                        showAddress(true);
                        return;
                    }
                    // The row has its picture, so another call of showPicture() returns at once.
                    awaitsClick_ = false;
                    DOMElement();
                    // No null test is needed: the waiting state is entered only where peerPicture_
                    // is known to be set.
                    peerPicture_->removeAllChildren();
                    setImageSource(pngSource(*png), true);
                });
        });
}

QString ChatLogItem_LinkedImageMessage::fullURL() {
    // Converted at first use and kept. The payload is passed without its length, so the link ends
    // at the first zero byte.
    if (fullURL_.isEmpty()) {
        fullURL_ = ui::VXString::stringWithOptionalUTF8String(payload().constData());
    }
    return fullURL_;
}

QString ChatLogItem_LinkedImageMessage::thumbnailURL() {
    if (thumbnailURL_.isEmpty()) {
        thumbnailURL_ = ui::VXImageMessageURLString(fullURL(), true);
    }
    return thumbnailURL_;
}

// Names the file by the MD5 of the full link: 32 hexadecimal digits, whatever length or slashes
// the link has. Messages with the same link share one file. Every reader and writer of the cache
// must use this path.
QString ChatLogItem_LinkedImageMessage::pathForCachedThumbnail() {
    const QString folder = chatLogView().environment().thumbnailCacheFolder();
    if (folder.isEmpty()) {
        // No cache: a bare name would land in whatever folder the program runs in.
        return {};
    }
    const QByteArray link = fullURL().toUtf8();
    const std::string digest = MD5HexDigest(std::string_view(link.constData(), link.size()));
    return folder + QString::fromStdString(digest);
}

// Tries three ways in order: the cached file, a source the page may load itself, and last the
// address with an offer to fetch. The file is read and decoded in the work; the choice is made in
// done, on the main thread.
void ChatLogItem_LinkedImageMessage::updateThumbnail() {
    auto cached = std::make_shared<QString>();
    runPictureWork(
        [path = pathForCachedThumbnail(), cached] {
            QFile file(path);
            if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
                return;
            }
            const QByteArray bytes = file.readAll();
            // A damaged cache file is fetched again.
            const QByteArray format = decodedPictureFormat(bytes);
            // The type in the address is the one found in the bytes, as the cache file's name has
            // no extension to tell it.
            if (!format.isEmpty()) {
                *cached = QStringLiteral("data:image/") + QString::fromLatin1(format) +
                          QStringLiteral(";base64,") + QString::fromLatin1(bytes.toBase64());
            }
        },
        [this, cached] {
            // A cached picture ends the wait for a click and takes the address away, even if the
            // row showed it before.
            if (!cached->isEmpty()) {
                awaitsClick_ = false;
                if (peerPicture_ != nullptr) {
                    peerPicture_->removeAllChildren();
                }
                setImageSource(*cached);
                return;
            }
            const QString source = thumbnailURL();
            // A row without a place for an address, such as a location's map, loads its source on
            // the scheme alone. For the others the host must be one of the log's own.
            if (peerPicture_ == nullptr || isLogPictureSource(source)) {
                setImageSource(isLoadableSource(source) ? source : QString());
                return;
            }
            // Another host's picture: the address, and the picture only when the user asks
            // (only the web's pictures can be asked for).
            setImageSource(QString());
            const QString scheme = QUrl(source).scheme().toLower();
            // An "ftp:" address, for instance, is shown without a link, and showPicture() then
            // does nothing for it.
            awaitsClick_ = scheme == u"http" || scheme == u"https";
            // During a fetch the address is already shown without its link. Drawing it again here
            // would bring the link back too early.
            if (!fetching_) {
                showAddress(awaitsClick_);
            }
        });
}

// Keeps a thumbnail that was already fetched under this link, so that updateThumbnail() finds it
// next time. Without bytes or a cache folder nothing is done.
void ChatLogItem_LinkedImageMessage::cacheThumbnail() {
    auto bytes = FetchedThumbnails::take(fullURL());
    const QString path = pathForCachedThumbnail();
    if (!bytes || path.isEmpty()) {
        return;
    }
    // Captures no pointer to the row and needs no follow-up, so the file is written even if the
    // row has gone.
    runPictureWork(
        [bytes = std::move(*bytes), path] {
            // Bytes that do not decode are not stored, since updateThumbnail() would refuse the
            // file anyway.
            if (!decodedPictureFormat(bytes).isEmpty()) {
                writeAtomically(path, bytes);
            }
        },
        {});
}

// Leads to the link itself, not to a file on disk. The address is returned unchecked, and
// isOpenableLink() has to accept it before openURL() gets it.
QUrl ChatLogItem_LinkedImageMessage::previewItemURL() {
    return QUrl(fullURL());
}

// ChatLogItem_LocationMessage

void ChatLogItem_LocationMessage::awake() {
    // Comes before awake(), which calls update() and writes the coordinates into the row; in the
    // other order it would show zeros.
    parsePayload(fullURL(), &latitude_, &longitude_);
    ChatLogItem_LinkedImageMessage::awake();
}

void ChatLogItem_LocationMessage::buildElement(ui::DomNode& element) {
    // The map is the program's own picture of the service: no address to show in its place,
    // and the coordinates' link follows the picture directly.
    ChatLogItem_ImageMessage::buildElement(element);
    ui::DomNode& text = messageElement()->appendChild(ui::DomNode::element(QStringLiteral("a")));
    text.setClassName(QStringLiteral("mapText"));
    text.setAttribute(QStringLiteral("data-action"), QStringLiteral("previewImage"));
    mapText_ = &text;
}

void ChatLogItem_LocationMessage::update() {
    // Builds the row if needed, so that mapText_ is set. A latitude of 52.520008 then shows as
    // 52.52001.
    DOMElement();
    // Five decimals (about a metre): the stored single-precision numbers show as sent.
    mapText_->setInnerText(ui::LocalizedString("Location") + QStringLiteral(": ") +
                           QString::number(latitude_, 'f', 5) + QStringLiteral(", ") +
                           QString::number(longitude_, 'f', 5));
    ChatLogItem_LinkedImageMessage::update();
}

QUrl ChatLogItem_LocationMessage::previewItemURL() {
    DOMElement();
    // The name shown in the row labels the pin. Encoded, "Ann & Bo" becomes "Ann%20%26%20Bo"; a
    // bare "&" would start a new parameter and cut the label short.
    QString label = nicknameElement()->innerText();
    if (label.isEmpty()) {
        label = QStringLiteral("Quorvane Contact");
    }
    // The label is the user's text: encoded whole, so spaces and signs in a name stay in it.
    const QString address = QStringLiteral("http://") + ui::ServiceHosts::mapWebHost() +
                            QStringLiteral("/?q=") +
                            QString::fromLatin1(QUrl::toPercentEncoding(label)) + u'@' +
                            QString::number(latitude_, 'f', 6) + u',' +
                            QString::number(longitude_, 'f', 6) + QStringLiteral("&z=17");
    // In strict mode a malformed address gives an invalid URL instead of a repaired one, and
    // isOpenableLink() refuses that.
    return QUrl(address, QUrl::StrictMode);
}

namespace {

// Shared by payloadWithCoordinate() and parsePayload(), so what one writes the other recognises. A
// change here makes locations written with the old prefix unreadable.
QString locationPrefix() {
    return QStringLiteral("http://") + ui::ServiceHosts::mapWebHost() +
           QStringLiteral("/?q=Quorvane%20Contact@");
}

// Reads a number as the C library's "%f" does (leading blanks skipped), in any locale;
// returns the characters read, 0 when there is no number.
qsizetype readNumber(const QString& text, qsizetype at, float* value) {
    qsizetype start = at;
    while (start < text.size() && text[start].isSpace()) {
        ++start;
    }
    // At most 64 characters are looked at. Latin-1 gives one byte per character, so a byte offset
    // in the copy is also an offset in the text.
    const QByteArray latin = text.mid(start, 64).toLatin1();
    double number = 0;
    const auto [end, error] = std::from_chars(latin.constData(), latin.constData() + latin.size(),
                                              number, std::chars_format::general);
    // Also taken for a number too large for a double, such as "1e999"; the value is then left
    // untouched.
    if (error != std::errc()) {
        return 0;
    }
    *value = static_cast<float>(number);
    // Counts the blanks as well, so the caller can step on from where it began: " 52.5,13" read
    // from 0 gives 1 + 4 = 5, the place of the comma.
    return start - at + (end - latin.constData());
}

} // namespace

// For 52.52 and 13.405 the payload ends in "@52.520000,13.405000&z=17".
QString ChatLogItem_LocationMessage::payloadWithCoordinate(double latitude, double longitude) {
    return locationPrefix() + QString::number(latitude, 'f', 6) + u',' +
           QString::number(longitude, 'f', 6) + QStringLiteral("&z=17");
}

void ChatLogItem_LocationMessage::parsePayload(const QString& payload, float* latitude,
                                               float* longitude) {
    *latitude = 0;
    *longitude = 0;
    // Both results are zero by now, so a payload with another prefix reads as 0, 0. The comparison
    // is exact, including case.
    const QString prefix = locationPrefix();
    if (!payload.startsWith(prefix)) {
        return;
    }
    // With "52.520000,13.405000&z=17" after the prefix, the first number takes 9 characters and
    // leaves the position on the comma. The second starts one further and stops at "&". If the
    // comma is missing, the latitude is kept and the longitude stays 0.
    qsizetype at = prefix.size();
    const qsizetype first = readNumber(payload, at, latitude);
    if (first == 0) {
        return;
    }
    at += first;
    if (at >= payload.size() || payload[at] != u',') {
        return;
    }
    // The count is not needed: nothing after the longitude is read, and an unreadable one leaves
    // it at 0.
    readNumber(payload, at + 1, longitude);
}

// Uses the stored coordinates, so the payload must be parsed first. Four decimals place the marker
// to about 11 metres of latitude.
QString ChatLogItem_LocationMessage::URLForThumbnail() const {
    // Joined, not formatted: "%7C" is part of the address.
    return QStringLiteral("http://") + ui::ServiceHosts::staticMapHost() +
           QStringLiteral("/maps/api/staticmap?size=") +
           QString::number(static_cast<int>(mapWidth)) + u'x' +
           QString::number(static_cast<int>(mapHeight)) + QStringLiteral("&markers=icon:") +
           ui::ServiceHosts::mapMarkerIconURL() + QStringLiteral("%7C") +
           QString::number(latitude_, 'f', 4) + u',' + QString::number(longitude_, 'f', 4) +
           QStringLiteral("&sensor=false&zoom=11&scale=1");
}

QString ChatLogItem_LocationMessage::thumbnailURL() {
    // Made once and kept, so coordinates changed later would not alter the map's address.
    if (thumbnailURL_.isEmpty()) {
        thumbnailURL_ = URLForThumbnail();
    }
    return thumbnailURL_;
}

// ChatLogItem_AdMessage

ChatLogItem_AdMessage::ChatLogItem_AdMessage(Q::Message* message, ChatLogView& chatLogView)
    : ChatLogItem_ImageMessage(message, chatLogView) {
    setBright(false);
}

void ChatLogItem_AdMessage::buildElement(ui::DomNode& element) {
    ChatLogItem_ImageMessage::buildElement(element);
    // Added after the base has built the element, with a leading space so that its existing
    // classes stay: "row" would become "row no-avatar".
    element.setClassName(element.className() + QStringLiteral(" no-avatar"));
}

void ChatLogItem_AdMessage::update() {
    ChatLogItem_ImageMessage::update();
    // Set after the base's update, so that this text is the one that stands. The change is
    // announced again because the base announced its own before this line.
    nicknameElement()->setInnerText(QStringLiteral("Quorvane Advertisement"));
    elementChanged();
}

QString ChatLogItem_AdMessage::advertUID() const {
    return ui::VXString::stringWithOptionalUTF8String(mdCache().szAdvertUID);
}

// Returned as the message carries it, with no look at scheme or host. A caller must check it with
// isOpenableLink() before handing it to the desktop.
QString ChatLogItem_AdMessage::advertURL() const {
    return ui::VXString::stringWithOptionalUTF8String(mdCache().szAdvertURL);
}

} // namespace chatlog
