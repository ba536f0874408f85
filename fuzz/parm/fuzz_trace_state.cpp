// The trace state loader over a state text held in memory. Input: one byte that picks how many traces
// the record holds (0 .. TRACE_MAX), then the text. The record head and its trace list sit in heap
// blocks of exactly their size, so AddressSanitizer sees any write past them.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "fuzz/misc/fuzz_input.h"
#include "parameter/base/parm_trace.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t cap = data[0] % (TRACE_MAX + 1);
  data++;
  size--;
  std::unique_ptr<char[]> text(new char[size ? size : 1]);
  if (size) std::memcpy(text.get(), data, size);

  auto head = std::make_unique<parm_trace_t>();
  std::unique_ptr<parm_trace_obj[]> list(new parm_trace_obj[cap]);
  parm_trace::variable_default(head.get(), list.get(), cap);
  const int r = parm_trace::load_state(size ? text.get() : nullptr, size, head.get(), list.get(), cap);
  if (r != 0 && r != -5 && r != -22) std::abort();
  if (head->trace_num > cap) std::abort();

  // What the modes do with a loaded record: hold it to its bounds.
  parm_trace::variable_check(head.get(), list.get(), cap);
  if (head->trace_num != cap || (cap && head->trace_idx >= cap) || (!cap && head->trace_idx != 0)) std::abort();
  for (uint8_t i = 0; i < cap; i++) {
    uint8_t raw[sizeof(parm_trace_obj)];
    std::memcpy(raw, &list[i], sizeof raw);
    if (raw[0] > 1 || raw[1] > 1 || raw[2] > TRACE_TYPE_MIN || raw[3] > TRACE_DET_AVG) std::abort();
  }

  // A record held to its bounds saves and loads back unchanged.
  char* saved = nullptr;
  size_t saved_len = 0;
  FILE* fp = open_memstream(&saved, &saved_len);
  if (!fp) std::abort();
  const int w = parm_trace::save_state(fp, head.get(), list.get());
  std::fclose(fp);
  auto back_head = std::make_unique<parm_trace_t>();
  std::unique_ptr<parm_trace_obj[]> back(new parm_trace_obj[cap]);
  if (w != 0 || parm_trace::load_state(saved, saved_len + 1, back_head.get(), back.get(), cap) != 0) std::abort();
  std::free(saved);
  if (std::memcmp(back_head.get(), head.get(), sizeof(parm_trace_t)) != 0) std::abort();
  if (cap && std::memcmp(back.get(), list.get(), cap * sizeof(parm_trace_obj)) != 0) std::abort();
  return 0;
}
