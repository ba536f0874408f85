/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The hardware-free part of the HDMI transmitter driver: the chip's register sequences (input
 * format, video PLL with its lock test, timing regeneration, infoframes or DVI, HDCP, output PHY),
 * the reset pulse and the further chip routines. Register access, waits and the reset line go
 * through struct hdmitx_io, which the module fills with regmap, usleep_range and the GPIO, and the
 * unit tests with a recording fake.
 *
 * The chip's registers sit in banks chosen by writing the bank number to register 0xFF; a register
 * is named bank:register here (0x80:0x11), and consecutive registers of one bank need one bank
 * write.
 */
#ifndef HDMITX_CHIP_H
#define HDMITX_CHIP_H

#include "../klogic.h"

#ifdef __cplusplus
extern "C" {
#endif

#define HDMITX_BANK_REG 0xFF

enum resolution_type {
	_480P60_,
	_576P50_,
	_720P60_,
	_720P50_,
	_720P30_,
	_720P25_,
	_1080P60_,
	_1080P50_,
	_1080P30_,
	_1080P25_,
	_1080i60_,
	_1080i50_,
	_4K30_,
	_800x600P60_,
	_1024x768P60_,
	_1024x600P60_,
	_1280x800P60_,
	HDMITX_RESOLUTIONS
};

/* Columns of Format_Timing. */
enum {
	Vic,
	Pic_Ratio,
	Clk_bound_SDR,
	Clk_bound_DDR,
	H_fp,
	H_sync,
	H_bp,
	H_act,
	H_tol,
	V_fp,
	V_sync,
	V_bp,
	V_act,
	V_tol,
	HDMITX_TIMING_COLUMNS
};

/* Pixel clock bands: the rows of the PLL tables. */
enum {
	LESS50M,
	B50_100,
	GRT100M,
	HDMITX_CLOCK_BANDS
};

enum {
	_32KHz,
	_44d1KHz,
	_48KHz,
	_88d2KHz,
	_96KHz,
	_176Khz,
	_196KHz,
	HDMITX_AUDIO_RATES
};

enum sync_type {
	MODE_DE_Sync = 0, /* DE and syncs present */
	MODE_HV_Only = 1, /* only H/V syncs: DE regenerated */
	MODE_DE_Only = 2, /* only DE: syncs regenerated */
};

enum chip_type {
	CHIP_VER_U2 = 2,
	CHIP_VER_U3 = 3,
};

enum connector_type {
	CON_HDMI = 0,
	CON_DVI = 1,
};

extern const uint32_t Format_Timing[HDMITX_RESOLUTIONS][HDMITX_TIMING_COLUMNS];
extern const uint8_t HDMITXSXB_PLL_Ver_U3[HDMITX_CLOCK_BANDS][3];
extern const uint8_t HDMITXSXB_PLL_Ver_U2[HDMITX_CLOCK_BANDS][3];
extern const uint8_t audio_Sample_Freq[HDMITX_AUDIO_RATES];
extern const uint32_t IIS_N[HDMITX_AUDIO_RATES];

struct hdmitx_cfg {
	enum resolution_type resolution;
	bool use_hdcp;
	bool use_DDRCLK;
	enum sync_type sync_mode;
	int chip_ver; /* enum chip_type, 0 while the version byte is neither */
	enum connector_type connector;
};

struct hdmitx_io {
	/* One register of the current bank: 0 or a negative errno. The provider logs failures. */
	int (*write)(void *ctx, unsigned int reg, unsigned int val);
	int (*read)(void *ctx, unsigned int reg, unsigned int *val);
	int (*bulk_read)(void *ctx, unsigned int reg, uint8_t *buf, size_t len);
	/* Sleeps between min_us and max_us microseconds. */
	void (*wait_us)(void *ctx, unsigned long min_us, unsigned long max_us);
	/* Drives the reset line to a logical level; does nothing without a reset line. */
	void (*reset_set)(void *ctx, int value);
	void *ctx;
};

struct hdmitx_chip {
	const struct hdmitx_io *io;
	void *log; /* handed to hdmitx_logf */
	struct hdmitx_cfg config;
	int bank; /* the bank last selected, -1 when unknown */
};

/* Timing the chip measured on its input (HDMITXSXB_Video_Check). */
struct vedio_para {
	uint8_t flag; /* bit 0: H-sync polarity, bit 1: V-sync polarity */
	uint8_t vs_width;
	uint16_t hs_width;
	uint8_t vbp;
	uint8_t vfp;
	uint16_t hbp;
	uint16_t hfp;
	uint16_t v_tal;
	uint16_t h_tal;
	uint16_t v_act;
	uint16_t h_act;
};

/* The log line sink, provided by the module (the client's device log) and by the tests. */
void hdmitx_logf(void *log, bool err, const char *fmt, ...) __printf(3, 4);

/* Property values: 0, or -EINVAL for an unknown text. */
int hdmitx_parse_control_mode(const char *value, enum sync_type *mode);
int hdmitx_parse_out_type(const char *value, enum connector_type *type);

void hdmitx_chip_init(struct hdmitx_chip *chip, const struct hdmitx_io *io, void *log);

/* Reset line to 0, a wait, back to 1, a wait; each wait between min_us and max_us. */
void hdmitx_reset_pulse(struct hdmitx_chip *chip, unsigned long min_us, unsigned long max_us);

/*
 * Programs the chip for chip->config from the chip identification to the output PHY. 0, or the
 * error of the bank write that opens the identification; later register failures are only logged.
 */
int hdmitx_chip_setup(struct hdmitx_chip *chip);

/* The steps, in the order hdmitx_chip_setup runs them. */
int HDMITXSXB_Chip_ID(struct hdmitx_chip *chip);
void HDMITXSXB_RST_PD_Init(struct hdmitx_chip *chip);
void HDMITXSXB_TTL_Input_Analog(struct hdmitx_chip *chip);
void HDMITXSXB_TTL_Input_Digtal(struct hdmitx_chip *chip);
void HDMITXSXB_PLL_config(struct hdmitx_chip *chip);
void HDMITXSX_Timing_Set(struct hdmitx_chip *chip);
void HDMITXSXB_Audio_setting(struct hdmitx_chip *chip);
void HDMITXSXB_AVI_setting(struct hdmitx_chip *chip);
void HDMITXSXB_DVI_setting(struct hdmitx_chip *chip);
void HDMITXSXB_CSC_setting(struct hdmitx_chip *chip);
void HDMITXSXB_HDCP_Init(struct hdmitx_chip *chip);
void HDMITXSXB_HDCP_Enable(struct hdmitx_chip *chip);
void HDMITXSXB_TX_Phy(struct hdmitx_chip *chip);

/* Routines outside the probe path. */
void Resolution_change(struct hdmitx_chip *chip);
void HDMITXSXB_HDCP_Disable(struct hdmitx_chip *chip);
bool HDMITXSXB_HPD_status(struct hdmitx_chip *chip);
void HDMITXSXB_HDMI_TX_En(struct hdmitx_chip *chip, bool on);
/* Fills *para and returns the input pixel clock in kHz. */
uint32_t HDMITXSXB_Video_Check(struct hdmitx_chip *chip, struct vedio_para *para);
/*
 * Reads the sink's EDID through the chip's DDC master into edid (512 bytes): block 0, then 1, 2 and
 * 3 as the extension count in block 0 asks. The number of bytes read, or -EIO when the DDC access
 * failed (what was read before stays in edid).
 */
int hdmitx_read_edid(struct hdmitx_chip *chip, uint8_t *edid);

#ifdef __cplusplus
}
#endif

#endif /* HDMITX_CHIP_H */
