// SPDX-License-Identifier: MIT
// libjpeg reports errors by longjmp, as libpng does: the calls that can fail
// run in small functions whose frames hold no C++ object.
#include "tools/scanproc/JpegFormat.h"

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jerror.h>
#include <jpeglib.h>

#include <vector>

#include "tools/scanproc/EmbeddedProfile.h"

namespace scanproc {
namespace {

// Reads and writes JPEG images strip by strip through libjpeg, behind the ImageReader and
// ImageWriter interfaces. Bytes to decode come from an InputSource by way of a custom source
// manager; encoded bytes go to the stream of an OutputFile, which is committed only after the
// compressor has finished. An error inside libjpeg lands in OnJpegError, which stores the text and
// jumps back to the wrapper function that made the call; the class then adds the file's name. A
// jump target dies with the function that set it, so each wrapper sets its own before calling
// libjpeg.
constexpr uint32_t kLargestSide = 1u << 20;
constexpr size_t kChunk = 65536;

// OnJpegError gets only the jpeg_error_mgr pointer and casts it to this struct, so the manager
// must stay the first member.
struct JpegErrors {
  jpeg_error_mgr manager;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// Must not return: libjpeg expects error_exit to leave the failed call for good. The text is
// formatted before the jump, while the error's parameters are still in place.
void OnJpegError(j_common_ptr jpeg) {
  JpegErrors* errors = reinterpret_cast<JpegErrors*>(jpeg->err);
  (*jpeg->err->format_message)(jpeg, errors->message);
  longjmp(errors->jump, 1);
}

void OnJpegMessage(j_common_ptr, int) {}

// Feeds libjpeg from the input source in chunks.
struct SourceManager {
  // First member for the same reason as in JpegErrors: the callbacks cast jpeg->src back to
  // SourceManager.
  jpeg_source_mgr manager;
  InputSource* source;
  JOCTET buffer[kChunk];
};

void InitSource(j_decompress_ptr) {}

boolean FillInput(j_decompress_ptr jpeg) {
  SourceManager* self = reinterpret_cast<SourceManager*>(jpeg->src);
  const size_t got = self->source->Read(self->buffer, kChunk);
  // No more input is an error, so a truncated file fails instead of decoding to a partly blank
  // picture. A short read is fine, because bytes_in_buffer tells libjpeg how much arrived.
  if (got == 0) ERREXIT(jpeg, JERR_INPUT_EOF);
  self->manager.next_input_byte = self->buffer;
  self->manager.bytes_in_buffer = got;
  return TRUE;
}

// The skip may reach past the buffer. With 40000 bytes buffered and a count of 100000, the loop
// uses up the 40000, refills, and the remaining 60000 are taken from a full new chunk, leaving
// 5536. A count of zero or less changes nothing.
void SkipInput(j_decompress_ptr jpeg, long count) {
  SourceManager* self = reinterpret_cast<SourceManager*>(jpeg->src);
  while (count > static_cast<long>(self->manager.bytes_in_buffer)) {
    count -= static_cast<long>(self->manager.bytes_in_buffer);
    FillInput(jpeg);
  }
  if (count > 0) {
    self->manager.next_input_byte += count;
    self->manager.bytes_in_buffer -= static_cast<size_t>(count);
  }
}

void TermSource(j_decompress_ptr) {}

bool ReadJpegHeader(jpeg_decompress_struct* jpeg, JpegErrors* errors) {
  // The landing point only returns, so no local variable is read after a jump, when its value
  // could be lost.
  if (setjmp(errors->jump)) return false;
  jpeg_read_header(jpeg, TRUE);
  if (jpeg->image_width == 0 || jpeg->image_height == 0 || jpeg->image_width > kLargestSide ||
      jpeg->image_height > kLargestSide) {
    snprintf(errors->message, sizeof errors->message, "its dimensions are unusable");
    return false;
  }
  if (jpeg->jpeg_color_space == JCS_CMYK || jpeg->jpeg_color_space == JCS_YCCK) {
    snprintf(errors->message, sizeof errors->message, "CMYK images are not read");
    return false;
  }
  // The output colour space takes effect only if set after the header is read, which fills in a
  // default, and before decompression starts. Gray stays at one component; the rest is converted
  // to RGB.
  jpeg->out_color_space = jpeg->num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_start_decompress(jpeg);
  return true;
}

bool ReadJpegRows(jpeg_decompress_struct* jpeg, JpegErrors* errors, JSAMPROW* rows, uint32_t count) {
  if (setjmp(errors->jump)) return false;
  uint32_t done = 0;
  // jpeg_read_scanlines may deliver fewer rows than asked for, so the call is repeated until the
  // strip is full. Zero rows, as when the image has no more, becomes an error; otherwise the loop
  // would not end.
  while (done < count) {
    const JDIMENSION got = jpeg_read_scanlines(jpeg, rows + done, count - done);
    if (got == 0) ERREXIT(jpeg, JERR_INPUT_EOF);
    done += got;
  }
  return true;
}

class JpegReader : public ImageReader {
 public:
  explicit JpegReader(std::unique_ptr<InputSource> source) : source_(std::move(source)) {
    memset(&jpeg_, 0, sizeof jpeg_);
  }
  ~JpegReader() override {
    if (created_) jpeg_destroy_decompress(&jpeg_);
  }

  // The order matters: the error manager comes first because creating the decompressor can already
  // fail, and the source manager comes after because creation clears the struct. Info is valid
  // only once this has succeeded.
  bool Open(std::string* error) {
    jpeg_.err = jpeg_std_error(&errors_.manager);
    errors_.manager.error_exit = OnJpegError;
    errors_.manager.emit_message = OnJpegMessage;
    errors_.message[0] = '\0';
    // Covers jpeg_create_decompress alone; ReadJpegHeader replaces this jump target with its own.
    if (setjmp(errors_.jump)) return Fail(error);
    jpeg_create_decompress(&jpeg_);
    // Set only after creation succeeded, so that the destructor does not destroy a decompressor
    // that was never made.
    created_ = true;
    manager_.reset(new SourceManager);
    manager_->source = source_.get();
    manager_->manager.init_source = InitSource;
    manager_->manager.fill_input_buffer = FillInput;
    manager_->manager.skip_input_data = SkipInput;
    manager_->manager.resync_to_restart = jpeg_resync_to_restart;
    manager_->manager.term_source = TermSource;
    // An empty buffer makes libjpeg call FillInput for its very first byte.
    manager_->manager.bytes_in_buffer = 0;
    manager_->manager.next_input_byte = nullptr;
    jpeg_.src = &manager_->manager;
    if (!ReadJpegHeader(&jpeg_, &errors_)) return Fail(error);
    info_.width = jpeg_.output_width;
    info_.height = jpeg_.output_height;
    info_.bpp = jpeg_.output_components == 1 ? 8 : 24;
    // Unit 1 is dots per inch and unit 2 dots per centimetre: 118 per centimetre gives 299.72 dpi.
    // Unit 0 states only a pixel aspect ratio, so dpi keeps its initial value.
    if (jpeg_.saw_JFIF_marker && jpeg_.X_density > 0) {
      if (jpeg_.density_unit == 1) info_.dpi = jpeg_.X_density;
      if (jpeg_.density_unit == 2) info_.dpi = jpeg_.X_density * 2.54;
    }
    return true;
  }

  const ImageInfo& Info() const override { return info_; }

  bool ReadRows(uint8_t* rows, uint32_t count, std::string* error) override {
    pointers_.resize(count);
    for (uint32_t i = 0; i < count; ++i) pointers_[i] = rows + static_cast<size_t>(i) * info_.RowBytes();
    return ReadJpegRows(&jpeg_, &errors_, pointers_.data(), count) || Fail(error);
  }

 private:
  bool Fail(std::string* error) {
    *error = "'" + source_->Name() + "' is not a readable JPEG file: " + errors_.message;
    return false;
  }

  std::unique_ptr<InputSource> source_;
  std::unique_ptr<SourceManager> manager_;
  jpeg_decompress_struct jpeg_;
  JpegErrors errors_;
  bool created_ = false;
  ImageInfo info_;
  std::vector<JSAMPROW> pointers_;
};

bool StartJpegCompress(jpeg_compress_struct* jpeg, JpegErrors* errors, FILE* stream, const ImageInfo& info,
                       int quality) {
  if (setjmp(errors->jump)) return false;
  jpeg_stdio_dest(jpeg, stream);
  jpeg->image_width = info.width;
  jpeg->image_height = info.height;
  jpeg->input_components = info.bpp == 24 ? 3 : 1;
  jpeg->in_color_space = info.bpp == 24 ? JCS_RGB : JCS_GRAYSCALE;
  // The defaults depend on in_color_space, so that must be set before; quality and density come
  // after, or the defaults would overwrite them.
  jpeg_set_defaults(jpeg);
  jpeg_set_quality(jpeg, quality, TRUE);
  // The JFIF density field has 16 bits, so larger resolutions are not recorded. The value is
  // rounded to a whole number: 299.72 is stored as 300.
  if (info.dpi > 0 && info.dpi < 65536) {
    jpeg->write_JFIF_header = TRUE;
    jpeg->density_unit = 1;
    jpeg->X_density = static_cast<UINT16>(info.dpi + 0.5);
    jpeg->Y_density = jpeg->X_density;
  }
  jpeg_start_compress(jpeg, TRUE);
  return true;
}

bool WriteJpegRows(jpeg_compress_struct* jpeg, JpegErrors* errors, JSAMPROW* rows, uint32_t count) {
  if (setjmp(errors->jump)) return false;
  jpeg_write_scanlines(jpeg, rows, count);
  return true;
}

bool FinishJpeg(jpeg_compress_struct* jpeg, JpegErrors* errors) {
  if (setjmp(errors->jump)) return false;
  jpeg_finish_compress(jpeg);
  return true;
}

class JpegWriter : public ImageWriter {
 public:
  JpegWriter(const std::string& path, int quality) : path_(path), quality_(quality) {
    memset(&jpeg_, 0, sizeof jpeg_);
  }
  ~JpegWriter() override {
    if (created_) jpeg_destroy_compress(&jpeg_);
  }

  bool Begin(const ImageInfo& info, std::string* error) override {
    // Checked before the file is opened, so an unsuitable layout creates no output.
    if (info.bpp != 8 && info.bpp != 24) {
      *error = "JPEG output holds 8-bit gray or 24-bit colour, not " + std::to_string(info.bpp) + " bits";
      return false;
    }
    if (!file_.Open(path_, error)) return false;
    jpeg_.err = jpeg_std_error(&errors_.manager);
    errors_.manager.error_exit = OnJpegError;
    errors_.manager.emit_message = OnJpegMessage;
    errors_.message[0] = '\0';
    if (setjmp(errors_.jump)) return Fail(error);
    jpeg_create_compress(&jpeg_);
    created_ = true;
    rowBytes_ = info.RowBytes();
    return StartJpegCompress(&jpeg_, &errors_, file_.Stream(), info, quality_) || Fail(error);
  }

  bool WriteRows(const uint8_t* rows, uint32_t count, std::string* error) override {
    pointers_.resize(count);
    for (uint32_t i = 0; i < count; ++i)
      pointers_[i] = const_cast<JSAMPROW>(rows + static_cast<size_t>(i) * rowBytes_);
    return WriteJpegRows(&jpeg_, &errors_, pointers_.data(), count) || Fail(error);
  }

  bool Finish(std::string* error) override {
    // Commit is reached only when libjpeg has written the end of the image; after a failure the
    // output never gets its final name.
    return (FinishJpeg(&jpeg_, &errors_) || Fail(error)) && file_.Commit(error);
  }

 private:
  bool Fail(std::string* error) {
    *error = "cannot write '" + path_ + "': " + errors_.message;
    return false;
  }

  std::string path_;
  int quality_;
  OutputFile file_;
  jpeg_compress_struct jpeg_;
  JpegErrors errors_;
  bool created_ = false;
  uint32_t rowBytes_ = 0;
  std::vector<JSAMPROW> pointers_;
};

}  // namespace

bool LooksLikeJpeg(const std::string& signature) {
  // The start-of-image marker FF D8 and the first byte of the next marker. The casts are needed
  // because a signed char holding 0xFF would compare as -1.
  return signature.size() >= 3 && static_cast<unsigned char>(signature[0]) == 0xFF &&
         static_cast<unsigned char>(signature[1]) == 0xD8 && static_cast<unsigned char>(signature[2]) == 0xFF;
}

std::unique_ptr<ImageReader> OpenJpegReader(std::unique_ptr<InputSource> source, std::string* error) {
  std::unique_ptr<JpegReader> reader(new JpegReader(std::move(source)));
  if (!reader->Open(error)) return nullptr;
  return reader;
}

std::unique_ptr<ImageWriter> CreateJpegWriter(const std::string& path, const WriteOptions& options,
                                              std::string* error) {
  if (options.quality < 1 || options.quality > 100) {
    *error = "JPEG quality is 1 to 100";
    return nullptr;
  }
  // A compression setting is refused rather than ignored, so the user learns that it has no effect
  // here.
  if (!options.compression.empty()) {
    *error = "JPEG output takes --quality, not --compression";
    return nullptr;
  }
  return std::unique_ptr<ImageWriter>(new JpegWriter(path, options.quality));
}

}  // namespace scanproc

// --- the embedded colour profile ----------------------------------------------
// APP2 markers that start with "ICC_PROFILE\0", a sequence number from 1 and
// the count of markers, each with a piece of the profile. They go after the
// JFIF and Exif markers, before everything else.

namespace scanproc {
namespace {

const char kIccMarkerName[] = "ICC_PROFILE";  // 12 bytes with its zero
constexpr size_t kIccMarkerHeader = sizeof kIccMarkerName + 2;
constexpr size_t kLargestMarkerData = 65535 - 2;
constexpr uint8_t kApp0 = 0xE0;
constexpr uint8_t kApp1 = 0xE1;
constexpr uint8_t kApp2 = 0xE2;
constexpr uint8_t kStartOfScan = 0xDA;

struct JpegMarker {
  uint8_t code;
  size_t start;   // the 0xFF byte
  size_t length;  // the whole marker with its 0xFF, code and length bytes
};

// The markers before the first scan; false when one runs past the end.
bool HeaderMarkers(const std::vector<uint8_t>& file, std::vector<JpegMarker>* markers) {
  size_t position = 2;  // after SOI
  while (position + 4 <= file.size()) {
    if (file[position] != 0xFF) return false;
    const uint8_t code = file[position + 1];
    if (code == 0xFF) {  // fill byte
      ++position;
      continue;
    }
    const size_t length = (size_t{file[position + 2]} << 8) | file[position + 3];
    if (length < 2 || position + 2 + length > file.size()) return false;
    markers->push_back({code, position, length + 2});
    if (code == kStartOfScan) return true;
    position += length + 2;
  }
  return false;
}

bool IsIccMarker(const std::vector<uint8_t>& file, const JpegMarker& marker) {
  return marker.code == kApp2 && marker.length >= 4 + kIccMarkerHeader &&
         memcmp(file.data() + marker.start + 4, kIccMarkerName, sizeof kIccMarkerName) == 0;
}

}  // namespace

bool ReadJpegProfile(const std::string& path, std::vector<uint8_t>* profile, std::string* error) {
  std::vector<uint8_t> file;
  if (!ReadWholeFile(path, &file, error)) return false;
  std::vector<JpegMarker> markers;
  if (!HeaderMarkers(file, &markers)) {
    *error = path + ": damaged JPEG markers";
    return false;
  }
  std::vector<std::vector<uint8_t>> pieces;
  size_t expected = 0;
  for (const JpegMarker& marker : markers) {
    if (!IsIccMarker(file, marker)) continue;
    const uint8_t* data = file.data() + marker.start + 4;
    const size_t sequence = data[sizeof kIccMarkerName];
    const size_t count = data[sizeof kIccMarkerName + 1];
    if (pieces.empty()) {
      expected = count;
      pieces.resize(count);
    }
    if (count != expected || sequence == 0 || sequence > count || !pieces[sequence - 1].empty()) {
      *error = path + ": damaged JPEG colour profile markers";
      return false;
    }
    const uint8_t* end = file.data() + marker.start + marker.length;
    pieces[sequence - 1].assign(data + kIccMarkerHeader, end);
  }
  for (const std::vector<uint8_t>& piece : pieces) {
    if (piece.empty()) {
      *error = path + ": a JPEG colour profile marker is missing";
      profile->clear();
      return false;
    }
    profile->insert(profile->end(), piece.begin(), piece.end());
  }
  return true;
}

bool EmbedJpegProfile(const std::string& path, const std::vector<uint8_t>& profile, std::string* error) {
  const size_t pieceBytes = kLargestMarkerData - kIccMarkerHeader;
  const size_t count = (profile.size() + pieceBytes - 1) / pieceBytes;
  if (count > 255) {
    *error = "the colour profile is too large for JPEG markers";
    return false;
  }
  std::vector<uint8_t> file;
  if (!ReadWholeFile(path, &file, error)) return false;
  std::vector<JpegMarker> markers;
  if (file.size() < 2 || !HeaderMarkers(file, &markers)) {
    *error = path + ": not a complete JPEG file";
    return false;
  }
  std::vector<uint8_t> icc;
  for (size_t piece = 0; piece < count; ++piece) {
    const size_t begin = piece * pieceBytes;
    const size_t length = std::min(pieceBytes, profile.size() - begin);
    const size_t markerLength = 2 + kIccMarkerHeader + length;
    icc.insert(icc.end(), {0xFF, kApp2, static_cast<uint8_t>(markerLength >> 8),
                           static_cast<uint8_t>(markerLength & 0xFF)});
    icc.insert(icc.end(), kIccMarkerName, kIccMarkerName + sizeof kIccMarkerName);
    icc.push_back(static_cast<uint8_t>(piece + 1));
    icc.push_back(static_cast<uint8_t>(count));
    icc.insert(icc.end(), profile.begin() + static_cast<long>(begin),
               profile.begin() + static_cast<long>(begin + length));
  }
  std::vector<uint8_t> rewritten(file.begin(), file.begin() + 2);
  bool placed = false;
  size_t end = 2;
  for (const JpegMarker& marker : markers) {
    if (!placed && marker.code != kApp0 && marker.code != kApp1) {
      rewritten.insert(rewritten.end(), icc.begin(), icc.end());
      placed = true;
    }
    if (!IsIccMarker(file, marker)) {
      rewritten.insert(rewritten.end(), file.begin() + static_cast<long>(marker.start),
                       file.begin() + static_cast<long>(marker.start + marker.length));
    }
    end = marker.start + marker.length;
  }
  rewritten.insert(rewritten.end(), file.begin() + static_cast<long>(end), file.end());
  return ReplaceWholeFile(path, rewritten, error);
}

}  // namespace scanproc
