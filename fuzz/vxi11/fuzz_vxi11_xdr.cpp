// The XDR decoders of every argument record the VXI-11 service takes from the network: the first byte
// picks the record, the rest is its encoded form. A decode must fail cleanly or free what it made.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <sanitizer/allocator_interface.h>

#include "communication/vxi11/vxi11_rpc.h"

namespace {

union args_t {
  Create_LinkParms create;
  Device_WriteParms wr;
  Device_ReadParms rd;
  Device_GenericParms generic;
  Device_LockParms lock;
  Device_Link link;
  Device_EnableSrqParms enable_srq;
  Device_DocmdParms docmd;
  Device_RemoteFunc remote;
  Device_SrqParms srq;
};

const xdrproc_t kDecoders[] = {
    (xdrproc_t)xdr_Create_LinkParms, (xdrproc_t)xdr_Device_WriteParms,    (xdrproc_t)xdr_Device_ReadParms,
    (xdrproc_t)xdr_Device_GenericParms, (xdrproc_t)xdr_Device_LockParms, (xdrproc_t)xdr_Device_Link,
    (xdrproc_t)xdr_Device_EnableSrqParms, (xdrproc_t)xdr_Device_DocmdParms, (xdrproc_t)xdr_Device_RemoteFunc,
    (xdrproc_t)xdr_Device_SrqParms,
};

}  // namespace

// Every variable-length field has a bound, at most DEVICE_MAX_RECV bytes, so no decode asks for more; a
// larger block taken while decoding ends the run. Beyond 64 MB the allocator fails the request (the
// decode then fails) rather than reserving what a declared length asks for.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1:max_allocation_size_mb=64"; }

namespace {

bool g_decoding = false;

void on_malloc(const volatile void*, size_t size) {
  if (g_decoding && size > DEVICE_MAX_RECV + 1) __builtin_trap();
}

void on_free(const volatile void*) {}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The sanitizer takes a pair of hooks or none.
  if (!__sanitizer_install_malloc_and_free_hooks(on_malloc, on_free)) __builtin_trap();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  xdrproc_t decode = kDecoders[data[0] % (sizeof kDecoders / sizeof kDecoders[0])];
  // The decoder reads from its own copy, as the service reads from its receive buffer.
  char buf[4000];
  size_t n = size - 1 < sizeof buf ? size - 1 : sizeof buf;
  std::memcpy(buf, data + 1, n);
  XDR xdrs;
  xdrmem_create(&xdrs, buf, static_cast<u_int>(n), XDR_DECODE);
  args_t args;
  std::memset(&args, 0, sizeof args);
  g_decoding = true;
  decode(&xdrs, &args);
  g_decoding = false;
  xdr_destroy(&xdrs);
  xdr_free(decode, reinterpret_cast<char*>(&args));
  return 0;
}
