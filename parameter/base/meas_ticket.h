// A start of measuring, from the run request sent to the engine to the published result that ends it.
//
// Every run-state and restart request is numbered as it joins the engine's queue (parm_msg.cpp) and every
// result the engine publishes carries the number of the last request it had taken (mtd_info_t
// status.req_seq) and whether it had stopped with it (status.ended). A ticket is one request's number:
// a result was measured after the request once its stamp reached the number, and it ends the single
// measurement the request asked for when, besides, the engine stopped with it and it is whole.
//
// One start is in force at a time: the one last sent to the objects in place. When it asks for a single
// measurement, that measurement is awaited until the GUI thread fetches a result that ends it; the
// operation-complete query waits for it through a waiter's handle (awaited(), over()). The server, the
// mode windows and the EMI window all judge a result by this one rule; a READ waits on a ticket of its
// own, its restart request's, and is answered by the engine's report of a result stamped with it or later.
#pragma once

#include <cstdint>

#include "measure/mtd_result.h"
#include "parameter/base/meas_state.h"

class meas_ticket {
 public:
  meas_ticket() = default;
  explicit meas_ticket(uint32_t number) : number_(number) {}

  // The request's number; 0: no request was sent.
  uint32_t number() const { return number_; }
  // The engine whose result carries stamp had taken this request (or a later one); with no request sent,
  // every result counts as taken.
  bool taken(uint32_t stamp) const;
  // r ends the measurement this request started: the engine had taken it, had stopped with r, and r is
  // whole.
  bool ended_by(const mtd_info_t& r) const;

  // ---- the start in force (any thread) -----------------------------------------------------------------
  // Sends a start: send(state) sends the run request and returns its number, which becomes the start in
  // force. single: it asks for a single measurement, awaited from now on until it ends; a start that
  // measures continuously (or stops) leaves nothing awaited. A waiter of a single awaited before joins the
  // new one.
  static void send(bool single, uint32_t (*send)(MEAS::STATE), MEAS::STATE state);
  // A single measurement asked for: the run state SINGLE sent.
  static void send_single();
  // The engine's queue was emptied for a window about to open. The objects are built, and remote commands
  // run, before it opens: the start in force went with the queue, and the new engine would measure as it
  // starts, never ending a single awaited. It is sent again, under a new number.
  static void send_again();
  // A measurement asked for anew (a READ): when the start in force asks for a single, held or still
  // running, that single is sent again under a new number, so it begins anew from its first point and
  // first average and stays awaited; whether it was. Measuring continuously (or with nothing sent to the
  // objects in place) nothing is sent.
  static bool send_single_anew();
  // New measurement objects (a mode change, a preset, a state load) measure continuously: nothing sent to
  // the objects they replace is sent again, and a single asked of them is no longer awaited.
  static void objects_built();
  // The objects in place go: what was sent to them is not sent to the next ones.
  static void objects_gone();
  // The ticket of the start in force (a test engine stamps its results with it).
  static meas_ticket in_force();
  // Whether r ends the start in force (EMI ends its scan with it).
  static bool ends(const mtd_info_t& r);
  // The GUI thread fetched r: when it ends the start in force, the single awaited is published.
  static void fetched(const mtd_info_t& r);

  // A waiter's handle on the single awaited: 0 while none is; over() once the single it was taken for has
  // ended or is no longer awaited (a single asked for again meanwhile is waited for with it).
  using wait_t = uint32_t;
  static wait_t awaited();
  static bool over(wait_t w);

 private:
  uint32_t number_ = 0;
};
