/*
 * Registers a display whose flushes are copied into a frame in memory, and input devices that
 * report whatever touch, lift, key_down and key_up stored last. The callbacks find the running
 * fixture through one static pointer, set by SetUp and cleared by TearDown, so one fixture can be
 * live at a time. Time stands still until run() moves the clock and calls the timer handler, which
 * is when LVGL reads the devices and redraws.
 */
#include "lv_test_env.h"

#include "src/lv_private.h"

namespace lvt {

namespace {
env_t* current;
// p is packed to the width of the area, so its row y starts at (y - y1) * w, while rows in frame
// lie hor_res apart.
void flush_cb(lv_disp_drv_t* drv, const lv_area_t* a, lv_color_t* p) {
    lv_coord_t w = lv_area_get_width(a);
    lv_coord_t stride = drv->hor_res;
    for (lv_coord_t y = a->y1; y <= a->y2; y++)
        for (lv_coord_t x = a->x1; x <= a->x2; x++)
            current->frame[(size_t)y * stride + (size_t)x] = p[(y - a->y1) * w + (x - a->x1)].full;
    current->flushes.push_back({*a});
    // LVGL counts the draw buffer as busy until this call.
    lv_disp_flush_ready(drv);
}
void ptr_read(lv_indev_drv_t* drv, lv_indev_data_t* d) {
    auto* e = (env_t*)drv->user_data;
    (void)e;
    *d = current->ptr_data;
}
void key_read(lv_indev_drv_t*, lv_indev_data_t* d) { *d = current->key_data; }
}  // namespace

void env_t::SetUp() {
    current = this;
    lv_init();
    size_t n = (size_t)hor_ * (size_t)ver_;
    frame.assign(n, 0);
    buf_.resize(n);
    lv_disp_draw_buf_init(&db_, buf_.data(), nullptr, (uint32_t)n);
    lv_disp_drv_init(&drv_);
    drv_.hor_res = hor_;
    drv_.ver_res = ver_;
    drv_.draw_buf = &db_;
    drv_.flush_cb = flush_cb_ ? flush_cb_ : flush_cb;
    disp = lv_disp_drv_register(&drv_);
    lv_disp_set_default(disp);
    scr = lv_disp_get_scr_act(disp);
    if (black_screen_) {
        lv_obj_set_style_bg_color(scr, lv_color_black(), 0);
        lv_obj_set_style_bg_opa(scr, LV_OPA_COVER, 0);
    }
    refresh();
    // Forgets the flush of the first full draw, so tests count just their own.
    flushes.clear();
}

void env_t::TearDown() {
    // Devices go first, as they refer to the display and to the groups.
    for (lv_indev_t* i : indevs_) lv_indev_drv_unregister(i);
    lv_disp_remove(disp);
    for (lv_group_t* g : groups_) lv_group_del(g);
    lv_group_set_default(nullptr);
    current = nullptr;
}

void env_t::run(uint32_t ms) {
    // Rounds up to whole steps: run(12) advances 15 ms.
    for (uint32_t t = 0; t < ms; t += 5) {
        advance(5);
        lv_timer_handler();
    }
}

size_t env_t::count(const lv_area_t& a, uint32_t rgb, bool inside) const {
    size_t n = 0;
    for (lv_coord_t y = 0; y < ver_; y++)
        for (lv_coord_t x = 0; x < hor_; x++) {
            bool in = x >= a.x1 && x <= a.x2 && y >= a.y1 && y <= a.y2;
            if (in == inside && px(x, y) == rgb) n++;
        }
    return n;
}

lv_indev_t* env_t::add_pointer() {
    lv_indev_drv_init(&ptr_drv_);
    ptr_drv_.type = LV_INDEV_TYPE_POINTER;
    ptr_drv_.read_cb = ptr_read;
    ptr_drv_.user_data = this;
    lv_indev_t* i = lv_indev_drv_register(&ptr_drv_);
    indevs_.push_back(i);
    return i;
}

lv_indev_t* env_t::add_keypad(lv_group_t* g) {
    lv_indev_drv_init(&key_drv_);
    key_drv_.type = LV_INDEV_TYPE_KEYPAD;
    key_drv_.read_cb = key_read;
    lv_indev_t* i = lv_indev_drv_register(&key_drv_);
    lv_indev_set_group(i, g);
    indevs_.push_back(i);
    // From here on TearDown deletes the group, so a test must not.
    groups_.push_back(g);
    return i;
}

void env_t::touch(std::initializer_list<lv_point_t> fingers) {
    ptr_data.state = LV_INDEV_STATE_PRESSED;
    ptr_data.mt.cnt = (uint32_t)fingers.size();
    uint32_t k = 0;
    for (const lv_point_t& p : fingers) {
        if (k == 0) ptr_data.point = p;
        // Points after the second are counted in cnt but not stored.
        if (k < 2) ptr_data.mt.pt[k] = p;
        k++;
    }
}

void env_t::lift() {
    ptr_data.state = LV_INDEV_STATE_RELEASED;
    ptr_data.mt.cnt = 0;
}

void env_t::key_down(uint32_t key) {
    key_data.key = key;
    key_data.state = LV_INDEV_STATE_PRESSED;
}

void env_t::key_up() { key_data.state = LV_INDEV_STATE_RELEASED; }

std::vector<lv_event_code_t> event_log_t::input() const {
    std::vector<lv_event_code_t> v;
    for (auto c : codes)
        if (_lv_obj_is_input_event(c)) v.push_back(c);
    return v;
}

}  // namespace lvt
