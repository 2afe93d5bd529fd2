#pragma once

#include "ui/common/QuorvaneLanguage.h"
#include "ui/common/WebApiClient.h"

#include <QString>

#include <functional>
#include <vector>

namespace ui {

// The languages that the web API lists, sorted for a language chooser. Loads once when made;
// update() loads again. While a load runs the chooser shows nothing.
class LanguageDataSource {
public:
    explicit LanguageDataSource(WebApiClient& api);
    ~LanguageDataSource();
    LanguageDataSource(const LanguageDataSource&) = delete;
    LanguageDataSource& operator=(const LanguageDataSource&) = delete;

    // Asks for the list ("quorvane.locale.listlanguages"); a load still running is dropped.
    void update();

    [[nodiscard]] bool isLoading() const { return isLoading_; }
    // Sorted with QuorvaneLanguage::compare.
    [[nodiscard]] const std::vector<QuorvaneLanguage>& languages() const { return languages_; }

    // What the chooser shows: nothing while loading, else one name per language.
    [[nodiscard]] int numberOfItems() const;
    // The name of the language at the index; empty while loading or out of range.
    [[nodiscard]] QString objectValueForItemAtIndex(int index) const;

    // Called when the loading state or the list changed, for the chooser to count again.
    void setChanged(std::function<void()> changed) { changed_ = std::move(changed); }

private:
    void requestFinished(const WebApiReply& reply);

    WebApiClient& api_;
    WebApiClient::Ticket request_ = 0;
    bool isLoading_ = false;
    std::vector<QuorvaneLanguage> languages_;
    std::function<void()> changed_;
};

} // namespace ui
