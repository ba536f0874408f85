// A stdio file closed when it goes out of scope, on every return path.
#pragma once

#include <cstdio>
#include <memory>

struct parm_file_closer {
  void operator()(FILE* fp) const {
    if (fp) std::fclose(fp);
  }
};
using parm_file_ptr = std::unique_ptr<FILE, parm_file_closer>;
