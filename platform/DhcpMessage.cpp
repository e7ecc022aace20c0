#include "platform/DhcpMessage.h"

#include "platform/PlatformRandom.h"
#include "vxgc/VXAlloc.h"

#include <cstring>
#include <new>

const char DhcpMessage::kVendorClass[] = "Quarn Vireo Proxy Auto-Discovery";
const uint8_t DhcpMessage::kMagicCookie[4] = {0x63, 0x82, 0x53, 0x63};

static_assert(sizeof(DhcpMessage::kVendorClass) - 1 == 32, "vendor class identifier is 32 bytes");

namespace {

// Walks the header fields in wire order, so that clearing, serialising and
// parsing share one table.
template <class M, class F>
void ForEachHeaderField(M& m, F&& f)
{
    decltype(&m.op) fields[] = {&m.op, &m.htype, &m.hlen, &m.hops, m.xid, m.secs, m.flags, m.ciaddr,
                         m.yiaddr, m.siaddr, m.giaddr, m.chaddr, m.sname, m.file};
    size_t sizes[] = {1, 1, 1, 1, sizeof m.xid, sizeof m.secs, sizeof m.flags, sizeof m.ciaddr,
                      sizeof m.yiaddr, sizeof m.siaddr, sizeof m.giaddr, sizeof m.chaddr,
                      sizeof m.sname, sizeof m.file};
    size_t offset = 0;
    for (size_t i = 0; i < sizeof sizes / sizeof sizes[0]; ++i) {
        f(fields[i], offset, sizes[i]);
        offset += sizes[i];
    }
}

bool HasLength(uint8_t code)
{
    return code != DhcpOption::kPad && code != DhcpOption::kEnd;
}

// Places options exactly where DhcpMessage::InsertOption would, for a list
// that only this index has built from empty, without walking the list: a
// packet from the network can hold tens of thousands of options, and a walk
// per option would take seconds. It relies on what InsertOption keeps true:
// the options other than pads stay sorted by code, so the first option with
// a code above c is the first of the smallest such code present.
class OptionIndex {
public:
    explicit OptionIndex(DhcpOption** head)
        : m_tail(head)
    {
    }

    void Insert(DhcpOption* option)
    {
        uint8_t code = option->code;
        DhcpOption** link = m_tail;
        if (code != DhcpOption::kPad) {
            if (m_first[code]) {
                link = &(*m_first[code])->next;
            } else {
                for (unsigned higher = code + 1u; higher <= 255; ++higher) {
                    if (m_first[higher]) {
                        link = m_first[higher];
                        break;
                    }
                }
            }
        }
        option->next = *link;
        *link = option;
        // The option now sits in the link that led to its successor.
        if (DhcpOption* after = option->next) {
            if (m_first[after->code] == link)
                m_first[after->code] = &option->next;
        } else {
            m_tail = &option->next;
        }
        if (code != DhcpOption::kPad && !m_first[code])
            m_first[code] = link;
    }

private:
    DhcpOption** m_tail;
    // The link that leads to the first option of each code (pads unused).
    DhcpOption** m_first[256] = {};
};

} // namespace

DhcpOption::DhcpOption(uint8_t code_, uint8_t length_, const uint8_t* data_)
    : next(nullptr)
    , code(code_)
    , length(0)
    , data(nullptr)
{
    if (length_ && data_) {
        data = static_cast<uint8_t*>(vxAlloc(length_));
        memcpy(data, data_, length_);
        length = length_;
    }
}

DhcpOption::~DhcpOption()
{
    if (data)
        vxFree(data);
}

DhcpOption* DhcpOption::New(uint8_t code, uint8_t length, const uint8_t* data)
{
    return new (vxAlloc(sizeof(DhcpOption))) DhcpOption(code, length, data);
}

void DhcpOption::Delete(DhcpOption* option)
{
    if (!option)
        return;
    option->~DhcpOption();
    vxFree(option);
}

bool DhcpOption::Parse(const uint8_t** cursor, size_t* left)
{
    if (*left < 1)
        return false;
    const uint8_t* p = *cursor;
    uint8_t newCode = p[0];
    size_t used = 1;
    if (HasLength(newCode)) {
        if (*left < 2)
            return false;
        uint8_t newLength = p[1];
        if (newLength == 0 || newLength > *left - 2)
            return false;
        if (data)
            vxFree(data);
        data = static_cast<uint8_t*>(vxAlloc(newLength));
        memcpy(data, p + 2, newLength);
        length = newLength;
        used = 2 + size_t(newLength);
    } else {
        if (data)
            vxFree(data);
        data = nullptr;
        length = 0;
    }
    code = newCode;
    *cursor = p + used;
    *left -= used;
    return true;
}

size_t DhcpOption::WireSize() const
{
    return HasLength(code) ? 2 + size_t(length) : 1;
}

DhcpMessage::DhcpMessage(uint8_t op_)
    : m_options(nullptr)
    , m_xidRandom(false)
{
    ForEachHeaderField(*this, [](uint8_t* field, size_t, size_t size) { memset(field, 0, size); });
    op = op_;
    // Replies are matched to the request by this id; drawn from the kernel
    // so that nobody on the network can predict it and answer first.
    m_xidRandom = PlatformGetRandomBytes(xid, sizeof xid);
    if (!m_xidRandom)
        memset(xid, 0, sizeof xid);
    memcpy(cookie, kMagicCookie, sizeof cookie);
    InsertOption(DhcpOption::New(kVendorClassIdentifier, sizeof(kVendorClass) - 1,
                                 reinterpret_cast<const uint8_t*>(kVendorClass)));
    InsertOption(DhcpOption::New(DhcpOption::kEnd, 0, nullptr));
}

DhcpMessage::~DhcpMessage()
{
    ClearOptions();
}

uint8_t* DhcpMessage::Serialize(size_t* outSize) const
{
    // At most 255 options of at most 257 bytes each can be inserted by a
    // parse of a packet, but the list itself is unbounded; the sum is
    // checked so that it cannot wrap.
    size_t size = kMinimumSize;
    for (DhcpOption* o = m_options; o; o = o->next) {
        size_t add = o->WireSize();
        if (size > SIZE_MAX - add) {
            *outSize = 0;
            return nullptr;
        }
        size += add;
    }
    uint8_t* buffer = static_cast<uint8_t*>(vxAlloc(size, 0, VXgc::kAllocCanFail));
    if (!buffer) {
        *outSize = 0;
        return nullptr;
    }
    ForEachHeaderField(*this, [buffer](const uint8_t* field, size_t offset, size_t fieldSize) { memcpy(buffer + offset, field, fieldSize); });
    memcpy(buffer + kHeaderSize, cookie, sizeof cookie);
    uint8_t* p = buffer + kMinimumSize;
    for (DhcpOption* o = m_options; o; o = o->next) {
        *p++ = o->code;
        if (HasLength(o->code)) {
            *p++ = o->length;
            if (o->length) {
                memcpy(p, o->data, o->length);
                p += o->length;
            }
        }
    }
    *outSize = size;
    return buffer;
}

bool DhcpMessage::Parse(const uint8_t* bytes, size_t size)
{
    ClearOptions();
    if (!bytes || size < kMinimumSize)
        return false;
    ForEachHeaderField(*this, [bytes](uint8_t* field, size_t offset, size_t fieldSize) { memcpy(field, bytes + offset, fieldSize); });
    // A parsed message's id is whatever the sender put there.
    m_xidRandom = false;
    memcpy(cookie, bytes + kHeaderSize, sizeof cookie);
    if (memcmp(cookie, kMagicCookie, sizeof cookie) != 0)
        return false;

    const uint8_t* cursor = bytes + kMinimumSize;
    size_t left = size - kMinimumSize;
    OptionIndex index(&m_options);
    while (left > 0) {
        DhcpOption* option = DhcpOption::New(DhcpOption::kEnd, 0, nullptr);
        if (!option->Parse(&cursor, &left)) {
            DhcpOption::Delete(option);
            return false;
        }
        index.Insert(option);
    }
    return true;
}

void DhcpMessage::InsertOption(DhcpOption* option)
{
    if (!option)
        return;
    option->next = nullptr;
    DhcpOption** link = &m_options;
    if (option->code != DhcpOption::kPad) {
        while (*link) {
            DhcpOption* o = *link;
            if (o->code == option->code) {
                link = &o->next;
                break;
            }
            if (o->code > option->code)
                break;
            link = &o->next;
        }
    } else {
        while (*link)
            link = &(*link)->next;
    }
    option->next = *link;
    *link = option;
}

DhcpOption* DhcpMessage::FindOption(uint8_t code) const
{
    return FindOptionFrom(code, nullptr);
}

DhcpOption* DhcpMessage::FindOptionFrom(uint8_t code, DhcpOption* start) const
{
    for (DhcpOption* o = start ? start : m_options; o; o = o->next) {
        if (o->code == code)
            return o;
    }
    return nullptr;
}

void DhcpMessage::ClearOptions()
{
    while (DhcpOption* o = m_options) {
        m_options = o->next;
        DhcpOption::Delete(o);
    }
}

bool DhcpMessage::IsReplyTo(const DhcpMessage& request) const
{
    return request.m_xidRandom && op == kBootReply && memcmp(xid, request.xid, sizeof xid) == 0;
}
