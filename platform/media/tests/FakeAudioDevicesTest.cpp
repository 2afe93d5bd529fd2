#include "platform/media/FakeAudioDevices.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// The fakes are what every voice test stands on: buffers come back in order, an owner may
// drop its queue inside a report, and a device that will not open refuses to start.
TEST(FakeAudioDevicesTest, OutputPlaysInOrderAndSurvivesItsOwnerGoingInsideAReport) {
    media::FakeAudioDevices devices;
    std::unique_ptr<media::AudioOutputQueue> output = devices.makeOutput();
    std::vector<int> tags;
    output->setBufferPlayed([&](int tag) {
        tags.push_back(tag);
        if (tag == 2) {
            output.reset();
        }
    });
    output->enqueue(1, "ab");
    output->enqueue(2, "cd");
    output->enqueue(3, "ef");
    ASSERT_TRUE(output->start());
    media::FakeAudioOutputQueue* const fake = devices.lastOutput();
    EXPECT_EQ(fake->playAll(), 2);
    EXPECT_EQ(tags, (std::vector<int>{1, 2}));
    EXPECT_EQ(output, nullptr);
    EXPECT_TRUE(devices.outputs.empty());
}

TEST(FakeAudioDevicesTest, DevicesThatDoNotOpenRefuseToStart) {
    media::FakeAudioDevices devices;
    devices.outputOpens = false;
    devices.inputOpens = false;
    EXPECT_FALSE(devices.makeOutput()->start());
    const auto input = devices.makeInput();
    EXPECT_FALSE(input->start(3200, [](const char*, std::size_t) {}));
    EXPECT_FALSE(devices.lastInput()->capture("x"));
}

} // namespace
