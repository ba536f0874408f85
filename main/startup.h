// Program start-up and the supervision loop.
#pragma once

// Starts the companions, creates the data folders and logs the work and executable paths.
void environment_init();

// Starts the companion web server (with "-p" and the web folder) and the reverse-proxy client when both
// the program and the web folder exist.
void depend_service_init();

// Parses the command line; 1 when it holds -e (restore every mode's measurement defaults), else 0.
int argument_parse(int argc, char** argv);

// Sets the allocator up for a long run, before any thread exists: blocks of 1 MiB and more are mapped
// apart and go back to the system when freed (see startup.cpp).
void memory_init();

// One pass of the supervision loop: USB-disk hot-plug and the service-mode flag.
void supervise_pass();

// Runs main's whole start-up and then the supervision loop for ever.
[[noreturn]] void krax_main(int argc, char** argv);
