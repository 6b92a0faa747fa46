#include "console/views/canvas32.h"

#include <agg_basics.h>
#include <agg_color_rgba.h>
#include <agg_conv_stroke.h>
#include <agg_path_storage.h>
#include <agg_pixfmt_rgba.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_base.h>
#include <agg_renderer_scanline.h>
#include <agg_rendering_buffer.h>
#include <agg_scanline_p.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <type_traits>

namespace vasorel {
namespace {

// QImage::Format_ARGB32 holds each pixel as the native 32-bit word 0xAARRGGBB.
using TArgb32Order = std::conditional_t<std::endian::native == std::endian::little, agg::order_bgra, agg::order_argb>;

// AGG's blender for premultiplied buffers mixes each colour channel as over an opaque pixel
// and composes alpha by "over"; that is the blending this canvas promises (see the header).
using TBlender = agg::blender_rgba<agg::rgba8, TArgb32Order>;
using TAggPixelFormat = agg::pixfmt_alpha_blend_rgba<TBlender, agg::rendering_buffer>;

// AGG blends a run of equal coverage pixel by pixel; a translucent fill (the trend's error
// area) is mostly such runs, so they go through a byte loop the compiler vectorises. It
// rounds exactly as AGG's lerp and prelerp, so interiors and edges agree to the bit.
class TPixelFormat : public TAggPixelFormat {
 public:
  using TAggPixelFormat::TAggPixelFormat;

  void blend_hline(int x, int y, unsigned len, const color_type& c, agg::int8u cover) {
    const unsigned alpha = color_type::mult_cover(c.a, cover);
    if (alpha == 0 || alpha == color_type::base_mask || len < ShortRun) {
      TAggPixelFormat::blend_hline(x, y, len, c, cover);
      return;
    }
    BlendRun(pix_ptr(x, y), len, c, alpha);
  }

 private:
  static constexpr unsigned ShortRun = 8;
  static constexpr std::size_t Block = 32;  // bytes per vectorised step, whole pixels

  // Per byte: d = (d * (255 - a) + s * a) / 255 rounded, alpha composed as s = 255.
  static void BlendRun(agg::int8u* p, unsigned len, const color_type& c, unsigned alpha) {
    std::array<unsigned, 4> source{};
    source[TArgb32Order::R] = c.r;
    source[TArgb32Order::G] = c.g;
    source[TArgb32Order::B] = c.b;
    source[TArgb32Order::A] = color_type::base_mask;
    std::array<std::uint16_t, Block> pattern{};
    for (std::size_t k = 0; k < Block; ++k) pattern[k] = static_cast<std::uint16_t>(source[k % 4] * alpha + 128);
    const auto keep = static_cast<std::uint16_t>(color_type::base_mask - alpha);

    auto blend = [keep](agg::int8u d, std::uint16_t s) {
      const auto v = static_cast<std::uint16_t>(d * keep + s);
      return static_cast<agg::int8u>((v + (v >> 8)) >> 8);
    };
    const std::size_t bytes = std::size_t{len} * 4;
    std::size_t i = 0;
    for (; i + Block <= bytes; i += Block)
      for (std::size_t k = 0; k < Block; ++k) p[i + k] = blend(p[i + k], pattern[k]);
    for (; i < bytes; ++i) p[i] = blend(p[i], pattern[i % Block]);
  }
};

using TRendererBase = agg::renderer_base<TPixelFormat>;

// Passes on only the parts of each span that fall in the chosen columns.
class TColumnMaskRenderer {
 public:
  using color_type = TRendererBase::color_type;

  TColumnMaskRenderer(TRendererBase& base, std::span<const TColumnRange> columns) : FBase(base), FColumns(columns) {}

  void blend_hline(int x1, int y, int x2, const color_type& c, agg::cover_type cover) {
    for (auto range = FirstReaching(x1); range != FColumns.end() && range->First <= x2; ++range)
      FBase.blend_hline(std::max(x1, range->First), y, std::min(x2, range->Last), c, cover);
  }

  void blend_solid_hspan(int x, int y, int len, const color_type& c, const agg::cover_type* covers) {
    const int last = x + len - 1;
    for (auto range = FirstReaching(x); range != FColumns.end() && range->First <= last; ++range) {
      const int from = std::max(x, range->First);
      FBase.blend_solid_hspan(from, y, std::min(last, range->Last) - from + 1, c, covers + (from - x));
    }
  }

 private:
  std::span<const TColumnRange>::iterator FirstReaching(int x) const {
    return std::lower_bound(FColumns.begin(), FColumns.end(), x,
                            [](const TColumnRange& range, int column) { return range.Last < column; });
  }

  TRendererBase& FBase;
  std::span<const TColumnRange> FColumns;
};

// Hands every span to two renderers: one rasterization blended onto two surfaces.
template <class First, class Second>
class TTwinRenderer {
 public:
  using color_type = TRendererBase::color_type;

  TTwinRenderer(First& first, Second& second) : FFirst(first), FSecond(second) {}

  void blend_hline(int x1, int y, int x2, const color_type& c, agg::cover_type cover) {
    FFirst.blend_hline(x1, y, x2, c, cover);
    FSecond.blend_hline(x1, y, x2, c, cover);
  }

  void blend_solid_hspan(int x, int y, int len, const color_type& c, const agg::cover_type* covers) {
    FFirst.blend_solid_hspan(x, y, len, c, covers);
    FSecond.blend_solid_hspan(x, y, len, c, covers);
  }

 private:
  First& FFirst;
  Second& FSecond;
};

// Clipping in doubles keeps far-off points (a wild error, a curve beyond the edges) exact and
// away from the rasterizer's fixed-point range.
using TRasterizer = agg::rasterizer_scanline_aa<agg::rasterizer_sl_clip_dbl>;

agg::rgba8 AggColor(QRgb color) {
  return agg::rgba8(static_cast<agg::int8u>(qRed(color)), static_cast<agg::int8u>(qGreen(color)),
                    static_cast<agg::int8u>(qBlue(color)), static_cast<agg::int8u>(qAlpha(color)));
}

// Path coordinates name pixel centres; AGG's pixel x covers [x, x + 1).
constexpr double PixelCentre = 0.5;

}  // namespace

struct TCanvas32::TEngine {
  agg::rendering_buffer Buffer;
  TPixelFormat Pixels{Buffer};
  TRendererBase Renderer{Pixels};
  agg::rendering_buffer TwinBuffer;
  TPixelFormat TwinPixels{TwinBuffer};
  TRendererBase TwinRenderer{TwinPixels};
  TRasterizer Rasterizer;
  agg::scanline_p8 Scanline;
  agg::path_storage Path;
  agg::conv_stroke<agg::path_storage> Stroke{Path};
  bool Attached = false;

  TEngine() {
    Rasterizer.filling_rule(agg::fill_non_zero);
    Stroke.line_join(agg::bevel_join);
    Stroke.line_cap(agg::butt_cap);
  }

  template <class VertexSource, class Target>
  void Render(VertexSource& source, QRgb color, Target& target) {
    Rasterizer.reset();
    Rasterizer.add_path(source);
    agg::render_scanlines_aa_solid(Rasterizer, Scanline, target, AggColor(color));
  }

  template <class Target>
  void RenderBrushes(const std::vector<TBrush>& brushes, Target& target) {
    if (!Attached) throw std::logic_error("TCanvas32 has no image attached");
    for (const TBrush& brush : brushes) {
      if (const auto* fill = std::get_if<std::unique_ptr<TSolidBrush>>(&brush)) {
        Render(Path, (*fill)->FillColor(), target);
      } else {
        const TStrokeBrush& stroke = *std::get<std::unique_ptr<TStrokeBrush>>(brush);
        Stroke.width(stroke.StrokeWidth());
        Render(Stroke, stroke.StrokeColor(), target);
      }
    }
    Path.remove_all();
  }
};

TCanvas32::TCanvas32() : FEngine(std::make_unique<TEngine>()) {}

TCanvas32::~TCanvas32() = default;

TSolidBrush* TCanvas32::AddSolidBrush(QRgb fillColor) {
  auto brush = std::make_unique<TSolidBrush>(fillColor);
  TSolidBrush* result = brush.get();
  FBrushes.emplace_back(std::move(brush));
  return result;
}

TStrokeBrush* TCanvas32::AddStrokeBrush(QRgb strokeColor, double strokeWidth) {
  auto brush = std::make_unique<TStrokeBrush>(strokeColor, strokeWidth);
  TStrokeBrush* result = brush.get();
  FBrushes.emplace_back(std::move(brush));
  return result;
}

void TCanvas32::Attach(QImage& target) {
  if (target.format() != QImage::Format_ARGB32)
    throw std::invalid_argument("TCanvas32 draws on Format_ARGB32 images only");
  TEngine& engine = *FEngine;
  engine.Buffer.attach(target.bits(), static_cast<unsigned>(target.width()), static_cast<unsigned>(target.height()),
                       static_cast<int>(target.bytesPerLine()));
  engine.Renderer.reset_clipping(true);
  engine.Rasterizer.clip_box(0, 0, target.width(), target.height());
  engine.Attached = true;
}

void TCanvas32::MoveTo(double x, double y) { FEngine->Path.move_to(x + PixelCentre, y + PixelCentre); }

void TCanvas32::LineTo(double x, double y) { FEngine->Path.line_to(x + PixelCentre, y + PixelCentre); }

void TCanvas32::ClosePath() { FEngine->Path.close_polygon(); }

void TCanvas32::ClearPath() { FEngine->Path.remove_all(); }

void TCanvas32::DrawPath() { FEngine->RenderBrushes(FBrushes, FEngine->Renderer); }

void TCanvas32::DrawPath(std::span<const TColumnRange> columns) {
  TColumnMaskRenderer masked(FEngine->Renderer, columns);
  FEngine->RenderBrushes(FBrushes, masked);
}

void TCanvas32::DrawPathTwice(std::span<const TColumnRange> columns, QImage& twin) {
  TEngine& engine = *FEngine;
  if (twin.format() != QImage::Format_ARGB32 || twin.width() != static_cast<int>(engine.Buffer.width()) ||
      twin.height() != static_cast<int>(engine.Buffer.height()))
    throw std::invalid_argument("TCanvas32's twin must be a Format_ARGB32 image of the attached size");
  engine.TwinBuffer.attach(twin.bits(), static_cast<unsigned>(twin.width()), static_cast<unsigned>(twin.height()),
                           static_cast<int>(twin.bytesPerLine()));
  engine.TwinRenderer.reset_clipping(true);
  if (columns.empty()) {
    TTwinRenderer<TRendererBase, TRendererBase> both(engine.Renderer, engine.TwinRenderer);
    engine.RenderBrushes(FBrushes, both);
    return;
  }
  TColumnMaskRenderer first(engine.Renderer, columns);
  TColumnMaskRenderer second(engine.TwinRenderer, columns);
  TTwinRenderer<TColumnMaskRenderer, TColumnMaskRenderer> both(first, second);
  engine.RenderBrushes(FBrushes, both);
}

}  // namespace vasorel
