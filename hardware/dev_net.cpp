// PLACEHOLDER for the network adapter.
#include "hardware/dev_net.h"

int dev_net::init() { return 0; }
