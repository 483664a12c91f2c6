// SPDX-License-Identifier: MIT
// Synthetic scans of the whole scanner glass with their ground truth, for the
// tests and the benchmarks of the automatic crop: a bright, slightly noisy lid
// with a gentle gradient, one to four documents (a text page with a soft
// shadow, a dark photograph, a business card) turned by a few degrees with
// anti-aliased edges, and optional dark bands along the borders (lid not
// closed), dust specks and a ruler-like line. A scene is laid out in inches,
// so the same scene can be rendered at any resolution; everything is drawn
// from the seed, so a scene renders to the same bytes on every machine.
//
// Uses nothing but the standard library, so the benchmarks can build it too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

enum class GlassDocumentKind { TextPage, Photograph, BusinessCard };

// One document: its centre on the glass, its size and its turn, in inches
// and degrees (positive turns clockwise on the image, y pointing down).
struct GlassDocument {
  GlassDocumentKind kind = GlassDocumentKind::TextPage;
  double centreX = 0;
  double centreY = 0;
  double width = 0;
  double height = 0;
  double degrees = 0;
};

struct GlassScene {
  double widthInches = 8.27;  // the glass of an A4 flatbed
  double heightInches = 11.69;
  std::vector<GlassDocument> documents;
  // Dark bands along the borders where the lid was not closed, in inches
  // (0: none), in the order left, top, right, bottom.
  double bands[4] = {0, 0, 0, 0};
  uint32_t specks = 0;  // dust specks strewn over the glass
  bool ruler = false;   // a thin ruled line with ticks near one border
  bool close = false;   // documents placed close together (for descriptions)
  uint32_t seed = 1;    // noise, gradient, lid tint, contents and distractors
};

struct GlassPoint {
  double x = 0;
  double y = 0;
};

// A box in pixels of the full image: right and bottom are exclusive limits.
struct GlassBox {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
};

struct GlassDocumentTruth {
  GlassDocumentKind kind = GlassDocumentKind::TextPage;
  // Corners in pixels of the full image, in the order top-left, top-right,
  // bottom-right, bottom-left of the upright document.
  GlassPoint corners[4];
  double degrees = 0;
};

struct GlassScan {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t bytesPerPixel = 0;  // 1 gray, 3 colour (red, green, blue)
  double dpi = 0;
  std::vector<uint8_t> pixels;  // packed rows, top row first
  std::vector<GlassDocumentTruth> documents;
  GlassBox box;  // the smallest upright box round every document
};

// A random scene from the seed: one to four documents, each turned by
// -15..+15 degrees, apart or close together, and a random choice of bands,
// specks and ruler.
GlassScene RandomGlassScene(uint32_t seed);

// The scene at `dpi` dots per inch, colour or gray. The gray scan is the
// luminance of the colour one, byte for byte (see GrayGlassScan).
GlassScan RenderGlassScan(const GlassScene& scene, double dpi, bool colour);
// The gray scan of a colour one: (77 R + 150 G + 29 B + 128) / 256.
GlassScan GrayGlassScan(const GlassScan& colour);

// The corners of a document of the scene at `dpi`, in the order of
// GlassDocumentTruth.
GlassDocumentTruth DocumentTruth(const GlassDocument& document, double dpi);

// Intersection over union of two boxes; 0 when either is empty.
double BoxOverlap(const GlassBox& a, const GlassBox& b);
// Smallest distance between the outlines of two documents, in inches; 0 when
// they overlap.
double DocumentGap(const GlassDocument& a, const GlassDocument& b);

// "2 docs (page, photo), close, bands L T, 12 specks, ruler" for reports.
std::string DescribeGlassScene(const GlassScene& scene);

}  // namespace testsupport
