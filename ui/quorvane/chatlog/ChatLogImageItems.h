#pragma once

#include "ui/common/VXDelayedUpdater.h"
#include "ui/quorvane/chatlog/ChatLogMessageItems.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace chatlog {

// A picture sent in the message itself: a thumbnail in the bubble; a click opens the whole
// picture, written to a private temporary file, with the desktop's viewer. Pictures are
// decoded away from the main thread; a row that is gone when the work ends gets nothing.
// A row whose picture the page decodes itself (not a thumbnail the program made) costs the
// log's renderer, and may be what made it run away: while the log finds out, it is set aside
// (no picture); caught, it is held back for good (peercontent/WithheldMessages.h) and shows a
// sentence with a "Show" in the picture's place, which shows it once more.
class ChatLogItem_ImageMessage : public ChatLogItem_BubbledMessage {
public:
    using ChatLogItem_BubbledMessage::ChatLogItem_BubbledMessage;
    ~ChatLogItem_ImageMessage() override;

    static constexpr int thumbnailHeight = 96;
    static constexpr int thumbnailWidth = 260;

    void awake() override;
    void update() override;
    // Asks for the thumbnail; it arrives once the picture work has run.
    virtual void updateThumbnail();
    // The address the desktop opens for the whole picture; empty when there is none to open.
    [[nodiscard]] virtual QUrl previewItemURL();

    [[nodiscard]] ui::DomNode* imageElement() { return image_; }
    [[nodiscard]] bool thumbnailUpdatePending() const;

    // Whether the page decodes a picture of the row that the program did not decode first.
    [[nodiscard]] bool costsRenderer() const;
    // Set aside until its trial (no picture), or brought back.
    void setAside(bool aside);
    [[nodiscard]] bool isSetAside() const { return setAside_; }
    // The picture took the renderer past its bounds: held back for good.
    void withhold();
    [[nodiscard]] bool isWithheld() const { return withheld_; }
    // The user asked to see the withheld picture once more: it is shown in this log until it
    // runs away again.
    void showOnce();

protected:
    void buildElement(ui::DomNode& element) override;
    // The picture bytes of the message.
    [[nodiscard]] virtual QByteArray pictureBytes() const { return payload(); }
    // The script action of the picture's click.
    [[nodiscard]] virtual QString clickAction() const { return QStringLiteral("previewImage"); }
    // `bounded`: the source is a thumbnail the program decoded within its bounds and wrote
    // again, which costs the renderer little.
    void setImageSource(const QString& source, bool bounded = false);
    // Runs work through the log's picture work, then done on the main thread while this row
    // still exists. Work must not touch the row.
    void runPictureWork(std::function<void()> work, std::function<void()> done);

private:
    // The picture's source as the page gets it: none while set aside or withheld.
    void applyImageSource();
    // The message's mark among the withheld ones.
    [[nodiscard]] QByteArray withheldKey() const;

    // Picture work checks it before it reaches the row.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    ui::DomNode* image_ = nullptr;
    // The withheld sentence goes here.
    ui::DomNode* notice_ = nullptr;
    QString source_;
    bool boundedSource_ = false;
    bool setAside_ = false;
    bool withheld_ = false;
    bool withheldRead_ = false;
    bool shownOnce_ = false;
    QString imageTempFile_;
    std::unique_ptr<ui::VXDelayedUpdater> delayedUpdater_;
};

// A link to a picture on the service's media servers: the thumbnail comes over the chat
// connection the first time and from the thumbnail cache afterwards. A link to a picture on any
// other host is not fetched by itself, so its host does not learn when and where the chat was
// shown: the row shows the address as text with a "Show picture" action, and only on the user's
// click does the program fetch the picture, decode it within the bounds of its own thumbnails
// and show it (and keep the thumbnail in the cache).
class ChatLogItem_LinkedImageMessage : public ChatLogItem_ImageMessage {
public:
    using ChatLogItem_ImageMessage::ChatLogItem_ImageMessage;
    ~ChatLogItem_LinkedImageMessage() override;

    [[nodiscard]] virtual QString fullURL();
    [[nodiscard]] virtual QString thumbnailURL();
    // The cache file of the thumbnail: the caches folder and the MD5 of fullURL; empty when
    // there is no caches folder.
    [[nodiscard]] QString pathForCachedThumbnail();

    void updateThumbnail() override;
    // Writes the fetched thumbnail to the cache (atomically, through the picture work), when
    // it was fetched through the image scheme and decodes as a picture.
    void cacheThumbnail();
    [[nodiscard]] QUrl previewItemURL() override;

    // The user asked for the picture of another host that the row shows as its address.
    void showPicture();
    // Whether the row shows the address of a picture of another host, waiting for the user.
    [[nodiscard]] bool awaitsClick() const { return awaitsClick_; }

protected:
    void buildElement(ui::DomNode& element) override;

    QString fullURL_;
    QString thumbnailURL_;

private:
    // The address as text, with the action while the picture can be asked for.
    void showAddress(bool withAction);

    // Where the address and its action go; none in a row that never shows one (a location).
    ui::DomNode* peerPicture_ = nullptr;
    bool awaitsClick_ = false;
    // A fetch asked for by the user is under way: a second click adds none.
    bool fetching_ = false;
    // Checked by the fetch before it reaches the row.
    std::shared_ptr<int> fetchAlive_ = std::make_shared<int>(0);
};

// A shared location: a small map whose click opens the location on the map web site. Beside
// the map sits its coordinates as a link, which the page shows when the map cannot be loaded.
class ChatLogItem_LocationMessage final : public ChatLogItem_LinkedImageMessage {
public:
    using ChatLogItem_LinkedImageMessage::ChatLogItem_LinkedImageMessage;

    static constexpr double mapWidth = 200.0;
    static constexpr double mapHeight = 96.0;

    void awake() override;
    void update() override;
    [[nodiscard]] QString thumbnailURL() override;
    [[nodiscard]] QString URLForThumbnail() const;
    // The location on the map web site, labelled with the sender's name as the log shows it.
    [[nodiscard]] QUrl previewItemURL() override;

    // The location link of a coordinate, as "text/loc_link" messages carry it.
    [[nodiscard]] static QString payloadWithCoordinate(double latitude, double longitude);
    // Reads a location link; a number that cannot be read stays 0.
    static void parsePayload(const QString& payload, float* latitude, float* longitude);

    [[nodiscard]] float latitude() const { return latitude_; }
    [[nodiscard]] float longitude() const { return longitude_; }

protected:
    void buildElement(ui::DomNode& element) override;

private:
    float latitude_ = 0;
    float longitude_ = 0;
    ui::DomNode* mapText_ = nullptr;
};

// An advert picture: a click reports it and opens its address or the group it names.
class ChatLogItem_AdMessage final : public ChatLogItem_ImageMessage {
public:
    ChatLogItem_AdMessage(Q::Message* message, ChatLogView& chatLogView);

    void update() override;
    void updateContextMenuItems(std::vector<ContextMenuEntry>& /*menu*/) override {}

    [[nodiscard]] QString advertUID() const;
    [[nodiscard]] QString advertURL() const;

protected:
    void buildElement(ui::DomNode& element) override;
    [[nodiscard]] QString clickAction() const override { return QStringLiteral("handleAdClick"); }
};

} // namespace chatlog
