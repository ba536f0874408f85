// The persistent parameter block: every setting that survives a power cycle, stored byte for byte as it
// lies in memory on the 64-bit little-endian target (natural alignment, padding stored as it is). The
// offsets below are the stored format; the static_asserts keep every build on it.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>

#include "parameter/mode_records/mode_records.h"

// The measurement mode, one stored byte. A byte read from storage may hold any value; the range check
// brings it back to 0..4.
enum MODE : uint8_t { SA = 0, EMI = 1, AD = 2, VSA = 3, RTSA = 4, NUM = 5 };

constexpr size_t k_parm_app_size = 5120;
// Header and system settings with their padding: what the write-back compares when only the system
// settings are restored at power-on.
constexpr size_t k_parm_sys_cmp_size = 156;

struct parm_info_t {
  uint32_t ECC;        // neither written nor checked; 0 after a factory default
  char product[16];    // model that wrote the block, zero-terminated
  char buildtime[32];  // build stamp of the program that wrote the block, zero-terminated
};

struct parm_sys_t {
  struct in_addr net_ipv4;  // network byte order
  struct in_addr net_mask;
  struct in_addr net_gate;
  uint64_t mac;  // unused: the hardware address comes from the FPGA identifier
  bool net_adpt;
  bool net_dhcp;
  bool hdmi;
  bool clock_fmt_24h;
  bool pic_invert;
  uint8_t pic_fmt;            // 0 BMP, 1 PNG, 2 JPEG
  uint8_t power_on;           // 0 default settings, 1 last settings, 2 user preset file
  uint8_t power_off_confirm;  // 0 or 1
  uint8_t language;           // 0 Chinese, 1 English, 2 German
  uint8_t snd_vol;            // percent
  uint8_t bl_lvl;             // percent
  char preset_file[64];       // zero-terminated
};

struct parm_app_t {
  parm_info_t info;
  parm_sys_t sys;
  MODE mode;
  param_SA_t parm_SA;
  param_EMI_t parm_EMI;
  param_VSA_t VSA;
  param_AD_t parm_AD;
  param_RTSA_t parm_RTSA;
};

static_assert(sizeof(bool) == 1, "flags are stored as one byte");
static_assert(sizeof(struct in_addr) == 4, "addresses are stored as 4 bytes");

static_assert(sizeof(parm_info_t) == 52, "header");
static_assert(offsetof(parm_info_t, ECC) == 0, "header");
static_assert(offsetof(parm_info_t, product) == 4, "header");
static_assert(offsetof(parm_info_t, buildtime) == 20, "header");

static_assert(sizeof(parm_sys_t) == 104, "system settings");
static_assert(offsetof(parm_sys_t, net_ipv4) == 0, "system settings");
static_assert(offsetof(parm_sys_t, net_mask) == 4, "system settings");
static_assert(offsetof(parm_sys_t, net_gate) == 8, "system settings");
static_assert(offsetof(parm_sys_t, mac) == 16, "system settings");
static_assert(offsetof(parm_sys_t, net_adpt) == 24, "system settings");
static_assert(offsetof(parm_sys_t, net_dhcp) == 25, "system settings");
static_assert(offsetof(parm_sys_t, hdmi) == 26, "system settings");
static_assert(offsetof(parm_sys_t, clock_fmt_24h) == 27, "system settings");
static_assert(offsetof(parm_sys_t, pic_invert) == 28, "system settings");
static_assert(offsetof(parm_sys_t, pic_fmt) == 29, "system settings");
static_assert(offsetof(parm_sys_t, power_on) == 30, "system settings");
static_assert(offsetof(parm_sys_t, power_off_confirm) == 31, "system settings");
static_assert(offsetof(parm_sys_t, language) == 32, "system settings");
static_assert(offsetof(parm_sys_t, snd_vol) == 33, "system settings");
static_assert(offsetof(parm_sys_t, bl_lvl) == 34, "system settings");
static_assert(offsetof(parm_sys_t, preset_file) == 35, "system settings");

static_assert(sizeof(parm_app_t) == k_parm_app_size, "the stored block");
static_assert(offsetof(parm_app_t, info) == 0, "the stored block");
static_assert(offsetof(parm_app_t, sys) == 56, "the stored block");
static_assert(offsetof(parm_app_t, mode) == 160, "the stored block");
static_assert(offsetof(parm_app_t, parm_SA) == 168, "the stored block");
static_assert(offsetof(parm_app_t, parm_EMI) == 1216, "the stored block");
static_assert(offsetof(parm_app_t, VSA) == 2304, "the stored block");
static_assert(offsetof(parm_app_t, parm_AD) == 3400, "the stored block");
static_assert(offsetof(parm_app_t, parm_RTSA) == 4080, "the stored block");
static_assert(k_parm_sys_cmp_size == offsetof(parm_app_t, sys) + sizeof(parm_sys_t) - 4,
              "header, its padding, the settings and one padding byte");
