#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "method/mtd_ll.h"

namespace test_mtd_ll {
namespace {

struct rec_t {
  int id;
  int pad[2];
};

// Node records in head-to-tail order, checked against a walk back from the tail so that every link of
// the list is exercised.
std::vector<int> ids(const mtd_ll_t& ll) {
  std::vector<int> forward;
  for (void* n = mtd_ll_get_head(&ll); n; n = mtd_ll_get_next(&ll, n))
    forward.push_back(static_cast<rec_t*>(n)->id);
  std::vector<int> backward;
  for (void* n = mtd_ll_get_tail(&ll); n; n = mtd_ll_get_prev(&ll, n))
    backward.insert(backward.begin(), static_cast<rec_t*>(n)->id);
  EXPECT_EQ(forward, backward) << "previous links disagree with next links";
  EXPECT_EQ(mtd_ll_get_len(&ll), forward.size());
  if (ll.head) {
    EXPECT_EQ(mtd_ll_get_prev(&ll, ll.head), nullptr);
  }
  if (ll.tail) {
    EXPECT_EQ(mtd_ll_get_next(&ll, ll.tail), nullptr);
  }
  return forward;
}

rec_t* add(mtd_ll_t& ll, void* (*where)(mtd_ll_t*), int id) {
  auto* r = static_cast<rec_t*>(where(&ll));
  r->id = id;
  return r;
}

TEST(MtdLl, RecordSizeRoundsUpToEightBytes) {
  struct {
    uint32_t in, out;
  } cases[] = {{12, 16}, {16, 16}, {1, 8}, {0, 0}, {UINT32_MAX, 0}};
  for (auto c : cases) {
    mtd_ll_t ll(c.in);
    EXPECT_EQ(ll.n_size, c.out) << c.in;
  }
  mtd_ll_t unset;
  EXPECT_EQ(mtd_ll_new_node(&unset), nullptr);
  EXPECT_EQ(mtd_ll_add_head(&unset), nullptr);
  EXPECT_EQ(mtd_ll_add_tail(&unset), nullptr);
  EXPECT_TRUE(mtd_ll_is_empty(&unset));
}

TEST(MtdLl, EmptyAndNullLists) {
  mtd_ll_t ll(sizeof(rec_t));
  EXPECT_EQ(mtd_ll_get_head(&ll), nullptr);
  EXPECT_EQ(mtd_ll_get_tail(&ll), nullptr);
  EXPECT_EQ(mtd_ll_get_len(&ll), 0u);
  EXPECT_TRUE(mtd_ll_is_empty(&ll));
  EXPECT_EQ(mtd_ll_get_node(&ll, 0), nullptr);
  mtd_ll_clear(&ll);
  EXPECT_TRUE(mtd_ll_is_empty(&ll));

  EXPECT_EQ(mtd_ll_get_head(nullptr), nullptr);
  EXPECT_EQ(mtd_ll_get_len(nullptr), 0u);
  EXPECT_TRUE(mtd_ll_is_empty(nullptr));
  mtd_ll_remove(nullptr, &ll);
  EXPECT_EQ(mtd_ll_add_prev(&ll, nullptr), nullptr);
  EXPECT_EQ(mtd_ll_add_next(nullptr, &ll), nullptr);
}

TEST(MtdLl, AddAtEveryPlaceKeepsBothDirectionsConsistent) {
  mtd_ll_t ll(sizeof(rec_t));
  rec_t* only = add(ll, mtd_ll_add_tail, 2);
  EXPECT_EQ(ll.head, only);
  EXPECT_EQ(ll.tail, only);
  EXPECT_EQ(ids(ll), (std::vector<int>{2}));

  add(ll, mtd_ll_add_head, 1);
  rec_t* last = add(ll, mtd_ll_add_tail, 4);
  static_cast<rec_t*>(mtd_ll_add_prev(&ll, last))->id = 3;
  static_cast<rec_t*>(mtd_ll_add_next(&ll, last))->id = 5;     // after the tail: new tail
  static_cast<rec_t*>(mtd_ll_add_prev(&ll, ll.head))->id = 0;  // before the head: new head
  EXPECT_EQ(ids(ll), (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(static_cast<rec_t*>(ll.head)->id, 0);
  EXPECT_EQ(static_cast<rec_t*>(ll.tail)->id, 5);

  for (uint32_t i = 0; i < 6; ++i)
    EXPECT_EQ(static_cast<rec_t*>(mtd_ll_get_node(&ll, i))->id, static_cast<int>(i));
  EXPECT_EQ(mtd_ll_get_node(&ll, 6), nullptr);
  mtd_ll_clear(&ll);
  EXPECT_EQ(ll.head, nullptr);
  EXPECT_EQ(ll.tail, nullptr);
  EXPECT_EQ(ll.n_size, 16u);
}

TEST(MtdLl, RemoveHeadMiddleTailAndOnly) {
  mtd_ll_t ll(sizeof(rec_t));
  for (int i = 1; i <= 4; ++i) add(ll, mtd_ll_add_tail, i);

  void* middle = mtd_ll_get_node(&ll, 1);
  mtd_ll_remove(&ll, middle);
  std::free(middle);
  EXPECT_EQ(ids(ll), (std::vector<int>{1, 3, 4}));

  void* tail = ll.tail;
  mtd_ll_remove(&ll, tail);
  std::free(tail);
  EXPECT_EQ(ids(ll), (std::vector<int>{1, 3}));

  void* head = ll.head;
  mtd_ll_remove(&ll, head);
  std::free(head);
  EXPECT_EQ(ids(ll), (std::vector<int>{3}));
  EXPECT_EQ(ll.head, ll.tail);

  void* only = ll.head;
  mtd_ll_remove(&ll, only);
  std::free(only);
  EXPECT_EQ(ll.head, nullptr);
  EXPECT_EQ(ll.tail, nullptr);
}

TEST(MtdLl, RemovedNodeCanBeInsertedAgainAnywhere) {
  mtd_ll_t a(sizeof(rec_t));
  mtd_ll_t b(12);  // same rounded record size
  for (int i = 1; i <= 3; ++i) add(a, mtd_ll_add_tail, i);

  void* n = a.head;
  mtd_ll_remove(&a, n);
  mtd_ll_ins_tail(&a, n);
  EXPECT_EQ(ids(a), (std::vector<int>{2, 3, 1}));

  n = a.tail;
  mtd_ll_remove(&a, n);
  mtd_ll_ins_prev(&a, mtd_ll_get_node(&a, 1), n);
  EXPECT_EQ(ids(a), (std::vector<int>{2, 1, 3}));

  n = a.head;
  mtd_ll_remove(&a, n);
  mtd_ll_ins_next(&a, a.tail, n);  // after the tail: becomes the tail
  EXPECT_EQ(ids(a), (std::vector<int>{1, 3, 2}));
  EXPECT_EQ(a.tail, n);

  n = a.tail;
  mtd_ll_remove(&a, n);
  mtd_ll_ins_head(&b, n);
  EXPECT_EQ(ids(a), (std::vector<int>{1, 3}));
  EXPECT_EQ(ids(b), (std::vector<int>{2}));

  mtd_ll_ins_head(&b, nullptr);
  mtd_ll_ins_prev(&b, nullptr, nullptr);
  EXPECT_EQ(ids(b), (std::vector<int>{2}));
}

}  // namespace
}  // namespace test_mtd_ll
