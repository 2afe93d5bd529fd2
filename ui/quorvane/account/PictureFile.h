#pragma once

#include "ui/common/AlertPresenter.h"

#include <QImage>
#include <QString>
#include <QtGlobal>

namespace account {

// A picture file that the user chose or dropped for the picture well, read within bounds: a
// file larger than any picture the well needs, or one that declares more pixels than the
// bounded image reader takes, is refused before it is decoded, and the user is told why.
class PictureFile final {
public:
    PictureFile() = delete;

    // Larger files are not read at all: the picture is sent at 480 pixels on its longer side.
    static constexpr qint64 kMaxFileBytes = qint64{64} * 1024 * 1024;

    enum class Status {
        Read,
        TooLarge,   // the file, or the picture it declares, is beyond the bounds
        Unreadable, // missing, not a file, not a picture we read, or it failed to decode
    };

    // Reads the picture of the file into `picture`, turned as its metadata says; `picture`
    // is left alone unless the status is Read.
    [[nodiscard]] static Status read(const QString& path, QImage& picture);

    // The alert that tells the user why the picture was not taken.
    [[nodiscard]] static ui::Alert refusal(Status status, const void* sheetWindow);
};

} // namespace account
