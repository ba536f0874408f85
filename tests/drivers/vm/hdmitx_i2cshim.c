// SPDX-License-Identifier: GPL-2.0
/*
 * Test-only stand-in for the board's HDMI transmitter node, for the emulated machine: an I2C client
 * "hdmitx" on the i2c-stub adapter, described by a software node with the binding's properties,
 * with a one-line GPIO chip bound to "reset" through a lookup table and, on request, an interrupt
 * from a dummy interrupt chip. The GPIO chip times how long the reset line stays low; the
 * parameters reset_low_us and reset_pulses show the last pulse and the count.
 */
#include <linux/gpio/driver.h>
#include <linux/gpio/machine.h>
#include <linux/i2c.h>
#include <linux/irq.h>
#include <linux/ktime.h>
#include <linux/module.h>
#include <linux/property.h>
#include <linux/slab.h>

// The GPIO core matches a lookup entry to a chip by this label, so the chip and the table in
// add_lookup() must share it.
#define SHIM_GPIO_LABEL "hdmitx-shim-reset"
#define STUB_ADAPTER_NAME "SMBus stub driver"

static int chip_addr = 0x39;
module_param(chip_addr, int, 0444);

static char *control_mode = "only-de";
module_param(control_mode, charp, 0444);

static char *out_type = "HDMI";
module_param(out_type, charp, 0444);

static bool use_hdcp;
module_param(use_hdcp, bool, 0444);

static bool with_irq;
module_param(with_irq, bool, 0444);
MODULE_PARM_DESC(with_irq, "give the client an interrupt");

static unsigned long reset_low_us;
module_param(reset_low_us, ulong, 0444);
MODULE_PARM_DESC(reset_low_us, "length of the last low pulse of the reset line");

static unsigned int reset_pulses;
module_param(reset_pulses, uint, 0444);

// At most three entries are filled; the last stays zeroed and ends the list, so another property
// needs a larger array.
static struct property_entry props[4];
static struct software_node node = { .name = "hdmitx", .properties = props };
static struct gpiod_lookup_table *lookup;
static struct i2c_client *client;
// 0 means no interrupt, both for the client and for the cleanup paths.
static int irq;
static int line = -1; /* the reset line's level, -1 before the first drive */
static ktime_t low_since;

// Only changes of level count. Driving 1, 0, 0, 1 gives one pulse, timed from the first 0, because
// a repeated 0 leaves low_since alone. A first drive to 1 finds line at -1 and counts nothing.
static void reset_line_set(struct gpio_chip *gc, unsigned int offset, int value)
{
	if (value == 0 && line != 0) {
		low_since = ktime_get();
	} else if (value && line == 0) {
		reset_low_us = ktime_us_delta(ktime_get(), low_since);
		reset_pulses++;
	}
	line = value ? 1 : 0;
}

static int reset_line_get(struct gpio_chip *gc, unsigned int offset)
{
	return line > 0;
}

static int reset_line_direction_output(struct gpio_chip *gc, unsigned int offset, int value)
{
	reset_line_set(gc, offset, value);
	return 0;
}

static int reset_line_get_direction(struct gpio_chip *gc, unsigned int offset)
{
	return GPIO_LINE_DIRECTION_OUT;
}

static struct gpio_chip reset_chip = {
	.label = SHIM_GPIO_LABEL,
	.owner = THIS_MODULE,
	.base = -1,
	.ngpio = 1,
	.set = reset_line_set,
	.get = reset_line_get,
	.direction_output = reset_line_direction_output,
	.get_direction = reset_line_get_direction,
};

// Returns the adapter with its reference held, which the caller must drop with i2c_put_adapter();
// adapters that don't match are released on the way. Bus numbers from 64 up are not searched.
static struct i2c_adapter *find_stub_adapter(void)
{
	struct i2c_adapter *adap;
	int nr;

	for (nr = 0; nr < 64; nr++) {
		adap = i2c_get_adapter(nr);
		if (!adap)
			continue;
		if (!strcmp(adap->name, STUB_ADAPTER_NAME))
			return adap;
		i2c_put_adapter(adap);
	}
	return NULL;
}

static int add_lookup(struct i2c_adapter *adap)
{
	// Two entries: the reset line and the zeroed one that ends the table.
	lookup = kzalloc(struct_size(lookup, table, 2), GFP_KERNEL);
	if (!lookup)
		return -ENOMEM;
	// This must equal the name the I2C core gives the client, bus number and address: address 0x39
	// on bus 1 is "1-0039".
	lookup->dev_id = kasprintf(GFP_KERNEL, "%d-%04x", i2c_adapter_id(adap), chip_addr);
	if (!lookup->dev_id) {
		kfree(lookup);
		lookup = NULL;
		return -ENOMEM;
	}
	lookup->table[0] =
		(struct gpiod_lookup)GPIO_LOOKUP(SHIM_GPIO_LABEL, 0, "reset", GPIO_ACTIVE_HIGH);
	gpiod_add_lookup_table(lookup);
	return 0;
}

static void remove_lookup(void)
{
	if (!lookup)
		return;
	gpiod_remove_lookup_table(lookup);
	kfree(lookup->dev_id);
	kfree(lookup);
	lookup = NULL;
}

// Descriptor numbers start at 1 here, which keeps 0 free to mean none. request_irq() refuses a
// line marked IRQ_NOREQUEST, so that flag is cleared.
static int alloc_dummy_irq(void)
{
	int ret = irq_alloc_desc(NUMA_NO_NODE);

	if (ret < 0)
		return ret;
	irq = ret;
	irq_set_chip_and_handler(irq, &dummy_irq_chip, handle_simple_irq);
	irq_clear_status_flags(irq, IRQ_NOREQUEST | IRQ_NOPROBE);
	return 0;
}

static int __init shim_init(void)
{
	struct i2c_board_info info = {};
	struct i2c_adapter *adap;
	int n = 0, ret;

	props[n++] = PROPERTY_ENTRY_STRING("lt,control-mode", control_mode);
	props[n++] = PROPERTY_ENTRY_STRING("lt,out-type", out_type);
	// A boolean property is true by being present, so it is left out when off.
	if (use_hdcp)
		props[n++] = PROPERTY_ENTRY_BOOL("lt,use-hdcp");

	adap = find_stub_adapter();
	if (!adap)
		return -ENODEV;
	ret = gpiochip_add_data(&reset_chip, NULL);
	if (ret)
		goto err_adap;
	ret = add_lookup(adap);
	if (ret)
		goto err_chip;
	if (with_irq) {
		ret = alloc_dummy_irq();
		if (ret)
			goto err_lookup;
	}

	strscpy(info.type, "hdmitx", sizeof(info.type));
	info.addr = chip_addr;
	info.swnode = &node;
	info.irq = irq;
	// A driver already loaded may probe inside this call, so the GPIO chip, lookup table and
	// interrupt have to exist before it.
	client = i2c_new_client_device(adap, &info);
	if (IS_ERR(client)) {
		ret = PTR_ERR(client);
		goto err_irq;
	}
	i2c_put_adapter(adap);
	return 0;

// The labels undo the steps in reverse order, and each failure enters at the last step that
// succeeded.
err_irq:
	if (irq)
		irq_free_desc(irq);
	irq = 0;
err_lookup:
	remove_lookup();
err_chip:
	gpiochip_remove(&reset_chip);
err_adap:
	i2c_put_adapter(adap);
	return ret;
}

static void __exit shim_exit(void)
{
	// The client goes first, so that a bound driver lets go of the reset line and interrupt before
	// they disappear.
	i2c_unregister_device(client);
	if (irq)
		irq_free_desc(irq);
	remove_lookup();
	gpiochip_remove(&reset_chip);
}

module_init(shim_init);
module_exit(shim_exit);

MODULE_DESCRIPTION("test stand-in: the HDMI transmitter's node on the i2c-stub adapter");
MODULE_LICENSE("GPL");
