/*
 * Builds small pieces of a web page as DomNode trees: a heading, labelled rows and a map. The
 * header and row builders return a detached node for the caller to place, whereas the map is added
 * straight to a document passed in.
 */
#include "ui/common/WebViewBuilders.h"

#include "ui/common/ServiceHosts.h"

namespace ui::WebViewBuilders {

DomNode headerWithText(const QString& text) {
    DomNode header = DomNode::element(QStringLiteral("h2"));
    header.setInnerText(text);
    return header;
}

DomNode rowWithText(const QString& text, const QString& caption) {
    DomNode row = DomNode::element(QStringLiteral("div"));
    row.setClassName(QStringLiteral("row"));
    row.appendChild(DomNode::element(QStringLiteral("label"))).setInnerText(caption);
    // Appending yields the node inside the row, so class and text set through this reference end
    // up in the returned tree.
    DomNode& field = row.appendChild(DomNode::element(QStringLiteral("span")));
    field.setClassName(QStringLiteral("fieldText"));
    field.setInnerText(text);
    return row;
}

DomNode rowWithHTML(const QString& trustedMarkup) {
    DomNode row = DomNode::element(QStringLiteral("div"));
    row.setClassName(QStringLiteral("row"));
    DomNode& paragraph = row.appendChild(DomNode::element(QStringLiteral("p")));
    paragraph.setClassName(QStringLiteral("normalText"));
    // The string goes in as markup, not through setInnerText as in rowWithText, where plain text
    // belongs.
    paragraph.appendChild(DomNode::trustedHTML(trustedMarkup));
    return row;
}

QString staticMapURL(float latitude, float longitude) {
    // Joined, not formatted: "%7C" is part of the address.
    return QStringLiteral("http://") + ServiceHosts::staticMapHost() +
           QStringLiteral("/maps/api/staticmap?size=320x140&markers=icon:") +
           ServiceHosts::mapMarkerIconURL() + QStringLiteral("%7C") +
           QString::number(latitude, 'f', 4) + u',' + QString::number(longitude, 'f', 4) +
           QStringLiteral("&sensor=false&zoom=11");
}

void addMapWithLatitude(DomNode& document, float latitude, float longitude) {
    DomNode* form = document.firstElementWithTag(QStringLiteral("form"));
    // Without a form the document stays as it was.
    if (form == nullptr) {
        return;
    }
    DomNode& fieldset = form->appendChild(DomNode::element(QStringLiteral("fieldset")));
    DomNode& map = fieldset.appendChild(DomNode::element(QStringLiteral("div")));
    // The image is 140 pixels high, so centring it in 160 leaves 10 above and below.
    map.setAttribute(QStringLiteral("style"),
                     QStringLiteral("background: url(") + staticMapURL(latitude, longitude) +
                         QStringLiteral(") no-repeat center center;height: 160px"));
}

} // namespace ui::WebViewBuilders
