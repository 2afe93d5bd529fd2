#pragma once

#include <QString>

#include <vector>

class QMenu;
class QWidget;

namespace locationui {
class LocationPluginPort;
} // namespace locationui

namespace lists {

// The location row's context menu: "Enabled (Auto)" and "Disabled", the one that matches the
// plug-in's mode ticked (neither in manual mode). Building the menu opts the user in.
// Decides the entries and carries out the choices; makeLocationMenu puts it on screen. One
// menu per opening.
class MnuLocation final {
public:
    enum class Action { EnableLocation, DisableLocation };

    struct Entry {
        QString title;
        Action action = Action::EnableLocation;
        bool checked = false;
    };

    // The plug-in must outlive the menu.
    explicit MnuLocation(locationui::LocationPluginPort& plugin);
    MnuLocation(const MnuLocation&) = delete;
    MnuLocation& operator=(const MnuLocation&) = delete;

    [[nodiscard]] const std::vector<Entry>& items() const { return items_; }
    void itemClicked(const Entry& entry);

    // Automatic mode, kept for the next start.
    void enableLocation();
    // Disabled, kept for the next start.
    void disableLocation();

private:
    locationui::LocationPluginPort& plugin_;
    std::vector<Entry> items_;
};

// The location menu on screen, owned by the caller (parented to `parent`); it owns a new
// MnuLocation, so making it opts the user in.
[[nodiscard]] QMenu* makeLocationMenu(locationui::LocationPluginPort& plugin, QWidget* parent);

} // namespace lists
