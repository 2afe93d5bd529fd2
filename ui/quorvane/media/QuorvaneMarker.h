#pragma once

#include <QPointF>
#include <QString>

namespace Q {
class Contactable;
} // namespace Q

namespace media {

// A point on the location sheet's map: where it stands, how sure the fix is, its callout's
// texts, and the contact or group it shows (one reference held).
class QuorvaneMarker {
public:
    QuorvaneMarker() = default;
    virtual ~QuorvaneMarker();
    QuorvaneMarker(const QuorvaneMarker&) = delete;
    QuorvaneMarker& operator=(const QuorvaneMarker&) = delete;

    [[nodiscard]] double latitude() const { return latitude_; }
    [[nodiscard]] double longitude() const { return longitude_; }
    void setCoordinate(double latitude, double longitude) {
        latitude_ = latitude;
        longitude_ = longitude;
    }
    // Metres.
    [[nodiscard]] double accuracy() const { return accuracy_; }
    void setAccuracy(double metres) { accuracy_ = metres; }
    [[nodiscard]] const QString& title() const { return title_; }
    void setTitle(const QString& title) { title_ = title; }
    [[nodiscard]] const QString& subtitle() const { return subtitle_; }
    void setSubtitle(const QString& subtitle) { subtitle_ = subtitle; }
    [[nodiscard]] bool showAccessoryButton() const { return showAccessoryButton_; }
    void setShowAccessoryButton(bool show) { showAccessoryButton_ = show; }

    [[nodiscard]] Q::Contactable* pContactable() const { return pContactable_; }
    // Takes a reference of the new one and gives up the old one's; the same one again changes
    // nothing.
    void setPContactable(Q::Contactable* contactable);

private:
    double latitude_ = 0;
    double longitude_ = 0;
    double accuracy_ = 0;
    QString title_;
    QString subtitle_;
    bool showAccessoryButton_ = false;
    Q::Contactable* pContactable_ = nullptr;
};

// The marker of a contact.
class QuorvaneContactMarker final : public QuorvaneMarker {
public:
    explicit QuorvaneContactMarker(Q::Contactable* contact) { setPContactable(contact); }
};

// How the map draws a contact marker: with a callout at the marker itself, and the blue
// contact marker picture of the service's media host (bundled under its file name, so that
// the map needs no network for it).
struct QuorvaneContactMarkerView {
    // Views of this kind are shared by this identifier.
    static constexpr const char* kReuseIdentifier = "QuorvaneContactMarker";

    bool canShowCallout = true;
    QPointF calloutOffset{0, 0};
    // The blue contact marker on the media host (ServiceHosts::mapMarkerIconURL).
    QString imageUrl;
    // The bundled picture: ":/images/map_marker_contact_blue.png".
    QString imageResource;

    [[nodiscard]] static QuorvaneContactMarkerView make();
};

} // namespace media
