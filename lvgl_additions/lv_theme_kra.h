/* The program's theme in place of the graphics library's default theme: black screens and cards (white in
 * light mode), light grey text, square corners, one-pixel borders, small fixed pads, no shadows, a pressed look
 * that darkens and outlines, and no focus-key outline on most widgets. */
#ifndef LV_THEME_KRA_H
#define LV_THEME_KRA_H

#include "lvgl.h"

/* Fills the theme for a mode and two colours and returns it. The styles are made on the first call and
 * refilled in place on later ones; the objects of a display that uses the theme (of every display when
 * disp is null) follow at once. Fonts: Montserrat 16, 24 and 32. */
lv_theme_t* lv_theme_kra_init(lv_disp_t* disp, lv_color_t color_primary, lv_color_t color_secondary, bool dark);
/* The theme once lv_theme_kra_init ran, else null. (The library's own default theme keeps the name
 * lv_theme_default_get.) */
lv_theme_t* lv_theme_kra_get(void);
bool lv_theme_kra_is_inited(void);
/* Makes every display registered from now on start with this theme in dark mode, primary colour blue
 * darkened one level and secondary colour blue. */
void lv_theme_kra_install(void);

/* Marks a menu item's two-state switch (a button matrix inside a button, always disabled so that the button
 * takes the presses) whose item is switched off: its halves then take the greyed disabled look. */
#define LV_THEME_KRA_SWITCH_OFF LV_STATE_USER_1

/* Every text reads against the fill behind it at this contrast ratio (WCAG 2) at least, the text of a disabled
 * item at the lower one. */
#define LV_THEME_KRA_TEXT_CONTRAST 4.5
#define LV_THEME_KRA_DISABLED_CONTRAST 3.0

/* The contrast ratio of two opaque colours from their relative luminance: 1 (the same) to 21 (black on white). */
double lv_theme_kra_contrast(lv_color_t a, lv_color_t b);
/* color moved toward white or black just far enough to read against bg at ratio; color itself when it does
 * already. It moves away from bg's luminance first, and the other way when that end cannot reach the ratio. */
lv_color_t lv_theme_kra_readable(lv_color_t color, lv_color_t bg, double ratio);

/* The colour filters of the pressed and the disabled look: darkening by opa, and mixing with grey by opa
 * (dark grey in dark mode, light grey in light mode), opaque. */
lv_color_t dark_color_filter_cb(const lv_color_filter_dsc_t* f, lv_color_t color, lv_opa_t opa);
lv_color_t grey_filter_cb(const lv_color_filter_dsc_t* f, lv_color_t color, lv_opa_t opa);

#endif
