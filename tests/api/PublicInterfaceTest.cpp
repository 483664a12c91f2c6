// SPDX-License-Identifier: MIT
// Compiled against the umbrella header alone and linked against the shared
// library, as a caller of the library is.
#include <cstdint>

#include <gtest/gtest.h>

#include <vector>

#include "Include/ImageProcessing.h"

TEST(PublicInterface, StripProtocolValues) {
  // A caller hands the stage over as a 32-bit integer: 0, 1 and 2 are the
  // first, middle and last strip, and messages print them by name.
  EXPECT_EQ(sizeof(FilterStage), 4u);
  const struct {
    int32_t value;
    const char* name;
  } stages[] = {{0, "fsFirst"}, {1, "fsMiddle"}, {2, "fsLast"}, {3, "BadCast"}, {-1, "BadCast"}};
  for (const auto& stage : stages)
    EXPECT_STREQ(FilterStageName(static_cast<FilterStage>(stage.value)), stage.name);
  EXPECT_EQ(fsFirst, 0);
  EXPECT_EQ(fsMiddle, 1);
  EXPECT_EQ(fsLast, 2);

  // The same values drive a filter: a first strip of five lines writes two
  // (three are held back), a middle strip writes all its lines, the last
  // flushes the three, a value outside the three answers 0, and 0 starts a
  // new image.
  CImageDescreen descreen;
  descreen.Create(300, 1);
  unsigned char source[4 * 5] = {};
  unsigned char destination[4 * 8] = {};
  const int32_t wire[] = {0, 1, 3, 2};
  const unsigned long lines[] = {5, 2, 2, 0};
  const unsigned long written[] = {8, 8, 0, 12};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(descreen.Apply(4, lines[i], 8, source, static_cast<FilterStage>(wire[i]), destination),
              written[i])
        << "stage " << wire[i];
  }
  EXPECT_EQ(descreen.Apply(4, 2, 8, source, static_cast<FilterStage>(0), destination), 0ul);

  // A failure answers 32 bits of ones, also where unsigned long is wider.
  EXPECT_EQ(c_ulApplyFailed, 0xFFFFFFFFul);
  const unsigned long failed = descreen.Apply(4, 2, 16, source, fsMiddle, destination);
  EXPECT_EQ(failed, c_ulApplyFailed);
  EXPECT_EQ(static_cast<uint64_t>(failed), 0xFFFFFFFFull);

  // Records a caller shares by layout.
  EXPECT_EQ(sizeof(tagIMAGE_RECT), 16u);
  EXPECT_EQ(sizeof(IMAGEtagSIZE), 8u);
}

TEST(PublicInterface, BackgroundRemoval) {
  // Taking the addresses needs the constants exported by the library.
  const uint8_t* midTone = &CImageBkgRemoval::DEFAULT_MIDTONE_VALUE;
  const int32_t* bad = &CImageBkgRemoval::BAD_BACKGROUND_STRENGTH_VALUE;
  const uint32_t* block = &CImageBkgRemoval::DEFAULT_BLOCK_SIZE;
  EXPECT_EQ(*midTone, 150);
  EXPECT_EQ(*bad, 101);
  EXPECT_EQ(*block, 32u);

  SAutoBkgRemovalParams params;
  EXPECT_TRUE(params.checkparams());
  unsigned char page[64 * 64];
  for (unsigned char& pixel : page) pixel = 200;
  CImageBkgRemoval removal;
  EXPECT_EQ(removal.CalcAutoBackgroundLevel(params, 64, 64, 8, page), 52);
  EXPECT_TRUE(removal.Create(52, 150, 4));
  unsigned char out[64 * 64] = {};
  EXPECT_EQ(removal.Apply(64, 64, 8, page, out), 64ul * 64ul);
  EXPECT_EQ(out[0], 255);
  // A size query with a null destination: 3 pixels take 9 bytes, padded to 12 by the alignment of
  // 4 given to Create, and two rows make 24.
  EXPECT_EQ(removal.Apply(3, 2, 24, page, nullptr), 24ul);
}

TEST(PublicInterface, ExposureRecordsKeepTheirLayout) {
  EXPECT_EQ(sizeof(tagECFILTERINFO), 104u);
  EXPECT_EQ(sizeof(tagECIMAGEINFO), 16u);
  EXPECT_EQ(sizeof(tagColorInfo), 12u);
  EXPECT_EQ(sizeof(ImageFormat), 4u);
  tagECFILTERINFO a = {};
  a.dGamma[2] = 2.5;
  a.dwReserved = 7;
  tagECFILTERINFO b = {};
  // Assigns to an existing record, so the assignment operator is used and not the copy
  // constructor.
  b = a;
  EXPECT_EQ(b.dGamma[2], 2.5);
  EXPECT_EQ(b.dwReserved, 7u);
}

TEST(PublicInterface, DefineExpcorrParams) {
  // The constants are exported data: their addresses come from the library.
  const uint32_t* constants[] = {&CDefineExpcorrParams::c_minImageSize, &CDefineExpcorrParams::c_minColors,
                                 &CDefineExpcorrParams::c_T, &CDefineExpcorrParams::c_H0,
                                 &CDefineExpcorrParams::c_Cum0};
  const uint32_t values[] = {800, 17, 10, 30, 60};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(*constants[i], values[i]);

  // 40 pixels per level at 10, 20..190 and 240: brightness 3, contrast 10.
  std::vector<unsigned char> line;
  // Twenty levels of 40 pixels make 800 pixels, exactly the first constant above, and 20 distinct
  // levels exceed the 17 of the second.
  for (int level :
       {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 160, 170, 180, 190, 240}) {
    line.insert(line.end(), 40, static_cast<unsigned char>(level));
  }
  tagECIMAGEINFO layout = {5, static_cast<uint32_t>(line.size()), 1, static_cast<uint32_t>(line.size())};
  CDefineExpcorrParams estimator;
  ASSERT_EQ(estimator.Create(&layout, 0, 0), 1);
  ASSERT_EQ(estimator.AddData(1, line.data(), fsFirst), 1);
  tagECFILTERINFO proposal;
  estimator.GetFilterInfo(&proposal);
  EXPECT_EQ(proposal.nBrightness[0], 3);
  EXPECT_EQ(proposal.nContrast[0], 10);
  EXPECT_EQ(proposal.dGamma[0], 1.0);
  EXPECT_EQ(estimator.GetImageInfo()->dwWidth, line.size());
  CDefineExpcorrParams copy;
  copy = estimator;
  // The assigned copy must accept a layout by itself, without a Create of its own.
  EXPECT_EQ(copy.SetImageInfo(&layout), 1);
}

TEST(PublicInterface, ImageColor) {
  // Code 4, channels 1, 2, 3 at bytes 2, 1, 0: means 100, 120, 140.
  unsigned char pixels[2 * 3] = {140, 120, 100, 140, 120, 100};
  CImageColor color;
  ASSERT_EQ(color.Create(static_cast<ImageFormat>(4), 2, 1, 1), 1);
  ASSERT_EQ(color.AddData(1, pixels, fsFirst), 1);
  color.SetCParam(0.5f);
  EXPECT_EQ(color.GetCParam(), 0.5f);
  tagColorInfo proposal;
  // The channel means 100, 120, 140 average 120. With the parameter at 0.5 the proposal goes half
  // of the way there: +10, 0 and -10.
  ASSERT_EQ(color.GetBestColor(&proposal, nullptr), 1);
  EXPECT_EQ(proposal.nChannel1, 10);
  EXPECT_EQ(proposal.nChannel2, 0);
  EXPECT_EQ(proposal.nChannel3, -10);
  color.SetColorValue(proposal);
  unsigned char corrected[6];
  ASSERT_EQ(color.Apply(1, pixels, corrected), 6ul);
  // Byte 0 holds channel 3, so 140 - 10 = 130; byte 2 holds channel 1, so 100 + 10 = 110.
  EXPECT_EQ(corrected[0], 130);
  EXPECT_EQ(corrected[2], 110);
}

TEST(PublicInterface, FringeRemoval) {
  EXPECT_EQ(c_nFringeTextThreshold, 10.0);
  const SYIQTripple red = SRGBTripple{255, 0, 0}.ToYIQ();
  EXPECT_NEAR(red.Y, 76.245, 1e-9);
  const SRGBTripple gray = SYIQTripple{red.Y, 0.0, 0.0}.ToRGB();
  EXPECT_EQ(gray.red, 76);

  CImageFringeRemoval filter;
  filter.Create(300, 4);
  EXPECT_EQ(filter.GetBufferSize(), 5u);
  // Ten rows of 7 pixels, 24 bytes each with alignment 4: 8 come out at
  // once, the last 2 at fsLast, a white page as it went in.
  std::vector<unsigned char> page(10 * 24, 255), out(10 * 24, 0);
  EXPECT_EQ(filter.Apply(7, 10, 24, page.data(), fsFirst, nullptr), 8u * 24u);
  // Repeats the query's arguments with a buffer and must get the same size. Starting again with
  // fsFirst means the query leaves nothing behind that matters.
  EXPECT_EQ(filter.Apply(7, 10, 24, page.data(), fsFirst, out.data()), 8u * 24u);
  EXPECT_EQ(filter.Apply(7, 0, 24, nullptr, fsLast, out.data() + 8 * 24), 2u * 24u);
  for (int row = 0; row < 10; ++row) {
    // Compares only the 21 pixel bytes of each row; the 3 padding bytes are not checked.
    for (int i = 0; i < 21; ++i) EXPECT_EQ(out[row * 24 + i], 255) << row << " " << i;
  }
  EXPECT_EQ(filter.Apply(7, 10, 8, page.data(), fsFirst, out.data()), c_ulApplyFailed);

  CImageBuffer<SRGBTripple> lines;
  ASSERT_TRUE(lines.create(7, 2));
  lines.pushLine(page.data(), 7);
  // One pushed line lands at the highest index, 1, so the newest line is the last one in the
  // buffer.
  EXPECT_EQ(lines[1][6].blue, 255);
  EXPECT_TRUE(lines.release());
  CImageBuffer<SYIQTripple> yiq;
  ASSERT_TRUE(yiq.create(7, 1));
  yiq.pushLine(page.data(), 7);
  EXPECT_NEAR(yiq[0][0].Y, 255.0, 1e-9);

  CVector<double> values;
  ASSERT_TRUE(values.create(9));
  values[8] = 1.5;
  EXPECT_EQ(values.size(), 9u);
}

TEST(PublicInterface, ImageFilter) {
  CImageFilter filter;
  ASSERT_EQ(filter.Create(sfSharpen3, 1), 1);
  ASSERT_NE(filter.GetFilterInfo(), nullptr);
  EXPECT_EQ(filter.GetFilterInfo()->size, 3u);
  EXPECT_EQ(filter.IsSymmetric(), 1);
  // A uniform gray image passes a kernel whose coefficients sum to its weight.
  unsigned char source[4 * 3];
  unsigned char destination[4 * 3] = {};
  for (unsigned char& sample : source) sample = 90;
  // The kernel spans 3 lines, so the third line must wait: 2 lines come out now, and fsLast
  // delivers the last one with a null source.
  EXPECT_EQ(filter.Apply(4, 3, 8, source, fsFirst, destination), 2u * 4);
  EXPECT_EQ(filter.Apply(4, 0, 8, nullptr, fsLast, destination + 2 * 4), 4u);
  for (unsigned char sample : destination) EXPECT_EQ(sample, 90);
  int custom[9] = {0, 0, 0, 0, 1, 0, 0, 0, 0};
  EXPECT_EQ(filter.Create(3, 1, 0, custom, 4), 1);
  tagFILTERINFO* info = filter.GetFilterInfo();
  // The record comes from the filter itself, so Create must cope with being given its own
  // settings.
  EXPECT_EQ(filter.Create(info, 4), 1);
}

TEST(PublicInterface, HistogramAndPalette) {
  CImageHistogram histogram;
  ASSERT_TRUE(histogram.Create(24));
  unsigned char pixel[] = {10, 20, 30};
  ASSERT_TRUE(histogram.AddStatistics(pixel, 3));
  unsigned char level = 0;
  // Channel 1 reads 30, the pixel's last byte, and channel 3 below reads 10, its first: channels
  // count from the end of the pixel.
  EXPECT_EQ(histogram.GetMaxCount(1, &level), 1u);
  EXPECT_EQ(level, 30);
  EXPECT_EQ(histogram.GetMean(3, nullptr), 10.0);
  EXPECT_EQ(histogram.GetCount(2, 0), 1u);
  EXPECT_NE(histogram.GetHistogram(0), nullptr);

  CImagePalette palette;
  RGBQUAD entries[256];
  EXPECT_EQ(palette.GetGrayPalette(entries), 1);
  EXPECT_EQ(entries[128].rgbGreen, 128);
  EXPECT_EQ(palette.GetPalette(entries), 1);
  EXPECT_EQ(palette.AddStatistics(pixel, 3), 0);
}

TEST(PublicInterface, ColourReduction) {
  CImagePalette palette;
  RGBQUAD gray[256];
  palette.GetGrayPalette(gray);
  CColorMath math;
  math.SetPalette(gray);
  // The palette holds an exact 100, yet entry 103 is expected: the lookup is approximate, which is
  // why the converted indexes below are checked against bounds.
  EXPECT_EQ(math.GetNearestColor(100, 100, 100), 103);
  // Components outside 0 to 255 are clamped first: -4 counts as 0 and 300 as 255.
  EXPECT_EQ(math.GetNearestColorUI(-4, 300, 3), math.GetNearestColorUI(0, 255, 3));
  EXPECT_EQ(math[7].rgbRed, 7);
  EXPECT_NE(math.GetPalette(), nullptr);

  CImageConvertor convertor;
  convertor.Create(gray, 2);
  unsigned char source[6] = {255, 255, 255, 0, 0, 0};
  unsigned char indexes[2] = {0, 0};
  unsigned char colours[6] = {0, 0, 0, 0, 0, 0};
  EXPECT_EQ(convertor.Convert(1, source, indexes), 2u);
  convertor.ResetErrors();
  // Answers 2, as Convert did, although three bytes are written per pixel: the result counts
  // pixels, not bytes.
  EXPECT_EQ(convertor.Convert2RGB(1, source, colours), 2u);
  EXPECT_GE(indexes[0], 245);
  EXPECT_LE(indexes[1], 15);
  // Every entry of a gray palette has equal components, so this holds whichever entry was chosen.
  EXPECT_EQ(colours[0], colours[2]);
}

TEST(PublicInterface, ExposureCorrectionAndAdjustment) {
  EXPECT_EQ(sizeof(tagECIMAGEINFO), 16u);
  EXPECT_EQ(sizeof(tagECFILTERINFO), 104u);
  tagECFILTERINFO info = {};
  for (double& gamma : info.dGamma) gamma = 1.0;
  info.bInvert = 1;
  tagECIMAGEINFO layout = {};
  layout.nFormat = 5;
  layout.dwWidth = 4;
  layout.dwBytesPerLine = 4;
  tagECFILTERINFO copy = {};
  copy = info;
  CExpcorrFilter filter;
  ASSERT_EQ(filter.Create(&copy, &layout, 0, 0), 1);
  EXPECT_EQ(filter.GetFilterInfo()->bInvert, 1);
  EXPECT_EQ(filter.GetImageInfo()->dwWidth, 4u);
  unsigned char source[4] = {0, 10, 200, 255}, destination[4] = {};
  // One line of 4 bytes answers 1, so unlike most Apply results here this is no byte count. With
  // gamma 1 only the inversion acts: 255 - 10 = 245.
  EXPECT_EQ(filter.Apply(1, source, fsFirst, destination), 1u);
  EXPECT_EQ(destination[1], 245);

  CImageAdjustment adjustment;
  int brightness = 0, contrast = 0, gamma = 100, highlight = 255, shadow = 0;
  ASSERT_EQ(adjustment.Create(1, &brightness, &contrast, &gamma, 1, &highlight, &shadow, 0, 0), 1);
  unsigned char colour[6] = {1, 2, 3, 4, 5, 6}, adjusted[6] = {};
  EXPECT_EQ(adjustment.Apply(2, 1, 24, colour, adjusted), 6u);
  // The tone settings are neutral, so inversion alone remains: 255 - 6 = 249.
  EXPECT_EQ(adjusted[5], 249);
  EXPECT_EQ(adjustment.Apply(2, 1, 1, colour, adjusted), c_ulApplyFailed);
}

TEST(PublicInterface, ImageTransform) {
  CImageTransform transform;
  unsigned char source[6] = {1, 2, 3, 4, 5, 6};
  unsigned char destination[6] = {};
  EXPECT_EQ(CImageTransform::Rotate90(2, 3, 8, source, nullptr), 6ul);
  EXPECT_EQ(transform.Rotate270(2, 3, 8, source, destination), 6ul);
  // The rows 1 2, 3 4, 5 6 become 5 3 1 and 6 4 2 in memory order, so the first byte of the last
  // row comes first.
  EXPECT_EQ(destination[0], 5);
  EXPECT_EQ(CImageTransform::HorizontalFlip(2, 3, 16, source, destination), 0xFFFFFFFFul);
}

TEST(PublicInterface, ImageResample) {
  EXPECT_EQ(sizeof(tagRESAMPLEINFO), 20u);
  tagRESAMPLEINFO info = {2, 4, 2, 2, 3};
  tagRESAMPLEINFO copy;
  copy = info;
  CImageResample resampler;
  ASSERT_EQ(resampler.Create(&copy), 1);
  unsigned char source[8] = {0, 0, 90, 90, 30, 30, 60, 60};
  unsigned char destination[6] = {};
  IMAGEtagSIZE size = {};
  EXPECT_EQ(resampler.Apply(4, 2, 8, source, fsFirst, destination, &size), 6ul);
  EXPECT_EQ(size.width, 2u);
  EXPECT_EQ(size.height, 3u);
  EXPECT_EQ(destination[1], 90);
  // The fsFirst call has already delivered the whole 2 x 3 result, so fsLast adds nothing, even
  // with lines passed.
  EXPECT_EQ(resampler.Apply(4, 2, 8, source, fsLast, destination, &size), 0ul);
}

TEST(PublicInterface, DescreenThroughTheSharedLibrary) {
  CImageDescreen descreen;
  descreen.Create(300, 4);
  EXPECT_EQ(descreen.GetBufferSize(), 3u);
  unsigned char source[8 * 4] = {};
  unsigned char destination[8 * 4] = {};
  EXPECT_EQ(descreen.Apply(5, 4, 8, source, fsFirst, nullptr), 8ul);
  EXPECT_EQ(descreen.Apply(5, 4, 8, source, fsFirst, destination), 8ul);
  // Rows of 5 pixels are padded to 8 bytes. The first call releases one row of four, and fsLast
  // the three held back, 24 bytes, placed right after it.
  EXPECT_EQ(descreen.Apply(5, 0, 8, source, fsLast, destination + 8), 24ul);
  EXPECT_EQ(descreen.Apply(5, 4, 16, source, fsFirst, destination), c_ulApplyFailed);
}
