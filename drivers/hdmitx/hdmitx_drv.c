// SPDX-License-Identifier: GPL-2.0
/*
 * hdmitx: the I2C driver of the HDMI transmitter that turns the board's parallel video output into
 * HDMI or DVI. The probe programs the chip completely for the 1280 x 800 display (hdmitx_chip.c)
 * and registers a DRM bridge; after that the chip runs by itself. Removing the module pulses the
 * chip's reset line, which switches the output off.
 */
#include <linux/delay.h>
#include <linux/device.h>
#include <linux/err.h>
#include <linux/gpio/consumer.h>
#include <linux/i2c.h>
#include <linux/interrupt.h>
#include <linux/mod_devicetable.h>
#include <linux/module.h>
#include <linux/property.h>
#include <linux/regmap.h>
#include <linux/workqueue.h>
#include <drm/drm_bridge.h>

#include "../kcompat.h"
#include "hdmitx_chip.h"

// Binds the transmitter on the I2C bus to the shared register sequences: struct hdmitx holds the
// regmap, the reset line and the hdmitx_io table whose callbacks reach both through ctx. Probe
// reads the firmware properties, pulses reset, opens the regmap and programs the chip, and only
// then installs the interrupt and adds the bridge. The bridge callbacks just log, and the
// interrupt queues a work item that does nothing. Managed resources are released in reverse order,
// so the order of calls in probe also fixes the order of teardown; the bridge is removed by hand.
struct hdmitx {
	struct i2c_client *i2c;
	struct i2c_client *i2c_edid; /* not used */
	struct regmap *regmap;
	struct gpio_desc *reset_gpio;
	struct hdmitx_cfg config;
	struct drm_bridge bridge;
	void *connector; /* not used */
	struct work_struct hpd_work;
	void *thread; /* not used */
	struct hdmitx_io io;
	struct hdmitx_chip chip;
};

// Wraps the format and its arguments in a va_format, which %pV expands inside one dev_err or
// dev_info call, so the message stays a single log line with the device prefix. va_end must come
// after the print, because vaf only points at args.
void hdmitx_logf(void *log, bool err, const char *fmt, ...)
{
	struct va_format vaf;
	va_list args;

	va_start(args, fmt);
	vaf.fmt = fmt;
	vaf.va = &args;
	if (err)
		dev_err(log, "%pV", &vaf);
	else
		dev_info(log, "%pV", &vaf);
	va_end(args);
}

/* ---- chip access for the register sequences -------------------------------------------------- */

static int hx_write(void *ctx, unsigned int reg, unsigned int val)
{
	struct hdmitx *hx = ctx;
	int ret = regmap_write(hx->regmap, reg, val);

	if (ret)
		dev_err(&hx->i2c->dev, "hdmitx write %d %d\r\n", reg, ret);
	return ret;
}

// On failure *val may not have been written, so the caller has to look at the return value before
// using it.
static int hx_read(void *ctx, unsigned int reg, unsigned int *val)
{
	struct hdmitx *hx = ctx;
	int ret = regmap_read(hx->regmap, reg, val);

	if (ret)
		dev_err(&hx->i2c->dev, "hdmitx read %d %d\r\n", reg, ret);
	return ret;
}

static int hx_bulk_read(void *ctx, unsigned int reg, u8 *buf, size_t len)
{
	struct hdmitx *hx = ctx;
	int ret = regmap_bulk_read(hx->regmap, reg, buf, len);

	if (ret)
		dev_err(&hx->i2c->dev, "hdmitx read %d %d\r\n", reg, ret);
	return ret;
}

// Sleeps, so the register sequences and the reset pulse must run in process context.
static void hx_wait_us(void *ctx, unsigned long min_us, unsigned long max_us)
{
	usleep_range(min_us, max_us);
}

static void hx_reset_set(void *ctx, int value)
{
	struct hdmitx *hx = ctx;

	// The reset line is optional and reset_gpio is NULL without one; the pulse then shrinks to its
	// two waits. The value is logical: gpiod applies the active-low flag of the firmware
	// description.
	if (hx->reset_gpio)
		gpiod_set_value_cansleep(hx->reset_gpio, value);
}

// One register number means a different register in each bank, and the bank is selected by an
// ordinary write to 0xFF. A cache indexed by number alone would mix the banks up, so accesses go
// uncached, and max_register has to include 0xFF.
static const struct regmap_config hdmitx_regmap_config = {
	.reg_bits = 8,
	.val_bits = 8,
	.max_register = 0xFF,
	.cache_type = REGCACHE_NONE,
};

/* ---- bridge and interrupt -------------------------------------------------------------------- */

static int hdmitx_bridge_attach(struct drm_bridge *bridge, enum drm_bridge_attach_flags flags)
{
	struct hdmitx *hx = container_of(bridge, struct hdmitx, bridge);

	dev_info(&hx->i2c->dev, "%s\n", __func__);
	return 0;
}

static void hdmitx_bridge_mode_set(struct drm_bridge *bridge, const struct drm_display_mode *mode,
				   const struct drm_display_mode *adjusted_mode)
{
	struct hdmitx *hx = container_of(bridge, struct hdmitx, bridge);

	dev_info(&hx->i2c->dev, "%s\n", __func__);
}

static void hdmitx_bridge_enable(struct drm_bridge *bridge)
{
	struct hdmitx *hx = container_of(bridge, struct hdmitx, bridge);

	dev_info(&hx->i2c->dev, "%s\n", __func__);
}

static void hdmitx_bridge_disable(struct drm_bridge *bridge)
{
	struct hdmitx *hx = container_of(bridge, struct hdmitx, bridge);

	dev_info(&hx->i2c->dev, "%s\n", __func__);
}

static const struct drm_bridge_funcs hdmitx_bridge_funcs = {
	.attach = hdmitx_bridge_attach,
	.mode_set = hdmitx_bridge_mode_set,
	.enable = hdmitx_bridge_enable,
	.disable = hdmitx_bridge_disable,
};

/* The hot-plug work touches no register: nothing is re-programmed between probe and remove. */
static void hdmitx_hpd_work(struct work_struct *work)
{
}

// Runs in the interrupt thread. Queuing work that is still pending changes nothing, so a burst of
// interrupts can collapse into one run.
static irqreturn_t hdmitx_irq_handler(int irq, void *dev_id)
{
	struct hdmitx *hx = dev_id;

	queue_work(system_wq, &hx->hpd_work);
	return IRQ_HANDLED;
}

/* Runs after the interrupt is freed, so no work is left queued when the module's code goes. */
static void hdmitx_cancel_hpd_work(void *data)
{
	struct hdmitx *hx = data;

	cancel_work_sync(&hx->hpd_work);
}

/* ---- probe and remove ------------------------------------------------------------------------ */

static int hdmitx_read_config(struct device *dev, struct hdmitx_cfg *cfg)
{
	const char *value;
	int ret;

	ret = device_property_read_string(dev, "lt,control-mode", &value);
	if (ret)
		return ret;
	if (hdmitx_parse_control_mode(value, &cfg->sync_mode))
		return -EINVAL;
	cfg->use_hdcp = device_property_read_bool(dev, "lt,use-hdcp");
	cfg->use_DDRCLK = device_property_read_bool(dev, "lt,use-ddrclk");
	ret = device_property_read_string(dev, "lt,out-type", &value);
	if (ret)
		return ret;
	if (hdmitx_parse_out_type(value, &cfg->connector))
		return -EINVAL;
	cfg->resolution = _1280x800P60_;
	return 0;
}

static int hdmitx_probe(struct i2c_client *client, const struct i2c_device_id *id)
{
	struct device *dev = &client->dev;
	struct hdmitx *hx;
	int ret;

	// The mandatory properties come from the firmware node, so without one there is nothing to
	// configure from.
	if (!dev_fwnode(dev))
		return -EINVAL;
	hx = devm_kzalloc(dev, sizeof(*hx), GFP_KERNEL);
	if (!hx)
		return -ENOMEM;
	hx->i2c = client;
	i2c_set_clientdata(client, hx);

	// Read before the reset line is requested, so a bad property fails the probe with the hardware
	// untouched.
	ret = hdmitx_read_config(dev, &hx->config);
	if (ret)
		return ret;

	// The callbacks fetch hx->regmap at each call, so the table can be filled before the regmap
	// exists, as long as no register is accessed until then. io sits in hx beside chip and lives
	// exactly as long.
	hx->io = (struct hdmitx_io){
		.write = hx_write,
		.read = hx_read,
		.bulk_read = hx_bulk_read,
		.wait_us = hx_wait_us,
		.reset_set = hx_reset_set,
		.ctx = hx,
	};
	hdmitx_chip_init(&hx->chip, &hx->io, dev);

	// Requested at logical 1, the level the pulse also ends on. An absent line gives NULL, not an
	// error; an error pointer means that a described line could not be obtained.
	hx->reset_gpio = devm_gpiod_get_optional(dev, "reset", GPIOD_OUT_HIGH);
	if (IS_ERR(hx->reset_gpio)) {
		ret = PTR_ERR(hx->reset_gpio);
		dev_err(dev, "Failed to retrieve/request reset gpio: %ld\n", (long)ret);
		return ret;
	}
	// Each of the two waits takes 100 to 150 ms, so this adds at least 200 ms to the probe. The
	// pulse needs only the reset and wait callbacks, which is why it can precede the regmap.
	hdmitx_reset_pulse(&hx->chip, 100000, 150000);

	hx->regmap = devm_regmap_init_i2c(client, &hdmitx_regmap_config);
	if (IS_ERR(hx->regmap)) {
		dev_err(dev, "regmap initialization failed.\n");
		return PTR_ERR(hx->regmap);
	}

	// The sequences work on the chip's own copy of the configuration. It is copied back before the
	// error check, so hx->config matches what the setup left there, even on failure.
	hx->chip.config = hx->config;
	ret = hdmitx_chip_setup(&hx->chip);
	hx->config = hx->chip.config;
	if (ret)
		return ret;

	// Must come before the cancel action and the interrupt: both use the work item, and
	// devm_add_action_or_reset runs the action at once if it cannot register it.
	INIT_WORK(&hx->hpd_work, hdmitx_hpd_work);
	if (!client->irq) {
		dev_err(dev, "i2c client has no irq\n");
		return -EINVAL;
	}
	// Registered before the interrupt so that it is undone after it; the other way round, a late
	// interrupt could queue the work again after the cancel.
	ret = devm_add_action_or_reset(dev, hdmitx_cancel_hpd_work, hx);
	if (ret)
		return ret;
	// With no primary handler the kernel demands IRQF_ONESHOT, which keeps the line masked until
	// the thread function returns. No trigger flag is passed, so the trigger type already
	// configured for the interrupt applies.
	ret = devm_request_threaded_irq(dev, client->irq, NULL, hdmitx_irq_handler, IRQF_ONESHOT,
					dev_name(dev), hx);
	if (ret)
		return ret;
	dev_info(dev, "request irq succeed\n");

	hx->bridge.funcs = &hdmitx_bridge_funcs;
	// The node must be set before the bridge is added, since display drivers look a bridge up by
	// its node. Adding it is the last step, so no error path has to remove it.
	kc_bridge_set_node(&hx->bridge, dev);
	drm_bridge_add(&hx->bridge);
	return 0;
}

// The interrupt, the work item and the regmap are still alive here; they are released after this
// returns.
static kc_i2c_remove_t hdmitx_remove(struct i2c_client *client)
{
	struct hdmitx *hx = i2c_get_clientdata(client);

	hdmitx_reset_pulse(&hx->chip, 50000, 100000);
	drm_bridge_remove(&hx->bridge);
	dev_info(&client->dev, "removed\n");
	return KC_I2C_REMOVE_DONE;
}

static const struct i2c_device_id hdmitx_id[] = {
	{ "hdmitx", 0 },
	{},
};
MODULE_DEVICE_TABLE(i2c, hdmitx_id);

static const struct of_device_id hdmitx_of_match[] = {
	{ .compatible = "lt,hdmitx" },
	{},
};
MODULE_DEVICE_TABLE(of, hdmitx_of_match);

static struct i2c_driver hdmitx_driver = {
	.driver = {
		.name = "hdmitx",
		.of_match_table = hdmitx_of_match,
	},
	.probe = hdmitx_probe,
	.remove = hdmitx_remove,
	.id_table = hdmitx_id,
};
module_i2c_driver(hdmitx_driver);

MODULE_DESCRIPTION("HDMI transmitter bridge: programs the chip for the 1280 x 800 display");
MODULE_LICENSE("GPL");
