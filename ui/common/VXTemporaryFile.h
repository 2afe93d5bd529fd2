#pragma once

#include <QString>

namespace ui {

// The owner of a temporary file name; the caller writes the file. The name is made on first
// use in the program's private temporary folder (mode 0700, made once per run) from a random
// number, with the given extension. Letting the object go leaves the file where it is.
class VXTemporaryFile final {
public:
    // extension: without the dot; empty for none.
    explicit VXTemporaryFile(QString extension = {});

    const QString& path();
    void setPath(QString path) { path_ = std::move(path); }

    // The program's private temporary folder (ends in "/"), made on first use; empty when it
    // cannot be made.
    [[nodiscard]] static QString privateFolder();

private:
    QString extension_;
    QString path_;
};

} // namespace ui
