/*
 * Turns a run of QImages into the bytes of one GIF, which giflib writes through a callback into a
 * QByteArray. The first frame fixes the canvas; each source frame is converted to ARGB32, fitted
 * to that canvas, turned into palette indexes by indexFrame, and written as control extension,
 * image descriptor with colour table, and pixel rows, in that order. A failure returns empty data,
 * and the half-written file is closed on the way out. Delays stay 0 here; GifImage patches the
 * real ones into the finished bytes.
 */
#include "ui/common/GifEncoder.h"

#include <QHash>

#include <gif_lib.h>

#include <array>
#include <memory>
#include <vector>

namespace ui {

namespace {

constexpr int kMaxSide = 0xFFFF;
constexpr int kPaletteSize = 256;

// giflib takes a returned count other than the length as a write error. UserData is the QByteArray
// that encode gives to EGifOpen.
int writeToByteArray(GifFileType* file, const GifByteType* bytes, int length) {
    static_cast<QByteArray*>(file->UserData)->append(reinterpret_cast<const char*>(bytes), length);
    return length;
}

struct GifCloser {
    void operator()(GifFileType* file) const {
        int ignored = 0;
        EGifCloseFile(file, &ignored);
    }
};

struct MapFreer {
    void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};

// One frame turned into palette indexes. Every frame keeps a transparent entry, used or
// not: decoders clear a frame away with its transparent colour, and without one some fill
// the canvas with the frame's first colour, which then shows through the next frame's
// transparent pixels.
struct IndexedFrame {
    std::vector<GifByteType> pixels;
    std::array<GifColorType, kPaletteSize> palette{};
    int colours = 0; // entries of the palette in use, the transparent one included
    int transparentIndex = 0;
};

constexpr int kOpaqueColours = kPaletteSize - 1;

// GIF has no partial alpha, so it is cut at the middle: 127 becomes transparent, 128 opaque.
bool isTransparent(QRgb pixel) {
    return qAlpha(pixel) < 128;
}

// The cast needs 32-bit pixels in QRgb layout, which is why encode converts each frame to
// Format_ARGB32 first.
const QRgb* row(const QImage& frame, int y) {
    return reinterpret_cast<const QRgb*>(frame.constScanLine(y));
}

// Few colours are kept exactly, so that pictures drawn from a small palette come back as
// they were; more are reduced by median cut. Empty when the reduction fails.
IndexedFrame indexFrame(const QImage& frame) {
    const int width = frame.width();
    const int height = frame.height();
    IndexedFrame indexed;
    indexed.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));

    // Maps each opaque colour to its palette index in order of first appearance. The 256th
    // different colour ends the scan, since only 255 fit beside the transparent entry.
    QHash<QRgb, int> exact;
    bool tooMany = false;
    for (int y = 0; y < height && !tooMany; ++y) {
        for (int x = 0; x < width; ++x) {
            const QRgb pixel = row(frame, y)[x];
            if (isTransparent(pixel)) {
                continue;
            }
            // Alpha is forced to full, so 0xC8102030 and 0xFF102030 count as one colour.
            const QRgb colour = pixel | 0xFF000000u;
            if (!exact.contains(colour)) {
                if (exact.size() == kOpaqueColours) {
                    tooMany = true;
                    break;
                }
                exact.insert(colour, static_cast<int>(exact.size()));
            }
        }
    }

    if (!tooMany) {
        for (auto it = exact.cbegin(); it != exact.cend(); ++it) {
            auto& entry = indexed.palette[static_cast<size_t>(it.value())];
            entry.Red = static_cast<GifByteType>(qRed(it.key()));
            entry.Green = static_cast<GifByteType>(qGreen(it.key()));
            entry.Blue = static_cast<GifByteType>(qBlue(it.key()));
        }
        // The transparent entry follows the exact colours: with 5 of them at indexes 0 to 4 it is
        // 5, and colours becomes 6.
        indexed.transparentIndex = static_cast<int>(exact.size());
    } else {
        // The quantizer wants red, green and blue in separate planes. Transparent pixels go in as
        // well, as it sets an index for each pixel; the last loop overwrites theirs.
        const size_t count = indexed.pixels.size();
        std::vector<GifByteType> red(count), green(count), blue(count);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const QRgb pixel = row(frame, y)[x];
                const size_t i = static_cast<size_t>(y) * width + x;
                red[i] = static_cast<GifByteType>(qRed(pixel));
                green[i] = static_cast<GifByteType>(qGreen(pixel));
                blue[i] = static_cast<GifByteType>(qBlue(pixel));
            }
        }
        // Passed in as the upper limit, so palette entry 255 stays free for transparency.
        int colours = kOpaqueColours;
        if (GifQuantizeBuffer(static_cast<unsigned>(width), static_cast<unsigned>(height), &colours,
                              red.data(), green.data(), blue.data(), indexed.pixels.data(),
                              indexed.palette.data()) != GIF_OK) {
            // Leaves colours at 0, which a successful result never has because it counts the
            // transparent entry; encode tells failure by that.
            return {};
        }
        indexed.transparentIndex = kOpaqueColours;
    }
    indexed.colours = indexed.transparentIndex + 1;

    for (int y = 0; y < height; ++y) {
        GifByteType* out = indexed.pixels.data() + static_cast<size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            const QRgb pixel = row(frame, y)[x];
            if (isTransparent(pixel)) {
                out[x] = static_cast<GifByteType>(indexed.transparentIndex);
            } else if (!tooMany) {
                // A finished exact scan has seen every opaque pixel, so the lookup finds each one.
                // After a reduction the quantizer's index is already in place.
                out[x] = static_cast<GifByteType>(exact.value(pixel | 0xFF000000u));
            }
        }
    }
    return indexed;
}

// GIF colour tables hold a power of two of entries, at least 2.
int tableSize(int colours) {
    // GifMakeMapObject refuses other sizes. For 6 colours size goes 2, 4, 8, and the two spare
    // entries are zeros from the palette's initialization.
    int size = 2;
    while (size < colours) {
        size *= 2;
    }
    return size;
}

} // namespace

QByteArray GifEncoder::encode(std::span<const QImage> frames, QString* error) {
    auto fail = [error](const QString& text) {
        if (error) {
            *error = text;
        }
        return QByteArray();
    };
    if (frames.empty() || frames.front().isNull()) {
        return fail(QStringLiteral("No frame to write"));
    }
    const QSize canvas = frames.front().size();
    if (canvas.width() > kMaxSide || canvas.height() > kMaxSide) {
        return fail(QStringLiteral("Picture too large for GIF: %1 x %2")
                        .arg(canvas.width())
                        .arg(canvas.height()));
    }

    // Declared before the file so that it outlives it: closing the file still writes through the
    // callback into this buffer.
    QByteArray data;
    int status = 0;
    std::unique_ptr<GifFileType, GifCloser> file(EGifOpen(&data, writeToByteArray, &status));
    if (!file) {
        return fail(QString::fromUtf8(GifErrorString(status)));
    }
    auto gifError = [&]() { return fail(QString::fromUtf8(GifErrorString(file->Error))); };

    // Has to come before the screen descriptor, as that call writes the version signature.
    EGifSetGifVersion(file.get(), true);
    // No global colour table: the screen descriptor then ends in its zero aspect byte, so
    // the first frame's control extension follows a zero byte like all the others.
    if (EGifPutScreenDesc(file.get(), canvas.width(), canvas.height(), 8, 0, nullptr) != GIF_OK) {
        return gifError();
    }
    for (const QImage& source : frames) {
        QImage frame = source.convertToFormat(QImage::Format_ARGB32);
        if (frame.size() != canvas) {
            frame = frame.copy(0, 0, canvas.width(), canvas.height()); // padded transparent
        }
        IndexedFrame indexed = indexFrame(frame);
        if (indexed.colours == 0) {
            return fail(QStringLiteral("Could not reduce the frame's colours"));
        }
        // A control extension applies to the image that follows it, so it is written before the
        // image descriptor.
        GraphicsControlBlock control{};
        control.DisposalMode = DISPOSE_BACKGROUND;
        control.UserInputFlag = false;
        control.DelayTime = 0;
        control.TransparentColor = indexed.transparentIndex;
        GifByteType extension[4] = {};
        EGifGCBToExtension(&control, extension);
        if (EGifPutExtension(file.get(), GRAPHICS_EXT_FUNC_CODE, 4, extension) != GIF_OK) {
            return gifError();
        }
        std::unique_ptr<ColorMapObject, MapFreer> map(
            GifMakeMapObject(tableSize(indexed.colours), indexed.palette.data()));
        if (!map) {
            return fail(QStringLiteral("Could not make a colour table"));
        }
        if (EGifPutImageDesc(file.get(), 0, 0, canvas.width(), canvas.height(), false, map.get()) !=
            GIF_OK) {
            return gifError();
        }
        for (int y = 0; y < canvas.height(); ++y) {
            GifByteType* line = indexed.pixels.data() + static_cast<size_t>(y) * canvas.width();
            if (EGifPutLine(file.get(), line, canvas.width()) != GIF_OK) {
                return gifError();
            }
        }
    }
    int closeStatus = 0;
    // Closing writes the GIF trailer, so data is complete only after this. release() gives up
    // ownership first, or GifCloser would close the file a second time.
    if (EGifCloseFile(file.release(), &closeStatus) != GIF_OK) {
        return fail(QString::fromUtf8(GifErrorString(closeStatus)));
    }
    return data;
}

} // namespace ui
