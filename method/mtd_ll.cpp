/*
 * Implements a doubly linked list whose nodes are single heap blocks: the caller's record first,
 * then the two links. Callers hold pointers to the record, and the link position is computed from
 * n_size, which must therefore not change while nodes exist. The add functions allocate a node and
 * pass it to the matching insert function; inserts next to an end are handed to the head or tail
 * insert, which maintain those pointers. Removing only unlinks a node, while clearing also frees
 * it.
 */
#include "method/mtd_ll.h"

#include <cstdlib>

namespace {

// The links live right after the record: previous at n_size, next at n_size + 8.
void** link_prev(const mtd_ll_t* ll, const void* node) {
  return reinterpret_cast<void**>(static_cast<char*>(const_cast<void*>(node)) + ll->n_size);
}

void** link_next(const mtd_ll_t* ll, const void* node) {
  return reinterpret_cast<void**>(static_cast<char*>(const_cast<void*>(node)) + ll->n_size + sizeof(void*));
}

}  // namespace

mtd_ll_t::mtd_ll_t(uint32_t size) { mtd_ll_init(this, size); }

// Frees the nodes still linked; a node removed earlier is left to whoever removed it.
mtd_ll_t::~mtd_ll_t() { mtd_ll_clear(this); }

// Rounds the record size up to a multiple of 8 so that the links behind it are aligned: 13 becomes
// 16, and 16 stays. Existing nodes are not freed, so a filled list must be cleared first.
void mtd_ll_init(mtd_ll_t* ll, uint32_t size) {
  if (!ll) return;
  ll->head = nullptr;
  ll->tail = nullptr;
  // Sizes close to 4 GiB cannot be rounded up; they could never be allocated anyway.
  ll->n_size = size > UINT32_MAX - 7 ? 0 : (size + 7u) & ~7u;
}

void* mtd_ll_new_node(const mtd_ll_t* ll) {
  // A zero n_size marks an empty or unroundable record size, and no node is made for it.
  if (!ll || ll->n_size == 0) return nullptr;
  // Widened before adding, so the sum is not limited to 32 bits. The record's content is
  // uninitialised.
  return std::malloc(static_cast<size_t>(ll->n_size) + 2 * sizeof(void*));
}

void* mtd_ll_add_head(mtd_ll_t* ll) {
  void* node = mtd_ll_new_node(ll);
  if (node) mtd_ll_ins_head(ll, node);
  return node;
}

void* mtd_ll_add_tail(mtd_ll_t* ll) {
  void* node = mtd_ll_new_node(ll);
  if (node) mtd_ll_ins_tail(ll, node);
  return node;
}

void* mtd_ll_add_prev(mtd_ll_t* ll, void* node) {
  // Checked before allocating, because the insert would ignore a null neighbour and the new block
  // would be lost.
  if (!ll || !node) return nullptr;
  void* n = mtd_ll_new_node(ll);
  if (n) mtd_ll_ins_prev(ll, node, n);
  return n;
}

void* mtd_ll_add_next(mtd_ll_t* ll, void* node) {
  if (!ll || !node) return nullptr;
  void* n = mtd_ll_new_node(ll);
  if (n) mtd_ll_ins_next(ll, node, n);
  return n;
}

void mtd_ll_ins_head(mtd_ll_t* ll, void* node) {
  if (!ll || !node) return;
  *link_prev(ll, node) = nullptr;
  *link_next(ll, node) = ll->head;
  if (ll->head) *link_prev(ll, ll->head) = node;
  ll->head = node;
  // In an empty list the new node is both ends.
  if (!ll->tail) ll->tail = node;
}

void mtd_ll_ins_tail(mtd_ll_t* ll, void* node) {
  if (!ll || !node) return;
  *link_next(ll, node) = nullptr;
  *link_prev(ll, node) = ll->tail;
  if (ll->tail) *link_next(ll, ll->tail) = node;
  ll->tail = node;
  if (!ll->head) ll->head = node;
}

void mtd_ll_ins_prev(mtd_ll_t* ll, void* node_p, void* node_n) {
  if (!ll || !node_p || !node_n) return;
  // The head has no previous node, so it goes through the head insert; below this point q is a
  // real node.
  if (node_p == ll->head) {
    mtd_ll_ins_head(ll, node_n);
    return;
  }
  void* q = *link_prev(ll, node_p);
  *link_next(ll, q) = node_n;
  *link_prev(ll, node_n) = q;
  *link_prev(ll, node_p) = node_n;
  *link_next(ll, node_n) = node_p;
}

void mtd_ll_ins_next(mtd_ll_t* ll, void* node_p, void* node_n) {
  if (!ll || !node_p || !node_n) return;
  // Mirror case: the tail has no next node to relink.
  if (node_p == ll->tail) {
    mtd_ll_ins_tail(ll, node_n);
    return;
  }
  void* q = *link_next(ll, node_p);
  *link_prev(ll, q) = node_n;
  *link_next(ll, node_n) = q;
  *link_next(ll, node_p) = node_n;
  *link_prev(ll, node_n) = node_p;
}

void mtd_ll_remove(mtd_ll_t* ll, void* node) {
  if (!ll || !node) return;
  void* prev = *link_prev(ll, node);
  void* next = *link_next(ll, node);
  // A sole node is both head and tail; it takes this branch, where a null next also resets tail.
  if (node == ll->head) {
    ll->head = next;
    if (next)
      *link_prev(ll, next) = nullptr;
    else
      ll->tail = nullptr;
  } else if (node == ll->tail) {
    ll->tail = prev;
    if (prev)
      *link_next(ll, prev) = nullptr;
    else
      ll->head = nullptr;
  } else {
    *link_next(ll, prev) = next;
    *link_prev(ll, next) = prev;
  }
}

void mtd_ll_clear(mtd_ll_t* ll) {
  if (!ll) return;
  void* node = ll->head;
  while (node) {
    // Read before the free, since the link lies inside the block being released.
    void* next = *link_next(ll, node);
    mtd_ll_remove(ll, node);
    std::free(node);
    node = next;
  }
  ll->head = nullptr;
  ll->tail = nullptr;
}

void* mtd_ll_get_head(const mtd_ll_t* ll) { return ll ? ll->head : nullptr; }

void* mtd_ll_get_tail(const mtd_ll_t* ll) { return ll ? ll->tail : nullptr; }

void* mtd_ll_get_next(const mtd_ll_t* ll, const void* node) {
  if (!ll || !node) return nullptr;
  return *link_next(ll, node);
}

void* mtd_ll_get_prev(const mtd_ll_t* ll, const void* node) {
  if (!ll || !node) return nullptr;
  return *link_prev(ll, node);
}

void* mtd_ll_get_node(const mtd_ll_t* ll, uint32_t idx) {
  void* node = mtd_ll_get_head(ll);
  // Walks from the head, so the cost grows with idx; an index past the end returns null.
  for (uint32_t i = 0; node && i < idx; ++i) node = *link_next(ll, node);
  return node;
}

uint32_t mtd_ll_get_len(const mtd_ll_t* ll) {
  uint32_t len = 0;
  // No count is stored, so each call walks the whole list.
  for (void* node = mtd_ll_get_head(ll); node; node = *link_next(ll, node)) ++len;
  return len;
}

bool mtd_ll_is_empty(const mtd_ll_t* ll) { return !ll || (!ll->head && !ll->tail); }

// Writes this one link only. The neighbour's link, head and tail stay as they are, so the caller
// must keep them consistent.
void mtd_ll_node_set_prev(const mtd_ll_t* ll, void* node, void* prev) {
  if (!ll || !node) return;
  *link_prev(ll, node) = prev;
}

void mtd_ll_node_set_next(const mtd_ll_t* ll, void* node, void* next) {
  if (!ll || !node) return;
  *link_next(ll, node) = next;
}
