// The six timers of a connection (callouts on the stack's wheel, run by the timer
// thread with the control block as argument) and their values, all in ticks (hz = 100).
//
// Each callback takes the TCP layer's global mutex, then the PCB's; it does nothing when
// its callout was stopped or re-armed in the meantime (pending again, or no longer
// active), so a stop or reset racing the call never runs a stale expiry. A block that
// was discarded while one of its callbacks waited for the global mutex is freed by that
// callback (it finds no PCB any more).
#pragma once

#include <atomic>

namespace xtcp {

struct tcpcb;

constexpr int TCPTV_MSL = 30 * 100;          // maximum segment lifetime
constexpr int TCPTV_SRTTBASE = 0;            // no round-trip sample yet
constexpr int TCPTV_RTOBASE = 3 * 100;       // first retransmit time-out
constexpr int TCPTV_PERSMIN = 5 * 100;
constexpr int TCPTV_PERSMAX = 60 * 100;
constexpr int TCPTV_KEEP_INIT = 10 * 100;
constexpr int TCPTV_KEEP_IDLE = 10 * 100;
constexpr int TCPTV_KEEPINTVL = 100;
constexpr int TCPTV_KEEPCNT = 8;
constexpr int TCPTV_MIN = 100 / 30;          // 30 ms
constexpr int TCPTV_CPU_VAR = 100 / 5;       // 200 ms of slop
constexpr int TCPTV_REXMTMAX = 64 * 100;
constexpr int TCPTV_DELACK = 100 / 10;
constexpr int TCPTV_MAXPERSISTIDLE = 10 * 100;
constexpr int TCP_MAXRXTSHIFT = 12;

// Fixed-point scaling of the round-trip fields.
constexpr int TCP_RTT_SCALE = 32;
constexpr int TCP_RTT_SHIFT = 5;
constexpr int TCP_RTTVAR_SCALE = 16;
constexpr int TCP_RTTVAR_SHIFT = 4;
constexpr int TCP_DELTA_SHIFT = 2;

// Set by tcp_init.
extern int tcp_keepinit;
extern int tcp_keepidle;
extern int tcp_keepintvl;
extern int tcp_keepcnt;
extern int tcp_maxidle;          // tcp_keepcnt * tcp_keepintvl
extern int tcp_maxpersistidle;
extern int tcp_msl;
extern int tcp_delacktime;
extern int tcp_rexmit_min;
extern int tcp_rexmit_slop;
void tcp_timer_values_init();

extern const int tcp_backoff[TCP_MAXRXTSHIFT + 1];
extern const int tcp_syn_backoff[TCP_MAXRXTSHIFT + 1];
extern const int tcp_totbackoff;  // 2559

// Retransmissions by time-out since the stack started (diagnostics only).
extern std::atomic<unsigned> xtcpRexmt;

// The base retransmit time-out: smoothed round trip plus four times its variance.
int TCP_REXMTVAL(const tcpcb* tp);
// value + tcp_rexmit_slop, clamped to [low, high].
int TCPT_RANGESET(int value, int low, int high);

void tcp_timer_rexmt(void* tp);
void tcp_timer_persist(void* tp);
void tcp_timer_keep(void* tp);
void tcp_timer_2msl(void* tp);
void tcp_timer_delack(void* tp);
void tcp_timer_probe(void* tp);

}  // namespace xtcp
