// SPDX-License-Identifier: MIT
// imgproc's entry points called directly, as the dll backend calls them,
// with SANE's test backend wrapped: frames, cancelling, the refused modes,
// option checks and wrapped backends that cannot be loaded or opened. The
// sanitizer build runs these too, so a leak after sane_close fails them.
#include <chrono>

#include <gtest/gtest.h>
#include <sane/saneopts.h>

#include <string>
#include <thread>

#include "tests/sane/SaneTestSupport.h"

namespace {

using sanetest::DirectBackend;
using sanetest::SaneConfig;

// An open imgproc:test device with a small colour picture chosen.
class ImgprocDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(backend_.Loaded()) << "cannot load " IMGPROC_BACKEND_PATH " or wrap SANE's test backend";
    ASSERT_EQ(backend_->open("test", &handle_), SANE_STATUS_GOOD);
    ASSERT_EQ(backend_.SetString(handle_, "test-picture", "Color pattern"), SANE_STATUS_GOOD);
    ASSERT_EQ(backend_.SetFixed(handle_, "br-x", 40), SANE_STATUS_GOOD);
    ASSERT_EQ(backend_.SetFixed(handle_, "br-y", 30), SANE_STATUS_GOOD);
    ASSERT_EQ(backend_.SetFixed(handle_, "resolution", 300), SANE_STATUS_GOOD);
    ASSERT_EQ(backend_.SetString(handle_, "mode", "Color"), SANE_STATUS_GOOD);
  }
  void TearDown() override {
    if (handle_ != nullptr) backend_->close(handle_);
  }

  // One whole frame: start, read to the end; the parameters after start.
  SANE_Status Scan(std::string* bytes, SANE_Parameters* parameters = nullptr) {
    const SANE_Status started = backend_->start(handle_);
    if (started != SANE_STATUS_GOOD) return started;
    if (parameters != nullptr) backend_->parameters(handle_, parameters);
    const SANE_Status status = backend_.ReadFrame(handle_, bytes);
    return status == SANE_STATUS_EOF ? SANE_STATUS_GOOD : status;
  }

  SaneConfig config_;
  DirectBackend backend_{config_};
  SANE_Handle handle_ = nullptr;
};

TEST_F(ImgprocDevice, FrameHasTheSizeItsParametersGive) {
  struct Case {
    const char* label;
    const char* mode;
    const char* option;  // a boolean option to switch on, or a string option's value below
    const char* value;
  };
  const Case cases[] = {
      {"nothing", "Color", nullptr, nullptr},
      {"descreen", "Gray", "descreen", nullptr},
      {"fringes", "Color", "fringe-removal", nullptr},
      {"automatic background", "Gray", "background-auto", nullptr},
      {"sharpen", "Color", "sharpen", "Sharpen more"},
      {"exposure", "Color", "exposure", "Automatic"},
      {"colour cast", "Color", "colour-cast", nullptr},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(backend_.SetString(handle_, "mode", c.mode), SANE_STATUS_GOOD);
    if (c.option != nullptr) {
      ASSERT_EQ(c.value != nullptr ? backend_.SetString(handle_, c.option, c.value)
                                   : backend_.SetWord(handle_, c.option, SANE_TRUE),
                SANE_STATUS_GOOD)
          << c.label;
    }
    std::string bytes;
    SANE_Parameters p = {};
    ASSERT_EQ(Scan(&bytes, &p), SANE_STATUS_GOOD) << c.label;
    EXPECT_EQ(p.bytes_per_line, p.pixels_per_line * (std::string(c.mode) == "Color" ? 3 : 1)) << c.label;
    EXPECT_EQ(p.lines, 354) << c.label;  // 30 mm at 300 dpi
    EXPECT_EQ(bytes.size(), static_cast<size_t>(p.bytes_per_line) * p.lines) << c.label;
    backend_->cancel(handle_);
  }
}

TEST_F(ImgprocDevice, SmallReadsGiveTheSameBytes) {
  ASSERT_EQ(backend_.SetWord(handle_, "descreen", SANE_TRUE), SANE_STATUS_GOOD);
  std::string whole;
  ASSERT_EQ(Scan(&whole), SANE_STATUS_GOOD);
  backend_->cancel(handle_);
  // The wrapped device hands out odd byte counts, the front end asks for few.
  ASSERT_EQ(backend_.SetWord(handle_, "read-limit", SANE_TRUE), SANE_STATUS_GOOD);
  ASSERT_EQ(backend_.SetWord(handle_, "read-limit-size", 7), SANE_STATUS_GOOD);
  ASSERT_EQ(backend_->start(handle_), SANE_STATUS_GOOD);
  std::string pieces;
  EXPECT_EQ(backend_.ReadFrame(handle_, &pieces, 5), SANE_STATUS_EOF);
  EXPECT_TRUE(pieces == whole);
}

TEST_F(ImgprocDevice, CancelInTheMiddleThenScanAgain) {
  ASSERT_EQ(backend_.SetWord(handle_, "descreen", SANE_TRUE), SANE_STATUS_GOOD);
  std::string whole;
  ASSERT_EQ(Scan(&whole), SANE_STATUS_GOOD);
  backend_->cancel(handle_);

  ASSERT_EQ(backend_->start(handle_), SANE_STATUS_GOOD);
  SANE_Byte buffer[1000];
  SANE_Int got = 0;
  ASSERT_EQ(backend_->read(handle_, buffer, sizeof buffer, &got), SANE_STATUS_GOOD);
  EXPECT_GT(got, 0);
  backend_->cancel(handle_);
  got = 99;
  EXPECT_EQ(backend_->read(handle_, buffer, sizeof buffer, &got), SANE_STATUS_CANCELLED);
  EXPECT_EQ(got, 0);
  EXPECT_EQ(backend_->read(handle_, buffer, sizeof buffer, &got), SANE_STATUS_CANCELLED);

  std::string again;
  ASSERT_EQ(Scan(&again), SANE_STATUS_GOOD);
  EXPECT_TRUE(again == whole);
}

TEST_F(ImgprocDevice, ReadOutsideAFrameSaysWhy) {
  SANE_Byte buffer[16];
  SANE_Int got = 99;
  EXPECT_EQ(backend_->read(handle_, buffer, sizeof buffer, &got), SANE_STATUS_INVAL);  // never started
  EXPECT_EQ(got, 0);
  ASSERT_EQ(backend_.SetWord(handle_, "descreen", SANE_TRUE), SANE_STATUS_GOOD);
  std::string bytes;
  ASSERT_EQ(Scan(&bytes), SANE_STATUS_GOOD);
  EXPECT_EQ(backend_->read(handle_, buffer, sizeof buffer, &got), SANE_STATUS_EOF);  // the frame ended
  EXPECT_EQ(backend_->setIoMode(handle_, SANE_TRUE), SANE_STATUS_INVAL);             // not scanning
  ASSERT_EQ(backend_->start(handle_), SANE_STATUS_GOOD);
  EXPECT_EQ(backend_->setIoMode(handle_, SANE_TRUE), SANE_STATUS_UNSUPPORTED);
  EXPECT_EQ(backend_->setIoMode(handle_, SANE_FALSE), SANE_STATUS_GOOD);
  SANE_Int fd = -1;
  EXPECT_EQ(backend_->selectFd(handle_, &fd), SANE_STATUS_UNSUPPORTED);
  EXPECT_EQ(backend_->start(handle_), SANE_STATUS_DEVICE_BUSY);
  EXPECT_EQ(backend_.SetWord(handle_, "descreen", SANE_FALSE), SANE_STATUS_DEVICE_BUSY);
  EXPECT_EQ(backend_.GetWord(handle_, "descreen"), SANE_TRUE);
}

TEST_F(ImgprocDevice, TwoFramesInARowAreAlike) {
  ASSERT_EQ(backend_.SetWord(handle_, "fringe-removal", SANE_TRUE), SANE_STATUS_GOOD);
  ASSERT_EQ(backend_.SetString(handle_, "sharpen", "Sharpen"), SANE_STATUS_GOOD);
  std::string first, second;
  ASSERT_EQ(Scan(&first), SANE_STATUS_GOOD);
  ASSERT_EQ(Scan(&second), SANE_STATUS_GOOD);  // no cancel between frames
  EXPECT_FALSE(first.empty());
  EXPECT_TRUE(first == second);
}

TEST_F(ImgprocDevice, ModesTheClassesCannotTakeAreRefusedOnlyWithProcessing) {
  struct Case {
    const char* label;
    const char* mode;
    const char* option;
    SANE_Word value;
  };
  const Case cases[] = {
      {"three-pass", "Color", "three-pass", SANE_TRUE},
      {"16 bits", "Gray", "depth", 16},
      {"1 bit", "Gray", "depth", 1},
      {"padded rows", "Color", "ppl-loss", 5},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(backend_.SetString(handle_, "mode", c.mode), SANE_STATUS_GOOD) << c.label;
    ASSERT_EQ(backend_.SetWord(handle_, c.option, c.value), SANE_STATUS_GOOD) << c.label;
    ASSERT_EQ(backend_.SetWord(handle_, "descreen", SANE_TRUE), SANE_STATUS_GOOD);
    EXPECT_EQ(backend_->start(handle_), SANE_STATUS_UNSUPPORTED) << c.label;
    SANE_Byte buffer[16];
    SANE_Int got = 0;
    EXPECT_EQ(backend_->read(handle_, buffer, sizeof buffer, &got), SANE_STATUS_INVAL) << c.label;
    // Without processing the frames pass unchanged, every pass of them.
    ASSERT_EQ(backend_.SetWord(handle_, "descreen", SANE_FALSE), SANE_STATUS_GOOD);
    int frames = 0;
    for (bool last = false; !last && frames < 4; ++frames) {
      ASSERT_EQ(backend_->start(handle_), SANE_STATUS_GOOD) << c.label;
      SANE_Parameters p = {};
      ASSERT_EQ(backend_->parameters(handle_, &p), SANE_STATUS_GOOD);
      last = p.last_frame == SANE_TRUE;
      std::string bytes;
      EXPECT_EQ(backend_.ReadFrame(handle_, &bytes), SANE_STATUS_EOF) << c.label;
      EXPECT_EQ(bytes.size(), static_cast<size_t>(p.bytes_per_line) * p.lines) << c.label;
    }
    EXPECT_EQ(frames, std::string(c.option) == "three-pass" ? 3 : 1) << c.label;
    backend_->cancel(handle_);
    ASSERT_EQ(backend_.SetWord(handle_, c.option, std::string(c.option) == "depth" ? 8 : 0),
              SANE_STATUS_GOOD);
  }
}

// A hand scanner does not know its frame's height: the streaming stages run
// anyway, and the stages that hold the frame tell the height after start.
TEST_F(ImgprocDevice, HandScannerFramesOfUnknownHeight) {
  ASSERT_EQ(backend_.SetWord(handle_, "hand-scanner", SANE_TRUE), SANE_STATUS_GOOD);
  ASSERT_EQ(backend_.SetWord(handle_, "descreen", SANE_TRUE), SANE_STATUS_GOOD);
  SANE_Parameters p = {};
  std::string streamed;
  ASSERT_EQ(Scan(&streamed, &p), SANE_STATUS_GOOD);
  EXPECT_EQ(p.lines, -1);
  ASSERT_GT(streamed.size(), 0u);
  EXPECT_EQ(streamed.size() % static_cast<size_t>(p.bytes_per_line), 0u);
  backend_->cancel(handle_);

  ASSERT_EQ(backend_.SetWord(handle_, "background-auto", SANE_TRUE), SANE_STATUS_GOOD);
  std::string held;
  ASSERT_EQ(Scan(&held, &p), SANE_STATUS_GOOD);
  EXPECT_GT(p.lines, 0);
  EXPECT_EQ(held.size(), static_cast<size_t>(p.bytes_per_line) * p.lines);
}

// The crop changes the frame's size: unknown before start, true after it.
TEST_F(ImgprocDevice, AutomaticCropReportsItsSizeAfterStart) {
  SANE_Int info = 0;
  ASSERT_EQ(backend_.SetWord(handle_, "auto-crop", SANE_TRUE, &info), SANE_STATUS_GOOD);
  EXPECT_NE(info & SANE_INFO_RELOAD_OPTIONS, 0);
  EXPECT_NE(info & SANE_INFO_RELOAD_PARAMS, 0);
  ASSERT_EQ(backend_.SetFixed(handle_, "crop-margin", 2), SANE_STATUS_GOOD);
  SANE_Parameters before = {};
  ASSERT_EQ(backend_->parameters(handle_, &before), SANE_STATUS_GOOD);
  EXPECT_EQ(before.lines, -1);
  std::string bytes;
  SANE_Parameters after = {};
  ASSERT_EQ(Scan(&bytes, &after), SANE_STATUS_GOOD);
  EXPECT_GT(after.lines, 0);
  EXPECT_LE(after.lines, 354);
  EXPECT_GT(after.pixels_per_line, 0);
  EXPECT_LE(after.pixels_per_line, before.pixels_per_line);
  EXPECT_EQ(after.bytes_per_line, 3 * after.pixels_per_line);
  EXPECT_EQ(bytes.size(), static_cast<size_t>(after.bytes_per_line) * after.lines);
}

TEST_F(ImgprocDevice, ValuesOutsideTheOptionsAreRefusedAndChangeNothing) {
  ASSERT_EQ(backend_.SetWord(handle_, "background-strength", 40), SANE_STATUS_GOOD);
  EXPECT_EQ(backend_.SetWord(handle_, "background-strength", 101), SANE_STATUS_INVAL);
  EXPECT_EQ(backend_.SetWord(handle_, "background-strength", -101), SANE_STATUS_INVAL);
  EXPECT_EQ(backend_.GetWord(handle_, "background-strength"), 40);
  EXPECT_EQ(backend_.SetWord(handle_, "descreen", 2), SANE_STATUS_INVAL);
  EXPECT_EQ(backend_.GetWord(handle_, "descreen"), SANE_FALSE);
  EXPECT_EQ(backend_.SetString(handle_, "sharpen", "Blur"), SANE_STATUS_INVAL);
  EXPECT_EQ(backend_.SetString(handle_, "sharpen", "sharpen"), SANE_STATUS_INVAL);  // the case counts
  EXPECT_EQ(backend_.GetString(handle_, "sharpen"), "None");
  EXPECT_EQ(backend_.SetString(handle_, "exposure", "Manual"), SANE_STATUS_INVAL);
  EXPECT_EQ(backend_.GetString(handle_, "exposure"), "Off");
  // The margin is inactive until the crop is on, and then within 0..25.4 mm.
  EXPECT_EQ(backend_.SetFixed(handle_, "crop-margin", 3), SANE_STATUS_INVAL);
  ASSERT_EQ(backend_.SetWord(handle_, "auto-crop", SANE_TRUE), SANE_STATUS_GOOD);
  EXPECT_EQ(backend_.SetFixed(handle_, "crop-margin", 30), SANE_STATUS_INVAL);
  EXPECT_EQ(backend_.SetFixed(handle_, "crop-margin", -1), SANE_STATUS_INVAL);
  EXPECT_EQ(backend_.GetWord(handle_, "crop-margin"), 0);
  // The strength is inactive while it is automatic.
  ASSERT_EQ(backend_.SetWord(handle_, "background-auto", SANE_TRUE), SANE_STATUS_GOOD);
  EXPECT_EQ(backend_.SetWord(handle_, "background-strength", 10), SANE_STATUS_INVAL);
  EXPECT_EQ(backend_.GetWord(handle_, "background-strength"), 40);

  SANE_Int count = 0;
  ASSERT_EQ(backend_->control(handle_, 0, SANE_ACTION_GET_VALUE, &count, nullptr), SANE_STATUS_GOOD);
  SANE_Word word = 1;
  EXPECT_EQ(backend_->control(handle_, 0, SANE_ACTION_SET_VALUE, &word, nullptr), SANE_STATUS_INVAL);
  EXPECT_EQ(backend_->control(handle_, count, SANE_ACTION_GET_VALUE, &word, nullptr), SANE_STATUS_INVAL);
  EXPECT_EQ(backend_->control(handle_, -1, SANE_ACTION_GET_VALUE, &word, nullptr), SANE_STATUS_INVAL);
  EXPECT_EQ(backend_->descriptor(handle_, count), nullptr);
  EXPECT_EQ(backend_->descriptor(handle_, -1), nullptr);
  const SANE_Int descreen = backend_.Find(handle_, "descreen");
  EXPECT_EQ(backend_->control(handle_, descreen, SANE_ACTION_SET_AUTO, nullptr, nullptr), SANE_STATUS_INVAL);
  EXPECT_EQ(backend_->control(handle_, descreen, SANE_ACTION_GET_VALUE, nullptr, nullptr), SANE_STATUS_INVAL);
}

TEST_F(ImgprocDevice, GroupFollowsTheWrappedOptionsWithSaneUnits) {
  SANE_Int count = 0;
  ASSERT_EQ(backend_->control(handle_, 0, SANE_ACTION_GET_VALUE, &count, nullptr), SANE_STATUS_GOOD);
  const SANE_Int resolution = backend_.Find(handle_, SANE_NAME_SCAN_RESOLUTION);
  const SANE_Int descreen = backend_.Find(handle_, "descreen");
  ASSERT_GT(resolution, 0);
  ASSERT_EQ(descreen, count - 9);
  const SANE_Option_Descriptor* group = backend_->descriptor(handle_, count - 10);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->type, SANE_TYPE_GROUP);
  EXPECT_STREQ(group->title, "Image processing");
  const SANE_Option_Descriptor* margin = backend_->descriptor(handle_, backend_.Find(handle_, "crop-margin"));
  EXPECT_EQ(margin->type, SANE_TYPE_FIXED);
  EXPECT_EQ(margin->unit, SANE_UNIT_MM);
  EXPECT_EQ(margin->constraint_type, SANE_CONSTRAINT_RANGE);
  const SANE_Option_Descriptor* sharpen = backend_->descriptor(handle_, backend_.Find(handle_, "sharpen"));
  EXPECT_EQ(sharpen->constraint_type, SANE_CONSTRAINT_STRING_LIST);
}

TEST_F(ImgprocDevice, AnErrorOfTheWrappedDeviceComesThrough) {
  ASSERT_EQ(backend_.SetWord(handle_, "enable-test-options", SANE_TRUE), SANE_STATUS_GOOD);
  ASSERT_EQ(backend_.SetString(handle_, "read-return-value", "SANE_STATUS_JAMMED"), SANE_STATUS_GOOD);
  ASSERT_EQ(backend_.SetWord(handle_, "descreen", SANE_TRUE), SANE_STATUS_GOOD);
  ASSERT_EQ(backend_->start(handle_), SANE_STATUS_GOOD);
  // The test backend cancels its reader thread asynchronously; cancelled
  // inside the sanitizer's allocator, which all threads share, it would
  // leave it locked. The reader is let reach its first write first.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::string bytes;
  EXPECT_EQ(backend_.ReadFrame(handle_, &bytes), SANE_STATUS_JAMMED);
  SANE_Byte buffer[16];
  SANE_Int got = 0;
  EXPECT_EQ(backend_->read(handle_, buffer, sizeof buffer, &got),
            SANE_STATUS_CANCELLED);  // the frame is lost
  backend_->cancel(handle_);
  // A frame held for a whole-frame option fails at start.
  ASSERT_EQ(backend_.SetWord(handle_, "colour-cast", SANE_TRUE), SANE_STATUS_GOOD);
  ASSERT_EQ(backend_.SetWord(handle_, "read-delay", SANE_TRUE), SANE_STATUS_GOOD);
  EXPECT_EQ(backend_->start(handle_), SANE_STATUS_JAMMED);
}

TEST(ImgprocBackend, BackendsThatCannotBeWrappedAreLeftOut) {
  const SaneConfig config(
      "# the ones that load\nnosuchbackend\ndll\nimgproc\n../sane/libsane-test\nTest\n  test  # "
      "wrapped\ntest\n");
  DirectBackend backend(config);
  ASSERT_TRUE(backend.Loaded());
  EXPECT_EQ(backend.DeviceNames(), (std::vector<std::string>{"test:0", "test:1"}));
  SANE_Handle handle = reinterpret_cast<SANE_Handle>(1);
  EXPECT_EQ(backend->open("nosuchbackend", &handle), SANE_STATUS_INVAL);
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(backend->open("dll:test", &handle), SANE_STATUS_INVAL);
  EXPECT_EQ(backend->open("test:7", &handle), SANE_STATUS_INVAL);  // the wrapped device refuses
  EXPECT_EQ(handle, nullptr);
  ASSERT_EQ(backend->open("test:1", &handle), SANE_STATUS_GOOD);
  backend->close(handle);
  ASSERT_EQ(backend->open("", &handle), SANE_STATUS_GOOD);  // the first device
  backend->close(handle);
}

TEST(ImgprocBackend, NothingToWrapMeansNoDevice) {
  const char* configs[] = {"nosuchbackend\n", "", "# nothing\n"};
  for (const char* conf : configs) {
    const SaneConfig config(conf);
    DirectBackend backend(config);
    ASSERT_TRUE(backend.Loaded());
    EXPECT_TRUE(backend.DeviceNames().empty()) << conf;
    SANE_Handle handle = nullptr;
    EXPECT_EQ(backend->open("", &handle), SANE_STATUS_INVAL) << conf;
    EXPECT_EQ(backend->open("nosuchbackend:0", &handle), SANE_STATUS_INVAL) << conf;
  }
}

TEST(ImgprocBackend, HandlesItDidNotGiveAreRefused) {
  const SaneConfig config;
  DirectBackend backend(config);
  ASSERT_TRUE(backend.Loaded());
  int notAHandle = 0;
  SANE_Handle bogus = &notAHandle;
  SANE_Parameters p;
  EXPECT_EQ(backend->start(bogus), SANE_STATUS_INVAL);
  EXPECT_EQ(backend->parameters(bogus, &p), SANE_STATUS_INVAL);
  EXPECT_EQ(backend->descriptor(bogus, 0), nullptr);
  backend->cancel(bogus);
  backend->close(bogus);
  // Devices left open are closed by sane_exit.
  SANE_Handle handle = nullptr;
  ASSERT_EQ(backend->open("test:0", &handle), SANE_STATUS_GOOD);
  ASSERT_EQ(backend->start(handle), SANE_STATUS_GOOD);
}

}  // namespace
