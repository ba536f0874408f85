// CCalFile: the factory calibration of the instrument, held in memory.
//
// It reads and writes the manufacturer's calibration files (channel tables per attenuation and
// preamplifier state, tracking-generator flatness, IF band filter coefficients, IF gain steps, first-IF
// band flatness) and the temperature-compensation tables of the RF board, and it computes the per-point
// amplitude correction and the IF gain setting of every sweep.
//
// One object exists per process, published in CCalFile::cal_class by its constructor. Every member that
// touches the tables takes the object's one lock, so a sweep never reads a table set that another thread
// is rebuilding. Callers that keep a pointer into the object (get_IF_BAND_filter_coe) read through it
// while holding hold().
//
// Corrections are in dB and are added to measured levels; frequencies are in Hz.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// Calibration kind in progress. While it is not CAL_NONE every sweep correction is zero.
enum cal_t : int {
  CAL_NONE = 0,
  CAL_RF_BOARD = 1,
  CAL_IF_GAIN = 2,
  CAL_IF_BAND1 = 3,
  CAL_IF_BAND2 = 4,
  CAL_RF_IF1_BAND = 5,
};

// State of the last calibration request, read by the remote status query.
enum calstatus_t : int {
  CAL_STATUS_IDLE = 0,
  CAL_STATUS_REQ = 1,
  CAL_STATUS_ING = 2,
  CAL_STATUS_OK = 3,
  CAL_STATUS_FALSE = 4,
  CAL_STATUS_MAX = 5,
};

// The RF board code that the FPGA device reads at its construction (7484 for the 8.4 GHz board). The
// device implements this; the calibration object picks its temperature-compensation files by it.
class cal_rf_board {
 public:
  virtual ~cal_rf_board() = default;
  virtual uint16_t rf_board_code() const = 0;
};

class CCalFile {
 public:
  struct calHead_t {
    std::string time;
    std::string model;
    std::string ver;
    std::string sn;
  };

  // One calibration point.
  struct freqCal_t {
    double freq;    // Hz
    float diff;     // dB, added to measured levels
    int32_t parti;  // RF band the frequency lies in; 0 until bands are assigned
  };

  // One table: the points of one (attenuation, preamplifier) setting, ascending by frequency.
  struct calData_t {
    bool preAmp;
    uint8_t att;  // dB
    std::vector<freqCal_t> freCal;
  };

  // A set of tables, ascending by attenuation.
  struct calDataT_t {
    // Channel set: calibration temperature (deg C). Compensation set: the temperature distance at which
    // its corrections apply in full.
    float temp = 0.0f;
    std::vector<calData_t> data;
  };

  // Band steps of one channel table: entry k is the jump of the correction where band k begins.
  struct freqCal_parts_offset_t {
    bool preAmp;
    uint8_t att;
    std::vector<float> diff_offset;
  };

  struct IF_gain_table_t {
    int set_gain;     // dB, the IF gain setting
    float real_gain;  // dB, the gain measured for it
  };

  // Flatness of one IF band; owned by the RF front end.
  struct IF_band_table_t {
    uint32_t IF_index;         // 1 first IF, 2 second IF
    double IF_freq;            // Hz, nominal
    double start_offset;       // Hz, offset of entry 0 from the nominal IF
    double step;               // Hz between entries
    std::vector<float> table;  // dB
  };

  struct IF_BAND_cal_t {
    bool update = false;  // the FPGA must reload the filter
    std::vector<float> data;
  };

  // Result of reading one numeric field: absent, present and converted, or present but not a number
  // this field may hold (the file is then refused).
  enum field_rc : int { FIELD_ABSENT = 0, FIELD_OK = 1, FIELD_BAD = -22 };

  // pSN: the device serial number (kept, not used). pPath: the channel calibration file, a path on this
  // machine. board: where the RF board code comes from; null counts as a board other than 7484.
  CCalFile(const char* pSN, const char* pPath, const cal_rf_board* board = nullptr);
  ~CCalFile();
  CCalFile(const CCalFile&) = delete;
  CCalFile& operator=(const CCalFile&) = delete;

  // The process-wide object; null until the first constructor runs.
  static CCalFile* cal_class;

  // Holds the tables for a caller that reads through a pointer handed out by this object.
  [[nodiscard]] std::unique_lock<std::recursive_mutex> hold() const;

  // ---- calibration kind and status -------------------------------------------------------------------
  void calMode(cal_t type) { caltype.store(type); }
  cal_t get_calMode() const { return caltype.load(); }
  void set_cal_status(calstatus_t status) { calstatus.store(status); }
  calstatus_t get_cal_status() const { return calstatus.load(); }

  // Frequency and span of the calibration signal for the remote calibration commands (Hz).
  std::atomic<double> calFreq{1000000.0};
  std::atomic<double> calSpan{100000000.0};

  // ---- copies of the held data -----------------------------------------------------------------------
  calHead_t get_calHead() const;
  calDataT_t get_calData() const;
  calDataT_t get_temp_comp(bool high) const;
  std::vector<freqCal_t> get_TG_cal() const;
  std::vector<IF_gain_table_t> get_IF_gain_table() const;
  std::vector<freqCal_parts_offset_t> get_parts_offset() const;
  IF_BAND_cal_t get_IF_BAND_coe() const;

  // ---- RF front end ----------------------------------------------------------------------------------
  // Upper frequency (Hz) of each RF band, ascending, as the RF front end reports them.
  void set_rf_parts(const std::vector<double>& parts);
  // The RF front end's IF band records (not owned; null disconnects).
  void set_IF_band_table(std::vector<IF_band_table_t>* table);
  // The filter coefficient record; read it (and clear `update`) while holding hold().
  IF_BAND_cal_t* get_IF_BAND_filter_coe();

  // ---- tables ----------------------------------------------------------------------------------------
  // Keeps points ordered by frequency rounded to whole hertz; a point of the same rounded frequency
  // gets the new value.
  static void SetCalPoint(std::vector<freqCal_t>& points, double freq, float value);
  // The points of the table for (att, preamplifier = pre != 0), appended when missing.
  static std::vector<freqCal_t>& GetCalAtt(calDataT_t& set, uint8_t att, uint8_t pre);
  static bool freqCmp(const freqCal_t& a, const freqCal_t& b) { return a.freq < b.freq; }
  static bool AttCmp(const calData_t& a, const calData_t& b) { return a.att < b.att; }
  static void SortData(calDataT_t& set);
  // Index of the non-empty table of that preamplifier state nearest in attenuation (first on ties),
  // or -1.
  static int find_cal_data_index(const std::vector<calData_t>& tables, uint8_t att, bool preAmp);

  // Gives every coarse table of attenuation 1..51 the frequency grid of the attenuation-0 table.
  void complete_cal_data();
  static void complete_data_with_fine(const std::vector<freqCal_t>& fine, std::vector<freqCal_t>& coarse);

  void update_caldata_rfpart(calDataT_t& set);
  void update_cal_rfpart();
  void init_parts_offset();
  std::vector<float> get_all_parts_offset(uint8_t att, bool preAmp) const;

  // values: count measured gains for the settings start, start + step, ...
  void set_IF_gain_Table(const float* values, int start, int step, int count);
  float get_IF_gain_cal_data(int set_gain) const;

  // Level change (dB) of the IF band at an LO offset relative to its zero-offset entry.
  float IF_offset_compensate(int64_t lo_offset, int64_t IF_freq, int32_t IF_index) const;

  // TG correction over a sweep of base_count points of `step` Hz from `start`: writes at most
  // max_points values (lowered to what was written) and returns the decimation.
  uint32_t refresh_TG_cal_data(int64_t start, double step, uint32_t base_count, uint32_t& max_points,
                               float* out) const;

  // Deletes the stored channel and coefficient files and empties the channel tables.
  void EmptyCalData();

  // ---- files -----------------------------------------------------------------------------------------
  // Text between beginFlag (searched from iStart) and the next endFlag; iEnd is set behind endFlag.
  // Empty, with iEnd untouched, when either is missing.
  static std::string parse_field(const std::string& src, const std::string& beginFlag,
                                 const std::string& endFlag, size_t iStart, size_t& iEnd);
  static calHead_t parse_head(const std::string& text, size_t& iEnd);
  static std::string get_ATT_rang(const std::string& text, size_t iStart, size_t& iEnd);
  static std::string get_RF_IF1_band_rang(const std::string& text, size_t iStart, size_t& iEnd);
  static field_rc get_data_ATT(const std::string& block, uint8_t& att, size_t iStart, size_t& iEnd);
  static field_rc get_data_ampl(const std::string& block, uint8_t& amp, size_t iStart, size_t& iEnd);
  static field_rc get_data_cal_points(const std::string& block, size_t iStart, size_t& iEnd, double& freq,
                                      float& value);
  static std::string GetSN(const std::string& text, size_t& iEnd);
  static bool parse_field_value(const std::string& text, const std::string& begin, const std::string& end,
                                double& value);

  // Loaders take paths on this machine. 0, -2 missing file, -5 read error, -22 refused content.
  int load_channel_cal_from_file(const char* path);
  // The channel tables made anew from a channel file's content, read by the caller (empty: no tables): 0,
  // or -22 when the content is refused (the tables are left empty).
  int load_channel_cal_text(const std::string& text);
  int load_TG_cal_from_file(const char* path);
  int load_IF_BAND_coe_form_file(const char* path);
  int load_RF_IF1_band_cal_from_file(const char* path);
  int load_RF_IF_gain_cal_from_file(const char* path);
  void load_temp_comp_form_file(const char* low_path, const char* high_path);

  // Parse a whole file content (or an uploaded text). 0, or -22 when the content was refused: nothing
  // of it is then taken.
  int analysis_channel_cal_data(const std::string& text);
  int analysis_temp_Compensate_Flie(calDataT_t& target, const std::string& text);
  int analysis_TG_cal_data(const std::string& text);
  int analysis_IF_band_coe_data(const std::string& text);
  int analysis_RF_IF1_band_cal_data(const std::string& text);
  int analysis_RF_IF_gain_cal_data(const std::string& text);

  // Writers: a file that cannot be written is left as the system left it; the caller is not failed.
  void Save_channel_cal_to_file();
  void Save_IF_BAND_coe_to_file();
  // What those two write, for a caller that has the file written elsewhere (by the disk writer).
  std::string channel_cal_text() const;
  std::string IF_BAND_coe_text() const;
  void Save_RF_IF1_band_to_file();
  void Save_IF_gain_to_file();
  static void SaveTGCalToFlie(const freqCal_t* points, uint32_t count);

  // ---- sweep correction ------------------------------------------------------------------------------
  // Fills pout (capacity out_max_len) with the correction of each of `points` sweep points from start to
  // stop and returns the IF gain setting (dB, -4..20). if_bw < 0: point by point; otherwise the FFT
  // segment width in Hz.
  int32_t refresh_cal_data(int64_t start, int64_t stop, uint32_t points, uint8_t att, bool preAmp,
                           float* pout, uint32_t out_max_len, double if_bw);
  static void refresh_cal_data_fix_freq(const std::vector<freqCal_t>& table, int64_t freq, freqCal_t& A,
                                        freqCal_t& B);
  static void refresh_cal_data_part(const std::vector<freqCal_t>& table, int64_t start, int64_t stop,
                                    uint32_t points, float* out, const std::vector<float>& steps);
  void refresh_cal_data_with_compensate(int64_t start, int64_t stop, uint32_t points, uint8_t att,
                                        bool preAmp, float* out, double if_bw);
  static void temp_compensate_part(const std::vector<freqCal_t>& table, double ratio, int64_t start,
                                   int64_t stop, uint32_t points, float* out);

  // Fixed file places (target paths, mapped through plat::path where used).
  static constexpr const char* manufacturer_dir = "/run/media/mmcblk0p1/manufacturer";
  static constexpr const char* temp_comp_dir = "/home/root/resource/temp_comp";
  // A file of the manufacturer folder, on this machine.
  static std::string manufacturer_file(const char* name);

 private:
  int parse_channel(const std::string& text, calHead_t& head, calDataT_t& set) const;
  static int parse_att_blocks(const std::string& text, size_t pos, calDataT_t& set);
  // Reads the file whole and hands a non-empty text to `parse`.
  int load_with(const char* path, int (CCalFile::*parse)(const std::string&));

  mutable std::recursive_mutex lock_;

  calHead_t calHead;
  std::string pSN;
  calDataT_t calData;
  calDataT_t lowTComp;
  calDataT_t higtTComp;
  std::vector<freqCal_t> TGcalData;
  std::vector<freqCal_parts_offset_t> parts_offset;
  std::vector<IF_gain_table_t> IF_GainData;
  IF_BAND_cal_t IF_BAND_coe;
  std::vector<double> rf_parts;
  std::vector<IF_band_table_t>* pIF_band_table = nullptr;
  std::atomic<cal_t> caltype{CAL_NONE};
  std::atomic<calstatus_t> calstatus{CAL_STATUS_IDLE};
};
