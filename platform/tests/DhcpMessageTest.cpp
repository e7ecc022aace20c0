#include "platform/DhcpMessage.h"

#include "vxgc/VXAlloc.h"

#include "DhcpPackets.h" // made by scapy at build time

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Serialized(const DhcpMessage& m)
{
    size_t size = 0;
    uint8_t* bytes = m.Serialize(&size);
    std::vector<uint8_t> out(bytes, bytes + size);
    vxFree(bytes);
    return out;
}

std::vector<int> Codes(const DhcpMessage& m)
{
    std::vector<int> codes;
    for (DhcpOption* o = m.FirstOption(); o; o = o->next)
        codes.push_back(o->code);
    return codes;
}

void PutXid(std::vector<uint8_t>& packet, const uint8_t xid[4])
{
    memcpy(packet.data() + 4, xid, 4);
}

TEST(DhcpMessage, NewRequestMatchesAnIndependentEncoder)
{
    DhcpMessage request(DhcpMessage::kBootRequest);
    std::vector<uint8_t> bytes = Serialized(request);
    ASSERT_EQ(bytes.size(), 275u);

    // scapy's request differs only in its transaction id.
    std::vector<uint8_t> expected(kScapyRequest, kScapyRequest + sizeof kScapyRequest);
    PutXid(expected, request.xid);
    EXPECT_EQ(bytes, expected);
}

TEST(DhcpMessage, TransactionIdsAreRandomAndMatchReplies)
{
    DhcpMessage a(DhcpMessage::kBootRequest);
    DhcpMessage b(DhcpMessage::kBootRequest);
    ASSERT_TRUE(a.HasRandomXid());
    EXPECT_NE(memcmp(a.xid, b.xid, 4), 0); // one chance in 2^32 of a clash

    std::vector<uint8_t> packet(kScapyReply, kScapyReply + sizeof kScapyReply);
    DhcpMessage reply(DhcpMessage::kBootReply);
    PutXid(packet, a.xid);
    ASSERT_TRUE(reply.Parse(packet.data(), packet.size()));
    EXPECT_TRUE(reply.IsReplyTo(a));
    EXPECT_FALSE(reply.IsReplyTo(b));
    // A parsed message's id was chosen by its sender: nothing answers it.
    EXPECT_FALSE(a.IsReplyTo(reply));

    // Our own request echoed back is no reply.
    std::vector<uint8_t> echo = Serialized(a);
    DhcpMessage echoed(DhcpMessage::kBootReply);
    ASSERT_TRUE(echoed.Parse(echo.data(), echo.size()));
    EXPECT_FALSE(echoed.IsReplyTo(a));
}

TEST(DhcpMessage, ParsesAServersReply)
{
    DhcpMessage m(DhcpMessage::kBootRequest);
    ASSERT_TRUE(m.Parse(kScapyReply, sizeof kScapyReply));
    EXPECT_EQ(m.op, DhcpMessage::kBootReply);
    EXPECT_EQ(m.htype, 1);
    EXPECT_EQ(m.hlen, 6);
    const uint8_t xid[4] = {0x11, 0x22, 0x33, 0x44};
    EXPECT_EQ(memcmp(m.xid, xid, 4), 0);
    const uint8_t yiaddr[4] = {192, 0, 2, 10};
    EXPECT_EQ(memcmp(m.yiaddr, yiaddr, 4), 0);
    EXPECT_EQ(m.chaddr[0], 0x02);
    EXPECT_EQ(m.chaddr[5], 0x01);
    EXPECT_STREQ(reinterpret_cast<const char*>(m.sname), "dhcp.example");

    // Sorted by code; the pads after the end option go to the back.
    EXPECT_EQ(Codes(m), (std::vector<int>{53, 54, 252, 255, 0, 0}));
    DhcpOption* pac = m.FindOption(252);
    ASSERT_NE(pac, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(pac->data), pac->length), "http://wpad.example/wpad.dat");
    EXPECT_EQ(m.FindOption(60), nullptr); // the message's own options were replaced

    // Serialising gives back the packet's bytes in the list's order.
    std::vector<uint8_t> again = Serialized(m);
    EXPECT_EQ(again.size(), sizeof kScapyReply);
    EXPECT_EQ(memcmp(again.data(), kScapyReply, DhcpMessage::kMinimumSize), 0);
}

TEST(DhcpMessage, RejectsMalformedPackets)
{
    std::vector<uint8_t> base(kScapyReply, kScapyReply + DhcpMessage::kMinimumSize);
    struct Case {
        const char* what;
        std::vector<uint8_t> tail;
        size_t truncateTo; // 0: whole packet
        size_t cookieByte;  // index of a cookie byte to change, or 0
        std::vector<int> kept;
    };
    const Case cases[] = {
        {"239 bytes", {}, 239, 0, {}},
        {"wrong cookie", {}, 0, 239, {}},
        {"zero-length option", {1, 4, 255, 255, 255, 0, 3, 0}, 0, 0, {1}},
        {"length past the end", {3, 5, 1, 2, 3, 4}, 0, 0, {}},
        {"code without a length", {255, 0, 12}, 0, 0, {255, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> packet = base;
        packet.insert(packet.end(), c.tail.begin(), c.tail.end());
        if (c.truncateTo)
            packet.resize(c.truncateTo);
        if (c.cookieByte)
            packet[c.cookieByte] = 0x64;
        DhcpMessage m(DhcpMessage::kBootRequest);
        EXPECT_FALSE(m.Parse(packet.data(), packet.size()));
        EXPECT_EQ(Codes(m), c.kept); // options before the fault stay
    }

    // Only the cookie and nothing else: a valid message without options.
    DhcpMessage empty(DhcpMessage::kBootRequest);
    EXPECT_TRUE(empty.Parse(base.data(), base.size()));
    EXPECT_EQ(empty.FirstOption(), nullptr);
    EXPECT_FALSE(empty.Parse(nullptr, 0));
}

TEST(DhcpOption, ParseLeavesTheCursorOnFailure)
{
    struct Case {
        std::vector<uint8_t> bytes;
        bool ok;
        size_t used;
    };
    const Case cases[] = {
        {{}, false, 0},
        {{0}, true, 1},
        {{255, 7}, true, 1},
        {{1}, false, 0},
        {{1, 0}, false, 0},
        {{1, 2, 9}, false, 0},
        {{1, 2, 9, 8}, true, 4},
        {{254, 1, 7, 99}, true, 3},
    };
    for (const Case& c : cases) {
        const uint8_t* cursor = c.bytes.data();
        size_t left = c.bytes.size();
        DhcpOption o;
        EXPECT_EQ(o.Parse(&cursor, &left), c.ok) << testing::PrintToString(c.bytes);
        EXPECT_EQ(size_t(cursor - c.bytes.data()), c.used);
        EXPECT_EQ(left, c.bytes.size() - c.used);
    }
}

TEST(DhcpMessage, InsertKeepsCodeOrder)
{
    DhcpMessage m(DhcpMessage::kBootRequest);
    m.ClearOptions();
    EXPECT_EQ(m.FirstOption(), nullptr);

    const uint8_t first = 'a', second = 'b', third = 'c';
    DhcpOption* a = DhcpOption::New(53, 1, &first);
    m.InsertOption(a);
    m.InsertOption(DhcpOption::New(1, 1, &first));
    DhcpOption* b = DhcpOption::New(53, 1, &second);
    m.InsertOption(b);
    EXPECT_EQ(Codes(m), (std::vector<int>{1, 53, 53}));
    EXPECT_EQ(m.FindOption(53), a);
    EXPECT_EQ(m.FindOptionFrom(53, a->next), b);

    // A pad goes to the end, past higher codes, and stays behind later
    // options with no higher code before it; a third 53 goes directly after
    // the first one.
    m.InsertOption(DhcpOption::New(0, 0, nullptr));
    m.InsertOption(DhcpOption::New(255, 0, nullptr));
    DhcpOption* c = DhcpOption::New(53, 1, &third);
    m.InsertOption(c);
    EXPECT_EQ(Codes(m), (std::vector<int>{1, 53, 53, 53, 0, 255}));
    EXPECT_EQ(a->next, c);
    EXPECT_EQ(c->next, b);
    EXPECT_EQ(m.FindOptionFrom(53, nullptr), a);
    EXPECT_EQ(m.FindOptionFrom(1, a), nullptr);

    std::vector<uint8_t> bytes = Serialized(m);
    const uint8_t options[] = {1, 1, 'a', 53, 1, 'a', 53, 1, 'c', 53, 1, 'b', 0, 255};
    ASSERT_EQ(bytes.size(), DhcpMessage::kMinimumSize + sizeof options);
    EXPECT_EQ(memcmp(bytes.data() + DhcpMessage::kMinimumSize, options, sizeof options), 0);
}

// Parsing places options where InsertOption would, one after another: checked
// on packets that mix pads, repeated codes and codes in every order, and on a
// packet of the largest datagram's size full of pads, which once took seconds.
TEST(DhcpMessage, ParseOrdersOptionsAsInsertDoes)
{
    std::vector<uint8_t> base(kScapyReply, kScapyReply + DhcpMessage::kMinimumSize);
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t range) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % range;
    };
    const uint8_t codes[] = {0, 0, 1, 2, 3, 53, 54, 252, 254, 255};
    for (size_t count : {size_t(1), size_t(7), size_t(40), size_t(300), size_t(3000)}) {
        SCOPED_TRACE(count);
        std::vector<uint8_t> packet = base;
        DhcpMessage inserted(DhcpMessage::kBootRequest);
        inserted.ClearOptions();
        for (size_t i = 0; i < count; ++i) {
            // Few codes for the small packets (many repeats), all codes then.
            uint8_t code = count < 300 ? codes[next(sizeof codes)] : uint8_t(next(256));
            packet.push_back(code);
            uint8_t value = uint8_t(i);
            if (code == DhcpOption::kPad || code == DhcpOption::kEnd) {
                inserted.InsertOption(DhcpOption::New(code, 0, nullptr));
            } else {
                packet.push_back(1);
                packet.push_back(value);
                inserted.InsertOption(DhcpOption::New(code, 1, &value));
            }
        }
        DhcpMessage parsed(DhcpMessage::kBootRequest);
        ASSERT_TRUE(parsed.Parse(packet.data(), packet.size()));
        std::vector<uint8_t> parsedBytes = Serialized(parsed);
        std::vector<uint8_t> insertedBytes = Serialized(inserted);
        ASSERT_EQ(parsedBytes.size(), insertedBytes.size());
        EXPECT_TRUE(std::equal(parsedBytes.begin() + DhcpMessage::kMinimumSize, parsedBytes.end(),
                               insertedBytes.begin() + DhcpMessage::kMinimumSize));
    }

    std::vector<uint8_t> pads = base;
    pads.resize(65507, DhcpOption::kPad);
    DhcpMessage parsed(DhcpMessage::kBootRequest);
    ASSERT_TRUE(parsed.Parse(pads.data(), pads.size()));
    EXPECT_EQ(Serialized(parsed), pads);
}

} // namespace
