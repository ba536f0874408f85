// What differs between the board and the host program besides the platform seam: which FPGA device the
// engines get and which forms of the machine's devices the hardware layer acts on.
#pragma once

// Installs this build's devices. Called first thing at start-up, once the end signals are blocked, so
// that a thread started here leaves them to the supervision loop.
void wire_devices();
