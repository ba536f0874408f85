// SPDX-License-Identifier: GPL-2.0
/*
 * The hardware-free part of the HDMI transmitter driver (see hdmitx_chip.h).
 */
#include "hdmitx_chip.h"

// Programs the HDMI transmitter through a banked 8-bit register map. wr and rd switch the bank
// when it differs from the cached one and then use the io callbacks; wr drops bus errors, so in
// hdmitx_chip_setup only the chip identification can fail. Setup goes from identification through
// input stage, PLL, timing and output type to optional HDCP and the output stage, with the config
// choosing the values from the tables here. The config therefore has to be filled in first. A
// resolution change repeats only the PLL and output steps; EDID, hot-plug and input measurement
// are separate queries.
const uint32_t Format_Timing[HDMITX_RESOLUTIONS][HDMITX_TIMING_COLUMNS] = {
	/*
	 * Vic, ratio, SDR, DDR, H_fp, H_sync, H_bp, H_act, H_tol, V_fp, V_sync, V_bp, V_act, V_tol
	 */
	[_480P60_] = { 2, 25, 0, 0, 16, 62, 60, 720, 858, 9, 6, 30, 480, 525 },
	[_576P50_] = { 17, 25, 0, 0, 12, 64, 68, 720, 864, 5, 5, 39, 576, 625 },
	[_720P60_] = { 4, 42, 1, 0, 110, 40, 220, 1280, 1650, 5, 5, 20, 720, 750 },
	[_720P50_] = { 19, 42, 1, 0, 440, 40, 220, 1280, 1980, 5, 5, 20, 720, 750 },
	[_720P30_] = { 62, 42, 1, 0, 1760, 40, 220, 1280, 3300, 5, 5, 20, 720, 750 },
	[_720P25_] = { 61, 42, 1, 0, 2420, 40, 220, 1280, 3960, 5, 5, 20, 720, 750 },
	[_1080P60_] = { 16, 42, 2, 1, 88, 44, 148, 1920, 2200, 4, 5, 36, 1080, 1125 },
	[_1080P50_] = { 31, 42, 2, 1, 528, 44, 148, 1920, 2640, 4, 5, 36, 1080, 1125 },
	[_1080P30_] = { 34, 42, 1, 0, 88, 44, 148, 1920, 2200, 4, 5, 36, 1080, 1125 },
	[_1080P25_] = { 33, 42, 1, 0, 528, 44, 148, 1920, 2640, 4, 5, 36, 1080, 1125 },
	[_1080i60_] = { 5, 42, 1, 0, 88, 44, 148, 1920, 2200, 2, 5, 15, 540, 562 },
	[_1080i50_] = { 20, 42, 1, 0, 528, 44, 148, 1920, 2640, 2, 5, 15, 540, 562 },
	[_4K30_] = { 95, 42, 2, 2, 176, 88, 296, 3840, 4400, 8, 10, 72, 2160, 2250 },
	[_800x600P60_] = { 0, 25, 0, 0, 40, 128, 88, 800, 1056, 1, 4, 23, 600, 628 },
	[_1024x768P60_] = { 0, 25, 1, 0, 24, 136, 160, 1024, 1344, 3, 6, 29, 768, 806 },
	/* the same numbers as 1024 x 768, its 768 active lines included */
	[_1024x600P60_] = { 0, 25, 1, 0, 24, 136, 160, 1024, 1344, 3, 6, 29, 768, 806 },
	[_1280x800P60_] = { 0, 25, 1, 0, 48, 32, 80, 1280, 1440, 3, 6, 14, 800, 823 },
};

/* Bytes for 0x81:0x25, 0x81:0x2C and 0x81:0x2D per clock band. */
const uint8_t HDMITXSXB_PLL_Ver_U3[HDMITX_CLOCK_BANDS][3] = {
	{ 0x00, 0x9E, 0xAA },
	{ 0x00, 0x9E, 0x99 },
	{ 0x00, 0x9E, 0x88 },
};

// Laid out like the U3 table. The third byte is the same for both versions in each band; only the
// first two can differ.
const uint8_t HDMITXSXB_PLL_Ver_U2[HDMITX_CLOCK_BANDS][3] = {
	{ 0x00, 0x94, 0xAA },
	{ 0x01, 0x94, 0x99 },
	{ 0x03, 0x94, 0x88 },
};

// The low four bits of each entry are 0, so the 0x0B that the audio step adds does not disturb the
// rate code. The index is the same as for IIS_N.
const uint8_t audio_Sample_Freq[HDMITX_AUDIO_RATES] = { 0x30, 0x00, 0x20, 0x80, 0xA0, 0xC0, 0xE0 };

/* The HDMI audio clock-regeneration value N per sample rate. */
const uint32_t IIS_N[HDMITX_AUDIO_RATES] = { 4096, 6272, 6144, 12544, 12288, 25088, 24576 };

/* The vendor infoframe that a 4K picture carries, from 0x84:0x74 on. */
static const uint8_t vendor_infoframe_4k[] = {
	0x81, 0x01, 0x05, 0x49, 0x03, 0x0C, 0x00, 0x20, 0x01
};

// Equals the Vic column of the _4K30_ row, which is how the AVI step recognises that mode.
#define HDMITX_VIC_4K30 95

// One write of a sequence. The tables are played in order and may name a register twice to make a
// pulse, so entries must not be sorted or merged.
struct hdmitx_reg_val {
	uint8_t reg;
	uint8_t val;
};

/* ---- register access with bank selection ----------------------------------------------------- */

static void select_bank(struct hdmitx_chip *c, unsigned int bank)
{
	// Saves a bus write while accesses stay in one bank. Code that changes the chip's bank in
	// another way has to update c->bank too.
	if (c->bank == (int)bank)
		return;
	// After a failed select the chip's bank is unknown; -1 matches no bank, so the next access
	// selects again.
	c->bank = c->io->write(c->io->ctx, HDMITX_BANK_REG, bank) ? -1 : (int)bank;
}

static void wr(struct hdmitx_chip *c, unsigned int bank, unsigned int reg, unsigned int val)
{
	select_bank(c, bank);
	(void)c->io->write(c->io->ctx, reg, val);
}

/* A failed read gives 0. */
static unsigned int rd(struct hdmitx_chip *c, unsigned int bank, unsigned int reg)
{
	unsigned int val = 0;

	select_bank(c, bank);
	// Cleared again so that whatever a failing callback left in val is not returned.
	if (c->io->read(c->io->ctx, reg, &val))
		val = 0;
	return val;
}

static void wr_table(struct hdmitx_chip *c, unsigned int bank, const struct hdmitx_reg_val *t,
		     size_t n)
{
	size_t i;

	for (i = 0; i < n; i++)
		wr(c, bank, t[i].reg, t[i].val);
}

// Takes a real array only: with a pointer the sizeof division would give a wrong count.
#define WR_TABLE(c, bank, table) wr_table(c, bank, table, sizeof(table) / sizeof((table)[0]))

static void wait_ms(struct hdmitx_chip *c, unsigned long min_ms, unsigned long max_ms)
{
	c->io->wait_us(c->io->ctx, min_ms * 1000, max_ms * 1000);
}

static const uint32_t *timing(const struct hdmitx_chip *c)
{
	// The index is not checked, so config.resolution must be below HDMITX_RESOLUTIONS.
	return Format_Timing[c->config.resolution];
}

static bool is_u3(const struct hdmitx_chip *c)
{
	// A chip_ver other than CHIP_VER_U3 gets the U2 values throughout.
	return c->config.chip_ver == CHIP_VER_U3;
}

/* ---- configuration --------------------------------------------------------------------------- */

int hdmitx_parse_control_mode(const char *value, enum sync_type *mode)
{
	// Matches whole strings, case included; on -EINVAL *mode keeps its old value.
	if (!strcmp(value, "de-sync"))
		*mode = MODE_DE_Sync;
	else if (!strcmp(value, "only-hv"))
		*mode = MODE_HV_Only;
	else if (!strcmp(value, "only-de"))
		*mode = MODE_DE_Only;
	else
		return -EINVAL;
	return 0;
}

int hdmitx_parse_out_type(const char *value, enum connector_type *type)
{
	if (!strcmp(value, "HDMI"))
		*type = CON_HDMI;
	else if (!strcmp(value, "DVI"))
		*type = CON_DVI;
	else
		return -EINVAL;
	return 0;
}

void hdmitx_chip_init(struct hdmitx_chip *chip, const struct hdmitx_io *io, void *log)
{
	memset(chip, 0, sizeof(*chip));
	chip->io = io;
	chip->log = log;
	chip->config.resolution = _1280x800P60_;
	// Must follow the memset: 0 would pass for a known bank, while -1 forces the first access to
	// select one.
	chip->bank = -1;
}

void hdmitx_reset_pulse(struct hdmitx_chip *chip, unsigned long min_us, unsigned long max_us)
{
	// The line stays at 0 for one interval, and a second interval after its release passes before
	// the caller can talk to the chip.
	chip->io->reset_set(chip->io->ctx, 0);
	chip->io->wait_us(chip->io->ctx, min_us, max_us);
	chip->io->reset_set(chip->io->ctx, 1);
	chip->io->wait_us(chip->io->ctx, min_us, max_us);
	/* the reset returns the chip to its first bank selection */
	chip->bank = -1;
}

/* ---- the probe's steps ----------------------------------------------------------------------- */

int HDMITXSXB_Chip_ID(struct hdmitx_chip *c)
{
	uint8_t id[3] = { 0, 0, 0 };
	int ret;

	// Written directly instead of through select_bank, because this result is needed: it shows
	// whether the chip answers on the bus.
	ret = c->io->write(c->io->ctx, HDMITX_BANK_REG, 0x80);
	if (ret) {
		c->bank = -1;
		hdmitx_logf(c->log, true, "I2C read/write failed.\n");
		return ret;
	}
	c->bank = 0x80;
	// A failed ID read is no error. The zeroed bytes match neither version, chip_ver stays as it
	// was and 0x0 is logged.
	if (c->io->bulk_read(c->io->ctx, 0x00, id, sizeof(id)))
		memset(id, 0, sizeof(id));
	if (id[2] == 0xE2)
		c->config.chip_ver = CHIP_VER_U3;
	else if (id[2] == 0xE1)
		c->config.chip_ver = CHIP_VER_U2;
	// id[0] is the lowest byte: 0x01, 0x02, 0xE2 print as 0xE20201.
	hdmitx_logf(c->log, false, "chip ID: 0x%X, \n",
		    (unsigned int)id[0] | (unsigned int)id[1] << 8 | (unsigned int)id[2] << 16);
	return 0;
}

void HDMITXSXB_RST_PD_Init(struct hdmitx_chip *c)
{
	// 0x13 gets 0xF1 and then 0xF9, a low-to-high step of bit 3. Setup runs this sequence at the
	// start and again before the output stage.
	static const struct hdmitx_reg_val seq[] = {
		{ 0x11, 0x00 },
		{ 0x13, 0xF1 },
		{ 0x13, 0xF9 },
	};

	WR_TABLE(c, 0x80, seq);
}

void HDMITXSXB_TTL_Input_Analog(struct hdmitx_chip *c)
{
	static const struct hdmitx_reg_val b81[] = {
		{ 0x02, 0x66 }, { 0x0A, 0x06 }, { 0x15, 0x06 }, { 0x4E, 0xA8 }
	};
	static const struct hdmitx_reg_val b82[] = { { 0x1B, 0x79 }, { 0x1C, 0xD4 } };

	WR_TABLE(c, 0x81, b81);
	WR_TABLE(c, 0x82, b82);
}

void HDMITXSXB_TTL_Input_Digtal(struct hdmitx_chip *c)
{
	// Both tables are indexed by sync_type through designated initialisers, so the enum's order
	// does not matter, but a new mode needs an entry in each.
	static const uint8_t input_mode[] = {
		[MODE_DE_Sync] = 0x80, [MODE_HV_Only] = 0xA0, [MODE_DE_Only] = 0x90
	};
	static const uint8_t sync_regen[] = {
		[MODE_DE_Sync] = 0x07, [MODE_HV_Only] = 0x87, [MODE_DE_Only] = 0x47
	};
	enum sync_type mode = c->config.sync_mode;

	wr(c, 0x80, 0x0A, input_mode[mode]);
	wr(c, 0x82, 0x45, 0x70);
	wr(c, 0x82, 0x4F, c->config.use_DDRCLK ? 0x80 : 0x40);
	wr(c, 0x82, 0x50, 0x00);
	wr(c, 0x82, 0x47, sync_regen[mode]);
	// Takes at least half a second of every setup; a resolution change does not come through here.
	wait_ms(c, 500, 600);
}

static void pll_reset(struct hdmitx_chip *c)
{
	// A nested pulse: 0x16 drops bit 1, 0x18 drops bit 5 and raises it again, then 0x16 gets bit 1
	// back.
	static const struct hdmitx_reg_val seq[] = {
		{ 0x16, 0xF1 }, { 0x18, 0xDC }, { 0x18, 0xFC }, { 0x16, 0xF3 }
	};

	WR_TABLE(c, 0x80, seq);
}

static bool pll_locked(struct hdmitx_chip *c)
{
	unsigned int lock = rd(c, 0x82, 0x15);
	unsigned int cal = rd(c, 0x82, 0xEA);
	unsigned int done = rd(c, 0x82, 0xEB);

	// rd gives 0 on a bus error, which fails the bit 7 tests, so an unreadable lock or done
	// register counts as unlocked.
	return cal != 0xFF && (lock & 0x80) && (done & 0x80);
}

void HDMITXSXB_PLL_config(struct hdmitx_chip *c)
{
	bool ddr = c->config.use_DDRCLK;
	// 1080p60 has 2 in the SDR column and 1 in the DDR column, so double-rate clocking moves it
	// from the last table row to the middle one.
	uint32_t band = timing(c)[ddr ? Clk_bound_DDR : Clk_bound_SDR];
	const uint8_t *pll = is_u3(c) ? HDMITXSXB_PLL_Ver_U3[band] : HDMITXSXB_PLL_Ver_U2[band];
	int round;

	wr(c, 0x81, 0x23, 0x40);
	wr(c, 0x81, 0x24, is_u3(c) ? 0x62 : 0x64);
	wr(c, 0x81, 0x26, 0x55);
	wr(c, 0x81, 0x29, 0x04);
	wr(c, 0x81, 0x25, pll[0]);
	wr(c, 0x81, 0x2C, pll[1]);
	wr(c, 0x81, 0x2D, pll[2]);

	if (!ddr) {
		wr(c, 0x81, 0x4D, is_u3(c) ? 0x09 : 0x00);
		wr(c, 0x81, 0x27, 0x60);
		wr(c, 0x81, 0x28, is_u3(c) ? 0x88 : 0x00);
	} else {
		// Works on the 0x2C byte written just above, so it must come after it: 0x94 loses bit 7 to
		// give 0x14, doubles to 0x28 and becomes 0xA8 with bit 7 set.
		if (!is_u3(c))
			wr(c, 0x81, 0x2C, ((rd(c, 0x81, 0x2C) & 0x7F) << 1) | 0x80);
		wr(c, 0x81, 0x4D, is_u3(c) ? 0x05 : 0x04);
		wr(c, 0x81, 0x27, 0x60);
		wr(c, 0x81, 0x28, 0x88);
	}

	// Read-modify-write: only bit 1 here and bit 0 of 0x2E below are cleared, the other bits keep
	// their values.
	wr(c, 0x81, 0x2B, rd(c, 0x81, 0x2B) & 0xFD);
	wr(c, 0x81, 0x2E, rd(c, 0x81, 0x2E) & 0xFE);
	wr(c, 0x82, 0xDE, 0x00);
	wr(c, 0x82, 0xDE, 0xC0);
	pll_reset(c);

	// Bit 4 carries the DDR choice in both writes, while bit 5 steps from 0 to 1 between them.
	if (is_u3(c)) {
		wr(c, 0x81, 0x2A, ddr ? 0x10 : 0x00);
		wr(c, 0x81, 0x2A, ddr ? 0x30 : 0x20);
	}

	/* All five rounds run, locked or not; an unlocked round resets the PLL again. */
	for (round = 0; round < 5; round++) {
		wait_ms(c, 10, 20);
		// Pulses bit 4 of 0x16 low and high before each lock check. The result is not reported: a
		// PLL still unlocked in the fifth round is reset once more and the caller goes on.
		wr(c, 0x80, 0x16, 0xE3);
		wr(c, 0x80, 0x16, 0xF3);
		if (!pll_locked(c))
			pll_reset(c);
	}
}

static void wr16(struct hdmitx_chip *c, unsigned int bank, unsigned int reg, uint32_t val)
{
	// High byte at the lower address: 1650 is 0x0672 and goes out as 0x06, then 0x72.
	wr(c, bank, reg, (val >> 8) & 0xFF);
	wr(c, bank, reg + 1, val & 0xFF);
}

void HDMITXSX_Timing_Set(struct hdmitx_chip *c)
{
	// The position decides the register: entry i goes to 0x2C + 2i, so H_tol lands at 0x2C and
	// V_sync, the ninth, at 0x3C. Reordering the array would move values to the wrong registers.
	static const uint8_t order[] = {
		H_tol, H_act, H_fp, H_bp, H_sync, V_act, V_fp, V_bp, V_sync
	};
	const uint32_t *t = timing(c);
	unsigned int i;

	for (i = 0; i < sizeof(order); i++)
		wr16(c, 0x82, 0x2C + 2 * i, t[order[i]]);
}

void HDMITXSXB_Audio_setting(struct hdmitx_chip *c)
{
	// Must use the same rate index as audio_Sample_Freq below. N is sent as 20 bits, highest
	// first: 6144 is 0x01800 and becomes 0x00, 0x18, 0x00.
	uint32_t n = IIS_N[_48KHz];

	wr(c, 0x82, 0xD6, 0x8E);
	wr(c, 0x82, 0xD7, 0x04);
	wr(c, 0x84, 0x06, 0x08);
	wr(c, 0x84, 0x07, 0x10);
	wr(c, 0x84, 0x09, 0x00);
	wr(c, 0x84, 0x0F, audio_Sample_Freq[_48KHz] + 0x0B);
	wr(c, 0x84, 0x34, 0xD4);
	wr(c, 0x84, 0x35, (n >> 16) & 0x0F);
	wr(c, 0x84, 0x36, (n >> 8) & 0xFF);
	wr(c, 0x84, 0x37, n & 0xFF);
	wr(c, 0x84, 0x3C, 0x21);
}

void HDMITXSXB_AVI_setting(struct hdmitx_chip *c)
{
	uint32_t vic = timing(c)[Vic];
	// Both values enter the checksum as well as their own bytes. For 720p60 it is 0x6F - 0x10 -
	// 0x2A - 0x04 = 0x31; for 4K30 the difference is -42, which the mask turns into 0xD6.
	uint32_t pb2 = timing(c)[Pic_Ratio];
	unsigned int i;

	/* The infoframe checksum: the frame's bytes then sum to zero. */
	wr(c, 0x84, 0x43, (0x6F - 0x10 - pb2 - vic) & 0xFF);
	wr(c, 0x84, 0x44, 0x10);
	wr(c, 0x84, 0x45, pb2);
	wr(c, 0x84, 0x47, vic);
	wr(c, 0x84, 0x10, 0x2C);
	wr(c, 0x84, 0x12, 0x64);
	// Besides sending the nine vendor bytes to 0x74 through 0x7C, this sets bit 5 of 0x3D. The
	// other branch writes the register without that bit, so leaving 4K30 clears it.
	if (vic == HDMITX_VIC_4K30) {
		wr(c, 0x84, 0x3D, 0x2A);
		for (i = 0; i < sizeof(vendor_infoframe_4k); i++)
			wr(c, 0x84, 0x74 + i, vendor_infoframe_4k[i]);
	} else {
		wr(c, 0x84, 0x3D, 0x0A);
	}
}

void HDMITXSXB_DVI_setting(struct hdmitx_chip *c)
{
	// The audio step writes 0x8E to this register; the DVI value differs in bit 7 alone.
	wr(c, 0x82, 0xD6, 0x0E);
}

void HDMITXSXB_CSC_setting(struct hdmitx_chip *c)
{
	wr(c, 0x82, 0xB9, 0x00);
}

void HDMITXSXB_HDCP_Init(struct hdmitx_chip *c)
{
	static const struct hdmitx_reg_val b80[] = {
		{ 0x13, 0xFE }, { 0x13, 0xFF }, { 0x14, 0x00 }, { 0x14, 0xFF }
	};
	static const struct hdmitx_reg_val b85[] = {
		{ 0x07, 0x1F }, { 0x13, 0xFE }, { 0x17, 0x0F }, { 0x15, 0x05 }
	};

	WR_TABLE(c, 0x80, b80);
	WR_TABLE(c, 0x85, b85);
}

void HDMITXSXB_HDCP_Enable(struct hdmitx_chip *c)
{
	// Pulses 0x14 low and high before stepping 0x15 through its three values, the last of which
	// stays. Setup runs HDMITXSXB_HDCP_Init first.
	static const struct hdmitx_reg_val b80[] = { { 0x14, 0x00 }, { 0x14, 0xFF } };
	static const struct hdmitx_reg_val b85[] = {
		{ 0x15, 0x01 },
		{ 0x15, 0x71 },
		{ 0x15, 0x65 },
	};

	WR_TABLE(c, 0x80, b80);
	WR_TABLE(c, 0x85, b85);
}

// Its first entry writes the same 0xEA to 0x30 as HDMITXSXB_HDMI_TX_En does for on, so setup ends
// with the output enabled.
void HDMITXSXB_TX_Phy(struct hdmitx_chip *c)
{
	static const struct hdmitx_reg_val seq[] = {
		{ 0x30, 0xEA }, { 0x31, 0x73 }, { 0x32, 0xEA }, { 0x33, 0x4A }, { 0x34, 0x00 },
		{ 0x35, 0x00 }, { 0x36, 0x00 }, { 0x37, 0x44 }, { 0x3F, 0x0F }, { 0x40, 0xF0 },
		{ 0x41, 0xF0 }, { 0x42, 0xF0 }, { 0x43, 0xF0 }, { 0x44, 0x0A },
	};

	WR_TABLE(c, 0x81, seq);
}

/* Timing regeneration and the output type: what a change of resolution repeats after the PLL. */
static void output_setting(struct hdmitx_chip *c)
{
	// The modes with only part of the sync signals regenerate the rest from the table's numbers;
	// with MODE_DE_Sync the timing registers are left alone.
	if (c->config.sync_mode != MODE_DE_Sync)
		HDMITXSX_Timing_Set(c);
	if (c->config.connector == CON_HDMI) {
		HDMITXSXB_Audio_setting(c);
		HDMITXSXB_AVI_setting(c);
	} else if (c->config.connector == CON_DVI) {
		HDMITXSXB_DVI_setting(c);
	} else {
		// Only logged: the function returns nothing, so setup carries on without an output type.
		hdmitx_logf(c->log, true, "Output connector err: %d\n", (int)c->config.connector);
	}
}

int hdmitx_chip_setup(struct hdmitx_chip *c)
{
	int ret;

	// A bus error here goes unnoticed and shows up in the identification that follows.
	wr(c, 0x80, 0xEE, 0x01);
	ret = HDMITXSXB_Chip_ID(c);
	if (ret)
		return ret;
	HDMITXSXB_RST_PD_Init(c);
	wait_ms(c, 10, 20);
	HDMITXSXB_TTL_Input_Analog(c);
	HDMITXSXB_TTL_Input_Digtal(c);
	HDMITXSXB_PLL_config(c);
	output_setting(c);
	HDMITXSXB_CSC_setting(c);
	if (c->config.use_hdcp) {
		HDMITXSXB_HDCP_Init(c);
		HDMITXSXB_HDCP_Enable(c);
	}
	HDMITXSXB_RST_PD_Init(c);
	HDMITXSXB_TX_Phy(c);
	return 0;
}

/* ---- routines outside the probe path --------------------------------------------------------- */

void Resolution_change(struct hdmitx_chip *c)
{
	// Reads the new mode from the config, so the caller stores config.resolution first. Input
	// stage, HDCP and output stage keep their settings.
	HDMITXSXB_PLL_config(c);
	output_setting(c);
}

void HDMITXSXB_HDCP_Disable(struct hdmitx_chip *c)
{
	// The enable sequence ends with 0x65; this is the same value with bit 5 cleared.
	wr(c, 0x85, 0x15, 0x45);
}

bool HDMITXSXB_HPD_status(struct hdmitx_chip *c)
{
	// Bits 0 and 2 must both be set: 0x07 counts as connected, 0x04 does not, and neither does a
	// failed read, which gives 0.
	return (rd(c, 0x82, 0x5E) & 5) == 5;
}

void HDMITXSXB_HDMI_TX_En(struct hdmitx_chip *c, bool on)
{
	wr(c, 0x81, 0x30, on ? 0xEA : 0x00);
}

static uint16_t be16_at(const uint8_t *p)
{
	return (uint16_t)(p[0] << 8 | p[1]);
}

uint32_t HDMITXSXB_Video_Check(struct hdmitx_chip *c, struct vedio_para *v)
{
	uint8_t raw[18], clk[3];
	uint32_t pclk;

	memset(raw, 0, sizeof(raw));
	memset(clk, 0, sizeof(clk));
	// bulk_read takes no bank, so it has to be selected by hand before the two block reads.
	select_bank(c, 0x82);
	if (c->io->bulk_read(c->io->ctx, 0x70, raw, sizeof(raw)))
		memset(raw, 0, sizeof(raw));
	if (c->io->bulk_read(c->io->ctx, 0x1D, clk, sizeof(clk)))
		memset(clk, 0, sizeof(clk));

	v->flag = raw[0];
	v->vs_width = raw[1];
	v->hs_width = be16_at(raw + 2);
	v->vbp = raw[4];
	v->vfp = raw[5];
	v->hbp = be16_at(raw + 6);
	v->hfp = be16_at(raw + 8);
	v->v_tal = be16_at(raw + 10);
	v->h_tal = be16_at(raw + 12);
	v->v_act = be16_at(raw + 14);
	v->h_act = be16_at(raw + 16);
	// A 20-bit value whose top four bits are the low half of clk[0]: 0x01, 0x22, 0x0A give
	// 0x1220A, logged as 74250K.
	pclk = (uint32_t)(clk[0] & 0x0F) << 16 | (uint32_t)clk[1] << 8 | clk[2];

	hdmitx_logf(c->log, false, "Pixel CLK: %uK \n", pclk);
	hdmitx_logf(c->log, false,
		    "Hs_pol: %u, Hback: %3u, Hactive: %4u, Hfront: %3u, Hslen:%3u, Htotal: %4u\n",
		    v->flag & 1u, v->hbp, v->h_act, v->hfp, v->hs_width, v->h_tal);
	hdmitx_logf(c->log, false,
		    "Vs_pol: %u, Vback: %3u, Vactive: %4u, Vfront: %3u, Vslen:%3u, Vtotal: %4u\n",
		    (v->flag >> 1) & 1u, v->vbp, v->v_act, v->vfp, v->vs_width, v->v_tal);
	return pclk;
}

#define EDID_BLOCK 128
#define EDID_CHUNK 32

/*
 * Reads the 32-byte chunks [from, to) of an EDID block pair with the DDC command triple cmd; chunk
 * k lands at dst + 32 k. 0, or -EIO after logging which access failed.
 */
static int read_edid_chunks(struct hdmitx_chip *c, const uint8_t cmd[3], const char *pair,
			    uint8_t *dst, unsigned int from, unsigned int to)
{
	// Each byte prints as six characters, two spaces, 0x and two digits, so 32 bytes and the
	// terminator need 193.
	char line[EDID_CHUNK * 6 + 1];
	unsigned int k, i, status;
	int len;

	for (k = from; k < to; k++) {
		wr(c, 0x85, 0x05, k * EDID_CHUNK);
		wr(c, 0x85, 0x07, cmd[0]);
		wr(c, 0x85, 0x07, cmd[1]);
		wr(c, 0x85, 0x07, cmd[2]);
		wait_ms(c, 5, 10);
		// Bit 1 must be set for a finished access, and bits 4 and 6 must be clear for an
		// acknowledged one. Completion is tested first, so a transfer that never finished is
		// logged as such.
		status = rd(c, 0x85, 0x40);
		if (!(status & 0x02)) {
			hdmitx_logf(c->log, true, "read block %s, edid failed: accs not done\n",
				    pair);
			return -EIO;
		}
		if (status & 0x50) {
			hdmitx_logf(c->log, true, "read block %s, edid failed: no ack\n", pair);
			return -EIO;
		}
		len = 0;
		for (i = 0; i < EDID_CHUNK; i++) {
			// The 32 bytes come from one register, which relies on each read delivering the next
			// byte. A failed read stores 0 and does not stop the chunk.
			dst[k * EDID_CHUNK + i] = (uint8_t)rd(c, 0x85, 0x83);
			len += snprintf(line + len, sizeof(line) - len, "  0x%2X",
					dst[k * EDID_CHUNK + i]);
		}
		hdmitx_logf(c->log, false, "%s\n", line);
	}
	return 0;
}

#define EDID_CHUNKS_PER_BLOCK (EDID_BLOCK / EDID_CHUNK)

int hdmitx_read_edid(struct hdmitx_chip *c, uint8_t *edid)
{
	static const uint8_t cmd01[3] = { 0x36, 0x34, 0x37 };
	static const uint8_t cmd23[3] = { 0x76, 0x74, 0x77 };
	static const struct hdmitx_reg_val ddc[] = {
		{ 0x03, 0xC9 },	      { 0x04, 0xA0 }, { 0x05, 0x00 },
		{ 0x06, EDID_CHUNK }, { 0x14, 0x7F },
	};
	const unsigned int one = EDID_CHUNKS_PER_BLOCK, two = 2 * EDID_CHUNKS_PER_BLOCK;
	// Blocks 2 and 3 start at byte 256, and their chunks count from 0 again. The caller's buffer
	// must hold 512 bytes, since up to four blocks may arrive.
	uint8_t *hi = edid + 2 * EDID_BLOCK;
	unsigned int ext;
	int ret, got = 0;

	WR_TABLE(c, 0x85, ddc);
	ret = read_edid_chunks(c, cmd01, "0 & 1", edid, 0, one);
	if (ret)
		goto out;
	got = EDID_BLOCK;
	// Byte 126 of an EDID base block is its extension count. Only the low two bits are used: 1
	// reads two blocks, 3 reads four, and 4 is taken as 0.
	ext = edid[126] & 3;
	if (ext >= 1) {
		ret = read_edid_chunks(c, cmd01, "0 & 1", edid, one, two);
		if (ret)
			goto out;
		got = 2 * EDID_BLOCK;
	}
	if (ext >= 2) {
		// With two extensions only block 2 is read, four chunks, for 384 bytes in total; with
		// three, all eight chunks are read for 512.
		ret = read_edid_chunks(c, cmd23, "2 & 3", hi, 0, ext == 2 ? one : two);
		if (ret)
			goto out;
		got = (ext == 2 ? 3 : 4) * EDID_BLOCK;
	}
// Success and failure both pass here, so the closing DDC writes are made either way. After an
// error the buffer may hold the blocks read so far, but the return value is the error, not their
// length.
out:
	wr(c, 0x85, 0x03, 0xC2);
	wr(c, 0x85, 0x07, 0x1F);
	return ret ? ret : got;
}
