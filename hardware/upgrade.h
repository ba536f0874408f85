// Firmware upgrade: a package (an executable ".upg" file) picked in the file manager is copied to a fixed
// name in the application-data folder, verified there (its MD5 digest, and a detached Ed25519 signature
// made with the manufacturer's key), asked which instruments and versions it supports, refused when it
// does not fit this instrument or is not newer than the running software, run to install itself, and the
// instrument restarts. Nothing of a package runs before both checks pass; it runs from an argument
// vector, never through a shell.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace fs {

// The running software version, as the device status holds it: V1.03.0034.
constexpr uint32_t upgrade_sw_ver = 0x01030022;

// The signature beside a package: its folder + "/" + its name up to the first "." + ".sig" (the name of
// the checksum file with ".sig" in place of ".md5"). It holds the 64-byte Ed25519 signature of the
// package's bytes.
std::string upgrade_sig_path(const std::string& file);

// Starts the upgrade task. md5: the expected digest (32 hexadecimal characters) read by the caller.
// Null, starting nothing, when the package is missing or not executable, or a task still runs; else the
// percentage to poll: 0 while it runs (and while the instrument restarts), 100 when it ended without
// restarting, after posting the reason as an "Error" pop-up (a missing signature file is shown as the
// hint "The verification file does not exist" instead) and adding it to the process log.
std::atomic<int>* upgrade_task_create(const std::string& file, const std::string& model, const std::string& ifver,
                                      const std::string& rfver, const std::string& md5);

// Test seam: what the worker does once it has asked for the reboot, holding the power-off mutex. By
// default it waits for the end; with a function that returns (a test whose runner only records the
// reboot) the task ends with its percentage at 0 and then lets go of the mutex. Null restores the default.
void upgrade_set_after_reboot(void (*wait)());

// Test seam: verifies packages against this 32-byte Ed25519 public key; null restores the built-in key.
void upgrade_set_public_key(const uint8_t* key);

}  // namespace fs
