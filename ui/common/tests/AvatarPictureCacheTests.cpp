/*
 * Checks a cache that answers at once, with a null picture until a decode on another thread has
 * landed. A test writes picture files into a temporary folder, asks the cache, settles it and asks
 * again. Settling waits for the decodes and then pumps the main queue, through which results and
 * ready notices arrive. The recording decoder is shared by both threads: it notes its calls where
 * it decodes, and the test reads them afterwards.
 */
#include "ui/common/AvatarPictureCache.h"

#include "tests/support/Bindings.h"
#include "tests/support/HandmadePNG.h"
#include "tests/support/PumpableMainQueue.h"
#include "tests/support/TaskFailures.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestApplication.h"

#include "ui/common/AnimatedImage.h"
#include "ui/common/GifImage.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Splits along the longer side: a wide picture gets left and right halves, any other (a square
// too) gets upper and lower ones. The middle square cut from it therefore still shows both
// colours.
QImage halves(int width, int height, QColor first, QColor second) {
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool firstHalf = width > height ? x < width / 2 : y < height / 2;
            image.setPixelColor(x, y, firstHalf ? first : second);
        }
    }
    return image;
}

QByteArray png(const QImage& image) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

// A decoder that records where and what it decodes, and decodes for real.
class RecordingDecoder {
public:
    struct Call {
        QString path;
        int side = 0;
        std::thread::id thread;
    };

    // The returned function holds a pointer to this recorder, which must outlive every cache using
    // it. Here the recorder is a fixture member and the caches are locals of the tests, so they go
    // first.
    ui::AvatarPictureCache::Decoder decoder() {
        return [this](const QString& path, int side) {
            {
                // The lock covers only the note, not the decode, so calls() need not wait for a
                // picture being decoded.
                const std::lock_guard<std::mutex> lock(mutex_);
                calls_.push_back({path, side, std::this_thread::get_id()});
            }
            return ui::AvatarPictureCache::decodeAvatarFile(path, side);
        };
    }

    // Hands out a copy made under the lock, so the caller can walk it while further calls are
    // added.
    [[nodiscard]] std::vector<Call> calls() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
};

class AvatarPictureCacheTest : public ::testing::Test {
protected:
    AvatarPictureCacheTest() { qvtest::testApplication<QGuiApplication>(); }

    // An existing file of that name is truncated and replaced. The file closes on return, so its
    // bytes are written out before the path is used.
    QString write(const std::string& name, const QByteArray& bytes) {
        const QString path = QString::fromStdString(folder_.path() + "/" + name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // Lets the decodes asked for so far finish and their answers land.
    void settle(ui::AvatarPictureCache& cache) {
        // The order matters: an answer is on the main queue only once its decode has ended, so
        // pumping first could miss it.
        cache.waitForDecodes();
        main_.pump();
    }

    qvtest::TempFolder folder_{"qv-avatar-pictures"};
    qvtest::PumpableMainQueue main_;
    // Declared after the queue it binds, so the binding is undone before the queue is destroyed.
    qvtest::ScopedMainQueue bound_{main_};
    RecordingDecoder decoder_;
};

TEST_F(AvatarPictureCacheTest, DecodesOnceAwayFromTheCallerAndTellsWhenReady) {
    ui::AvatarPictureCache cache(decoder_.decoder());
    int ready = 0;
    // The listener is registered only as long as this value lives, so it is held to the end of the
    // test.
    const auto listening = cache.onPictureReady([&ready] { ++ready; });
    const QString path = write("wide", png(halves(100, 50, Qt::red, Qt::blue)));

    // Only settle() pumps the queue, so no answer can land between these asks. All hundred find
    // nothing, yet together they may start just one decode.
    for (int paint = 0; paint < 100; ++paint) {
        EXPECT_TRUE(cache.picture(path, 44).isNull()) << "nothing before the decode lands";
    }
    settle(cache);
    ASSERT_EQ(decoder_.calls().size(), 1U);
    EXPECT_NE(decoder_.calls()[0].thread, std::this_thread::get_id());
    EXPECT_EQ(ready, 1);

    // The picture fills the square: its middle 50 x 50 scaled to 44 x 44.
    const QImage square = cache.picture(path, 44);
    ASSERT_EQ(square.size(), QSize(44, 44));
    // The middle square covers columns 25 to 74 of the file and the colours meet at column 50,
    // which is 22 of 44 after scaling. Column 5 is thus well inside the red and 38 well inside the
    // blue.
    EXPECT_EQ(square.pixelColor(5, 22), QColor(Qt::red));
    EXPECT_EQ(square.pixelColor(38, 22), QColor(Qt::blue));

    // Another size is another picture.
    EXPECT_TRUE(cache.picture(path, 52).isNull());
    settle(cache);
    EXPECT_EQ(cache.picture(path, 52).size(), QSize(52, 52));
    EXPECT_EQ(decoder_.calls().size(), 2U);
    EXPECT_EQ(cache.picture(path, 44).size(), QSize(44, 44));
    // The size 44 picture was kept beside the size 52 one, so reading it again costs no decode.
    EXPECT_EQ(decoder_.calls().size(), 2U);
}

TEST_F(AvatarPictureCacheTest, ADecoderThatThrowsShowsNoPictureAndTheThreadGoesOn) {
    const testsupport::TaskFailures failures;
    const QString bad = write("bad", png(halves(40, 40, Qt::red, Qt::red)));
    const QString good = write("good", png(halves(40, 40, Qt::green, Qt::green)));
    ui::AvatarPictureCache cache([&](const QString& path, int side) {
        // at() on an empty vector throws std::out_of_range, so this path fails by exception and
        // not by a null result.
        if (path == bad) {
            (void)std::vector<int>().at(static_cast<std::size_t>(side));
        }
        return ui::AvatarPictureCache::decodeAvatarFile(path, side);
    });
    int ready = 0;
    const auto listening = cache.onPictureReady([&ready] { ++ready; });
    // The bad file is asked for first, so that the good one is still waiting behind it when the
    // exception comes.
    EXPECT_TRUE(cache.picture(bad, 32).isNull());
    EXPECT_TRUE(cache.picture(good, 32).isNull());
    settle(cache);

    // The bad one is a picture not shown, done waiting; the next decode still ran.
    EXPECT_FALSE(cache.isDecoding(bad, 32));
    EXPECT_TRUE(cache.picture(bad, 32).isNull());
    EXPECT_EQ(cache.picture(good, 32).pixelColor(16, 16), QColor(Qt::green));
    // One notice for the decode that threw and one for the decode that gave a picture.
    EXPECT_EQ(ready, 2);
    ASSERT_EQ(failures.reports().size(), 1U);
    EXPECT_EQ(failures.reports()[0].where, "decoding an avatar picture");
}

TEST_F(AvatarPictureCacheTest, AChangedFileIsDecodedAfresh) {
    ui::AvatarPictureCache cache(decoder_.decoder());
    const QString path = write("avatar", png(halves(40, 40, Qt::red, Qt::red)));
    (void)cache.picture(path, 32);
    settle(cache);
    EXPECT_EQ(cache.picture(path, 32).pixelColor(16, 16), QColor(Qt::red));

    // A new avatar arrives in the same file (another size, whatever its time).
    write("avatar", png(halves(60, 60, Qt::green, Qt::green)));
    // Nobody tells the cache of the change: the read itself notices it, and gives null rather than
    // the old red picture until the new one lands.
    EXPECT_TRUE(cache.picture(path, 32).isNull());
    settle(cache);
    EXPECT_EQ(cache.picture(path, 32).pixelColor(16, 16), QColor(Qt::green));
    EXPECT_EQ(decoder_.calls().size(), 2U);
}

TEST_F(AvatarPictureCacheTest, NoFileOrNoPictureGivesNullAndIsNotDecodedAgain) {
    ui::AvatarPictureCache cache(decoder_.decoder());
    int ready = 0;
    const auto listening = cache.onPictureReady([&ready] { ++ready; });

    EXPECT_TRUE(cache.picture(QString::fromStdString(folder_.path() + "/none"), 52).isNull());
    EXPECT_TRUE(cache.picture({}, 52).isNull());
    const QString broken = write("broken", "not a picture");
    EXPECT_TRUE(cache.picture(broken, 52).isNull());
    const QString zero = write("zero", png(halves(20, 20, Qt::red, Qt::red)));
    // The file is a good picture here; the side of 0 alone keeps it from being decoded.
    EXPECT_TRUE(cache.picture(zero, 0).isNull());
    settle(cache);

    // The failure is remembered, so asking again gives null without a second try.
    EXPECT_TRUE(cache.picture(broken, 52).isNull());
    settle(cache);
    ASSERT_EQ(decoder_.calls().size(), 1U) << "only the broken file is tried, once";
    EXPECT_EQ(decoder_.calls()[0].path, broken);
    // Its decode ended without a picture, which is told once: a window that waited for it
    // stops waiting.
    EXPECT_EQ(ready, 1);
}

TEST_F(AvatarPictureCacheTest, TheLeastRecentlyReadPictureGoesWhenFull) {
    // Room for two squares of 32 x 32 (4 KiB each, and a little for the entries).
    ui::AvatarPictureCache cache(decoder_.decoder(), 2 * (32 * 32 * 4 + 1024));
    // Each square takes 32 * 32 * 4 = 4096 bytes. The capacity is 2 * (4096 + 1024) = 10240, while
    // three squares need 12288 for their pixels alone, so the third must push one out.
    const QString a = write("a", png(halves(32, 32, Qt::red, Qt::red)));
    const QString b = write("b", png(halves(32, 32, Qt::green, Qt::green)));
    const QString c = write("c", png(halves(32, 32, Qt::blue, Qt::blue)));
    (void)cache.picture(a, 32);
    (void)cache.picture(b, 32);
    settle(cache);
    // Reading counts as use. Without this read a would be the oldest and would go when c arrives;
    // with it b is.
    EXPECT_FALSE(cache.picture(a, 32).isNull()) << "a is now the more recent";
    (void)cache.picture(c, 32);
    settle(cache);
    EXPECT_EQ(decoder_.calls().size(), 3U);

    EXPECT_FALSE(cache.picture(a, 32).isNull());
    EXPECT_FALSE(cache.picture(c, 32).isNull());
    EXPECT_TRUE(cache.picture(b, 32).isNull()) << "b went, and is asked for again";
    settle(cache);
    EXPECT_EQ(decoder_.calls().size(), 4U);
}

TEST_F(AvatarPictureCacheTest, ListenersDroppedWhileTheyAreToldHearNoMore) {
    ui::AvatarPictureCache cache(decoder_.decoder());
    std::vector<std::string> heard;
    // Both registrations exist before the first listener is made, because its function resets them
    // by reference, its own included.
    ui::AvatarPictureCache::Listening second;
    ui::AvatarPictureCache::Listening first = cache.onPictureReady([&] {
        heard.emplace_back("first");
        // Drops a listener not yet told and then the one now running, so the cache must bear both
        // changes while it goes through its listeners.
        second.reset();
        first.reset();
    });
    second = cache.onPictureReady([&] { heard.emplace_back("second"); });
    (void)cache.picture(write("a", png(halves(8, 8, Qt::red, Qt::red))), 8);
    settle(cache);
    EXPECT_EQ(heard, std::vector<std::string>{"first"});
}

TEST_F(AvatarPictureCacheTest, AHugeDeclaredPictureIsDecodedAtTheSquaresSize) {
    // 5700 x 5700 red pixels in about 100 KB: each row is "Sub" filtered, a red pixel and
    // then no change.
    QByteArray rows;
    // One filter byte and three bytes for each pixel: 1 + 5700 * 3 = 17101 bytes.
    QByteArray row(1 + 5700 * 3, '\0');
    row[0] = 1;
    // The Sub filter adds to each byte the same channel of the pixel on its left, so this one 0xff
    // carries along the row and every pixel becomes 255, 0, 0.
    row[1] = static_cast<char>(0xff);
    rows.reserve(row.size() * 5700);
    for (int y = 0; y < 5700; ++y) {
        rows.append(row);
    }
    // qCompress puts the length before the zlib stream.
    const QByteArray huge = qvtest::handmadePNG(5700, 5700, qCompress(rows).mid(4));
    // The raw rows take 17101 * 5700 bytes, about 97 MB, and are let go before the decode needs
    // memory of its own.
    rows.clear();
    const QImage square = ui::AvatarPictureCache::decodeAvatarFile(write("huge", huge), 52).image;
    ASSERT_EQ(square.size(), QSize(52, 52));
    EXPECT_EQ(square.pixelColor(26, 26), QColor(Qt::red));

    // Beyond the bounded reader's limits nothing is decoded.
    EXPECT_TRUE(ui::AvatarPictureCache::decodeAvatarFile(
                    write("beyond", qvtest::handmadePNG(20000, 20000, qCompress("x").mid(4))), 52)
                    .image.isNull());
    // A tall picture gives its middle.
    const QImage tall = ui::AvatarPictureCache::decodeAvatarFile(
                            write("tall", png(halves(30, 90, Qt::red, Qt::blue))), 30)
                            .image;
    // The middle of 30 x 90 is rows 30 to 59, and the colours meet at row 45, which is row 15 of
    // the square. Row 3 is therefore red and row 27 blue.
    ASSERT_EQ(tall.size(), QSize(30, 30));
    EXPECT_EQ(tall.pixelColor(15, 3), QColor(Qt::red));
    EXPECT_EQ(tall.pixelColor(15, 27), QColor(Qt::blue));
}

TEST_F(AvatarPictureCacheTest, MovingPicturesAreDecodedOnceWithTheirGIFAndStillsGiveTheirSize) {
    // Raised wherever the animation decoder runs and read on the test's thread, hence atomic. It
    // stands before the cache, whose decoder refers to it.
    std::atomic<int> moving{0};
    ui::AvatarPictureCache cache(decoder_.decoder(), ui::AvatarPictureCache::kCapacityBytes,
                                 [&moving](const QString& path, int side) {
                                     ++moving;
                                     return ui::AvatarPictureCache::decodeAvatarAnimation(path,
                                                                                          side);
                                 });
    int ready = 0;
    const auto listening = cache.onPictureReady([&ready] { ++ready; });
    const ui::AnimatedImage frames(
        {{halves(60, 60, Qt::red, Qt::red), 100}, {halves(60, 60, Qt::blue, Qt::blue), 100}});
    const QString gif = write("moving", ui::GifImage::GIFRepresentation(frames));
    const QString still = write("still", png(halves(100, 50, Qt::red, Qt::blue)));
    const QString broken = write("broken", QByteArray("not a picture"));

    EXPECT_TRUE(cache.animation(gif, 52).isNull());
    // The third argument selects the moving entry for the same path and side.
    EXPECT_TRUE(cache.isDecoding(gif, 52, true));
    EXPECT_FALSE(cache.isDecoding(gif, 52)) << "the still picture is another entry";
    QSize size;
    // The size is left invalid while the decode is pending. Once it has landed, the same call
    // gives the file's own 100 x 50 and not the side of 44 asked for.
    EXPECT_TRUE(cache.picture(still, 44, &size).isNull());
    EXPECT_FALSE(size.isValid());
    EXPECT_TRUE(cache.picture(broken, 44).isNull());
    settle(cache);
    // Every ended decode is told, one that found no picture too.
    EXPECT_EQ(ready, 3);
    EXPECT_FALSE(cache.isDecoding(gif, 52, true));
    EXPECT_FALSE(cache.isDecoding(broken, 44));

    const ui::AnimatedImage animation = cache.animation(gif, 52);
    ASSERT_TRUE(animation.isAnimated());
    EXPECT_EQ(animation.size(), QSizeF(52, 52));
    EXPECT_EQ(animation.frame(1).pixelColor(26, 26), QColor(Qt::blue));
    // Reading the GIF bytes back shows that they hold both frames of the animation.
    const ui::AnimatedImage written = ui::AnimatedImage::fromData(cache.animationGIF(animation));
    EXPECT_EQ(written.frameCount(), 2);
    // A single frame that did not come from the cache's animations has no GIF to give.
    EXPECT_TRUE(cache.animationGIF(ui::AnimatedImage(frames.frame(0))).isEmpty());
    EXPECT_FALSE(cache.picture(still, 44, &size).isNull());
    EXPECT_EQ(size, QSize(100, 50));
    EXPECT_TRUE(cache.picture(broken, 44).isNull());

    for (int ask = 0; ask < 10; ++ask) {
        (void)cache.animation(gif, 52);
    }
    settle(cache);
    // Twelve asks for the animation in all, one before the decode and eleven after it, share one
    // decode. The still decoder ran twice, for the still and the broken file, and never for the
    // GIF.
    EXPECT_EQ(moving.load(), 1);
    EXPECT_EQ(decoder_.calls().size(), 2U);
    for (const RecordingDecoder::Call& call : decoder_.calls()) {
        EXPECT_NE(call.thread, std::this_thread::get_id());
    }
}

} // namespace
