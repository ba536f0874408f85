// Network adapter. PLACEHOLDER: only the start-up call; the network adapter issue replaces it.
#pragma once

class dev_net {
 public:
  static int init();
};
