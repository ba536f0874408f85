/*
 * Builds a small folder on disk and checks how two tree types list it: fs::node, whose childs sit
 * in a vector, and the fs_node_t records that an fs_node owns, whose children sit in a
 * null-terminated array. The listing cases run both trees over the same folder and filters, so the
 * two must agree on names, order and counts. Construction lists one level; deeper levels appear
 * after an explicit expand, and find only reaches nodes already listed. Failures show as negative
 * codes, null pointers or empty trees.
 */
#include "method/fs_tree.h"

#include "tests/method/fs_test_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

namespace test_fs_tree {
namespace {

std::vector<std::string> names_of(const fs::node& n) {
  std::vector<std::string> names;
  for (const fs::node* c : n.childs) names.push_back(c->name);
  return names;
}

// A null record or a null child array gives an empty list. The loop stops at the null entry that
// ends the array, not at child_cnt, so the terminator is tested too.
std::vector<std::string> names_of(const fs_node_t* rec) {
  std::vector<std::string> names;
  if (rec && rec->child) {
    for (fs_node_t** c = rec->child; *c; ++c) names.push_back((*c)->name);
  }
  return names;
}

using names_t = std::vector<std::string>;

// .hidden, b.txt, A.CSV and the folders sub and Zeta.
class FsTreeListing : public testing::Test {
 protected:
  // The two bytes in b.txt give the size checks a value other than zero. inner.png is the one
  // entry of sub, so expanding sub must return 1.
  void SetUp() override {
    t_.file(".hidden");
    t_.file("b.txt", "bb");
    t_.file("A.CSV");
    t_.file("sub/inner.png");
    t_.dir("Zeta");
  }
  fs_test_dir t_;
};

// ---- file types --------------------------------------------------------------------------------------

TEST(FsFileType, ByEndingIgnoringCaseAndFoldersByMode) {
  // Only the last ending counts, so x.csv.bak is not a CSV, and a bare "trace" without a dot has
  // no ending at all.
  const struct {
    const char* name;
    fs_type_t type;
  } files[] = {
      {"a.bmp", FILE_TYPE_BMP},     {"a.PNG", FILE_TYPE_PNG},      {"a.jpg", FILE_TYPE_JPG},
      {"photo.JPEG", FILE_TYPE_JPG}, {"s.state", FILE_TYPE_STATE}, {"t.trace", FILE_TYPE_TRACE},
      {"c.csv", FILE_TYPE_CSV},     {"l.limit", FILE_TYPE_LIMIT},  {"c.corr", FILE_TYPE_CORR},
      {"p.upg", FILE_TYPE_UPG},     {"s.scan", FILE_TYPE_SCAN},    {"s.sig", FILE_TYPE_SIG},
      {"trace", FILE_TYPE_OTHER},   {"x.csv.bak", FILE_TYPE_OTHER},
  };
  for (const auto& f : files) EXPECT_EQ(fs_node::get_file_type(S_IFREG | 0644, f.name), f.type) << f.name;
  // The mode wins over the name: a folder called x.csv is still a folder.
  EXPECT_EQ(fs_node::get_file_type(S_IFDIR | 0755, "x.csv"), FILE_TYPE_DIR);
}

// Filter 0 passes everything, while a filter with all bits set still refuses FILE_TYPE_OTHER. Bits
// combine: 14 is 0x2, 0x4 and 0x8 together and lets JPG through. Type 8 is refused even with bit 8
// (0x100) set, so the check is more than a plain shift by the type.
TEST(FsFileType, FilterBits) {
  const struct {
    fs_filter_t filter;
    fs_type_t type;
    int pass;
  } cases[] = {
      {0, FILE_TYPE_OTHER, 1},        {0, FILE_TYPE_DIR, 1},          {FS_PART_DIR, FILE_TYPE_DIR, 1},
      {FS_PART_DIR, FILE_TYPE_CSV, 0}, {0x2, FILE_TYPE_PNG, 1},       {0x2, FILE_TYPE_BMP, 0},
      {0x4, FILE_TYPE_BMP, 1},        {0x4, FILE_TYPE_PNG, 0},        {14, FILE_TYPE_JPG, 1},
      {0x40, FILE_TYPE_CSV, 1},       {0x200, FILE_TYPE_LIMIT, 1},    {0x1000, FILE_TYPE_SIG, 1},
      {0x100, 8, 0},                  {~0ULL, FILE_TYPE_OTHER, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fs_node::filter_valid(c.filter, c.type), c.pass) << c.filter << " " << c.type;
  }
}

// ---- listing: both trees -----------------------------------------------------------------------------

TEST_F(FsTreeListing, FoldersFirstInByteOrderWithoutHiddenNames) {
  // Byte order puts capitals first: Z (0x5A) comes before s (0x73), and A before b. Folders obey
  // the filter as well, so the CSV filter drops both of them.
  const struct {
    fs_filter_t filter;
    names_t names;
  } cases[] = {
      {0, {"Zeta", "sub", "A.CSV", "b.txt"}},
      {FS_PART_CSV, {"A.CSV"}},
      {FS_PART_DIR, {"Zeta", "sub"}},
      {FS_PART_PNG, {}},
  };
  for (const auto& c : cases) {
    fs::node n(t_.root(), c.filter);
    EXPECT_EQ(names_of(n), c.names) << c.filter;
    EXPECT_EQ(n.childn, c.names.size());
    fs_node tree(t_.root(), c.filter);
    EXPECT_EQ(names_of(tree.get_node()), c.names) << c.filter;
    EXPECT_EQ(tree.get_node()->child_cnt, c.names.size());
  }
}

TEST_F(FsTreeListing, ObjectTreeLinksAndFields) {
  // The trailing slash given here must be gone from the stored path, since the child paths and
  // find compare against the form without it.
  fs::node n(t_.root() + "/", 0);
  EXPECT_EQ(n.path, t_.root());
  ASSERT_EQ(n.childn, 4u);
  const auto& c = n.childs;
  EXPECT_EQ(c[0]->prev, nullptr);
  EXPECT_EQ(c[0]->next, c[1]);
  EXPECT_EQ(c[3]->prev, c[2]);
  EXPECT_EQ(c[3]->next, nullptr);
  EXPECT_EQ(c[3]->path, t_.at("b.txt"));
  EXPECT_EQ(c[3]->size, 2);
  EXPECT_EQ(c[3]->parent, &n);
  EXPECT_EQ(c[3]->lvl, 1);
  EXPECT_FALSE(c[3]->isdir);
  EXPECT_TRUE(c[1]->isdir);
  EXPECT_EQ(c[1]->type, FILE_TYPE_DIR);

  // expand returns the number of children it listed. It has to run before the find of
  // sub/inner.png below, because that node does not exist until then.
  EXPECT_EQ(c[1]->expand(0), 1);
  EXPECT_EQ(c[1]->childs[0]->lvl, 2);
  EXPECT_EQ(n.find(t_.root()), &n);
  EXPECT_EQ(n.find(t_.at("sub/inner.png")), c[1]->childs[0]);
  // find does not strip a trailing slash from its argument, unlike the constructor, so "sub/"
  // matches nothing.
  EXPECT_EQ(n.find(t_.at("sub") + "/"), nullptr);
  EXPECT_EQ(n.find(t_.at("missing")), nullptr);

  // Must stay last: c refers to n.childs, which is empty from here on, so indexing it would be out
  // of range.
  n.collapase();
  EXPECT_EQ(n.childn, 0u);
  EXPECT_TRUE(n.childs.empty());
}

TEST(FsObjectTree, MissingPathIsEmpty) {
  fs_test_dir t;
  fs::node n(t.at("missing"), 0);
  EXPECT_TRUE(n.path.empty());
  EXPECT_TRUE(n.childs.empty());
  // Expanding a node without a folder behind it gives a negative code, distinct from 0 for an
  // empty listing.
  EXPECT_EQ(n.expand(0), -20);
}

TEST_F(FsTreeListing, TraversalOrders) {
  fs::node n(t_.root(), FS_PART_DIR);
  // The root was listed with folders only, yet sub is expanded with filter 0. Each expand uses the
  // filter it is given, which is why inner.png shows up.
  n.childs[1]->expand(0);
  std::vector<std::string> down, up;
  // The lambdas capture nothing; the result vector reaches them through the context pointer.
  fs::node::traverse_down(&n, [](fs::node* x, void* ctx) {
    static_cast<std::vector<std::string>*>(ctx)->push_back(x->name);
  }, &down);
  fs::node::traverse_up(&n, [](fs::node* x, void* ctx) {
    static_cast<std::vector<std::string>*>(ctx)->push_back(x->name);
  }, &up);
  std::string root_name = n.name;
  // Going down visits a node before its children, going up visits it after them, so the root is
  // first in one list and last in the other.
  EXPECT_EQ(down, (names_t{root_name, "Zeta", "sub", "inner.png"}));
  EXPECT_EQ(up, (names_t{"Zeta", "inner.png", "sub", root_name}));
  fs::node::traverse_down(nullptr, nullptr, nullptr);
}

TEST_F(FsTreeListing, LinksShowTheirTargetsKindAndDanglingOnesAreSkipped) {
  t_.link(t_.at("sub"), "linked_dir");
  // The filter below is 0, which passes any type, so this name can only be missing because its
  // target does not exist.
  t_.link(t_.at("nowhere"), "dangling.csv");
  fs::node n(t_.root(), 0);
  EXPECT_EQ(names_of(n), (names_t{"Zeta", "linked_dir", "sub", "A.CSV", "b.txt"}));
}

// ---- record tree -------------------------------------------------------------------------------------

TEST_F(FsTreeListing, RecordTreeRootsAndRefilters) {
  fs_node tree(t_.root(), 0);
  fs_node_t* root = tree.get_node();
  ASSERT_NE(root, nullptr);
  EXPECT_STREQ(root->path, t_.root().c_str());
  // The root record's name is its whole path, whereas a child's name is just the last part.
  EXPECT_STREQ(root->name, root->path);
  EXPECT_EQ(root->type, FILE_TYPE_DIR);
  fs_node_t* b = root->child[3];
  EXPECT_STREQ(b->name, "b.txt");
  EXPECT_STREQ(b->path, t_.at("b.txt").c_str());
  EXPECT_EQ(b->parent, root);
  EXPECT_EQ(b->lvl, 1);
  EXPECT_EQ(b->size, 2);
  EXPECT_EQ(b->prev, root->child[2]);
  EXPECT_EQ(b->next, nullptr);

  EXPECT_EQ(tree.reset_path(t_.at("b.txt")), -22);  // not a folder: the old tree stays
  EXPECT_EQ(tree.get_node(), root);
  // The resets relist the tree, so the root is fetched again through get_node() after each one
  // instead of reusing the earlier pointer.
  EXPECT_EQ(tree.reset_filter(FS_PART_DIR), 0);
  EXPECT_EQ(names_of(tree.get_node()), (names_t{"Zeta", "sub"}));
  EXPECT_EQ(tree.reset_path(t_.at("sub")), 0);
  // The folder filter survives reset_path, so sub, which holds only a file, lists nothing. In turn
  // reset_filter(0) keeps the new path and brings inner.png back.
  EXPECT_EQ(names_of(tree.get_node()), names_t{});
  EXPECT_EQ(tree.reset_filter(0), 0);
  EXPECT_EQ(names_of(tree.get_node()), names_t{"inner.png"});

  fs_node none(t_.at("missing"), 0);
  EXPECT_EQ(none.get_node(), nullptr);
}

TEST_F(FsTreeListing, RecordExpandCollapseFindAndScan) {
  fs_node tree(t_.root(), 0);
  fs_node_t* root = tree.get_node();
  fs_node_t* sub = root->child[1];
  EXPECT_EQ(fs_node::dir_expand(sub, 0), 1);
  EXPECT_EQ(sub->child[0]->lvl, 2);
  EXPECT_EQ(fs_node::find_node(root, t_.at("sub/inner.png")), sub->child[0]);
  EXPECT_EQ(fs_node::find_node(root, t_.root()), root);
  EXPECT_EQ(fs_node::find_node(root, t_.at("sub/")), nullptr);

  std::vector<fs_node_t*> all;
  // The scan appends the root first and puts a folder's children right after it, so inner.png
  // comes before A.CSV. The count from node_print covers the same six records.
  fs_node::node_scan(root, all);
  std::vector<std::string> names;
  for (fs_node_t* r : all) names.push_back(r->name);
  EXPECT_EQ(names, (names_t{root->name, "Zeta", "sub", "inner.png", "A.CSV", "b.txt"}));
  EXPECT_EQ(fs_node::node_print(root), 6);

  fs_node::dir_collapase(sub);
  EXPECT_EQ(sub->child, nullptr);
  EXPECT_EQ(sub->child_cnt, 0u);
  EXPECT_EQ(fs_node::find_node(root, t_.at("sub/inner.png")), nullptr);

  // new_node makes a record even when nothing exists at the path, with type FILE_TYPE_OTHER. It
  // belongs to no tree, so the test has to delete it itself.
  fs_node_t* missing = fs_node::new_node(t_.at("missing") + "/");
  EXPECT_STREQ(missing->path, t_.at("missing").c_str());
  EXPECT_EQ(missing->type, FILE_TYPE_OTHER);
  EXPECT_EQ(fs_node::dir_expand(missing, 0), -20);
  EXPECT_EQ(missing->child, nullptr);
  fs_node::delete_node(missing);
}

TEST(FsRecordTree, ChildArrayGrowsPastItsFirstSlots) {
  // The counts sit just below, on and just above 30 and 50. The array needs one slot more than its
  // entries for the closing null, so 30 entries take 31 slots.
  for (int entries : {29, 30, 31, 49, 50, 51}) {
    fs_test_dir t;
    // Starting at 100 keeps the numbers three digits long (f100 to f150), so byte order equals
    // creation order and the last name can be computed.
    for (int i = 0; i < entries; ++i) t.file("f" + std::to_string(100 + i));
    fs_node tree(t.root(), 0);
    fs_node_t* root = tree.get_node();
    ASSERT_EQ(root->child_cnt, static_cast<uint32_t>(entries));
    EXPECT_EQ(root->child[entries], nullptr);
    EXPECT_STREQ(root->child[entries - 1]->name, ("f" + std::to_string(100 + entries - 1)).c_str());
  }
}

}  // namespace
}  // namespace test_fs_tree
