// The query form of every row that serves only its set form, through the SCPI server in every mode and
// measurement: each such query is refused with "Undefined header", never left unanswered, and the units
// after it in the message still run.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "communication/scpi_server.h"
#include "parameter/ad/parm_ad_meas.h"
#include "parameter/sa/parm_sa_meas_rec.h"
#include "tests/communication/mode_server.h"

namespace test_scpi_set_only_queries {
namespace {

using mode_server::ask;
using mode_server::instrument;

// A state whose tables differ from the others': a mode, and the message that selects its measurement.
struct state_t {
  const char* name;
  MODE mode;
  const char* select;  // null: the mode has one table per root
  int meas;            // the measurement the server then builds its tables for
};

const state_t kStates[] = {
    {"SA swept", SA, ":CONF:SAN", MEASURE_SWEPT_SA},
    {"SA channel power", SA, ":CONF:CHP", MEASURE_CHPWR},
    {"SA time-domain power", SA, ":CONF:TPOW", MEASURE_TPWR},
    {"SA occupied bandwidth", SA, ":CONF:OBW", MEASURE_OBW},
    {"SA TOI", SA, ":CONF:TOI", MEASURE_TOI},
    {"SA ACP", SA, ":CONF:ACP", MEASURE_ACP},
    {"SA spectrogram", SA, ":CONF:SPEC", MEASURE_SPEC_MNT},
    {"SA C/N", SA, ":CONF:CNR", MEASURE_CNR},
    {"SA harmonics", SA, ":CONF:HARM", MEASURE_HARMONICS},
    {"RTSA", RTSA, nullptr, -1},
    {"VSA", VSA, nullptr, -1},
    {"AD AM", AD, ":CONF:AM", AD_MEAS_AM},
    {"AD FM", AD, ":CONF:FM", AD_MEAS_FM},
    {"EMI", EMI, nullptr, -1},
};

// A header under each root keyword the server builds a table for (those it does not know land in the
// SENSe table).
const char* const kRootProbes[] = {
    "*QQQ",  "SYST:QQQ", "CALC:QQQ", "SENS:QQQ", "TRAC:QQQ", "TRIG:QQQ", "DISP:QQQ",
    "CALI:QQQ", "CONF:QQQ", "FETC:QQQ", "INIT:QQQ", "INST:QQQ", "MMEM:QQQ",
    "OUTP:QQQ", "READ:QQQ", "SOUR:QQQ", "STAT:QQQ", "UNIT:QQQ", "KEY:QQQ", "FORM:QQQ",
};

bool query_only_pattern(const char* pattern) {
  const std::string p(pattern);
  return !p.empty() && p.back() == '?';
}

bool set_only(const kra_cmd_t& row) {
  return !row.kra_get && !row.scpi_get && !query_only_pattern(row.pattern);
}

// The long form of every node, optional nodes included and numeric suffixes left out (they default to 1):
// the header that reaches the row and no shorter row before it.
std::string long_header(const char* pattern) {
  std::string h;
  for (const char* c = pattern; *c; ++c) {
    if (*c == '[' || *c == ']' || *c == '#' || *c == '?') continue;
    h += static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
  }
  return h;
}

// The active table up to its terminator, as the server left it after the last message.
std::vector<kra_cmd_t> active_table(const scpi_server& server) {
  std::vector<kra_cmd_t> rows;
  for (const kra_cmd_t* r = server.kra_scpi_commands; r->pattern; ++r) rows.push_back(*r);
  return rows;
}

// Two tables of the same rows in the same order: the query of a header meets the same row in both.
bool same_rows(const std::vector<kra_cmd_t>& a, const std::vector<kra_cmd_t>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const kra_cmd_t& x, const kra_cmd_t& y) {
    return x.pattern == y.pattern && x.p == y.p && x.kra_set == y.kra_set && x.kra_get == y.kra_get &&
           x.scpi_set == y.scpi_set && x.scpi_get == y.scpi_get && x.getNum_list == y.getNum_list;
  });
}

// The row the engine runs for the query of header: the first that matches it.
const kra_cmd_t* first_match(const std::vector<kra_cmd_t>& table, const std::string& header) {
  const std::string query = header + "?";
  for (const kra_cmd_t& r : table) {
    if (matchCommand(r.pattern, query.c_str(), header.size(), nullptr, 0)) return &r;
  }
  return nullptr;
}

void enter(instrument& inst, const state_t& s) {
  if (inst.sys->class_type != s.mode) {
    inst.sys->mode_switch(s.mode);
    inst.sys->parameter_init_mode();
  }
  if (s.select) {
    ASSERT_EQ(ask(std::string(s.select) + "\n"), "") << s.name;
  }
  ASSERT_EQ(ask("SYST:ERR\n"), "") << s.name;
}

// What one message got: its reply, the table its last unit met, and every error it left, oldest first.
struct outcome_t {
  std::string reply;
  std::vector<kra_cmd_t> table;
  std::vector<int> errors;
};

outcome_t message_outcome(const scpi_server& server, const std::string& message) {
  outcome_t o{ask(message + "\n"), active_table(server), {}};
  // Three reads of the error list in one message: the last one shows that nothing more was left.
  std::string list = ask("SYST:ERR?;:SYST:ERR?;:SYST:ERR?\n");
  for (size_t at = 0; at < list.size(); at = list.find(';', at) + 1) {
    const int e = std::atoi(list.c_str() + at);
    if (e != 0) o.errors.push_back(e);
    if (list.find(';', at) == std::string::npos) break;
  }
  return o;
}

TEST(SetOnlyQueries, EveryModesSetOnlyRowsRefuseTheirQuery) {
  instrument& inst = mode_server::mode_instrument(SA, "/tmp/krax-setonly-XXXXXX");
  std::vector<std::vector<kra_cmd_t>> walked;  // a table shared by several states is walked once
  std::set<std::string> asked;
  for (const state_t& s : kStates) {
    SCOPED_TRACE(s.name);
    ASSERT_NO_FATAL_FAILURE(enter(inst, s));
    for (const char* probe : kRootProbes) {
      const outcome_t built = message_outcome(*inst.server, std::string(probe) + "?");
      ASSERT_EQ(built.errors, std::vector<int>{-113}) << probe;
      ASSERT_EQ(inst.server->kra_mode, s.mode);
      if (s.meas >= 0) {
        ASSERT_EQ(inst.server->kra_meas, s.meas);
      }
      if (std::any_of(walked.begin(), walked.end(), [&](const auto& t) { return same_rows(t, built.table); }))
        continue;
      walked.push_back(built.table);
      for (const kra_cmd_t& row : built.table) {
        if (!set_only(row)) continue;
        const std::string header = long_header(row.pattern);
        const outcome_t o = message_outcome(*inst.server, header + "?");
        asked.insert(header);
        // The row the engine ran for it, in the table the header's own root chose.
        const kra_cmd_t* runs = first_match(o.table, header);
        if (runs && set_only(*runs)) {
          EXPECT_EQ(o.reply, "") << header;
          EXPECT_EQ(o.errors, std::vector<int>{-113}) << header;
        } else {  // an earlier row of the same header answers it: an answer or an error, never silence
          EXPECT_TRUE(!o.reply.empty() || !o.errors.empty()) << header;
        }
      }
    }
  }
  // The walk met the common rows and the modes' own lists.
  for (const char* h : {"*RST", ":INITIATE2:CONTINUOUS", ":CONFIGURE:FM", ":CONFIGURE:HARMONICS:NDEFAULT"})
    EXPECT_EQ(asked.count(h), 1u) << h;
}

// The units around the refused query run, and the answers keep their separators.
TEST(SetOnlyQueries, TheUnitsAroundARefusedQueryRun) {
  instrument& inst = mode_server::mode_instrument(SA, "/tmp/krax-setonly-XXXXXX");
  ASSERT_NO_FATAL_FAILURE(enter(inst, state_t{"EMI", EMI, nullptr, -1}));
  const std::string idn = ask("*IDN?\n");
  ASSERT_NE(idn, "");
  const std::string idn_text = idn.substr(0, idn.size() - 2);  // without its line end
  const struct {
    const char* text;
    std::string reply;
  } cases[] = {
      {"INIT:CONT?;*IDN?", idn},
      {"*IDN?;:INIT:CONT?", idn},
      {"*IDN?;:INIT:CONT?;*IDN?", idn_text + ";" + idn},
  };
  for (const auto& k : cases) {
    const outcome_t o = message_outcome(*inst.server, k.text);
    EXPECT_EQ(o.reply, k.reply) << k.text;
    EXPECT_EQ(o.errors, std::vector<int>{-113}) << k.text;
  }
}

}  // namespace
}  // namespace test_scpi_set_only_queries
