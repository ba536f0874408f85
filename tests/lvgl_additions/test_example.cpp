/* The example screen through the display driver: the framebuffer shows the theme where the objects are. */
#include "gui_fixture.h"
#include "lvgl_additions/examples/kra_example.h"

namespace test_example {
namespace {

using lvt::gui_t;

TEST_F(gui_t, the_example_screen_shows_the_theme_on_the_framebuffer) {
    kra_example_t ex;
    kra_example_build(scr, &ex);
    sync();
    constexpr uint32_t BORDER = 0x2F3237;
    EXPECT_EQ(px(1014, 400), 0x000000u) << "screen between the chart and the menu";
    for (lv_obj_t* o : {ex.top_bar, ex.chart, ex.menu, ex.list}) {
        const lv_area_t& a = o->coords;
        lv_coord_t mx = (a.x1 + a.x2) / 2, my = (a.y1 + a.y2) / 2;
        EXPECT_EQ(px(a.x1, my), BORDER) << "left edge at " << a.x1 << "," << my;
        EXPECT_EQ(px(a.x2, my), BORDER) << "right edge at " << a.x2 << "," << my;
        EXPECT_EQ(px(mx, a.y2), BORDER) << "bottom edge at " << mx << "," << a.y2;
    }
    EXPECT_EQ(px(1100, 700), 0x000000u) << "inside the menu, below its buttons";
    /* The framebuffer got the whole frame: the chart's trace peak is drawn near the chart's middle. */
    size_t trace = count(ex.chart->coords, lv_palette_main(LV_PALETTE_YELLOW).full & 0xFFFFFF, true);
    EXPECT_GT(trace, 800u);
}

}  // namespace
}  // namespace test_example
