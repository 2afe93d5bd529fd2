#pragma once

#include "ui/quorvane/groups/GroupJoinSheets.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace api {
struct GroupWebResult;
} // namespace api

namespace ui {
class AlertPresenter;
class LanguageDataSource;
class WebApiClient;
} // namespace ui

namespace groups {

class CategoryDataSource;

// What the "CreateGroup" window shows: the fields, the two choosers, the four check boxes,
// the progress and completion sheets and the window itself.
class CreateGroupView {
public:
    virtual ~CreateGroupView() = default;

    // The top-level window that the sheets and messages belong to.
    [[nodiscard]] virtual const void* window() const = 0;
    [[nodiscard]] virtual QString nameText() const = 0;
    virtual void setNameText(const QString& text) = 0;
    [[nodiscard]] virtual QString descriptionText() const = 0;
    virtual void setDescriptionText(const QString& text) = 0;
    // The chosen row of each chooser; -1 when none is chosen.
    [[nodiscard]] virtual int selectedCategoryIndex() const = 0;
    [[nodiscard]] virtual int selectedLanguageIndex() const = 0;
    [[nodiscard]] virtual bool exDirectoryChecked() const = 0;
    [[nodiscard]] virtual bool matureChecked() const = 0;
    [[nodiscard]] virtual bool adultChecked() const = 0;
    [[nodiscard]] virtual bool consentChecked() const = 0;
    // The data sources are made: the choosers take their rows from them.
    virtual void setDataSources(CategoryDataSource& categories,
                                ui::LanguageDataSource& languages) = 0;
    // Each made on its first request and kept with the window.
    virtual ModalSheet& progressSheet() = 0;
    virtual ModalSheet& completeSheet() = 0;
    // In the user's web browser.
    virtual void openURL(const QString& url) = 0;
    virtual void close() = 0;

protected:
    CreateGroupView() = default;
    CreateGroupView(const CreateGroupView&) = default;
    CreateGroupView& operator=(const CreateGroupView&) = default;
};

// The window in which the user makes a new public group: the input is filtered as it is
// typed and checked when Create is pressed, then sent as one web-service request
// ("Connection/CreateGroupWeb") under a progress sheet; success shows the completion sheet and
// a failure an alert, leaving the input for another try. Main thread only.
class CreateGroupController final {
public:
    // The field a text change came from.
    enum class Field { Name, Description };

    // Both must outlive the controller.
    CreateGroupController(ui::AlertPresenter& alerts, ui::WebApiClient& api);
    ~CreateGroupController();
    CreateGroupController(const CreateGroupController&) = delete;
    CreateGroupController& operator=(const CreateGroupController&) = delete;

    // Not owned; null when the window goes.
    void setView(CreateGroupView* view);
    // Makes the category and language data sources (which start loading) and hands them to
    // the view; once only.
    void windowDidLoad();

    // Input filter: the field's text is put back without the characters it may not carry.
    void textDidChange(Field field);
    void createButtonPressed();
    void cancelButtonPressed();
    // The completion sheet's button.
    void finishedButtonPressed();
    void quorvaneCommunityGuidelines();

    // The local checks in order; the first that fails is shown and gives false.
    [[nodiscard]] bool isValid();
    void createGroup();
    void showAlertWithMessage(const QString& message);

    // Null until the window has loaded.
    [[nodiscard]] CategoryDataSource* categoryDataSource() const { return categories_.get(); }
    [[nodiscard]] ui::LanguageDataSource* languageDataSource() const { return languages_.get(); }
    // A request was sent and its answer has not come yet.
    [[nodiscard]] bool isCreating() const { return creating_; }

    // What the name field keeps: no restricted characters, no square brackets, at most 50
    // bytes of UTF-8 (whole characters).
    [[nodiscard]] static QString filteredName(const QString& typed);
    // The description field: the same characters go, but nothing is cut.
    [[nodiscard]] static QString filteredDescription(const QString& typed);
    // The request's flags: byte 0 ex-directory, byte 1 mature, byte 2 adult, byte 3 consent.
    [[nodiscard]] static std::uint32_t createFlags(bool exDirectory, bool mature, bool adult,
                                                   bool consent);
    // The alert text for a failed request.
    [[nodiscard]] static QString failureMessage(std::int32_t code, const QString& message);
    // The community guidelines on the service's web site.
    [[nodiscard]] static QString communityGuidelinesURL();

    static constexpr int kMaxNameBytes = 50;
    static constexpr int kMinNameLength = 2;
    static constexpr int kMaxNameLength = 50;
    static constexpr int kMaxDescriptionLength = 50;
    static constexpr std::int32_t kGroupExistsCode = 9000;

private:
    void requestFinished(const api::GroupWebResult& result);

    ui::AlertPresenter& alerts_;
    ui::WebApiClient& api_;
    CreateGroupView* view_ = nullptr;
    std::unique_ptr<CategoryDataSource> categories_;
    std::unique_ptr<ui::LanguageDataSource> languages_;
    bool creating_ = false;
    // The request's answer may come after the window has gone: it checks this first.
    std::shared_ptr<CreateGroupController*> alive_;
};

} // namespace groups
