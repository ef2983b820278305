#include "DPSPango.h"

namespace dps_detail {

namespace {
struct Shared {
  PangoFontMap* map;
  PangoContext* context;
  Shared() {
    map = pango_cairo_font_map_new();
    // One font unit per user-space unit: a 12-point font is 12 units high.
    pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(map), 72.0);
    context = pango_font_map_create_context(map);
    cairo_font_options_t* options = cairo_font_options_create();
    // Whole-unit advances keep text columns on pixel boundaries; grey
    // antialiasing keeps window pictures free of colour fringes.
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
  }
};

Shared& shared() {
  // Made on first use and kept for the life of the process.
  static Shared* s = new Shared;
  return *s;
}
}  // namespace

std::mutex& pangoLock() {
  static std::mutex m;
  return m;
}

PangoContext* pangoContext() { return shared().context; }
PangoFontMap* pangoFontMap() { return shared().map; }

PangoLayout* newLayout(const PangoFontDescription* font, const std::string& utf8) {
  PangoLayout* layout = pango_layout_new(pangoContext());
  pango_layout_set_font_description(layout, font);
  pango_layout_set_single_paragraph_mode(layout, TRUE);
  // Pango refuses malformed UTF-8; show such bytes as replacement characters.
  if (g_utf8_validate(utf8.data(), static_cast<gssize>(utf8.size()), nullptr)) {
    pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
  } else {
    gchar* valid = g_utf8_make_valid(utf8.data(), static_cast<gssize>(utf8.size()));
    pango_layout_set_text(layout, valid, -1);
    g_free(valid);
  }
  return layout;
}

}  // namespace dps_detail
