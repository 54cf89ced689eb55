// The TCP control block: one per connection, hanging off the connection's PCB (whose
// inp_ppcb points at it while the connection lives). Its fields are read and written
// under the PCB's mutex; the lists and hashes of all TCP PCBs (tcbinfo) under the TCP
// layer's global mutex, which is taken first.
//
// Windows and times: byte counts are unsigned long, times are in ticks of the stack
// clock (hz = 100 a second), sequence numbers compare modulo 2^32 (tcp_seq.h).
#pragma once

#include <cstdint>

#include "xtcp/stack/ip/ip.h"
#include "xtcp/stack/pcb/in_pcb.h"
#include "xtcp/stack/runtime/callout.h"
#include "xtcp/stack/runtime/queue.h"
#include "xtcp/stack/tcp/tcp_header.h"

namespace xtcp {

struct mbuf;
struct socket;

// Connection states; a state counts as synchronised from SYN_RECEIVED on and as
// established from ESTABLISHED on. A control block never holds TIME_WAIT itself.
constexpr int TCPS_CLOSED = 0;
constexpr int TCPS_LISTEN = 1;
constexpr int TCPS_SYN_SENT = 2;
constexpr int TCPS_SYN_RECEIVED = 3;
constexpr int TCPS_ESTABLISHED = 4;
constexpr int TCPS_CLOSE_WAIT = 5;
constexpr int TCPS_FIN_WAIT_1 = 6;
constexpr int TCPS_CLOSING = 7;
constexpr int TCPS_LAST_ACK = 8;
constexpr int TCPS_FIN_WAIT_2 = 9;
constexpr int TCPS_TIME_WAIT = 10;
constexpr int TCP_NSTATES = 11;

inline bool TCPS_HAVERCVDSYN(int s) { return s >= TCPS_SYN_RECEIVED; }
inline bool TCPS_HAVEESTABLISHED(int s) { return s >= TCPS_ESTABLISHED; }
inline bool TCPS_HAVERCVDFIN(int s) { return s >= TCPS_TIME_WAIT; }

extern const char* const tcpstates[TCP_NSTATES];
// The flags a segment sent in each state carries by default.
extern const uint8_t tcp_outflags[TCP_NSTATES];

// t_flags
constexpr unsigned TF_ACKNOW = 0x1;          // send an ACK at once
constexpr unsigned TF_DELACK = 0x2;          // an ACK is owed: start the delayed-ACK timer
constexpr unsigned TF_NODELAY = 0x4;         // send small segments at once
constexpr unsigned TF_NOOPT = 0x8;           // send no options
constexpr unsigned TF_SENTFIN = 0x10;
constexpr unsigned TF_REQ_SCALE = 0x20;
constexpr unsigned TF_RCVD_SCALE = 0x40;
constexpr unsigned TF_REQ_TSTMP = 0x80;
constexpr unsigned TF_RCVD_TSTMP = 0x100;
constexpr unsigned TF_SACK_PERMIT = 0x200;
constexpr unsigned TF_NEEDSYN = 0x400;       // a SYN is still to be sent
constexpr unsigned TF_NEEDFIN = 0x800;       // a FIN is to be sent once synchronised
constexpr unsigned TF_NOPUSH = 0x1000;
constexpr unsigned TF_REQ_CC = 0x2000;
constexpr unsigned TF_RCVD_CC = 0x4000;
constexpr unsigned TF_SENDCCNEW = 0x8000;
constexpr unsigned TF_MORETOCOME = 0x10000;  // the caller has more data coming
constexpr unsigned TF_LASTIDLE = 0x40000;
constexpr unsigned TF_RXWIN0SENT = 0x80000;  // a zero window was advertised
constexpr unsigned TF_FASTRECOVERY = 0x100000;
constexpr unsigned TF_WASFRECOVERY = 0x200000;

// t_oobflags
constexpr char TCPOOB_HAVEDATA = 0x01;
constexpr char TCPOOB_HADDATA = 0x02;

constexpr int MAX_SACK_BLKS = 6;  // blocks of the report this side keeps

struct sackblk {
    tcp_seq start;
    tcp_seq end;
};

// A range the peer has not yet received: [start, end), retransmitted up to rxmit;
// rxmit_max is snd_max when the range was last retransmitted.
struct sackhole {
    tcp_seq start;
    tcp_seq end;
    tcp_seq rxmit;
    sackhole* next;
    tcp_seq rxmit_max;
};

// An out-of-order segment waiting in the reassembly queue (ascending sequence order).
// The header is a copy: trimming its front moves th_seq.
struct tseg_qent {
    list_entry<tseg_qent> tqe_q;
    int tqe_len;
    tcphdr tqe_th;
    mbuf* tqe_m;  // the data
};

struct tcpcb {
    list_head<tseg_qent> t_segq;  // reassembly queue
    int t_segqlen;
    int t_dupacks;               // consecutive duplicate ACKs received

    callout tt_rexmt;            // retransmit
    callout tt_persist;
    callout tt_keep;             // connection establishment and keep-alive
    callout tt_2msl;             // FIN_WAIT_2 idle limit
    callout tt_delack;           // delayed ACK
    callout tt_probe;            // loss probe: two round trips without progress

    inpcb* t_inpcb;              // the owning PCB; null once discarded
    int t_state;
    unsigned t_flags;
    int t_force;                 // 1 while a forced send runs (persist probe, urgent send)

    tcp_seq snd_una;             // oldest unacknowledged
    tcp_seq snd_max;             // highest sent
    tcp_seq snd_nxt;             // next to send
    tcp_seq snd_up;              // send urgent pointer
    tcp_seq snd_wl1;             // sequence of the last window update
    tcp_seq snd_wl2;             // acknowledgement of the last window update
    tcp_seq iss;
    tcp_seq irs;
    tcp_seq rcv_nxt;
    tcp_seq rcv_adv;             // right edge of the advertised window
    unsigned long rcv_wnd;
    tcp_seq rcv_up;

    unsigned long snd_wnd;       // the peer's offered window
    unsigned long snd_cwnd;      // congestion window
    unsigned long snd_bwnd;      // bandwidth-limited window
    unsigned long snd_ssthresh;
    unsigned long snd_bandwidth; // bytes a second
    tcp_seq snd_recover;         // highest outstanding when fast recovery began

    unsigned t_maxopd;           // largest payload plus options
    int t_rcvtime;               // last segment received
    int t_starttime;             // connection established
    int t_rtttime;               // when the timed segment was sent (0: nothing timed)
    tcp_seq t_rtseq;
    int t_bw_rtttime;
    tcp_seq t_bw_rtseq;
    int t_rxtcur;                // current retransmit time-out
    unsigned t_maxseg;           // largest payload (MSS)
    int t_srtt;                  // smoothed round trip, scaled by 32 (0: no sample)
    int t_rttvar;                // round-trip variance, scaled by 16
    int t_rxtshift;              // back-off index, 0..12
    unsigned t_rttmin;
    unsigned t_rttbest;          // scaled by 32
    int t_rttlow;                // the lowest round-trip sample, in ticks plus one (0: none)
    unsigned long t_rttupdated;  // round-trip samples taken
    unsigned long max_sndwnd;
    int t_softerror;             // reported when the connection times out

    char t_oobflags;
    char t_iobc;                 // the held urgent byte
    uint8_t snd_scale;
    uint8_t rcv_scale;
    uint8_t request_r_scale;     // the shift this side asks for
    uint8_t requested_s_scale;   // the shift the peer asked for
    uint32_t ts_recent;          // the peer's last timestamp value
    int ts_recent_age;
    tcp_seq last_ack_sent;

    uint32_t cc_send;            // RFC 1644 counts: carried, never used
    uint32_t cc_recv;

    unsigned long snd_cwnd_prev;     // saved at the first retransmission time-out
    unsigned long snd_ssthresh_prev;
    tcp_seq snd_recover_prev;
    int t_badrxtwin;             // end of the window proving that retransmission spurious
    uint8_t snd_limited;         // segments sent by limited transmit

    int rcv_second;              // small-segment check
    int rcv_pps;
    int rcv_byps;

    int sack_enable;
    int snd_numholes;
    sackhole* snd_holes;         // the sender's scoreboard, ascending
    tcp_seq rcv_laststart;
    tcp_seq rcv_lastend;
    tcp_seq rcv_lastsack;        // highest sequence the peer selectively acknowledged
    int rcv_numsacks;
    sackblk sackblks[MAX_SACK_BLKS];  // the report sent to the peer
    tcp_seq sack_newdata;
    bool sack_newinfo;           // the segment in input reported data not reported before

    int t_probes;                // probes sent since the last acknowledgement of new data
    tcp_seq t_probehigh;         // snd_max after the last probe (0: none outstanding)
};

inline tcpcb* intotcpcb(inpcb* inp) { return static_cast<tcpcb*>(inp->inp_ppcb); }
inline bool IN_FASTRECOVERY(const tcpcb* tp) { return (tp->t_flags & TF_FASTRECOVERY) != 0; }
inline void ENTER_FASTRECOVERY(tcpcb* tp) { tp->t_flags |= TF_FASTRECOVERY; }
inline void EXIT_FASTRECOVERY(tcpcb* tp) { tp->t_flags &= ~TF_FASTRECOVERY; }

// Options of a received segment.
constexpr int TOF_TS = 0x0001;
constexpr int TOF_CC = 0x0002;
constexpr int TOF_CCNEW = 0x0004;
constexpr int TOF_CCECHO = 0x0008;
constexpr int TOF_MSS = 0x0010;
constexpr int TOF_SCALE = 0x0020;
constexpr int TOF_SACK = 0x0100;  // SACK permitted
constexpr int TOF_FORGED = 0x0200;  // SACK blocks outside what was sent

struct tcpopt {
    int to_flags;
    uint32_t to_tsval;
    uint32_t to_tsecr;
    uint32_t to_cc;
    uint32_t to_ccnew;
    uint32_t to_ccecho;
    uint16_t to_mss;
    uint8_t to_requested_s_scale;
};

// Tunables: set once, never changed at run time.
extern int tcp_mssdflt;          // 512
extern int tcp_minmss;           // 216
extern unsigned long tcp_sendspace;  // 65536
extern unsigned long tcp_recvspace;  // 131072
extern int tcp_do_rfc1323;
extern int tcp_do_sack;
extern int tcp_do_newreno;
extern int tcp_delack_enabled;
extern int path_mtu_discovery;
extern int ss_fltsz;
extern int ss_fltsz_local;
extern int tcp_do_rfc3390;
extern int tcp_do_rfc3042;
extern int tcp_do_rfc1644;       // 0: no CC option is ever sent
extern int debug_mpsafenet;
extern int do_tcpdrain;
extern uint32_t tcp_ccgen;

// All TCP PCBs and the TCP layer's global mutex (tcbinfo.ipi_mtx, "tcp").
extern inpcbinfo tcbinfo;

inline void INP_INFO_WLOCK(inpcbinfo* info) { mtx_lock(&info->ipi_mtx); }
inline void INP_INFO_WUNLOCK(inpcbinfo* info) { mtx_unlock(&info->ipi_mtx); }

// Error numbers of the TCP layer (the 4.4BSD numbering; callers see 10000 plus them).
constexpr int XTCP_EMSGSIZE = 40;
constexpr int XTCP_ENOPROTOOPT = 42;
constexpr int XTCP_EAFNOSUPPORT = 47;
constexpr int XTCP_ENETDOWN = 50;
constexpr int XTCP_ENETUNREACH = 51;
constexpr int XTCP_ECONNABORTED = 53;
constexpr int XTCP_ECONNRESET = 54;
constexpr int XTCP_EISCONN = 56;
constexpr int XTCP_ETIMEDOUT = 60;
constexpr int XTCP_ECONNREFUSED = 61;
constexpr int XTCP_EHOSTDOWN = 64;
constexpr int XTCP_EHOSTUNREACH = 65;

// ---- tcp_subr ----

// Starts the TCP layer (global mutex, PCB hashes, host cache, reassembly limits) and
// registers its protocol entry; false without memory (nothing left allocated).
bool tcp_init();
// Stops it: unregisters the protocol, frees the hashes, destroys the global mutex.
void tcp_fini(void* unused = nullptr);

// A control block with the defaults for a new connection, or null without memory.
tcpcb* tcp_newtcpcb(inpcb* inp);
// Stops the timers, stores what the connection learned in the host cache, frees the
// reassembly queue and the SACK holes, unlinks and frees the block and marks the socket
// disconnected. The caller holds the global mutex and the PCB's.
void tcp_discardcb(tcpcb* tp);
// tcp_discardcb, then the PCB is detached (the caller's holds of its mutex go with it).
// Returns null.
tcpcb* tcp_close(tcpcb* tp);
// Sends a reset when synchronised, stores the error (60 becomes a stored soft error)
// as the socket's pending error, and closes. Returns null.
tcpcb* tcp_drop(tcpcb* tp, int error);
// Frees every connection's reassembly queue and SACK report (nothing calls it).
void tcp_drain();
// Stops the 2MSL, persist, keep, retransmit and probe timers (nothing calls it).
void tcp_canceltimers(tcpcb* tp);
// Cuts the congestion window to one segment (out of buffers); returns inp.
inpcb* tcp_quench(inpcb* inp, int error);

// A bare 40-byte segment (no options, no data) with the given ack, seq and flags.
// With m, a received segment whose first buffer is reused (the rest freed) and whose
// addresses and ports are swapped; without, the headers are copies of ipgen/th and the
// flags become ACK alone. Without a control block the answer goes out through the
// connection that received m. Returns ip_output's result; nothing is sent when no
// header buffer is free.
int tcp_respond(tcpcb* tp, const ip* ipgen, const tcphdr* th, mbuf* m, tcp_seq ack, tcp_seq seq, int flags);

// Fills the IPv4-format and TCP headers of a segment of the PCB's connection.
void tcpip_fillheaders(inpcb* inp, ip* iph, tcphdr* th);

// The headers of a connection's bare segment, for the keep-alive probe.
struct tcptemp {
    ip tt_ipgen;
    tcphdr tt_t;
};
// A template (null without memory); tcp_freetemplate frees it.
tcptemp* tcpip_maketemplate(inpcb* inp);
void tcp_freetemplate(tcptemp* t);

// Our timestamp clock (RFC 7323): the stack's ticks, one ahead, so that a segment sent
// in the clock's first tick is not echoed as 0, which means no echo (and no round-trip
// sample: a fresh stack would run its first transfer on the initial 3 s time-out).
uint32_t tcp_ts_now();

// The 16-bit ones'-complement sum of three 32-bit values.
uint16_t in_pseudo(uint32_t a, uint32_t b, uint32_t c);

// An initial send sequence number for the connection's four values.
tcp_seq tcp_new_isn(tcpcb* tp);
// A fresh secret at the next active open and the offset clock started (the offset grows
// with the ticks that pass, brought up to date whenever it is used); tcp_isn_stop stops
// the clock, tcp_isn_tick brings the offset up to date.
void tcp_isn_reset();
void tcp_isn_stop();
void tcp_isn_tick(void* unused);
uint32_t tcp_isn_offset();

// ---- tcp_output ----

// Sends what the connection should send now; 0 or an error number.
int tcp_output(tcpcb* tp);
// Arms the persist timer with the backed-off time-out.
void tcp_setpersist(tcpcb* tp);

// ---- segment size ----

// Sets the MSS and the buffer sizes and initial congestion values that go with it.
// offer: the MSS option of a received SYN, 0 without one, -1 before any SYN.
void tcp_mss(tcpcb* tp, int offer);
// The MSS this side offers.
int tcp_mssopt(const in_conninfo* inc);
// The MTU toward the peer (0: no route).
unsigned long tcp_maxmtu(const in_conninfo* inc);

// ---- input ----

void tcp_input(mbuf* m, int off0);
void tcp_dooptions(tcpcb* tp, tcpopt* to, const uint8_t* cp, int cnt, int is_syn, const tcphdr* th);
void tcp_xmit_timer(tcpcb* tp, int rtt);

// ---- selective acknowledgement ----

void tcp_clean_sackreport(tcpcb* tp);
void tcp_free_sackholes(tcpcb* tp);
// The hole to retransmit next (none when SACK is off); *sack_bytes_rexmt: the bytes of
// all holes already retransmitted.
sackhole* tcp_sack_output(tcpcb* tp, int* sack_bytes_rexmt);
// Moves snd_nxt past the ranges the peer reported as received.
void tcp_sack_adjust(tcpcb* tp);

}  // namespace xtcp
