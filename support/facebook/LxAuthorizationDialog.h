#pragma once

#include <QString>
#include <QUrl>

namespace facebook {

class LxFacebook;

// The window that shows the OAuth dialog, as the client drives it: made on the first
// interactive request and kept, told its parent and the permissions asked for, then given the
// authorize address to load. It shows itself when the dialog page comes.
class LxAuthorizationDialog {
public:
    virtual ~LxAuthorizationDialog() = default;

    // The client that hears the outcome; not owned.
    virtual void setParentClient(LxFacebook* parent) = 0;
    // Comma-joined, handed back with the token.
    virtual void setPermissions(const QString& permissions) = 0;
    virtual void loadAuthorizeURL(const QUrl& url) = 0;

protected:
    LxAuthorizationDialog() = default;
    LxAuthorizationDialog(const LxAuthorizationDialog&) = default;
    LxAuthorizationDialog& operator=(const LxAuthorizationDialog&) = default;
};

} // namespace facebook
