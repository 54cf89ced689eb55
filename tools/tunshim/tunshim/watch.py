"""What the shim sees of each side's TCP: segments carrying SACK blocks and
retransmissions, split by whether the receiver had been sending duplicate ACKs (three,
or one with a SACK block) since its last new acknowledgement, which is what a fast
retransmit answers, or not (a retransmission time-out, or NewReno's partial ACK)."""

import struct

FIN, SYN, RST, ACK = 0x01, 0x02, 0x04, 0x10
SACK_KIND = 5
DUPACK_THRESHOLD = 3


def seq_lt(a, b):
    return ((a - b) & 0xFFFFFFFF) >= 0x80000000


def has_sack_block(options):
    i = 0
    while i < len(options):
        kind = options[i]
        if kind == 0:
            return False
        if kind == 1:
            i += 1
            continue
        if i + 1 >= len(options) or options[i + 1] < 2:
            return False
        if kind == SACK_KIND and options[i + 1] >= 10:
            return True
        i += options[i + 1]
    return False


class Sender:
    """One side's segments as the shim takes them in (before any injected drop)."""

    FIELDS = ("segments", "data", "sack", "retrans", "retrans_after_dupacks", "dupacks", "lost")

    def __init__(self, name):
        self.name = name
        self.counts = dict.fromkeys(self.FIELDS, 0)
        self.high_end = None      # highest sequence number sent, plus one
        self.last_ack = None      # as the receiver of the other side
        self.last_window = None
        self.dupacks = 0
        self.sacked_since_ack = False

    def signals_loss(self):
        return self.dupacks >= DUPACK_THRESHOLD or self.sacked_since_ack

    def observe(self, packet, receiver):
        """packet: an IPv4/TCP packet with a 20-byte header; receiver: the other side."""
        seq, ack, offset_byte, flags, window = struct.unpack_from("!IIBBH", packet, 24)
        header_end = 20 + (offset_byte >> 4) * 4
        payload = len(packet) - header_end
        sack = has_sack_block(packet[40:header_end])
        c = self.counts
        c["segments"] += 1
        c["sack"] += sack
        if flags & ACK and not flags & RST:
            if self.last_ack is None or seq_lt(self.last_ack, ack):
                self.last_ack, self.dupacks, self.sacked_since_ack = ack, 0, False
            elif ack == self.last_ack and window == self.last_window and payload == 0 and not flags & (SYN | FIN):
                self.dupacks += 1
                c["dupacks"] += 1
                self.sacked_since_ack = self.sacked_since_ack or sack
            self.last_window = window
        length = payload + (1 if flags & SYN else 0) + (1 if flags & FIN else 0)
        if length == 0 or flags & RST:
            return
        c["data"] += payload > 0
        end = (seq + length) & 0xFFFFFFFF
        if self.high_end is not None and seq_lt(seq, self.high_end):
            c["retrans"] += 1
            c["retrans_after_dupacks"] += receiver.signals_loss()
        if self.high_end is None or seq_lt(self.high_end, end):
            self.high_end = end

    def stats_line(self):
        return "SHIM STATS %s %s" % (self.name, " ".join("%s=%d" % kv for kv in self.counts.items()))
