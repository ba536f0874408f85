// The help viewer: catalogue, pages, tables, pictures, language change and the shipped files.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "desk_fixture.h"
#include "ui/wnd_help/wnd_help.h"
#include "tests/python3_run.h"

namespace test_help {
namespace {

// Opens the help viewer on the desktop and checks it through the LVGL objects it builds: catalogue
// rows under lv_list and page contents under labelpare. Tests write a small XML file for the
// current language, or use the shipped ones, then click parts of a row or call the page builder
// directly. The catalogue is static state of wnd_help and not tied to one window, so a test that
// rewrites a file for the same language calls unload() first. The fixture also unloads it before
// and after each test and starts in English.
class Help : public deskt::desk_t {
 protected:
  void SetUp() override {
    deskt::desk_t::SetUp();
    wnd_help::unload();
    ASSERT_EQ(wnd_desktop::set_language(LG_ENGLISH), 0);
  }
  void TearDown() override {
    // The window is closed while the catalogue is still loaded, and both go before the desktop
    // itself is torn down.
    desk->wnd_misc_close();
    wnd_help::unload();
    deskt::desk_t::TearDown();
  }
  static std::string file(const char* lang) {
    return plat::path(std::string("/home/root/resource/xmlfile/file_") + lang + "/helpfile_" + lang + ".xml");
  }
  static void write(const char* lang, const std::string& body) {
    // The stream is a temporary, so the file is flushed and closed at the end of this statement
    // and is complete before a test opens the window.
    std::ofstream(file(lang)) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root>\n" << body << "</root>\n";
  }
  wnd_help* open() {
    desk->wnd_help_open();
    // The cast is unchecked and passes a null window on, which is why tests compare the result
    // with nullptr before using it.
    return static_cast<wnd_help*>(wnd_desktop::get_misc_wnd());
  }
  // The catalogue's entry labels in row order, with their indent.
  struct row_t {
    std::string name;
    lv_coord_t indent;
  };
  static std::vector<row_t> rows(wnd_help* h) {
    std::vector<row_t> v;
    // Widths are valid after a layout pass, and rows added by a click have not had one yet;
    // without this the indents could be stale.
    lv_obj_update_layout(h->lv_list);
    for (uint32_t i = 0; i < lv_obj_get_child_cnt(h->lv_list); i++) {
      lv_obj_t* row = lv_obj_get_child(h->lv_list, (int32_t)i);
      lv_obj_t* btn = lv_obj_get_child(row, 2);
      // A row has three parts: child 0 is a spacer whose width is the indent, child 1 folds or
      // unfolds the chapter, and child 2 is the title button holding the label.
      v.push_back({lv_label_get_text(lv_obj_get_child(btn, 0)), lv_obj_get_width(lv_obj_get_child(row, 0))});
    }
    return v;
  }
  // Finds the row by its label text and returns its child number part: 1 to fold, 2 for the title.
  // A name that is not listed, such as a section of a folded chapter, gives null.
  static lv_obj_t* row_part(wnd_help* h, const std::string& name, int part) {
    for (uint32_t i = 0; i < lv_obj_get_child_cnt(h->lv_list); i++) {
      lv_obj_t* row = lv_obj_get_child(h->lv_list, (int32_t)i);
      lv_obj_t* btn = lv_obj_get_child(row, 2);
      if (name == lv_label_get_text(lv_obj_get_child(btn, 0))) return lv_obj_get_child(row, part);
    }
    return nullptr;
  }
  static std::string page_text(wnd_help* h) {
    std::string s;
    for (uint32_t i = 0; i < lv_obj_get_child_cnt(h->labelpare); i++) {
      lv_obj_t* o = lv_obj_get_child(h->labelpare, (int32_t)i);
      // Only direct label children count, so tables and pictures are left out. The bar after each
      // text keeps neighbouring labels apart: "Chapter A" and "About A" give "Chapter A|About A|".
      if (lv_obj_check_type(o, &lv_label_class)) s += std::string(lv_label_get_text(o)) + "|";
    }
    return s;
  }
};

const char* CHAPTERS =
    "<A><stagfirst>Chapter A</stagfirst><stagsecond>About A</stagsecond>\n"
    "<A1><stagfirst>Section A1</stagfirst></A1><A2><stagfirst>Section A2</stagfirst></A2></A>\n"
    "<B><stagfirst>Chapter B</stagfirst></B>\n";

TEST_F(Help, CatalogueStartsCollapsedOnTheFirstSection) {
  write("en", CHAPTERS);
  wnd_help* h = open();
  ASSERT_NE(h, nullptr);
  auto r = rows(h);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].name, "A");
  EXPECT_EQ(r[1].name, "B");
  // The opening page is the first section, not chapter A's own text, although the row of A1 is
  // still folded away.
  EXPECT_EQ(page_text(h), "Section A1|");

  lv_event_send(row_part(h, "A", 1), LV_EVENT_CLICKED, nullptr);
  r = rows(h);
  // Two chapters plus the two sections of A make four rows; B has no sections to add.
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[1].name, "A1");
  EXPECT_EQ(r[2].name, "A2");
  EXPECT_EQ(r[1].indent - r[0].indent, 20);

  // The chapter's title: its own text up to the first section, and it folds again.
  lv_event_send(row_part(h, "A", 2), LV_EVENT_CLICKED, nullptr);
  EXPECT_EQ(page_text(h), "Chapter A|About A|");
  EXPECT_EQ(rows(h).size(), 2u);
}

TEST_F(Help, TableWidthsFollowTheFirstExplanation) {
  struct {
    size_t len;
    // Expected widths of the two columns. For 40, 45 and 61 characters the second grows from 350
    // to 550 to 600, while the first drops from 180 to 130 at 61.
    lv_coord_t w0, w1;
  } cases[] = {{45, 180, 550}, {40, 180, 350}, {61, 130, 600}};
  for (auto& c : cases) {
    wnd_help::unload();
    std::string expl(c.len, 'x');
    // Entry P is there so that T comes second: the viewer opens on the second entry of the file,
    // and the table is on show without a click. Form 0 carries the number of pairs, here 2, and
    // the pairs follow from index 1.
    write("en",
          "<P><stagfirst>P</stagfirst></P><T><stagfrsecond>"
          "<stagform index=\"0\"><stagnum>2</stagnum></stagform>"
          "<stagform index=\"1\"><stagparam>k1</stagparam><stagexplain>" + expl + "\nmore</stagexplain></stagform>"
          "<stagform index=\"2\"><stagparam>k2</stagparam><stagexplain>v2</stagexplain></stagform>"
          "</stagfrsecond></T>\n");
    wnd_help* h = open();
    ASSERT_NE(h, nullptr);
    lv_obj_t* table = lv_obj_get_child(h->labelpare, 0);
    ASSERT_TRUE(table && lv_obj_check_type(table, &lv_table_class)) << c.len;
    EXPECT_EQ(lv_table_get_col_width(table, 0), c.w0) << c.len;
    EXPECT_EQ(lv_table_get_col_width(table, 1), c.w1) << c.len;
    // Form indexes start at 1 and table rows at 0, so the pair with index 2 is expected in row 1.
    EXPECT_STREQ(lv_table_get_cell_value(table, 1, 0), "k2");
    EXPECT_STREQ(lv_table_get_cell_value(table, 1, 1), "v2");
    desk->wnd_misc_close();
  }
}

TEST_F(Help, PictureGroupOfThree) {
  // The path goes into the XML as a device path, without the plat::path mapping that file()
  // applies.
  std::string pic = "/home/root/resource/xmlfile/file_en/help_keys.png";
  // Item 0 holds the count, 3, and items 1 to 3 all use the same tag. The caption differs from the
  // pictures by its text alone, yet must become a label between two images.
  write("en",
        "<P><stagfirst>P</stagfirst></P><G><stagptsecond>"
        "<stagphtot index=\"0\"><stagpicnum>3</stagpicnum></stagphtot>"
        "<stagphtot index=\"1\"><stagpicname>" + pic + "</stagpicname></stagphtot>"
        "<stagphtot index=\"2\"><stagpicname>Caption</stagpicname></stagphtot>"
        "<stagphtot index=\"3\"><stagpicname>" + pic + "</stagpicname></stagphtot>"
        "</stagptsecond></G>\n");
  wnd_help* h = open();
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(lv_obj_get_child_cnt(h->labelpare), 3u);
  lv_obj_t* first = lv_obj_get_child(h->labelpare, 0);
  EXPECT_TRUE(lv_obj_check_type(first, &lv_img_class));
  // The type check above would also pass for an image object with no source, so the source is
  // tested separately.
  EXPECT_NE(lv_img_get_src(first), nullptr) << "the picture loaded";
  EXPECT_TRUE(lv_obj_check_type(lv_obj_get_child(h->labelpare, 1), &lv_label_class));
  EXPECT_TRUE(lv_obj_check_type(lv_obj_get_child(h->labelpare, 2), &lv_img_class));
}

TEST_F(Help, MissingOrMalformedFile) {
  for (const char* body : {"", "<A><stagfirst>x</A>"}) {
    wnd_help::unload();
    // An empty body stands for the missing file. The other body leaves stagfirst unclosed and is
    // written without the root element that write() adds.
    if (*body)
      std::ofstream(file("en")) << body;
    else
      std::filesystem::remove(file("en"));
    open();
    EXPECT_TRUE(text_shown("XML file missed!")) << body;
    desk->wnd_misc_close();
  }
}

TEST_F(Help, LanguageChangeReloadsTheOtherFile) {
  write("en", CHAPTERS);
  wnd_help* h = open();
  // Chapter A is left unfolded on purpose. The German catalogue must still start collapsed: two
  // rows, where an unfolded X would give three.
  lv_event_send(row_part(h, "A", 1), LV_EVENT_CLICKED, nullptr);
  desk->wnd_misc_close();
  ASSERT_EQ(wnd_desktop::set_language(LG_GERMAN), 0);
  // The file is written after the language switch and without unload(), so the new rows must come
  // from a read made when the window opens again.
  write("ger", "<X><stagfirst>X</stagfirst><X1><stagfirst>x1</stagfirst></X1></X><Y><stagfirst>Y</stagfirst></Y>\n");
  h = open();
  auto r = rows(h);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].name, "X");
  EXPECT_EQ(page_text(h), "x1|");
}

// The shipped files: well-formed XML, and every entry shows a page.
TEST_F(Help, ShippedFilesOpenEveryEntry) {
  struct {
    uint8_t lg;
    const char* lang;
  } files[] = {{LG_ENGLISH, "en"}, {LG_CHINESE, "ch"}, {LG_GERMAN, "ger"}};
  for (auto& f : files) {
    std::string shipped = std::string(KRAX_ASSETS) + "/home/root/resource/xmlfile/file_" + f.lang + "/helpfile_" +
                          f.lang + ".xml";
    // A second, independent parser judges the file: ElementTree raises an exception on malformed
    // XML, and Python then exits with a non-zero status.
    EXPECT_EQ(test_python3::run({"-c", "import sys,xml.etree.ElementTree as E; E.parse(sys.argv[1])", shipped}), 0)
        << shipped;
    ASSERT_EQ(wnd_desktop::set_language(f.lg), 0);
    wnd_help* h = open();
    ASSERT_NE(h, nullptr);
    // Keeps the loop below from passing on an empty or nearly empty catalogue.
    ASSERT_GT(wnd_help::tree_v.size(), 5u) << f.lang;
    bool table = false, picture = false;
    for (const _tree_dir_& e : wnd_help::tree_v) {
      EXPECT_EQ(std::string(e.name).find(' '), std::string::npos);
      // Setting displaybtn and calling create_display() reaches every entry, including sections of
      // folded chapters that have no row to click.
      wnd_help::displaybtn = e.name;
      h->create_display(h->labelpare);
      EXPECT_GT(lv_obj_get_child_cnt(h->labelpare), 0u) << f.lang << " " << e.name;
      for (uint32_t i = 0; i < lv_obj_get_child_cnt(h->labelpare); i++) {
        lv_obj_t* o = lv_obj_get_child(h->labelpare, (int32_t)i);
        // The flags gather over all entries of a language, so one table and one loaded picture
        // anywhere in its file are enough.
        table |= lv_obj_check_type(o, &lv_table_class);
        picture |= lv_obj_check_type(o, &lv_img_class) && lv_img_get_src(o) != nullptr;
      }
    }
    EXPECT_TRUE(table) << f.lang;
    EXPECT_TRUE(picture) << f.lang;
    desk->wnd_misc_close();
  }
}

}  // namespace
}  // namespace test_help
