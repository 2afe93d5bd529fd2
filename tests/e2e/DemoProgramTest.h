#pragma once

#include "tests/e2e/ChatServerProcess.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ui/ProgramWindows.h"
#include "tests/support/web/WebEngineApplication.h"
#include "ui/quorvane/app/QuorvaneProgram.h"
#include "ui/quorvane/lists/conversations/ChatListItemCell.h"
#include "ui/quorvane/lists/conversations/ChatListPage.h"
#include "ui/quorvane/shell/MainWindowController.h"
#include "ui/quorvane/shell/ShellHost.h"

#include <QCoreApplication>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace e2e {

// The whole program, with its web engine, against the demo world of the test chat server,
// its settings in a temporary folder; signed in as the demo user (or another account) through
// its own sign-in window.
class DemoProgramTest : public ::testing::Test {
protected:
    explicit DemoProgramTest(const char* folder) : folder_(folder) {
        qvtest::webEngineApplication(&shell::ShellApplication::createApplication);
    }
    ~DemoProgramTest() override {
        if (program_ != nullptr) {
            program_->terminate();
            program_.reset();
            QCoreApplication::processEvents();
        }
    }

    // As the demo user, or as another account of the demo world; in the test's folder, or in
    // another one (a program of another user after this one).
    void startAndSignIn(const QString& user = QStringLiteral("demo"),
                        const QString& password = QStringLiteral("demo1234"),
                        const std::string& folder = {}) {
        shell::CommandLineOptions options;
        options.configDir = QString::fromStdString(folder.empty() ? folder_.path() : folder);
        options.server = ui::ServerOverride{"127.0.0.1", server_.port()};
        program_ = std::make_unique<app::QuorvaneProgram>(options);
        program_->launch();
        ASSERT_TRUE(qvtest::signInThroughTheWindow(*program_, user, password))
            << qvtest::statusTitle(*program_).toStdString();
    }

    // The Chats page's rows, top first, as "name|preview|unread".
    [[nodiscard]] QStringList chatRows() {
        QStringList rows;
        auto* const page = dynamic_cast<lists::ChatListPage*>(
            program_->shell().host().mainWindowController()->page(1));
        if (page == nullptr) {
            return rows;
        }
        for (const auto& item : page->controller().dataSource().items()) {
            const lists::ChatListItemCell::Content content =
                lists::ChatListItemCell(item).content();
            rows << QStringLiteral("%1|%2|%3")
                        .arg(content.name, content.preview)
                        .arg(content.unreadCount);
        }
        return rows;
    }

    connectiontest::ChatServerProcess server_{QV_DEMO_SERVER_SCRIPT};
    qvtest::TempFolder folder_;
    std::unique_ptr<app::QuorvaneProgram> program_;
};

} // namespace e2e
