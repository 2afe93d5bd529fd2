#pragma once

#include <QString>

namespace qvbench {

// A script for the log's page: true when every card in view has its frame and the height its
// document told, and at least one card is in view.
inline QString cardsInViewSizedScript() {
    return QStringLiteral("(function(){var shown=0,rows=document.querySelectorAll('.richmessage');"
                          "for(var i=0;i<rows.length;++i){var r=rows[i].getBoundingClientRect();"
                          "if(r.bottom<=0||r.top>=innerHeight)continue;"
                          "var f=rows[i].querySelector('iframe');"
                          "if(!f||f.parentNode.style.height==='')return false;++shown;}"
                          "return shown>0;})()");
}

} // namespace qvbench
