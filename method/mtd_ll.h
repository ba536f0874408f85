// mtd_ll_t: doubly linked list of fixed-size records.
//
// Every node is one heap block: the record (n_size bytes) followed by the previous and next links.
// Callers handle a node by the address of its record and cast it to their own record type; the links
// stay hidden behind the functions below. The list does no locking: a user that shares a list between
// threads guards every call with its own mutex.
#pragma once

#include <cstdint>

struct mtd_ll_t {
  uint32_t n_size = 0;   // record bytes per node, a multiple of 8; 0 = not initialised
  void* head = nullptr;  // first node, null when empty
  void* tail = nullptr;  // last node, null when empty

  mtd_ll_t() = default;
  explicit mtd_ll_t(uint32_t size);
  ~mtd_ll_t();

  // A list owns its nodes: a copy would release them twice.
  mtd_ll_t(const mtd_ll_t&) = delete;
  mtd_ll_t& operator=(const mtd_ll_t&) = delete;
};

// Empties the list (without releasing nodes still linked: call it on an empty list) and sets the
// record size, rounded up to a multiple of 8 so the links after the record stay aligned.
void mtd_ll_init(mtd_ll_t* ll, uint32_t size);

// A new unlinked node of this list's record size; contents undefined. Null when n_size is 0 or memory
// runs out. Release an unlinked node with free().
[[nodiscard]] void* mtd_ll_new_node(const mtd_ll_t* ll);

// New nodes linked at a place; each returns the node, or null (list unchanged) when none could be made.
void* mtd_ll_add_head(mtd_ll_t* ll);
void* mtd_ll_add_tail(mtd_ll_t* ll);
void* mtd_ll_add_prev(mtd_ll_t* ll, void* node);
void* mtd_ll_add_next(mtd_ll_t* ll, void* node);

// Link an existing unlinked node (a null node does nothing).
void mtd_ll_ins_head(mtd_ll_t* ll, void* node);
void mtd_ll_ins_tail(mtd_ll_t* ll, void* node);
void mtd_ll_ins_prev(mtd_ll_t* ll, void* node_p, void* node_n);  // node_n before node_p
void mtd_ll_ins_next(mtd_ll_t* ll, void* node_p, void* node_n);  // node_n after node_p

// Unlinks a node of this list without releasing it; the caller then owns it (free()).
void mtd_ll_remove(mtd_ll_t* ll, void* node);

// Unlinks and releases every node; n_size stays.
void mtd_ll_clear(mtd_ll_t* ll);

void* mtd_ll_get_head(const mtd_ll_t* ll);
void* mtd_ll_get_tail(const mtd_ll_t* ll);
void* mtd_ll_get_next(const mtd_ll_t* ll, const void* node);  // node: a non-null node of this list
void* mtd_ll_get_prev(const mtd_ll_t* ll, const void* node);  // node: a non-null node of this list
void* mtd_ll_get_node(const mtd_ll_t* ll, uint32_t idx);      // idx from 0 at the head; null past the end
uint32_t mtd_ll_get_len(const mtd_ll_t* ll);                  // walks the list
bool mtd_ll_is_empty(const mtd_ll_t* ll);

void mtd_ll_node_set_prev(const mtd_ll_t* ll, void* node, void* prev);
void mtd_ll_node_set_next(const mtd_ll_t* ll, void* node, void* next);
