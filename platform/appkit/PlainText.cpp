/*
 * Turns text into forms that Qt widgets show literally: button and action titles go through
 * escapedTitle(), while labels rely on their text format instead.
 */
#include "platform/appkit/PlainText.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTextDocument>

namespace platform::appkit {

QString escapedTitle(const QString& text) {
    QString escaped = text;
    // "Save & Quit" becomes "Save && Quit"; escaping a title twice would show a doubled sign.
    escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return escaped;
}

QString plainToolTip(const QString& text) {
    if (!Qt::mightBeRichText(text)) {
        return text;
    }
    return QStringLiteral("<p style='white-space:pre-wrap'>") + text.toHtmlEscaped() +
           QStringLiteral("</p>");
}

void setPlainText(QLabel& label, const QString& text) {
    // Set before the text, so that the label does not guess a format for the new text.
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
