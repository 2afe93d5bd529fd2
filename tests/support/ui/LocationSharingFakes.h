/*
 * Stands in for the location sheet's window and its delegate, so that a test can drive a
 * LocationSharingController without a real map. The view's setters overwrite public fields, so a
 * test reads the last value given, while openings and closings of the sheet are also logged in
 * order in calls. The delegate turns each composed message into a copy that can be read after the
 * callback has returned.
 */
#pragma once

#include "core/api/ApiMessages.h"
#include "core/api/Records.h"
#include "ui/quorvane/media/LocationSharingController.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace mediatest {

// The location sheet's window as a record of what its controller made it show.
class FakeLocationSharingView final : public media::LocationSharingView {
public:
    struct Marker {
        double latitude = 0;
        double longitude = 0;
        double accuracy = 0;
        QString title;
    };

    void beginSheet(const void* window) override {
        calls.emplace_back("beginSheet");
        sheetWindow = window;
        sheetShown = true;
    }
    void endSheet() override {
        calls.emplace_back("endSheet");
        sheetShown = false;
    }
    void setLabelText(const QString& text) override { label = text; }
    void setLabelHidden(bool hidden) override { labelHidden = hidden; }
    void setMapHidden(bool hidden) override { mapHidden = hidden; }
    void setSendButtonEnabled(bool enabled) override { sendEnabled = enabled; }
    void addAnnotation(const media::QuorvaneMarker& marker) override {
        markers.push_back(copy(marker));
    }
    // The index counts addAnnotation calls from 0; at() throws for one not added yet, and for a
    // negative one, which becomes a huge size_t.
    void updateAnnotation(int index, const media::QuorvaneMarker& marker) override {
        markers.at(static_cast<std::size_t>(index)) = copy(marker);
    }
    void selectAnnotation(int index, bool /*animated*/) override { selected = index; }
    void setCenterCoordinate(double latitude, double longitude, bool /*animated*/) override {
        centreLatitude = latitude;
        centreLongitude = longitude;
    }

    std::vector<std::string> calls;
    // endSheet leaves this as it was, so after a close it still tells which window the sheet was
    // on.
    const void* sheetWindow = nullptr;
    bool sheetShown = false;
    QString label;
    bool labelHidden = false;
    bool mapHidden = false;
    // A nib's button starts enabled: the controller must disable it.
    bool sendEnabled = true;
    std::vector<Marker> markers;
    // Stays -1 until selectAnnotation is called.
    int selected = -1;
    double centreLatitude = 0;
    double centreLongitude = 0;

private:
    static Marker copy(const media::QuorvaneMarker& marker) {
        return {marker.latitude(), marker.longitude(), marker.accuracy(), marker.title()};
    }
};

// Keeps a copy of each composed location message.
class RecordingLocationDelegate final : public media::LocationSharingDelegate {
public:
    struct Composed {
        std::string type;
        QByteArray payload;
        bool complete = false;
        std::int64_t correlationId = 0;
    };

    void locationSharingControllerComposedMessage(media::LocationSharingController& /*sheet*/,
                                                  Q::Message* message) override {
        VX_MESSAGEDATA record{};
        api::VX_GetMessageInfo(message, &record);
        // Type and bytes are copied out of the record here, so the entry does not depend on the
        // message's lifetime; a null type becomes an empty string.
        composed.push_back(Composed{record.szType != nullptr ? record.szType : "",
                                    QByteArray(static_cast<const char*>(record.pData),
                                               static_cast<qsizetype>(record.cbData)),
                                    record.isComplete, record.correlationId});
    }

    std::vector<Composed> composed;
};

} // namespace mediatest
