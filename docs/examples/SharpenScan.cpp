// SPDX-License-Identifier: MIT
// The README's example as a whole program: sharpens a 24-bit binary PPM that
// a "scanner" hands over in strips of rows, and writes the result as a PPM
// through a "sink", as a driver would pass it on.
//   SharpenScan INPUT.ppm OUTPUT.ppm [ROWS_PER_STRIP]
#include <ImageProcessing/ImageProcessing.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// A strip of packed rows; no rows means the scan is over.
struct Strip {
  unsigned char* data;
  unsigned long rows;
  explicit operator bool() const { return rows != 0; }
};

// Reads a binary PPM ("P6", levels up to 255) and hands its rows over in
// strips, as a scanner delivers them.
class Scanner {
 public:
  Scanner(FILE* file, unsigned long stripRows) : m_file(file), m_stripRows(stripRows) {}

  bool ReadHeader() {
    unsigned long levels = 0;
    if (std::fscanf(m_file, "P6 %lu %lu %lu", &m_width, &m_height, &levels) != 3) return false;
    if (std::fgetc(m_file) == EOF || levels != 255 || m_width == 0 || m_height == 0) return false;
    m_strip.resize(MaxStripBytes());
    return true;
  }

  unsigned long Width() const { return m_width; }
  unsigned long Height() const { return m_height; }
  unsigned long MaxStripBytes() const { return 3 * m_width * m_stripRows; }

  // The next strip, or one of no rows after the last (or a short file).
  Strip NextStrip() {
    const unsigned long left = m_height - m_delivered;
    const unsigned long rows = left < m_stripRows ? left : m_stripRows;
    if (rows == 0 || std::fread(m_strip.data(), 3 * m_width, rows, m_file) != rows) return Strip{nullptr, 0};
    m_delivered += rows;
    return Strip{m_strip.data(), rows};
  }

  bool Complete() const { return m_delivered == m_height; }

 private:
  FILE* m_file;
  unsigned long m_stripRows;
  unsigned long m_width = 0;
  unsigned long m_height = 0;
  unsigned long m_delivered = 0;
  std::vector<unsigned char> m_strip;
};

// Writes the rows it is given after a PPM header.
class Sink {
 public:
  Sink(FILE* file, unsigned long width, unsigned long height) : m_file(file) {
    std::fprintf(m_file, "P6\n%lu %lu\n255\n", width, height);
  }
  void Write(const unsigned char* data, unsigned long bytes) {
    if (bytes != 0 && std::fwrite(data, 1, bytes, m_file) != bytes) m_failed = true;
  }
  bool Failed() const { return m_failed || std::ferror(m_file) != 0; }

 private:
  FILE* m_file;
  bool m_failed = false;
};

// Sharpens a 24-bit image that arrives in strips of packed rows. The filter
// keeps one row of context, so each strip comes out one row late and the
// last row comes out with fsLast.
bool SharpenScan(unsigned long width, Scanner& scanner, Sink& sink) {
  CImageFilter filter;
  if (!filter.Create(sfSharpen3, 1)) return false;  // kernel 4, rows aligned to 1 byte
  std::vector<unsigned char> out(scanner.MaxStripBytes() + 3 * width);
  FilterStage stage = fsFirst;
  while (Strip strip = scanner.NextStrip()) {
    unsigned long bytes = filter.Apply(width, strip.rows, 24, strip.data, stage, out.data());
    if (bytes == c_ulApplyFailed) return false;  // 0xFFFFFFFF; the log says why
    sink.Write(out.data(), bytes);
    stage = fsMiddle;
  }
  unsigned long bytes = filter.Apply(width, 0, 24, nullptr, fsLast, out.data());
  if (bytes == c_ulApplyFailed) return false;
  sink.Write(out.data(), bytes);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: SharpenScan INPUT.ppm OUTPUT.ppm [ROWS_PER_STRIP]\n");
    return 2;
  }
  const unsigned long stripRows = argc == 4 ? std::strtoul(argv[3], nullptr, 10) : 64;
  FILE* input = std::fopen(argv[1], "rb");
  if (input == nullptr || stripRows == 0) {
    std::fprintf(stderr, "SharpenScan: cannot read %s\n", argv[1]);
    return 1;
  }
  Scanner scanner(input, stripRows);
  if (!scanner.ReadHeader()) {
    std::fprintf(stderr, "SharpenScan: %s is not a binary PPM of 8-bit levels\n", argv[1]);
    std::fclose(input);
    return 1;
  }
  FILE* output = std::fopen(argv[2], "wb");
  if (output == nullptr) {
    std::fprintf(stderr, "SharpenScan: cannot write %s\n", argv[2]);
    std::fclose(input);
    return 1;
  }
  Sink sink(output, scanner.Width(), scanner.Height());
  const bool sharpened = SharpenScan(scanner.Width(), scanner, sink);
  const bool complete = scanner.Complete();
  const bool written = !sink.Failed() && std::fclose(output) == 0;
  std::fclose(input);
  if (!sharpened || !complete || !written) {
    std::fprintf(stderr, "SharpenScan: %s\n", !complete ? "the input ends early" : "sharpening failed");
    std::remove(argv[2]);
    return 1;
  }
  return 0;
}
