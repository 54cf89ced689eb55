"""The xtcp datagram format, written apart from the C++ stack: an IPv4-format header and
one TCP segment per UDP datagram, with the stack's whole-datagram checksum rule."""
