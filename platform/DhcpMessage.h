#pragma once

// DHCP messages for proxy auto-discovery: a request carrying the player's
// vendor class identifier, serialised in the BOOTP/DHCP wire format (a fixed
// 236-byte header, the magic cookie, then options as code, length, data),
// and received packets parsed back into a message with an ordered option
// list.
//
// Packets come from the network: parsing checks every length against the
// bytes that are left and never reads past the packet.

#include <cstddef>
#include <cstdint>

class DhcpOption {
public:
    static constexpr uint8_t kPad = 0;
    static constexpr uint8_t kEnd = 255;

    // Copies length bytes of data when both are given; otherwise no data.
    // The default option is an end option.
    DhcpOption(uint8_t code = kEnd, uint8_t length = 0, const uint8_t* data = nullptr);
    ~DhcpOption();

    DhcpOption(const DhcpOption&) = delete;
    DhcpOption& operator=(const DhcpOption&) = delete;

    // Reads one option at *cursor from *left bytes, advancing both. False,
    // with the cursor where it was, when no byte is left, when a code of 1
    // to 254 has no length byte, or its length is 0 or longer than what
    // follows.
    bool Parse(const uint8_t** cursor, size_t* left);

    // Bytes on the wire: 1 for pad and end, 2 + length otherwise.
    size_t WireSize() const;

    static DhcpOption* New(uint8_t code, uint8_t length, const uint8_t* data);
    static void Delete(DhcpOption* option);

    DhcpOption* next;
    uint8_t code;
    uint8_t length;
    uint8_t* data;
};

class DhcpMessage {
public:
    static constexpr uint8_t kBootRequest = 1;
    static constexpr uint8_t kBootReply = 2;
    static constexpr size_t kHeaderSize = 236;
    static constexpr size_t kMinimumSize = kHeaderSize + 4; // with the cookie
    static constexpr uint8_t kVendorClassIdentifier = 60;
    static const char kVendorClass[]; // "Quarn Vireo Proxy Auto-Discovery"

    // A message with the given op, a random transaction id, the magic
    // cookie and the options vendor class identifier and end.
    explicit DhcpMessage(uint8_t op);
    ~DhcpMessage();

    DhcpMessage(const DhcpMessage&) = delete;
    DhcpMessage& operator=(const DhcpMessage&) = delete;

    // A new buffer of *outSize bytes (free it with vxFree); null, with
    // *outSize 0, when memory cannot be had.
    uint8_t* Serialize(size_t* outSize) const;

    // Replaces the message's fields and options by those of the packet.
    // False for a packet shorter than 240 bytes, with a wrong cookie or with
    // a malformed option; the options read before the fault stay.
    bool Parse(const uint8_t* bytes, size_t size);

    // Pad options go to the end; any other option directly after the first
    // option with its code, else before the first with a higher code, else
    // at the end. The message owns the option from then on.
    void InsertOption(DhcpOption* option);
    DhcpOption* FindOption(uint8_t code) const;
    // The first option with the code at or after start (the head when start
    // is null).
    DhcpOption* FindOptionFrom(uint8_t code, DhcpOption* start) const;
    void ClearOptions();
    DhcpOption* FirstOption() const { return m_options; }

    // Whether this parsed message answers the request: a reply carrying the
    // request's transaction id. A request whose id could not be drawn from
    // the kernel's random source matches nothing, since a guessable id would
    // let anyone on the network answer it.
    bool IsReplyTo(const DhcpMessage& request) const;
    bool HasRandomXid() const { return m_xidRandom; }

    // Header fields, byte for byte as on the wire (multi-byte fields in
    // network order).
    uint8_t op;
    uint8_t htype;
    uint8_t hlen;
    uint8_t hops;
    uint8_t xid[4];
    uint8_t secs[2];
    uint8_t flags[2];
    uint8_t ciaddr[4];
    uint8_t yiaddr[4];
    uint8_t siaddr[4];
    uint8_t giaddr[4];
    uint8_t chaddr[16];
    uint8_t sname[64];
    uint8_t file[128];
    uint8_t cookie[4];

    static const uint8_t kMagicCookie[4];

private:
    DhcpOption* m_options;
    bool m_xidRandom;
};
