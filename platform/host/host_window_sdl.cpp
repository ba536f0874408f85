// The host window on SDL2: mirrors the host framebuffer at each of its vertical syncs and feeds the PC's
// keyboard, mouse and wheel to the stand-in front panel and touch panel.
#include <SDL.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>
#include <thread>

#include "platform/fb_device.h"
#include "platform/host/host_window.h"
#include "platform/host/host_window_map.h"

namespace plat::hostwin {

// The key positions are SDL's scancodes.
constexpr int kSamePosition[][2] = {
    {PC_F, SDL_SCANCODE_F},           {PC_S, SDL_SCANCODE_S},               {PC_T, SDL_SCANCODE_T},
    {PC_1, SDL_SCANCODE_1},           {PC_0, SDL_SCANCODE_0},               {PC_RETURN, SDL_SCANCODE_RETURN},
    {PC_ESCAPE, SDL_SCANCODE_ESCAPE}, {PC_BACKSPACE, SDL_SCANCODE_BACKSPACE}, {PC_MINUS, SDL_SCANCODE_MINUS},
    {PC_PERIOD, SDL_SCANCODE_PERIOD}, {PC_F1, SDL_SCANCODE_F1},             {PC_F12, SDL_SCANCODE_F12},
    {PC_PAUSE, SDL_SCANCODE_PAUSE},   {PC_INSERT, SDL_SCANCODE_INSERT},     {PC_HOME, SDL_SCANCODE_HOME},
    {PC_DELETE, SDL_SCANCODE_DELETE}, {PC_END, SDL_SCANCODE_END},           {PC_RIGHT, SDL_SCANCODE_RIGHT},
    {PC_LEFT, SDL_SCANCODE_LEFT},     {PC_DOWN, SDL_SCANCODE_DOWN},         {PC_UP, SDL_SCANCODE_UP},
    {PC_KP_MINUS, SDL_SCANCODE_KP_MINUS}, {PC_KP_ENTER, SDL_SCANCODE_KP_ENTER}, {PC_KP_1, SDL_SCANCODE_KP_1},
    {PC_KP_0, SDL_SCANCODE_KP_0},     {PC_KP_PERIOD, SDL_SCANCODE_KP_PERIOD}, {PC_LCTRL, SDL_SCANCODE_LCTRL},
    {PC_RCTRL, SDL_SCANCODE_RCTRL},
};
constexpr bool same_positions() {
  for (const auto& p : kSamePosition)
    if (p[0] != p[1]) return false;
  return true;
}
static_assert(same_positions(), "the PC key positions must be SDL's scancodes");

namespace {

class window_t {
 public:
  ~window_t() {
    if (tex_) SDL_DestroyTexture(tex_);
    if (ren_) SDL_DestroyRenderer(ren_);
    if (win_) SDL_DestroyWindow(win_);
    if (video_) SDL_Quit();
  }

  int open_nodes() {
    int r = panel_.open(PANEL_NODE, "tca8418 host window keys", "03");  // SYN KEY
    if (r == 0) r = touch_.open(TOUCH_NODE, "host window touch", "0b");  // SYN KEY ABS
    return r;
  }

  bool open_window() {
    // The program's end signals stay with its supervision loop.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return fail("SDL_Init");
    video_ = true;
    win_ = SDL_CreateWindow("krax", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, fb_host::XRES, fb_host::YRES,
                            SDL_WINDOW_RESIZABLE);
    if (!win_) return fail("SDL_CreateWindow");
    ren_ = SDL_CreateRenderer(win_, -1, 0);
    if (!ren_) return fail("SDL_CreateRenderer");
    // Bytes blue, green, red, (alpha) in memory: XRGB8888 on a little-endian machine; the alpha byte is
    // not shown.
    tex_ = SDL_CreateTexture(ren_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, fb_host::XRES,
                             fb_host::YRES);
    if (!tex_) return fail("SDL_CreateTexture");
    return true;
  }

  // Until the window is closed.
  void run() {
    fb_host* fb = fb_host_default();
    for (;;) {
      SDL_Event e;
      while (SDL_PollEvent(&e))
        if (!handle(e)) return;
      panel_.flush();
      touch_.flush();
      uint64_t writes = fb->writes();
      if (writes != shown_ || dirty_) show(*fb, writes);
      fb->sleep_to_vsync();
    }
  }

 private:
  bool fail(const char* what) {
    std::fprintf(stderr, "krax: no host window (%s: %s)\n", what, SDL_GetError());
    return false;
  }

  void show(const fb_host& fb, uint64_t writes) {
    std::vector<uint32_t> px = fb.snapshot();
    SDL_UpdateTexture(tex_, nullptr, px.data(), fb_host::LINE_LENGTH);
    SDL_RenderClear(ren_);
    SDL_RenderCopy(ren_, tex_, nullptr, nullptr);
    SDL_RenderPresent(ren_);
    shown_ = writes;
    dirty_ = false;
  }

  // false once the window is closed.
  bool handle(const SDL_Event& e) {
    switch (e.type) {
      case SDL_QUIT:
        // As Ctrl-C: the supervision loop takes the signal and ends the program.
        kill(getpid(), SIGINT);
        return false;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        // The panel's keys do not repeat; the graphics library times long presses itself.
        if (!e.key.repeat) key(e.key.keysym.scancode, e.type == SDL_KEYDOWN);
        break;
      case SDL_MOUSEMOTION:
        ptr_.x = e.motion.x;
        ptr_.y = e.motion.y;
        touch_update();
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        if (e.button.button != SDL_BUTTON_LEFT) break;
        ptr_.x = e.button.x;
        ptr_.y = e.button.y;
        ptr_.button = e.type == SDL_MOUSEBUTTONDOWN;
        touch_update();
        break;
      case SDL_MOUSEWHEEL: {
        int y = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
        knob_t k = knob_turn(y);
        for (int i = 0; i < k.steps; i++) {
          panel_.send(key_events(k.code, true));
          panel_.send(key_events(k.code, false));
        }
        break;
      }
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) let_go();
        dirty_ = true;  // exposed, resized, ...
        break;
      default: break;
    }
    return true;
  }

  void key(int pc, bool down) {
    if (pinch_key(pc)) {
      ptr_.pinch = down;
      if (down) {
        ptr_.anchor_x = ptr_.x;
        ptr_.anchor_y = ptr_.y;
      }
      touch_update();
      return;
    }
    int code = panel_key(pc);
    if (!code) return;
    if (down) {
      held_[pc] = code;
      panel_.send(key_events(code, true));
    } else if (held_.erase(pc)) {  // a release whose press went elsewhere stays there
      panel_.send(key_events(code, false));
    }
  }

  void touch_update() {
    SDL_GetWindowSize(win_, &ptr_.win_w, &ptr_.win_h);
    touch_t now = touch_of(ptr_);
    touch_.send(touch_events(fingers_, now));
    fingers_ = now;
  }

  // The window lost the keyboard: what it pressed is released, as the PC will not tell it.
  void let_go() {
    for (auto& [pc, code] : held_) panel_.send(key_events(code, false));
    held_.clear();
    ptr_.button = false;
    ptr_.pinch = false;
    touch_update();
  }

  SDL_Window* win_ = nullptr;
  SDL_Renderer* ren_ = nullptr;
  SDL_Texture* tex_ = nullptr;
  bool video_ = false;
  node_t panel_, touch_;
  pointer_t ptr_;
  touch_t fingers_;
  std::map<int, int> held_;  // PC key -> panel code of the keys held down
  uint64_t shown_ = 0;
  bool dirty_ = true;
};

}  // namespace

bool window_start() {
  auto w = std::make_unique<window_t>();
  if (int r = w->open_nodes(); r != 0) {
    std::fprintf(stderr, "krax: no host window (input nodes: error %d)\n", r);
    return false;
  }
  // Detached: the program never ends it; closing the window ends the program.
  std::thread([w = std::move(w)] {
    pthread_setname_np(pthread_self(), "host_window");
    if (w->open_window()) w->run();
  }).detach();
  return true;
}

}  // namespace plat::hostwin
