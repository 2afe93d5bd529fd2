#include "platform/appkit/PlainText.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QMenu>

namespace platform::appkit {

QString escapedTitle(const QString& text) {
    QString escaped = text;
    escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return escaped;
}

void setPlainText(QLabel& label, const QString& text) {
    label.setTextFormat(Qt::PlainText);
    label.setText(text);
}

void setPlainTitle(QAbstractButton& button, const QString& text) {
    button.setText(escapedTitle(text));
}

void setPlainTitle(QAction& action, const QString& text) {
    action.setText(escapedTitle(text));
}

QAction* addPlainAction(QMenu& menu, const QString& text) {
    return menu.addAction(escapedTitle(text));
}

} // namespace platform::appkit
