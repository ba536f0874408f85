// Graphics start-up: the library, the display with its input group, fonts, icons and the shared styles.
#include <string>
#include <vector>

#include "lvgl_additions/lv_fbdev.h"
#include "lvgl_additions/lv_theme_kra.h"
#include "method/diag.h"
#include "method/fs.h"
#include "method/img_load.h"
#include "platform/platform.h"
#include "ui/base/window.h"
#include "ui/language/lg_pack.h"

namespace {

constexpr const char* RESOURCE = "/home/root/resource";

std::string resource_path(const std::string& rel) { return plat::path(std::string(RESOURCE) + rel); }

// One full screen: the library redraws straight into it and the driver copies whole frames.
constexpr uint32_t DRAW_BUF_PX = window::SCR_W * window::SCR_H;
std::vector<lv_color_t> draw_buf;
lv_disp_draw_buf_t disp_buf;
lv_disp_drv_t disp_drv;

// The FreeType fonts made by the last init, released when init runs again.
lv_font_t* ft_made[4] = {nullptr, nullptr, nullptr, nullptr};

void fonts_init() {
  static lv_ft_info_t ft_info_primary;
  static lv_ft_info_t ft_info_second;
  static lv_ft_info_t ft_info_third;
  static lv_ft_info_t ft_info_large;
  static std::string name;
  lv_ft_info_t* info[4] = {&ft_info_primary, &ft_info_second, &ft_info_third, &ft_info_large};
  const uint16_t weight[4] = {20, 18, 16, 30};

  // A second start-up (tests) must not leave the UI on fonts it is about to release.
  window::set_font(&lv_font_montserrat_20, &lv_font_montserrat_18, &lv_font_montserrat_16, &lv_font_montserrat_32);
  for (lv_font_t*& f : ft_made) {
    lv_ft_font_destroy(f);
    f = nullptr;
  }

  name = resource_path("/fonts/weimihei.ttf");
  if (!file_exist(name.c_str())) {
    LOG_ERR("Font File Missing.\r\n");
    window::set_font(&ft_weimihei_unicode_20, &ft_weimihei_unicode_18, &ft_weimihei_unicode_16,
                     &ft_weimihei_unicode_30);
    return;
  }
  for (int i = 0; i < 4; i++) {
    info[i]->name = name.c_str();
    info[i]->mem = nullptr;
    info[i]->mem_size = 0;
    info[i]->weight = weight[i];
    info[i]->style = FT_FONT_STYLE_NORMAL;
    lv_ft_font_init(info[i]);
    ft_made[i] = info[i]->font;
  }
  window::set_font(ft_made[0], ft_made[1], ft_made[2], ft_made[3]);
}

// A picture from the resource tree's images, or the symbol when it does not load.
const void* icon_load(const char* file, const char* symbol) {
  std::string path = resource_path(std::string("/images/") + file);
  lv_img_dsc_t* img = lv_img_build_from_png(path.c_str(), nullptr);
  if (img) return img;
  LOG_ERR("Load image failed, use default\r\n");
  return symbol;
}

// Releases a picture of an earlier start-up (symbols are static texts).
void icon_release(const void*& icon) {
  if (icon && lv_img_src_get_type(icon) == LV_IMG_SRC_VARIABLE) lv_img_free((lv_img_dsc_t*)icon);
  icon = nullptr;
}

void icons_init() {
  const void** all[6] = {&window::img_dsc_single[0], &window::img_dsc_single[1], &window::img_dsc_arrow,
                         &window::img_dsc_log_lvl[0], &window::img_dsc_log_lvl[1], &window::img_dsc_log_lvl[2]};
  for (const void** icon : all) icon_release(*icon);
  window::img_dsc_single[0] = icon_load("png_repeat1_32x32.png", LV_SYMBOL_CLOSE);
  window::img_dsc_single[1] = icon_load("png_repeat_32x32.png", LV_SYMBOL_CLOSE);
  window::img_dsc_arrow = icon_load("png_arrow_32x32.png", LV_SYMBOL_CLOSE);
  window::img_dsc_log_lvl[0] = icon_load("png_state_inf.png", LV_SYMBOL_OK);
  window::img_dsc_log_lvl[1] = icon_load("png_state_war.png", LV_SYMBOL_WARNING);
  window::img_dsc_log_lvl[2] = icon_load("png_state_err.png", LV_SYMBOL_CLOSE);
}

void focus_style_init() {
  lv_style_t* s = &window::style_focus_key;
  lv_style_reset(s);
  lv_style_set_outline_color(s, lv_theme_get_color_primary(nullptr));
  lv_style_set_outline_width(s, 4);
  lv_style_set_outline_pad(s, -4);
  lv_style_set_outline_opa(s, LV_OPA_COVER);
}

}  // namespace

void window::init() {
  lv_init();
  lv_extra_init();
  lv_hal_init();
  init_ui();
}

void window::init_ui() {
  lv_disp_set_bg_opa(lv_disp_get_default(), LV_OPA_TRANSP);
  fonts_init();
  icons_init();
  sc_data_init();
  top_rgb_init();
  // The splash screen runs in Chinese; the stored language follows once the settings are loaded. Its pack is
  // only made current here: the stored language's selection checks the pack that stays in use, and the
  // web front end's language file keeps the stored language meanwhile.
  lg.store(LG_CHINESE, std::memory_order_release);
  lg_make_current(LG_CHINESE);
  focus_style_init();
}

void window::set_font(const lv_font_t* primary, const lv_font_t* second, const lv_font_t* third,
                      const lv_font_t* large) {
  if (primary) font_primary = primary;
  if (second) font_second = second;
  if (third) font_third = third;
  if (large) font_large = large;
}

void lv_hal_init(void) {
  draw_buf.assign(DRAW_BUF_PX, lv_color_t{});
  lv_disp_draw_buf_init(&disp_buf, draw_buf.data(), nullptr, DRAW_BUF_PX);
  lv_disp_drv_init(&disp_drv);
  disp_drv.hor_res = window::SCR_W;
  disp_drv.ver_res = window::SCR_H;
  disp_drv.antialiasing = 0;
  disp_drv.draw_buf = &disp_buf;
  (void)fbdev_init();
  disp_drv.flush_cb = fbdev_flush;
  // The display starts with the program's theme.
  lv_theme_kra_install();
  lv_disp_drv_register(&disp_drv);
  lv_group_set_default(lv_group_create());
}
