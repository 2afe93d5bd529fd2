#pragma once

#include "ui/quorvane/lists/home/HomeListItems.h"

#include "core/api/Records.h"
#include "platform/foundation/Clock.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace locationui {
class LocationPluginPort;
} // namespace locationui

namespace lists {

// The location row of the home list: what the plug-in's mode means, and under it where the
// user is, as the profile tells it. The home list makes a new row at each rebuild.
class LocationListItem final : public VXTwoLineImageItem {
public:
    // Both must outlive the row. Computes the texts at once.
    explicit LocationListItem(const locationui::LocationPluginPort& plugin,
                              const platform::Clock& clock = platform::clock());

    [[nodiscard]] static std::shared_ptr<LocationListItem>
    item(const locationui::LocationPluginPort& plugin);

    // Recomputes both texts from the plug-in's mode and the profile's location.
    void update();

    [[nodiscard]] QString firstLineText() const override { return firstLineText_; }
    [[nodiscard]] QString secondLineText() const override { return secondLineText_; }
    // "Location01.png".
    [[nodiscard]] QString image() const override;
    // The plug-in's mode now: the accessory icon is grey while it is disabled.
    [[nodiscard]] int pluginMode() const;

    // The texts of a mode: 0 and 4 "Location Sharing Disabled", 1 manual, 2 automatic, 3 GPS;
    // any other mode leaves both as they are.
    static void applyModeTexts(int mode, QString& firstLine, QString& secondLine);
    // The second line for a known location: "*" for a position the user set by hand, then
    // the place's friendly name or else "Lat: %.3f  Lng: %.3f", then " (age)" when the fix
    // is two hours old or older. `age` gives the relative age of a time.
    [[nodiscard]] static QString locationLine(const VX_LOCATIONDATA& location, std::int64_t now,
                                              const std::function<QString(std::int64_t)>& age);

    // A fix at least this old shows its age.
    static constexpr std::int64_t kStaleSeconds = 7200;

private:
    [[nodiscard]] QString relativeAge(std::int64_t time) const;

    const locationui::LocationPluginPort& plugin_;
    const platform::Clock& clock_;
    QString firstLineText_;
    QString secondLineText_;
};

} // namespace lists
