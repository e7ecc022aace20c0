#include "BuiltinTestSupport.h"
#include "tervinx/builtin/ByteArrayObject.h"
#include "tervinx/runtime/AtomConversions.h"
#include "tervinx/runtime/AvmCore.h"

#include <cmath>
#include <cstring>

using namespace tervinx;
using namespace tervinxTest;

namespace {

using Bytes = std::vector<uint8_t>;

class ByteArrayTest : public ObjectTest {
protected:
    // Runs body with a fresh script byte array.
    void withBytes(const std::function<void(AvmCore*, ByteArrayObject*)>& body)
    {
        withToplevel([&](AvmCore* core, Toplevel* toplevel) {
            vt = nativeVTable(core, toplevel, "ByteArray", sizeof(ByteArrayObject));
            body(core, newBytes());
        });
    }
    ByteArrayObject* newBytes() { return newNativeObject<ByteArrayObject>(vt); }

    static Bytes content(ByteArrayObject* b)
    {
        const uint8_t* d = b->byteArray().data();
        return Bytes(d, d + b->get_length());
    }
    static void fill(ByteArrayObject* b, const Bytes& bytes)
    {
        b->set_length(0);
        b->byteArray().write(bytes.data(), uint32_t(bytes.size()));
        b->set_position(0);
    }
    static String* str(AvmCore* core, const char* utf8)
    {
        return core->newStringUTF8(reinterpret_cast<const uint8_t*>(utf8));
    }

    VTable* vt = nullptr;
};

TEST_F(ByteArrayTest, NumbersTakeTheStreamsByteOrder)
{
    withBytes([&](AvmCore* core, ByteArrayObject* b) {
        struct Case {
            const char* endian;
            Bytes intBytes;
            Bytes shortBytes;
            Bytes doubleBytes; // 1.5
        } cases[] = {
            { "bigEndian", { 1, 2, 3, 4 }, { 0xFE, 0xDC }, { 0x3F, 0xF8, 0, 0, 0, 0, 0, 0 } },
            { "littleEndian", { 4, 3, 2, 1 }, { 0xDC, 0xFE }, { 0, 0, 0, 0, 0, 0, 0xF8, 0x3F } },
        };
        for (const Case& c : cases) {
            b->clear();
            b->set_endian(str(core, c.endian));
            EXPECT_EQ(text(b->get_endian()), c.endian);
            b->writeInt(0x01020304);
            b->writeShort(0xFEDC);
            b->writeDouble(1.5);
            b->writeFloat(-0.25);
            Bytes expected = c.intBytes;
            expected.insert(expected.end(), c.shortBytes.begin(), c.shortBytes.end());
            expected.insert(expected.end(), c.doubleBytes.begin(), c.doubleBytes.end());
            Bytes all = content(b);
            EXPECT_EQ(Bytes(all.begin(), all.begin() + 14), expected) << c.endian;
            b->set_position(0);
            EXPECT_EQ(b->readInt(), 0x01020304);
            EXPECT_EQ(b->readShort(), int16_t(0xFEDC));
            EXPECT_EQ(b->readDouble(), 1.5);
            EXPECT_EQ(b->readFloat(), -0.25);
            b->set_position(4);
            EXPECT_EQ(b->readUnsignedShort(), 0xFEDCu);
        }
    });
}

TEST_F(ByteArrayTest, GrowthAndPosition)
{
    withBytes([&](AvmCore*, ByteArrayObject* b) {
        b->writeByte(7);
        EXPECT_EQ(b->byteArray().capacity(), 4096u);
        EXPECT_EQ(b->get_length(), 1u);

        ByteArrayObject* c = newBytes();
        c->set_position(10);
        c->writeByte(-1);
        EXPECT_EQ(content(c), Bytes({ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF }));
        EXPECT_EQ(c->get_bytesAvailable(), 0u);
        c->set_position(100); // past the end: nothing available, not a wrap
        EXPECT_EQ(c->get_bytesAvailable(), 0u);
        c->set_length(3);
        EXPECT_EQ(c->get_position(), 3u);
    });
}

TEST_F(ByteArrayTest, HostileSizesAndReadsPastTheEnd)
{
    withBytes([&](AvmCore* core, ByteArrayObject* b) {
        EXPECT_EQ(catchScriptError(core, [&] { b->set_length(0xFFFFFFFFu); }).errorID, 1000);
        EXPECT_EQ(catchScriptError(core, [&] { b->setUintProperty(0xFFFFFFFFu, intToAtom(core, 1)); }).errorID, 1000);
        b->set_position(0xFFFFFFFEu);
        EXPECT_EQ(catchScriptError(core, [&] { b->writeInt(1); }).errorID, 1000);
        EXPECT_EQ(b->get_length(), 0u);

        fill(b, { 1, 2, 3 });
        b->set_position(1);
        EXPECT_EQ(catchScriptError(core, [&] { b->readInt(); }).errorID, 2030);
        EXPECT_EQ(b->get_position(), 1u); // a failed read does not move
        EXPECT_EQ(catchScriptError(core, [&] { b->readUTFBytes(0xFFFFFFFFu); }).errorID, 2030);
        EXPECT_EQ(catchScriptError(core, [&] { b->readDouble(); }).errorID, 2030);
        EXPECT_EQ(b->readUnsignedShort(), 0x0203u);
    });
}

TEST_F(ByteArrayTest, UTFText)
{
    withBytes([&](AvmCore* core, ByteArrayObject* b) {
        struct Case {
            Bytes bytes;
            const char* expected;
        } cases[] = {
            { { 0xEF, 0xBB, 0xBF }, "" },               // the mark alone
            { { 0xEF, 0xBB }, "\xC3\xAF\xC2\xBB" },     // two bytes of it are text
            { { 'a', 0, 'b' }, "a" },                  // ends at the zero byte
            { { 0xEF, 0xBB, 0xBF, 'h', 0xC3, 0xA9 }, "h\xC3\xA9" },
            { {}, "" },
        };
        for (const Case& c : cases) {
            fill(b, c.bytes);
            EXPECT_EQ(text(b->readUTFBytes(uint32_t(c.bytes.size()))), c.expected);
            EXPECT_EQ(b->get_bytesAvailable(), 0u);
        }

        // Multibyte text round trips, its length in the stream's byte order.
        const char* sample = "h\xC3\xA9llo \xE2\x82\xAC \xF0\x9F\x98\x80";
        size_t n = std::strlen(sample);
        for (const char* endian : { "bigEndian", "littleEndian" }) {
            b->clear();
            b->set_endian(str(core, endian));
            b->writeUTF(str(core, sample));
            Bytes all = content(b);
            ASSERT_EQ(all.size(), n + 2);
            uint32_t prefix = endian[0] == 'b' ? uint32_t(all[0] << 8 | all[1]) : uint32_t(all[1] << 8 | all[0]);
            EXPECT_EQ(prefix, n);
            EXPECT_EQ(std::memcmp(all.data() + 2, sample, n), 0);
            b->set_position(0);
            EXPECT_EQ(text(b->readUTF()), sample);
        }

        // The 16-bit prefix holds at most 65535 bytes.
        std::string longest(65535, 'x');
        b->clear();
        b->writeUTF(str(core, longest.c_str()));
        EXPECT_EQ(b->get_length(), 65537u);
        std::string tooLong(65536, 'x');
        b->clear();
        EXPECT_EQ(catchScriptError(core, [&] { b->writeUTF(str(core, tooLong.c_str())); }).errorID, 2006);
        EXPECT_EQ(b->get_length(), 0u);
        EXPECT_EQ(catchScriptError(core, [&] { b->writeUTF(nullptr); }).errorID, 2007);
        EXPECT_EQ(catchScriptError(core, [&] { b->writeUTFBytes(nullptr); }).errorID, 2007);
        b->writeUTFBytes(str(core, "ab"));
        EXPECT_EQ(content(b), Bytes({ 'a', 'b' }));
    });
}

TEST_F(ByteArrayTest, ToStringReadsTheByteOrderMarks)
{
    withBytes([&](AvmCore*, ByteArrayObject* b) {
        struct Case {
            Bytes bytes;
            const char* expected;
        } cases[] = {
            { { 0xEF, 0xBB, 0xBF, 'o', 'k' }, "ok" },
            { { 0xFE, 0xFF, 0, 'h', 0x20, 0xAC }, "h\xE2\x82\xAC" },
            { { 0xFF, 0xFE, 'h', 0, 0xAC, 0x20, 'x' }, "h\xE2\x82\xAC" }, // an odd byte is left out
            { { 'p', 'l', 'a', 'i', 'n' }, "plain" },
            { {}, "" },
        };
        for (const Case& c : cases) {
            fill(b, c.bytes);
            b->set_position(uint32_t(c.bytes.size())); // the whole buffer regardless
            EXPECT_EQ(text(b->_toString()), c.expected);
        }
    });
}

TEST_F(ByteArrayTest, ReadBytesAndWriteBytes)
{
    withBytes([&](AvmCore* core, ByteArrayObject* b) {
        ByteArrayObject* target = newBytes();
        fill(b, { 1, 2, 3, 4, 5 });
        b->set_position(1);
        b->readBytes(target, 2, 0); // 0: everything available
        EXPECT_EQ(content(target), Bytes({ 0, 0, 2, 3, 4, 5 }));
        EXPECT_EQ(b->get_bytesAvailable(), 0u);

        b->set_position(3);
        ByteArrayObject* untouched = newBytes();
        EXPECT_EQ(catchScriptError(core, [&] { b->readBytes(untouched, 0, 3); }).errorID, 2030);
        EXPECT_EQ(untouched->get_length(), 0u);
        EXPECT_EQ(b->get_position(), 3u);
        EXPECT_EQ(catchScriptError(core, [&] { b->readBytes(untouched, 0xFFFFFFFFu, 2); }).errorID, 2006);
        EXPECT_EQ(catchScriptError(core, [&] { b->readBytes(nullptr, 0, 0); }).errorID, 2007);

        // Into itself: the source may move while the target grows.
        b->set_position(0);
        b->readBytes(b, 5000, 5);
        EXPECT_EQ(b->get_length(), 5005u);
        EXPECT_EQ(b->getUintProperty(5004), intToAtom(core, 5));

        ByteArrayObject* src = newBytes();
        fill(src, { 9, 8, 7 });
        ByteArrayObject* out = newBytes();
        EXPECT_EQ(catchScriptError(core, [&] { out->writeBytes(src, 0, 5); }).errorID, 2006);
        EXPECT_EQ(catchScriptError(core, [&] { out->writeBytes(src, 4, 0); }).errorID, 2006);
        EXPECT_EQ(catchScriptError(core, [&] { out->writeBytes(nullptr, 0, 0); }).errorID, 2007);
        out->writeBytes(src, 3, 0); // nothing left to write
        EXPECT_EQ(out->get_length(), 0u);
        out->writeBytes(src, 1, 0);
        out->writeBytes(src, 0, 1);
        EXPECT_EQ(content(out), Bytes({ 8, 7, 9 }));

        // Appending an array to itself reads from the block it outgrows.
        ByteArrayObject* self = newBytes();
        std::vector<uint8_t> page(4096, 0x5A);
        fill(self, page);
        self->set_position(4096);
        self->writeBytes(self, 0, 0);
        EXPECT_EQ(content(self), Bytes(8192, 0x5A));
    });
}

TEST_F(ByteArrayTest, IndexedBytes)
{
    withBytes([&](AvmCore* core, ByteArrayObject* b) {
        b->setAtomProperty(intToAtom(core, 2), intToAtom(core, 0x1FF));
        EXPECT_EQ(content(b), Bytes({ 0, 0, 0xFF }));
        EXPECT_EQ(b->getAtomProperty(str(core, "2")->toAtom()), intToAtom(core, 255));
        EXPECT_EQ(b->getAtomProperty(intToAtom(core, 3)), undefinedAtom);
        EXPECT_TRUE(b->hasAtomProperty(intToAtom(core, 1)));
        EXPECT_FALSE(b->hasUintProperty(3));
        b->setUintProperty(0, str(core, "-1")->toAtom());
        EXPECT_EQ(b->readUnsignedByte(), 255u);
    });
}

TEST_F(ByteArrayTest, EndianAndEncodingSetters)
{
    withBytes([&](AvmCore* core, ByteArrayObject* b) {
        EXPECT_EQ(b->get_objectEncoding(), 3u);
        b->set_objectEncoding(0);
        EXPECT_EQ(b->get_objectEncoding(), 0u);
        EXPECT_EQ(catchScriptError(core, [&] { b->set_objectEncoding(1); }).errorID, 2008);
        EXPECT_EQ(catchScriptError(core, [&] { b->set_endian(str(core, "BigEndian")); }).errorID, 2008);
        EXPECT_EQ(catchScriptError(core, [&] { b->set_endian(nullptr); }).errorID, 2007);
        EXPECT_EQ(text(b->get_endian()), "bigEndian");
        // The VM's own toplevel serialises nothing.
        EXPECT_EQ(catchScriptError(core, [&] { b->writeObject(undefinedAtom); }).errorID, 1508);
        EXPECT_EQ(catchScriptError(core, [&] { b->readMultiByte(1, nullptr); }).errorID, 2007);
        EXPECT_EQ(catchScriptError(core, [&] { b->writeMultiByte(str(core, "a"), nullptr); }).errorID, 2007);
    });
}

// Python's zlib is the reference for both stream forms.
TEST_F(ByteArrayTest, CompressionAgreesWithPythonsZlib)
{
    Bytes sample;
    for (int i = 0; i < 20000; i++)
        sample.push_back(uint8_t((i * 7) % 251 ^ (i >> 5)));
    struct Form {
        const char* algorithm;
        int wbits;
    } forms[] = { { "zlib", 15 }, { "deflate", -15 } };
    withBytes([&](AvmCore* core, ByteArrayObject* b) {
        for (const Form& f : forms) {
            std::string wbits = std::to_string(f.wbits);
            fill(b, sample);
            b->_compress(str(core, f.algorithm));
            EXPECT_EQ(b->get_position(), b->get_length());
            EXPECT_LT(b->get_length(), sample.size());
            Bytes inflated = runPython(
                "import sys,zlib; sys.stdout.buffer.write(zlib.decompress(sys.stdin.buffer.read(), " + wbits + "))",
                content(b));
            EXPECT_EQ(inflated, sample) << f.algorithm;

            Bytes theirs = runPython("import sys,zlib; c=zlib.compressobj(6, zlib.DEFLATED, " + wbits +
                    "); sys.stdout.buffer.write(c.compress(sys.stdin.buffer.read()) + c.flush())",
                sample);
            ASSERT_FALSE(theirs.empty());
            fill(b, theirs);
            b->set_position(5);
            b->_uncompress(str(core, f.algorithm));
            EXPECT_EQ(b->get_position(), 0u);
            EXPECT_EQ(content(b), sample) << f.algorithm;

            // A truncated stream fails and leaves the content as it was.
            Bytes cut(theirs.begin(), theirs.begin() + long(theirs.size() / 2));
            fill(b, cut);
            b->set_position(3);
            EXPECT_EQ(catchScriptError(core, [&] { b->_uncompress(str(core, f.algorithm)); }).errorID, 2058);
            EXPECT_EQ(content(b), cut);
            EXPECT_EQ(b->get_position(), 3u);
        }
        b->clear();
        b->_compress(str(core, "zlib"));
        b->_uncompress(str(core, "deflate"));
        EXPECT_EQ(b->get_length(), 0u);
        fill(b, { 1, 2, 3 });
        EXPECT_EQ(catchScriptError(core, [&] { b->_compress(str(core, "lzma")); }).errorID, 2058);
        EXPECT_EQ(catchScriptError(core, [&] { b->_uncompress(str(core, "ZLIB")); }).errorID, 2058);
        EXPECT_EQ(catchScriptError(core, [&] { b->_compress(nullptr); }).errorID, 2007);
        EXPECT_EQ(catchScriptError(core, [&] { b->_uncompress(str(core, "zlib")); }).errorID, 2058);
        EXPECT_EQ(content(b), Bytes({ 1, 2, 3 }));
    });
}

} // namespace
