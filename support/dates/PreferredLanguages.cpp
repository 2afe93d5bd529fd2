#include "support/dates/PreferredLanguages.h"

#include <QLocale>
#include <QString>
#include <QStringList>

namespace dates {

std::vector<std::string> PreferredLanguages() {
    std::vector<std::string> languages;
    const QLocale system = QLocale::system();
    // The C locale names no language anyone chose.
    if (system.language() == QLocale::C) {
        return languages;
    }
    for (const QString& language : system.uiLanguages()) {
        languages.push_back(language.toStdString());
    }
    return languages;
}

} // namespace dates
