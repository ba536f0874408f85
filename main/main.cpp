#include "method/diag.h"

int main() {
  LOG_INF("krax\r\n");
  for (;;) {
  }
}
