// SPDX-License-Identifier: GPL-2.0
/*
 * Test-only stand-in for the board's device tree node of the stream-DMA engine, for the emulated
 * machine: a PCI driver for the emulator's shared-memory device (ivshmem-plain, 1af4:1110) that
 * registers a platform device "dkDMA" whose register window is the start of BAR 2, described by a
 * software node named like the board's node. The test moves the "engine" by writing BAR 2 through
 * sysfs while the driver holds the window.
 *
 * The BAR itself is not claimed here, so the driver's region request nests under it. Module
 * parameters leave properties or the window out, for the probe's refusals.
 */
#include <linux/dma-mapping.h>
#include <linux/ioport.h>
#include <linux/module.h>
#include <linux/pci.h>
#include <linux/platform_device.h>
#include <linux/property.h>

#define IVSHMEM_VENDOR 0x1af4
#define IVSHMEM_DEVICE 0x1110
#define WINDOW_LEN 0x100

static char *direction = "RX";
module_param(direction, charp, 0444);
MODULE_PARM_DESC(direction, "dravik,direction; empty leaves the property out");

static unsigned int buffer_size = 0x400000;
module_param(buffer_size, uint, 0444);
MODULE_PARM_DESC(buffer_size, "dravik,buffer-size; 0 leaves the property out");

static bool no_window;
module_param(no_window, bool, 0444);
MODULE_PARM_DESC(no_window, "register the device without its memory resource");

struct shim {
	struct property_entry props[3];
	struct software_node node;
	struct resource res;
	struct platform_device *pdev;
};

static int shim_probe(struct pci_dev *pci, const struct pci_device_id *id)
{
	struct platform_device_info info = {};
	struct shim *s;
	int n = 0, ret;

	ret = pcim_enable_device(pci);
	if (ret)
		return ret;
	s = devm_kzalloc(&pci->dev, sizeof(*s), GFP_KERNEL);
	if (!s)
		return -ENOMEM;

	if (*direction)
		s->props[n++] = PROPERTY_ENTRY_STRING("dravik,direction", direction);
	if (buffer_size)
		s->props[n++] = PROPERTY_ENTRY_U32("dravik,buffer-size", buffer_size);
	s->node.name = "dma_fft";
	s->node.properties = s->props;
	ret = software_node_register(&s->node);
	if (ret)
		return ret;

	/* Named apart from the driver's own request, which the test looks for in /proc/iomem. */
	s->res = (struct resource)DEFINE_RES_MEM_NAMED(pci_resource_start(pci, 2), WINDOW_LEN,
						       "engine window");
	info.parent = &pci->dev;
	info.fwnode = software_node_fwnode(&s->node);
	info.name = "dkDMA";
	info.id = PLATFORM_DEVID_NONE;
	info.res = &s->res;
	info.num_res = no_window ? 0 : 1;
	info.dma_mask = DMA_BIT_MASK(32);
	s->pdev = platform_device_register_full(&info);
	if (IS_ERR(s->pdev)) {
		software_node_unregister(&s->node);
		return PTR_ERR(s->pdev);
	}
	pci_set_drvdata(pci, s);
	dev_info(&pci->dev, "dkDMA window at %pa\n", &s->res.start);
	return 0;
}

static void shim_remove(struct pci_dev *pci)
{
	struct shim *s = pci_get_drvdata(pci);

	platform_device_unregister(s->pdev);
	software_node_unregister(&s->node);
}

static const struct pci_device_id shim_ids[] = {
	{ PCI_DEVICE(IVSHMEM_VENDOR, IVSHMEM_DEVICE) },
	{},
};
MODULE_DEVICE_TABLE(pci, shim_ids);

static struct pci_driver shim_driver = {
	.name = "dkdma_ivshmem",
	.id_table = shim_ids,
	.probe = shim_probe,
	.remove = shim_remove,
};
module_pci_driver(shim_driver);

MODULE_DESCRIPTION("test stand-in: the stream-DMA engine's node on the emulator's shared memory");
MODULE_LICENSE("GPL");
