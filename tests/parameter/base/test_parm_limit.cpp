#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "measure/mtd_result.h"
#include "parameter/base/parm_meas.h"
#include "parameter/base/parm_store.h"
#include "tests/parameter/base/test_parm_marker_fixture.h"

namespace test_parm_limit {
namespace {

using namespace parm_test;

// The SA measurement object names its limit files; the base leaves that to it.
class named_meas : public parm_meas {
 public:
  explicit named_meas(parm_meas_t* rec) : parm_meas(rec) { limit_save_name = "limit_sa"; }
};

std::vector<sa_pt_t> points_of(const mtd_ll_t* ll) {
  std::vector<sa_pt_t> v;
  for (void* n = mtd_ll_get_head(ll); n; n = mtd_ll_get_next(ll, n)) v.push_back(*static_cast<sa_pt_t*>(n));
  return v;
}

class Limit : public Markers {
 protected:
  void SetUp() override {
    Markers::SetUp();
    parm_meas::variable_default(&rec, 0, 6, 6);
    meas = std::make_unique<named_meas>(&rec);
  }
  void TearDown() override {
    meas.reset();
    Markers::TearDown();
  }
  void line(uint8_t i, std::initializer_list<sa_pt_t> pts) {
    mtd_ll_t* ll = &meas->limit_pt_ll[i];
    pt_ll_clear(ll);
    for (const sa_pt_t& p : pts) pt_ll_add_tail(ll, p);
  }
  std::string file(uint8_t i) { return pt_file_path("limit_sa", i); }

  parm_meas_t rec{};
  std::unique_ptr<parm_meas> meas;
};

TEST_F(Limit, OneLevelAgainstOneLine) {
  line(0, {{1e9, -30}, {2e9, -50}});
  line(1, {{1e9, -30}, {1.5e9, -60}, {2e9, -50}});
  line(2, {{1e9, -60}, {2e9, -60}});
  line(3, {});
  struct {
    uint8_t line;
    double f;
    float level;
    double dx;
    float dy;
    bool lower, margin_on;
    float margin;
    limit_rst_t want;
  } cases[] = {
      {0, 1.5e9, -39, 0, 0, false, false, 0, LIMIT_FAIL},   // the limit there is -40
      {0, 1.5e9, -40, 0, 0, false, false, 0, LIMIT_FAIL},   // equal fails
      {0, 1.5e9, -41, 0, 0, false, false, 0, LIMIT_PASS},
      {0, 1.5e9, -42, 0, 0, false, true, 3, LIMIT_MARGIN},
      {0, 1.5e9, -42, 0, 0, false, true, -3, LIMIT_MARGIN},  // the margin's magnitude counts
      {0, 1.5e9, -44, 0, 0, false, true, 3, LIMIT_PASS},
      {0, 1.05e9, 0, 100e6, 0, false, false, 0, LIMIT_PASS},  // left of the shifted line
      {0, 2.1e9, -50, 100e6, 0, false, false, 0, LIMIT_FAIL},
      {0, 2.1e9, -51, 100e6, 0, false, false, 0, LIMIT_PASS},
      {0, 2.2e9, 0, 100e6, 0, false, false, 0, LIMIT_PASS},   // right of it
      {0, 1e9, -30, 0, 0, false, false, 0, LIMIT_FAIL},       // on the first point
      {0, 1e9, -33, 0, 3, false, false, 0, LIMIT_PASS},       // a y offset moves the limit to -27
      {0, 1e9, -26, 0, 3, false, false, 0, LIMIT_FAIL},
      {1, 1.5e9, -59, 0, 0, false, false, 0, LIMIT_FAIL},     // on a middle point: its amplitude
      {1, 1.5e9, -61, 0, 0, false, false, 0, LIMIT_PASS},
      {2, 1.5e9, -60, 0, 0, true, false, 0, LIMIT_FAIL},      // lower line: equal fails too
      {2, 1.5e9, -59, 0, 0, true, false, 0, LIMIT_PASS},
      {2, 1.5e9, -58, 0, 0, true, true, 3, LIMIT_MARGIN},
      {2, 1.5e9, -INFINITY, 0, 0, true, false, 0, LIMIT_FAIL},
      {2, 1.5e9, -INFINITY, 0, 0, false, false, 0, LIMIT_PASS},
      {3, 1.5e9, 100, 0, 0, false, false, 0, LIMIT_PASS},     // no points
  };
  for (const auto& c : cases) {
    EXPECT_EQ(meas->limit_check(&meas->limit_pt_ll[c.line], c.f, c.level, c.dx, c.dy, c.lower, c.margin_on, c.margin,
                                nullptr),
              c.want)
        << "line " << int(c.line) << " at " << c.f << " level " << c.level;
  }
  float diff = 0;
  EXPECT_EQ(parm_meas::limit_compare(false, -41, -40, false, 0, &diff), LIMIT_PASS);
  EXPECT_FLOAT_EQ(diff, -1);
  EXPECT_EQ(parm_meas::limit_compare(true, -41, -40, false, 0, &diff), LIMIT_FAIL);
  EXPECT_FLOAT_EQ(diff, 1);
}

TEST_F(Limit, TestOfAResult) {
  // Trace t reads -40 dBm everywhere except trace 2, which reaches -20 dBm at one point.
  const result_ptr r = make_result(1001, [](uint32_t t, uint32_t n) { return t == 2 && n == 700 ? -20.0f : -40.0f; });
  line(0, {{1e9, -30}, {2e9, -30}});
  line(1, {{1e9, -38}, {2e9, -38}});
  line(2, {{1e9, -30}, {2e9, -30}});
  for (uint8_t t : {0, 1, 2}) trace_rec.list[t].display = true;

  parm_meas::limit_mtd_data(meas.get(), r.get(), trace_rec.list);
  EXPECT_EQ(meas->limit_test_rst, LIMIT_OFF);  // nothing on

  auto set = [&](uint8_t i, uint8_t tr, bool margin) {
    rec.limits[i].ena = true;
    rec.limits[i].trace = tr;
    rec.limits[i].margin_ena = margin;
    rec.limits[i].margin_db = 5;
  };
  set(0, 0, false);
  parm_meas::limit_mtd_data(meas.get(), r.get(), trace_rec.list);
  EXPECT_EQ(meas->limit_trace_rst[0], LIMIT_PASS);
  EXPECT_EQ(meas->limit_test_rst, LIMIT_PASS);

  set(1, 0, true);  // within 5 dB of -38
  parm_meas::limit_mtd_data(meas.get(), r.get(), trace_rec.list);
  EXPECT_EQ(meas->limit_trace_rst[0], LIMIT_MARGIN);
  EXPECT_EQ(meas->limit_test_rst, LIMIT_MARGIN);

  set(2, 2, false);  // fails at one point
  parm_meas::limit_mtd_data(meas.get(), r.get(), trace_rec.list);
  EXPECT_EQ(meas->limit_trace_rst[0], LIMIT_MARGIN);
  EXPECT_EQ(meas->limit_trace_rst[2], LIMIT_FAIL);
  EXPECT_EQ(meas->limit_trace_rst[1], LIMIT_OFF);
  EXPECT_EQ(meas->limit_test_rst, LIMIT_FAIL);

  // Two lines on one trace, one failing and one passing.
  set(3, 2, false);
  line(3, {{1e9, 0}, {2e9, 0}});
  parm_meas::limit_mtd_data(meas.get(), r.get(), trace_rec.list);
  EXPECT_EQ(meas->limit_trace_rst[2], LIMIT_FAIL);

  // A hidden trace is not tested; with nothing tested the result is off.
  trace_rec.list[0].display = false;
  trace_rec.list[2].display = false;
  parm_meas::limit_mtd_data(meas.get(), r.get(), trace_rec.list);
  EXPECT_EQ(meas->limit_trace_rst[0], LIMIT_OFF);
  EXPECT_EQ(meas->limit_trace_rst[2], LIMIT_OFF);
  EXPECT_EQ(meas->limit_test_rst, LIMIT_OFF);
}

// A trace with no measured point yet (every point minus infinity) gets no verdict, for an upper line (which
// minus infinity would pass) and a lower one (which it would fail); its first measured point is tested,
// beside points still unmeasured, as every point is.
TEST_F(Limit, ATraceWithNoMeasuredPointIsNotTested) {
  const result_ptr r = make_result(1001, [](uint32_t, uint32_t) { return -INFINITY; });
  line(0, {{1e9, -30}, {2e9, -30}});
  line(1, {{1e9, -60}, {2e9, -60}});
  for (uint8_t i : {0, 1}) {
    rec.limits[i].ena = true;
    rec.limits[i].trace = i;
    trace_rec.list[i].display = true;
  }
  rec.limits[1].type = true;  // lower
  constexpr uint32_t NO_PT = UINT32_MAX;
  const struct {
    uint32_t at0, at1;  // each trace's one measured point, or none
    float level;
    limit_rst_t upper, lower, overall;
  } cases[] = {
      {NO_PT, NO_PT, -40, LIMIT_OFF, LIMIT_OFF, LIMIT_OFF},
      {500, NO_PT, -40, LIMIT_PASS, LIMIT_OFF, LIMIT_PASS},
      {500, 500, -40, LIMIT_PASS, LIMIT_FAIL, LIMIT_FAIL},  // the unmeasured rest fails the lower line
      {NO_PT, 500, -50, LIMIT_OFF, LIMIT_FAIL, LIMIT_FAIL},
  };
  for (const auto& c : cases) {
    for (uint32_t n = 0; n < 1001; n++) {
      r->trace[0].buff[n] = n == c.at0 ? c.level : -INFINITY;
      r->trace[1].buff[n] = n == c.at1 ? c.level : -INFINITY;
    }
    meas->limit_trace_rst[0] = meas->limit_trace_rst[1] = LIMIT_PASS;  // a verdict of an earlier result
    parm_meas::limit_mtd_data(meas.get(), r.get(), trace_rec.list);
    EXPECT_EQ(int(meas->limit_trace_rst[0]), int(c.upper)) << c.at0 << " " << c.at1;
    EXPECT_EQ(int(meas->limit_trace_rst[1]), int(c.lower)) << c.at0 << " " << c.at1;
    EXPECT_EQ(int(meas->limit_test_rst), int(c.overall)) << c.at0 << " " << c.at1;
  }
}

TEST_F(Limit, LinesBeyondTheModesTraces) {
  // A mode with three traces: a line on trace 4 is not tested, and the attributes beyond the third are
  // never read.
  trace.reset();
  struct {
    parm_trace_t head;
    parm_trace_obj list[3];
  } three{};
  parm_trace::variable_default(&three.head, three.list, 3);
  trace = std::make_unique<parm_trace>(&three.head, three.list, 3);
  const result_ptr r = make_result(11, [](uint32_t, uint32_t) { return 0.0f; });
  line(0, {{1e9, -30}, {2e9, -30}});
  rec.limits[0].ena = true;
  rec.limits[0].trace = 4;
  parm_meas::limit_mtd_data(meas.get(), r.get(), three.list);
  EXPECT_EQ(meas->limit_test_rst, LIMIT_OFF);
  // A result of one point is tested at its start frequency; an oversized count stays in the buffer.
  rec.limits[0].trace = 0;
  result_set_points(r.get(), 1);
  parm_meas::limit_mtd_data(meas.get(), r.get(), three.list);
  EXPECT_EQ(meas->limit_test_rst, LIMIT_FAIL);
  result_set_points(r.get(), 1000000);
  parm_meas::limit_mtd_data(meas.get(), r.get(), three.list);
  EXPECT_EQ(meas->limit_test_rst, LIMIT_FAIL);
  parm_meas::limit_mtd_data(nullptr, r.get(), three.list);  // nothing to do
}

TEST_F(Limit, FoldingOffsets) {
  line(1, {{1e9, -30}, {2e9, -50}});
  meas->limit_select(1);
  // Zero offsets: nothing is written.
  meas->limit_apply_ofs(1);
  ASSERT_TRUE(parm_store::drain());
  EXPECT_FALSE(std::filesystem::exists(file(1)));
  EXPECT_EQ(meas->limit_set_x_ofs(1e6, nullptr, 1), 0);
  EXPECT_EQ(meas->limit_set_y_ofs(-3, nullptr, 1), 0);
  meas->limit_apply_ofs(-1);
  const auto pts = points_of(&meas->limit_pt_ll[1]);
  ASSERT_EQ(pts.size(), 2u);
  EXPECT_DOUBLE_EQ(pts[0].freq, 1.001e9);
  EXPECT_FLOAT_EQ(pts[0].amp, -33);
  EXPECT_DOUBLE_EQ(pts[1].freq, 2.001e9);
  EXPECT_FLOAT_EQ(pts[1].amp, -53);
  EXPECT_DOUBLE_EQ(rec.limits[1].x_ofs, 0);
  EXPECT_FLOAT_EQ(rec.limits[1].y_ofs, 0);
  EXPECT_EQ(meas->get_limit_x_ofs_str(), parm_base::freq_to_str(0, 4, 8));
  ASSERT_TRUE(parm_store::drain());
  EXPECT_TRUE(std::filesystem::exists(file(1)));
  // Folded amplitudes are held to the offset range.
  EXPECT_EQ(meas->limit_set_y_ofs(-190, nullptr, 1), 0);
  meas->limit_apply_ofs(1);
  EXPECT_FLOAT_EQ(points_of(&meas->limit_pt_ll[1])[1].amp, -200);
}

TEST_F(Limit, LineSettings) {
  std::string out = "untouched";
  meas->limit_select(2);
  EXPECT_EQ(meas->limit_set_mar(55, &out, -1), -169);
  EXPECT_FLOAT_EQ(rec.limits[2].margin_db, 40);
  EXPECT_TRUE(rec.limits[2].margin_ena);
  EXPECT_EQ(out, meas->get_limit_mar_str());
  EXPECT_EQ(meas->limit_set_x_ofs(-2e11, &out, 9), -169);  // 9: the selected line
  EXPECT_DOUBLE_EQ(rec.limits[2].x_ofs, -1e11);
  out = "untouched";
  EXPECT_EQ(meas->limit_set_y_ofs(-300, &out, 4), -169);  // not the selected line: no text
  EXPECT_FLOAT_EQ(rec.limits[4].y_ofs, -200);
  EXPECT_EQ(out, "untouched");
  EXPECT_EQ(parm_meas::limit_set_mar_dirkey(meas.get(), PARM_KEY_DOWN), 0);
  EXPECT_FLOAT_EQ(rec.limits[2].margin_db, 39);
  EXPECT_EQ(parm_meas::limit_set_y_ofs_dirkey(meas.get(), PARM_KEY_UP), 0);
  EXPECT_FLOAT_EQ(rec.limits[2].y_ofs, 10);
  EXPECT_EQ(parm_meas::limit_set_y_ofs_dirkey(meas.get(), PARM_KEY_LEFT), 0);
  EXPECT_FLOAT_EQ(rec.limits[2].y_ofs, 9);
  meas->limit_select(6);  // not a line of the mode
  EXPECT_EQ(rec.limit_idx, 2);
  meas->limit_trace_select(5, 3);
  EXPECT_EQ(rec.limits[3].trace, 5);
  meas->limit_trace_select(6, 3);
  EXPECT_EQ(rec.limits[3].trace, 5);
  EXPECT_TRUE(meas->limit_set_type(true, 3));
  EXPECT_TRUE(rec.limits[3].type);
  EXPECT_TRUE(meas->limit_set_ena(true, 3));
  meas->limit_close_all();
  EXPECT_FALSE(rec.limits[3].ena);
  EXPECT_EQ(meas->set_scpi_limit_index(6), -1);
  EXPECT_EQ(meas->limit_idx_scpi, 2);
  EXPECT_EQ(meas->set_scpi_limit_index(4), 0);
  EXPECT_EQ(meas->limit_idx_scpi, 4);
}

TEST_F(Limit, PointEditing) {
  std::vector<sa_pt_t> many;
  for (int i = 0; i < 150; i++) many.push_back({1e9 + i * 1e6, -float(i)});
  meas->limit_select(0);
  parm_meas::set_limit_data(meas.get(), 3, many.data(), 150);
  EXPECT_EQ(points_of(&meas->limit_pt_ll[3]).size(), 100u);
  EXPECT_TRUE(rec.limits[3].ena);
  EXPECT_EQ(rec.limit_idx, 3);  // an off line is selected and switched on
  ASSERT_TRUE(parm_store::drain());
  EXPECT_TRUE(std::filesystem::exists(file(3)));
  parm_meas::set_limit_data(meas.get(), 6, many.data(), 10);  // no such line
  parm_meas::set_limit_data(nullptr, 3, many.data(), 10);
  EXPECT_EQ(parm_meas::get_limit_data(meas.get(), 6), nullptr);
  EXPECT_EQ(parm_meas::get_limit_data(meas.get(), 3), &meas->limit_pt_ll[3]);

  meas->limit_copy_from(3, 5);
  EXPECT_EQ(points_of(&meas->limit_pt_ll[5]).size(), 100u);
  ASSERT_TRUE(parm_store::drain());
  EXPECT_TRUE(std::filesystem::exists(file(5)));
  line(1, {{5e9, 1}});
  meas->limit_copy_from(1, 1);  // onto itself: nothing
  meas->limit_copy_from(7, 1);  // no such source: nothing
  EXPECT_EQ(points_of(&meas->limit_pt_ll[1]).size(), 1u);

  ASSERT_EQ(meas->set_scpi_limit_index(5), 0);
  EXPECT_EQ(parm_meas::set_limitDel(meas.get(), 0), 0);
  EXPECT_TRUE(points_of(&meas->limit_pt_ll[5]).empty());
  ASSERT_TRUE(parm_store::drain());
  EXPECT_FALSE(std::filesystem::exists(file(5)));
  meas->limit_del_all();
  EXPECT_TRUE(points_of(&meas->limit_pt_ll[3]).empty());
  ASSERT_TRUE(parm_store::drain());
  EXPECT_FALSE(std::filesystem::exists(file(3)));
}

}  // namespace
}  // namespace test_parm_limit
