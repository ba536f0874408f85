// The five mode records of the persistent block, held at their stored sizes.
//
// Each record is stored as it lies in memory, so only its size and alignment matter to the block; the
// member records of each mode are added by the modes' own parameter classes. Until then a record is an
// opaque run of bytes that the block keeps, copies and writes back unchanged.
#pragma once

#include <cstddef>
#include <cstdint>

struct alignas(8) param_SA_t {
  uint8_t bytes[1048];
};

struct alignas(8) param_EMI_t {
  uint8_t bytes[1088];
};

struct alignas(8) param_VSA_t {
  uint8_t bytes[1096];
};

struct alignas(8) param_AD_t {
  uint8_t bytes[680];
};

struct alignas(8) param_RTSA_t {
  uint8_t bytes[1040];
};

static_assert(sizeof(param_SA_t) == 1048, "stored size of the SA record");
static_assert(sizeof(param_EMI_t) == 1088, "stored size of the EMI record");
static_assert(sizeof(param_VSA_t) == 1096, "stored size of the VSA record");
static_assert(sizeof(param_AD_t) == 680, "stored size of the AD record");
static_assert(sizeof(param_RTSA_t) == 1040, "stored size of the RTSA record");

// Where the SA record keeps what the system object reads before the SA classes exist: the
// tracking-generator switch (the first byte of its generator record) and the marker frequency counter's
// switch (bool) and gate time (double, seconds).
constexpr size_t k_sa_tg_sw_offset = 1008;
constexpr size_t k_sa_count_sw_offset = 648 + 328;
constexpr size_t k_sa_count_gate_offset = 648 + 336;
static_assert(k_sa_count_gate_offset % 8 == 0, "the gate time is an aligned double");
