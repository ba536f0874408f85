// A parser context of a test's own over chosen command rows, for the handler tests that send commands
// without the server: its replies are collected, its errors go to the instrument's list as the server's do.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "communication/SCPI/scpi.h"
#include "communication/scpi_adapter.h"
#include "communication/scpi_handlers.h"

namespace scpi_test {

// One command table and the slot its rows reach their object through (null: none).
struct bound_table {
  kra_cmd_t* table;
  void** slot;
};

struct parser_context : scpi_parent_t {
  scpi_t ctx{};
  char input[SCPI_INPUT_BUFFER_LENGTH]{};
  scpi_reg_val_t regs[SCPI_REG_COUNT]{};
  scpi_interface_t ops{};
  std::vector<kra_cmd_t> rows;
  std::string out;

  // On rows ended by one without a pattern, used in place.
  explicit parser_context(kra_cmd_t* list) { init(list); }
  // On the rows of the tables, each pointed at its table's slot as the server's builders point them.
  explicit parser_context(std::initializer_list<bound_table> tables) {
    for (const bound_table& t : tables)
      for (kra_cmd_t* r = t.table; r->pattern; ++r) {
        rows.push_back(*r);
        rows.back().p = t.slot;
      }
    rows.push_back(kra_cmd_t{});
    init(rows.data());
  }
  // The parser keeps pointers into the context.
  parser_context(const parser_context&) = delete;
  parser_context& operator=(const parser_context&) = delete;

  // The replies to text, which may hold several messages.
  std::string run(const std::string& text) {
    out.clear();
    SCPI_Input(&ctx, text.data(), static_cast<int>(text.size()));
    return out;
  }

 private:
  void init(kra_cmd_t* list) {
    ops = scpi_interface_t{SCPI_Error, &parser_context::write, nullptr, nullptr, nullptr};
    ctx.cmdlist = list;
    ctx.buffer = scpi_buffer_t{sizeof input, 0, input};
    ctx.ops = &ops;
    ctx.registers = regs;
    ctx.units = scpi_units_def;
    ctx.parent = this;
    SCPI_Init(&ctx);
  }
  static size_t write(scpi_t* c, const char* data, size_t len) {
    static_cast<parser_context*>(c->parent)->out.append(data, len);
    return len;
  }
};

// The errors the instrument's list holds, oldest first; the list is empty afterwards.
inline std::vector<int> take_errors() {
  std::vector<int> v(gSCPI_Err, gSCPI_Err + gSCPI_ErrIndex);
  gSCPI_ErrIndex = 0;
  return v;
}

}  // namespace scpi_test
