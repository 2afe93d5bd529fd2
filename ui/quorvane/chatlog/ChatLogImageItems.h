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

protected:
    void buildElement(ui::DomNode& element) override;
    // The picture bytes of the message.
    [[nodiscard]] virtual QByteArray pictureBytes() const { return payload(); }
    // The script action of the picture's click.
    [[nodiscard]] virtual QString clickAction() const { return QStringLiteral("previewImage"); }
    void setImageSource(const QString& source);
    // Runs work through the log's picture work, then done on the main thread while this row
    // still exists. Work must not touch the row.
    void runPictureWork(std::function<void()> work, std::function<void()> done);

private:
    // Picture work checks it before it reaches the row.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    ui::DomNode* image_ = nullptr;
    QString imageTempFile_;
    std::unique_ptr<ui::VXDelayedUpdater> delayedUpdater_;
};

// A link to a picture on the service's media servers: the thumbnail comes over the chat
// connection the first time and from the thumbnail cache afterwards.
class ChatLogItem_LinkedImageMessage : public ChatLogItem_ImageMessage {
public:
    using ChatLogItem_ImageMessage::ChatLogItem_ImageMessage;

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

protected:
    QString fullURL_;
    QString thumbnailURL_;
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
