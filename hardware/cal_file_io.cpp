// The calibration files: the field reader, the parsers of each file kind, the loaders and the writers.
//
// Every file is a run of bracketed fields searched for in the whole text, so line breaks do not matter.
// A field that is missing ends the reading of that file (what was read stays); a field that is present
// but holds no usable number makes the whole file (or uploaded text) refused, leaving the object as it
// was before the call.
#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "hardware/cal_file.h"
#include "hardware/cal_num.h"
#include "hardware/dev_platform.h"
#include "method/diag.h"
#include "method/fs.h"

namespace {

// Calibration temperature (deg C) when the channel file names none and the board cannot be read.
constexpr float kDefaultCalTemp = 25.0f;

// The attribute lets the compiler check the arguments, from the third on, against the format
// string.
void appendf(std::string& out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void appendf(std::string& out, const char* fmt, ...) {
  char small[128];
  va_list ap;
  va_start(ap, fmt);
  va_list ap2;
  // The first vsnprintf uses up ap, so a second pass for long text needs its own copy. Both lists
  // must be ended on every way out.
  va_copy(ap2, ap);
  const int n = std::vsnprintf(small, sizeof small, fmt, ap);
  va_end(ap);
  if (n < 0) {
    va_end(ap2);
    return;
  }
  // vsnprintf returns the full length without the terminator, so 127 characters still fit the
  // buffer and 128 take the second pass.
  if (static_cast<size_t>(n) < sizeof small) {
    out.append(small, static_cast<size_t>(n));
  } else {
    // One extra byte holds the terminator that vsnprintf writes; the append below leaves it out.
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(&big[0], big.size(), fmt, ap2);
    out.append(big.data(), static_cast<size_t>(n));
  }
  va_end(ap2);
}

using rc_t = CCalFile::field_rc;

// One named integer field of 0..255.
rc_t byte_field(const std::string& block, const char* name, uint8_t& out, size_t iStart, size_t& iEnd) {
  // The end position goes to a local first, so iEnd and out change only when the field is
  // accepted. An empty field such as [AMP:] counts as absent, while 300 or -1 is FIELD_BAD.
  size_t e = iEnd;
  const std::string s = CCalFile::parse_field(block, name, "]", iStart, e);
  if (s.empty()) return CCalFile::FIELD_ABSENT;
  long v = 0;
  if (!cal_num::strict_long(s, v) || v < 0 || v > 255) return CCalFile::FIELD_BAD;
  out = static_cast<uint8_t>(v);
  iEnd = e;
  return CCalFile::FIELD_OK;
}

void write_file(const std::string& path, const std::string& text) {
  // A manufacturer partition that is missing or read-only leaves the file as it was; the caller goes on.
  (void)save_to_file(path, text.data(), text.size());
}

// The layout must match parse_att_blocks: attenuation, then preamplifier state, then the points,
// closed by the end marker. Frequencies are written in whole hertz and band numbers are not
// written; update_cal_rfpart assigns them again after loading.
void append_tables(std::string& out, const CCalFile::calDataT_t& set) {
  for (const auto& t : set.data) {
    appendf(out, "[ATT:%hhu]\r\n", t.att);
    appendf(out, "[AMP:%d]\r\n", t.preAmp ? 1 : 0);
    for (const auto& p : t.freCal) appendf(out, "[%.0lf:%f]\r\n", p.freq, static_cast<double>(p.diff));
    out += "[ATT:END]\r\n";
  }
}

}  // namespace

// ---- field and block readers -----------------------------------------------------------------------

std::string CCalFile::parse_field(const std::string& src, const std::string& beginFlag,
                                  const std::string& endFlag, size_t iStart, size_t& iEnd) {
  if (src.empty()) return {};
  const size_t b = src.find(beginFlag, iStart);
  if (b == std::string::npos) return {};
  const size_t v = b + beginFlag.size();
  const size_t e = src.find(endFlag, b);
  // The end flag is searched from the start of the begin flag, so a match inside the begin flag
  // itself is possible and yields an empty result.
  if (e == std::string::npos || e < v) return {};
  // An empty field also moves iEnd although the returned text is empty, unlike a missing one.
  iEnd = e + endFlag.size();
  return src.substr(v, e - v);
}

CCalFile::calHead_t CCalFile::parse_head(const std::string& text, size_t& iEnd) {
  calHead_t h;
  // pos is both the start and the end of each search, so the fields must come in this order. A
  // missing field leaves pos in place and the next one is searched from the same spot.
  size_t pos = 0;
  h.time = parse_field(text, "[TIME:", "]", pos, pos);
  h.model = parse_field(text, "[MODEL:", "]", pos, pos);
  h.ver = parse_field(text, "[VER:", "]", pos, pos);
  h.sn = parse_field(text, "[SN:", "]", pos, pos);
  iEnd = pos;
  return h;
}

namespace {

std::string block_between(const std::string& text, const char* tag, const char* end_marker, size_t iStart,
                          size_t& iEnd) {
  const size_t b = text.find(tag, iStart);
  if (b == std::string::npos) return {};
  const size_t e = text.find(end_marker, b);
  if (e == std::string::npos) return {};
  iEnd = e + std::char_traits<char>::length(end_marker);
  // The block starts with its opening tag and excludes the end marker. The end marker begins with
  // the same tag, so one without a block before it gives an empty text, which callers take as the
  // end of the data.
  return text.substr(b, e - b);
}

}  // namespace

std::string CCalFile::get_ATT_rang(const std::string& text, size_t iStart, size_t& iEnd) {
  return block_between(text, "[ATT:", "[ATT:END]", iStart, iEnd);
}

std::string CCalFile::get_RF_IF1_band_rang(const std::string& text, size_t iStart, size_t& iEnd) {
  return block_between(text, "[IF_FREQ:", "[IF_FREQ:END]", iStart, iEnd);
}

CCalFile::field_rc CCalFile::get_data_ATT(const std::string& block, uint8_t& att, size_t iStart,
                                          size_t& iEnd) {
  return byte_field(block, "[ATT:", att, iStart, iEnd);
}

CCalFile::field_rc CCalFile::get_data_ampl(const std::string& block, uint8_t& amp, size_t iStart,
                                           size_t& iEnd) {
  return byte_field(block, "[AMP:", amp, iStart, iEnd);
}

CCalFile::field_rc CCalFile::get_data_cal_points(const std::string& block, size_t iStart, size_t& iEnd,
                                                 double& freq, float& value) {
  size_t colon_end = 0;
  const std::string f = parse_field(block, "[", ":", iStart, colon_end);
  if (f.empty()) return FIELD_ABSENT;
  double fv = 0.0;
  if (!cal_num::lenient_double(f, fv)) return FIELD_BAD;
  size_t e = 0;
  // Starting one character back lands on the colon again, since it is also the begin flag of the
  // value. In "[100:1.5]" the first search ends at position 5, the second starts at 4 and finds
  // 1.5, and iEnd becomes 9.
  const std::string v = parse_field(block, ":", "]", colon_end - 1, e);
  if (v.empty()) return FIELD_ABSENT;
  float vv = 0.0f;
  if (!cal_num::strict_float(v, vv)) return FIELD_BAD;
  // The outputs are written only after both halves have converted, so a refused or incomplete
  // point leaves them unchanged.
  freq = cal_num::hz(fv);
  value = vv;
  iEnd = e;
  return FIELD_OK;
}

std::string CCalFile::GetSN(const std::string& text, size_t& iEnd) {
  return parse_field(text, "[SN:", "]", 0, iEnd);
}

bool CCalFile::parse_field_value(const std::string& text, const std::string& begin, const std::string& end,
                                 double& value) {
  size_t e = 0;
  const std::string s = parse_field(text, begin, end, 0, e);
  // A missing field, an empty one and one that does not convert all give false; a caller that must
  // tell them apart needs the field_rc readers.
  return !s.empty() && cal_num::strict_double(s, value);
}

// ---- parsers ---------------------------------------------------------------------------------------

int CCalFile::parse_att_blocks(const std::string& text, size_t pos, calDataT_t& set) {
  // Works directly on set and may leave it half filled when it returns -22, so callers pass a copy
  // and drop it on failure. A return of 0 means that the blocks ran out or that a block lacked its
  // attenuation or preamplifier field; the blocks read before that stay in set.
  for (;;) {
    size_t next = pos;
    const std::string block = get_ATT_rang(text, pos, next);
    if (block.empty()) return 0;
    pos = next;
    uint8_t att = 0, amp = 0;
    size_t e_att = 0, e_amp = 0;
    field_rc rc = get_data_ATT(block, att, 0, e_att);
    if (rc != FIELD_OK) return rc == FIELD_BAD ? -22 : 0;
    rc = get_data_ampl(block, amp, e_att, e_amp);
    if (rc != FIELD_OK) return rc == FIELD_BAD ? -22 : 0;
    // Fetched anew for each block because adding a table can move the others. A setting that is
    // already present is extended: equal frequencies take the new value and others are inserted in
    // order. The table exists from here on even if the block holds no points.
    std::vector<freqCal_t>& points = GetCalAtt(set, att, amp);
    size_t p = e_amp;
    for (;;) {
      double f = 0.0;
      float v = 0.0f;
      size_t pe = p;
      rc = get_data_cal_points(block, p, pe, f, v);
      if (rc == FIELD_BAD) return -22;
      if (rc == FIELD_ABSENT) break;
      SetCalPoint(points, f, v);
      p = pe;
    }
  }
}

int CCalFile::parse_channel(const std::string& text, calHead_t& head, calDataT_t& set) const {
  size_t pos = 0;
  head = parse_head(text, pos);
  // Without a temperature field the blocks are searched from the start of the text; with one, only
  // behind it, so the field has to precede the tables.
  pos = 0;
  size_t temp_end = 0;
  const std::string t = parse_field(text, "[TEMP:", "]", 0, temp_end);
  if (t.empty()) {
    LOG_ERR("temp is not defined\r\n");
    double board = 0.0;
    set.temp = dev::temperature_get(nullptr, &board) == 0 ? static_cast<float>(board) : kDefaultCalTemp;
  } else {
    if (!cal_num::strict_float(t, set.temp)) return -22;
    pos = temp_end;
  }
  if (parse_att_blocks(text, pos, set) < 0) return -22;
  // Files may list the attenuations in any order, while the set is kept ascending.
  SortData(set);
  return 0;
}

int CCalFile::analysis_channel_cal_data(const std::string& text) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  calHead_t head;
  calDataT_t set = calData;  // the text adds to the tables already held
  if (parse_channel(text, head, set) < 0) {
    LOG_ERR("channel calibration data refused: a field holds no usable number\r\n");
    return -22;
  }
  // Nothing is stored before the whole text has parsed. Setting the kind back to CAL_NONE lets
  // sweep corrections apply again. New points arrive with band 0, so the bands are assigned here;
  // completing the coarse tables and rebuilding parts_offset are separate calls, as in the
  // constructor.
  calHead = head;
  calData = std::move(set);
  caltype.store(CAL_NONE);
  update_cal_rfpart();
  return 0;
}

int CCalFile::analysis_temp_Compensate_Flie(calDataT_t& target, const std::string& text) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  size_t temp_end = 0;
  const std::string t = parse_field(text, "[TEMP:", "]", 0, temp_end);
  // Unlike the channel data there is no fallback temperature: without the field nothing is taken
  // from the text, target stays unchanged and the result is still 0.
  if (t.empty()) {
    LOG_ERR("temp is not defined\r\n");
    return 0;
  }
  // A copy of the present set, so blocks add to the tables already held and a refusal costs
  // nothing.
  calDataT_t set = target;
  if (!cal_num::strict_float(t, set.temp) || parse_att_blocks(text, temp_end, set) < 0) {
    LOG_ERR("temperature compensation data refused: a field holds no usable number\r\n");
    return -22;
  }
  SortData(set);
  target = std::move(set);
  caltype.store(CAL_NONE);
  return 0;
}

int CCalFile::analysis_TG_cal_data(const std::string& text) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  // The list is built from scratch and replaces the old one, so a text without any point empties
  // the TG table. The points are not sorted here, and refresh_TG_cal_data walks them in stored
  // order, so the text must list them by ascending frequency.
  std::vector<freqCal_t> points;
  size_t pos = 0;
  for (;;) {
    size_t colon_end = 0, e = 0;
    const std::string f = parse_field(text, "[", ":", pos, colon_end);
    if (f.empty()) break;
    const std::string v = parse_field(text, ":", "]", colon_end - 1, e);
    if (v.empty()) break;
    double fv = 0.0;
    float vv = 0.0f;
    if (!cal_num::strict_double(f, fv) || !cal_num::strict_float(v, vv)) {
      LOG_ERR("TG calibration data refused: a field holds no usable number\r\n");
      return -22;
    }
    points.push_back(freqCal_t{fv, vv, 0});
    pos = e;
  }
  TGcalData = std::move(points);
  return 0;
}

int CCalFile::analysis_IF_band_coe_data(const std::string& text) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  size_t e = 0;
  const std::string block = get_ATT_rang(text, 0, e);
  if (block.empty()) {
    IF_BAND_coe.data.clear();
    LOG_ERR("ERROR IF_BAND coe file %s\r\n", text.c_str());
    return 0;
  }
  size_t pos = 0;
  // Moves pos behind the attenuation field; otherwise the coefficient loop, which accepts any
  // bracketed text, would read that field as its first number.
  if (parse_field(block, "[ATT:", "]", 0, pos).empty()) {
    IF_BAND_coe.data.clear();
    LOG_ERR("ERROR IF_BAND coe file %s\r\n", block.c_str());
    return 0;
  }
  std::vector<float> coe;
  for (;;) {
    size_t pe = pos;
    const std::string s = parse_field(block, "[", "]", pos, pe);
    if (s.empty()) break;
    float v = 0.0f;
    if (!cal_num::lenient_float(s, v)) {
      LOG_ERR("IF band coefficients refused: a field holds no usable number\r\n");
      return -22;
    }
    coe.push_back(v);
    pos = pe;
  }
  // The data is replaced and marked for reloading under one lock, so a reader using hold() sees
  // both together. The branches above that clear the data do not set the mark.
  IF_BAND_coe.data = std::move(coe);
  IF_BAND_coe.update = true;
  return 0;
}

int CCalFile::analysis_RF_IF_gain_cal_data(const std::string& text) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  std::vector<IF_gain_table_t> gains;
  size_t pos = 0;
  for (;;) {
    size_t e1 = 0, e2 = 0;
    const std::string s = parse_field(text, "[SET_GAIN:", "]", pos, e1);
    if (s.empty()) break;
    const std::string r = parse_field(text, "[REAL_GAIN:", "]", e1, e2);
    if (r.empty()) break;
    long set = 0;
    float real = 0.0f;
    // The range check keeps the later cast to int exact where long is wider. The lower limit is
    // written as a subtraction because 2147483648 does not fit an int.
    if (!cal_num::strict_long(s, set) || set < -2147483647L - 1 || set > 2147483647L ||
        !cal_num::strict_float(r, real)) {
      LOG_ERR("IF gain data refused: a field holds no usable number\r\n");
      return -22;
    }
    gains.push_back(IF_gain_table_t{static_cast<int>(set), real});
    pos = e2;
  }
  // A setting without its measured gain ends the reading, and the complete pairs before it become
  // the whole table. With no pair at all the table is empty and get_IF_gain_cal_data returns the
  // nominal settings.
  IF_GainData = std::move(gains);
  return 0;
}

namespace {

// Reads the head fields of one IF band block into rec. FIELD_ABSENT when one is missing (the values
// before it stay), FIELD_BAD for a field that holds no usable number.
CCalFile::field_rc read_band_head(const std::string& block, CCalFile::IF_band_table_t& rec, size_t& pos) {
  // The fields are read in the order in which Save_RF_IF1_band_to_file writes them. On success pos
  // is behind the index field, which is where the table values start.
  double* const dst[3] = {&rec.IF_freq, &rec.start_offset, &rec.step};
  const char* const names[3] = {"[IF_FREQ:", "[START_OFFSET:", "[STEP:"};
  for (int k = 0; k < 3; ++k) {
    size_t e = pos;
    const std::string s = CCalFile::parse_field(block, names[k], "]", pos, e);
    if (s.empty()) return CCalFile::FIELD_ABSENT;
    if (!cal_num::strict_double(s, *dst[k])) return CCalFile::FIELD_BAD;
    pos = e;
  }
  size_t e = pos;
  const std::string s = CCalFile::parse_field(block, "[IF_INDEX:", "]", pos, e);
  if (s.empty()) return CCalFile::FIELD_ABSENT;
  long idx = 0;
  // The upper limit is the largest value that IF_index can hold.
  if (!cal_num::strict_long(s, idx) || idx < 0 || idx > 4294967295L) return CCalFile::FIELD_BAD;
  rec.IF_index = static_cast<uint32_t>(idx);
  pos = e;
  return CCalFile::FIELD_OK;
}

}  // namespace

int CCalFile::analysis_RF_IF1_band_cal_data(const std::string& text) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  if (!pIF_band_table) return 0;
  // Parsing changes this copy, and the front end's records are replaced only at the end, so a
  // refused text leaves them untouched. Blocks are matched to records by position, not by
  // frequency or index. Records and table lengths come from the front end: surplus blocks and
  // surplus values are ignored.
  std::vector<IF_band_table_t> recs = *pIF_band_table;
  size_t pos = 0;
  for (size_t idx = 0; idx < recs.size(); ++idx) {
    size_t next = pos;
    const std::string block = get_RF_IF1_band_rang(text, pos, next);
    if (block.empty()) break;
    IF_band_table_t& rec = recs[idx];
    size_t p = 0;
    const field_rc rc = read_band_head(block, rec, p);
    if (rc == FIELD_BAD) {
      LOG_ERR("IF band data refused: a field holds no usable number\r\n");
      return -22;
    }
    // The reading stops here, but fields already stored in this record and the records before it
    // are still taken over.
    if (rc == FIELD_ABSENT) break;
    // A block with fewer values than the table keeps the previous values of the rest.
    for (float& entry : rec.table) {
      size_t pe = p;
      const std::string s = parse_field(block, "[", "]", p, pe);
      if (s.empty()) break;
      if (!cal_num::strict_float(s, entry)) {
        LOG_ERR("IF band data refused: a field holds no usable number\r\n");
        return -22;
      }
      p = pe;
    }
    pos = next;
  }
  *pIF_band_table = std::move(recs);
  return 0;
}

// ---- loaders ---------------------------------------------------------------------------------------

namespace {

// The whole file into `text`; false on a stream error while opening, reading or closing.
bool read_whole(const char* path, std::string& text) {
  try {
    std::ifstream f;
    // With these flags a failed open or close throws, so one catch covers all the steps. An empty
    // file does not throw: it only sets the fail state of ss, and the result is true with an empty
    // text.
    f.exceptions(std::ifstream::failbit | std::ifstream::badbit);
    f.open(path, std::ios::in | std::ios::binary);
    std::ostringstream ss;
    ss << f.rdbuf();
    f.close();
    text = ss.str();
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

// A null path is treated like a file that does not exist.
bool absent(const char* path) { return !path || !fs::exist(path); }

}  // namespace

int CCalFile::load_with(const char* path, int (CCalFile::*parse)(const std::string&)) {
  if (absent(path)) return -2;
  std::string text;
  if (!read_whole(path, text)) {
    std::fputs("Exception opening/reading/closing file\n", stderr);
    return -5;
  }
  // An empty file is no error and never reaches the parser, so the data held before stays. No lock
  // is taken in this function; the parsers take it themselves.
  return text.empty() ? 0 : (this->*parse)(text);
}

int CCalFile::load_channel_cal_from_file(const char* path) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  // The parser adds to the tables it finds, so they are emptied first to make this a replacement.
  // A missing, unreadable or refused file therefore leaves no channel tables.
  calData.data.clear();
  if (absent(path)) {
    LOG_WAR("Calibration data file(\"%s\") not exist\r\n", path ? path : "");
    return -2;
  }
  return load_with(path, &CCalFile::analysis_channel_cal_data);
}

int CCalFile::load_channel_cal_text(const std::string& text) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  calData.data.clear();
  return text.empty() ? 0 : analysis_channel_cal_data(text);
}

int CCalFile::load_TG_cal_from_file(const char* path) {
  return load_with(path, &CCalFile::analysis_TG_cal_data);
}

int CCalFile::load_IF_BAND_coe_form_file(const char* path) {
  // load_with makes the same test; it is done here as well to log the warning.
  if (absent(path)) {
    LOG_WAR("Calibration data file(\"%s\") not exist\r\n", path ? path : "");
    return -2;
  }
  return load_with(path, &CCalFile::analysis_IF_band_coe_data);
}

int CCalFile::load_RF_IF1_band_cal_from_file(const char* path) {
  return load_with(path, &CCalFile::analysis_RF_IF1_band_cal_data);
}

int CCalFile::load_RF_IF_gain_cal_from_file(const char* path) {
  return load_with(path, &CCalFile::analysis_RF_IF_gain_cal_data);
}

void CCalFile::load_temp_comp_form_file(const char* low_path, const char* high_path) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  // The two files are independent: when one is missing, unreadable or refused, its set keeps what
  // it held and the other file is still processed.
  calDataT_t* const sets[2] = {&lowTComp, &higtTComp};
  const char* const paths[2] = {low_path, high_path};
  for (int k = 0; k < 2; ++k) {
    const char* path = paths[k];
    if (absent(path)) {
      LOG_WAR("Calibration compensate file 2(\"%s\") not exist\r\n", path ? path : "");
      continue;
    }
    std::string text;
    if (!read_whole(path, text)) {
      LOG_WAR("Calibration compensate file(\"%s\") not exist\r\n", path);
      continue;
    }
    if (!text.empty()) (void)analysis_temp_Compensate_Flie(*sets[k], text);
  }
}

// ---- writers ---------------------------------------------------------------------------------------

void CCalFile::Save_channel_cal_to_file() { write_file(manufacturer_file("calfile.cal"), channel_cal_text()); }

// The text is complete and the lock released before the disk is touched, so a slow write does not
// hold up a sweep. The same goes for the channel file.
void CCalFile::Save_IF_BAND_coe_to_file() { write_file(manufacturer_file("IF_BAND.coe"), IF_BAND_coe_text()); }

std::string CCalFile::channel_cal_text() const {
  std::lock_guard<std::recursive_mutex> g(lock_);
  std::string out;
  out += "[TIME:" + calHead.time + "]\r\n";
  out += "[MODEL:" + calHead.model + "]\r\n";
  out += "[VER:" + calHead.ver + "]\r\n";
  out += "[SN:" + calHead.sn + "]\r\n";
  // The temperature has to stand before the tables, because parse_channel looks for blocks only
  // behind it.
  appendf(out, "[TEMP:%f]\r\n", static_cast<double>(calData.temp));
  append_tables(out, calData);
  return out;
}

std::string CCalFile::IF_BAND_coe_text() const {
  std::lock_guard<std::recursive_mutex> g(lock_);
  // The attenuation lines are a frame that analysis_IF_band_coe_data requires; it does not use the
  // number.
  std::string out = "[ATT:0]\r\n";
  for (float c : IF_BAND_coe.data) appendf(out, "[%f]\r\n", static_cast<double>(c));
  out += "[ATT:END]\r\n";
  return out;
}

void CCalFile::Save_RF_IF1_band_to_file() {
  std::lock_guard<std::recursive_mutex> g(lock_);
  if (!pIF_band_table) return;
  std::string out;
  // The order of the records is part of the format, since reading assigns blocks by position. The
  // lock is held through the write here.
  for (const auto& r : *pIF_band_table) {
    appendf(out, "[IF_FREQ:%f]\r\n", r.IF_freq);
    appendf(out, "[START_OFFSET:%f]\r\n", r.start_offset);
    appendf(out, "[STEP:%f]\r\n", r.step);
    appendf(out, "[IF_INDEX:%d]\r\n", static_cast<int>(r.IF_index));
    for (float v : r.table) appendf(out, "[%f]\r\n", static_cast<double>(v));
    out += "[IF_FREQ:END]\r\n";
  }
  write_file(manufacturer_file("RF_BAND.cal"), out);
}

void CCalFile::Save_IF_gain_to_file() {
  std::lock_guard<std::recursive_mutex> g(lock_);
  // An empty table writes nothing, so an existing file stays as it is.
  if (IF_GainData.empty()) return;
  std::string out;
  for (const auto& e : IF_GainData) {
    appendf(out, "[SET_GAIN:%d]\r\n", e.set_gain);
    appendf(out, "[REAL_GAIN:%f]\r\n", static_cast<double>(e.real_gain));
  }
  write_file(manufacturer_file("IF_GAIN.cal"), out);
}

void CCalFile::SaveTGCalToFlie(const freqCal_t* points, uint32_t count) {
  std::vector<freqCal_t> copy;
  // points must hold at least count entries. Null gives an empty list, which also empties the TG
  // table of the live object.
  if (points) copy.assign(points, points + count);
  std::string out;
  for (const auto& p : copy)
    appendf(out, "[%ld:%f]\r\n", static_cast<long>(cal_num::to_i64(p.freq)), static_cast<double>(p.diff));
  // Being static, it works without an object, and then only the file is written. The object keeps
  // the frequencies as given, while the file holds whole numbers. The guard ends with this block,
  // so the write happens without the lock.
  if (CCalFile* obj = cal_class) {
    std::lock_guard<std::recursive_mutex> g(obj->lock_);
    obj->TGcalData = copy;
  }
  write_file(manufacturer_file("TGcalfile.cal"), out);
}
