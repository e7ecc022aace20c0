"""Writes DHCP packets made by scapy, an independent BOOTP/DHCP encoder, as
C arrays for the DHCP message tests.

Usage: make_dhcp_packets.py OUTPUT.h
"""
import sys

from scapy.all import BOOTP, DHCP, raw

VENDOR_CLASS = b"Quarn Vireo Proxy Auto-Discovery"
XID = 0x11223344


def request():
    # What a new request serialises to: every header field zero but op and
    # xid, then the vendor class identifier and the end option.
    return raw(BOOTP(op=1, htype=0, hlen=0, xid=XID, chaddr=b"")
               / DHCP(options=[(60, VENDOR_CLASS), "end"]))


def reply():
    # A server's answer carrying a proxy auto-configuration URL (option 252),
    # with its options out of code order and pad bytes after the end.
    return raw(BOOTP(op=2, xid=XID, yiaddr="192.0.2.10", siaddr="192.0.2.1",
                     chaddr=b"\x02\x00\x00\x00\x00\x01", sname=b"dhcp.example")
               / DHCP(options=[("message-type", "ack"),
                               (252, b"http://wpad.example/wpad.dat"),
                               ("server_id", "192.0.2.1"),
                               "end", "pad", "pad"]))


def emit(out, name, data):
    out.write(f"static const unsigned char {name}[] = {{\n")
    for i in range(0, len(data), 16):
        out.write("    " + ", ".join(f"0x{b:02x}" for b in data[i:i + 16]) + ",\n")
    out.write("};\n")


def main():
    with open(sys.argv[1], "w") as out:
        out.write("// Made by make_dhcp_packets.py from scapy's encoder; do not edit.\n")
        out.write("#pragma once\n\n")
        out.write(f"static const unsigned kScapyXid = 0x{XID:08x};\n")
        emit(out, "kScapyRequest", request())
        emit(out, "kScapyReply", reply())


if __name__ == "__main__":
    main()
