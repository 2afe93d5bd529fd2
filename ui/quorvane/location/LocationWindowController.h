#pragma once

namespace locationui {

class LocationPluginPort;

// What the location settings window's controller asks of its window: the sharing check box
// and the privacy pop-up (items tagged 0 to 3).
class LocationWindowView {
public:
    virtual ~LocationWindowView() = default;

    virtual void setEnabledChecked(bool checked) = 0;
    [[nodiscard]] virtual bool enabledChecked() const = 0;
    virtual void selectPrivacyTag(int tag) = 0;
    [[nodiscard]] virtual int selectedPrivacyTag() const = 0;
    virtual void closeWindow() = 0;

protected:
    LocationWindowView() = default;
    LocationWindowView(const LocationWindowView&) = default;
    LocationWindowView& operator=(const LocationWindowView&) = default;
};

// The location settings window: whether location sharing is on, and who may see the user's
// location (the "loc" access record of the profile). The controls are filled when the window
// loads and stored only on OK. Main thread only.
class LocationWindowController final {
public:
    // The plug-in must outlive the controller.
    explicit LocationWindowController(LocationPluginPort& plugin) : plugin_(plugin) {}
    LocationWindowController(const LocationWindowController&) = delete;
    LocationWindowController& operator=(const LocationWindowController&) = delete;

    // The window, once it exists; it must outlive the controller or be unset first.
    void setView(LocationWindowView* view) { view_ = view; }

    // Opens the user in; the check box shows whether sharing is on (offline, where the
    // plug-in is off, whether the user chose it for the next connection), the pop-up who may
    // see the location (left as it is when the profile has no access record).
    void windowDidLoad();
    // Stores the audience when it changed, then sets the mode (automatic or disabled, kept for
    // the next start) and closes the window. Offline the mode is stored only when the user
    // changed the box, and the plug-in stays off until it connects.
    void onSaveButton();
    // Closes the window; nothing is stored.
    void onCancelButton();

private:
    LocationPluginPort& plugin_;
    LocationWindowView* view_ = nullptr;
    // The box as the window loaded it, and whether the plug-in was offline then.
    bool loadedChecked_ = false;
    bool loadedOffline_ = false;
};

} // namespace locationui
