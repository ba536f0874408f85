#!/bin/sh
# Composes the instrument's USB device port through configfs: one USB TMC function ("tmc", module
# tmcfunc) in one configuration, bound to the first USB device controller. Installed on the board
# as /usr/sbin/cfg_tmc.sh; the program runs it once at start-up.
#
#   cfg_tmc.sh [-r] -p MODEL -s SERIAL
#     -r         take an existing composition down first and compose it again
#     -p MODEL   the product string the host shows
#     -s SERIAL  the serial-number string (part of the host's VISA resource name)
#
# The model and serial arrive as single arguments and are only ever written as data.
# CFG_TMC_CONFIGFS and CFG_TMC_UDC_CLASS move the configfs mount and the controller class folder
# (tests).
set -eu

VENDOR_ID=0x1209
PRODUCT_ID=0x0001
MANUFACTURER=krax

configfs=${CFG_TMC_CONFIGFS:-/sys/kernel/config}
udc_class=${CFG_TMC_UDC_CLASS:-/sys/class/udc}
gadget=$configfs/usb_gadget/krax_tmc

usage() {
	echo "usage: cfg_tmc.sh [-r] -p MODEL -s SERIAL" >&2
	exit 2
}

model=
serial=
rebuild=0
while getopts rp:s: opt; do
	case $opt in
	r) rebuild=1 ;;
	p) model=$OPTARG ;;
	s) serial=$OPTARG ;;
	*) usage ;;
	esac
done

take_down() {
	if [ ! -d "$gadget" ]; then
		return 0
	fi
	if [ -n "$(cat "$gadget/UDC")" ]; then
		echo "" > "$gadget/UDC"
	fi
	for link in "$gadget"/configs/*/tmc.*; do
		if [ -L "$link" ]; then
			rm "$link"
		fi
	done
	for dir in "$gadget"/configs/*/strings/* "$gadget"/configs/* "$gadget"/functions/* \
		"$gadget"/strings/*; do
		if [ -d "$dir" ]; then
			rmdir "$dir"
		fi
	done
	rmdir "$gadget"
}

if [ ! -d "$configfs/usb_gadget" ]; then
	modprobe libcomposite
	grep -q " $configfs configfs " /proc/mounts || mount -t configfs none "$configfs"
fi

if [ "$rebuild" = 1 ]; then
	take_down
fi
if [ -d "$gadget" ] && [ -n "$(cat "$gadget/UDC")" ]; then
	exit 0
fi

if [ ! -d "$gadget" ]; then
	mkdir "$gadget"
	echo "$VENDOR_ID" > "$gadget/idVendor"
	echo "$PRODUCT_ID" > "$gadget/idProduct"
	echo 0x0100 > "$gadget/bcdDevice"
	echo 0x0200 > "$gadget/bcdUSB"
	mkdir "$gadget/strings/0x409"
	printf '%s\n' "$MANUFACTURER" > "$gadget/strings/0x409/manufacturer"
	printf '%s\n' "$model" > "$gadget/strings/0x409/product"
	printf '%s\n' "$serial" > "$gadget/strings/0x409/serialnumber"

	mkdir "$gadget/functions/tmc.0"
	mkdir "$gadget/configs/c.1"
	echo 250 > "$gadget/configs/c.1/MaxPower"
	mkdir "$gadget/configs/c.1/strings/0x409"
	echo "USB TMC" > "$gadget/configs/c.1/strings/0x409/configuration"
	ln -s "$gadget/functions/tmc.0" "$gadget/configs/c.1/"
fi

udc=$(ls "$udc_class" 2> /dev/null | head -n 1)
if [ -z "$udc" ]; then
	echo "cfg_tmc.sh: no USB device controller in $udc_class" >&2
	exit 1
fi
echo "$udc" > "$gadget/UDC"
