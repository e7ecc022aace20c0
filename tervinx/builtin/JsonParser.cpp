#include "tervinx/builtin/JsonParser.h"

#include "tervinx/builtin/HexDigit.h"
#include "tervinx/runtime/AvmCore.h"
#include "tervinx/runtime/Exception.h"
#include "tervinx/runtime/StUTF8String.h"
#include "tervinx/runtime/String.h"
#include "tervinx/runtime/Toplevel.h"
#include "vxgc/VXAlloc.h"

#include <cmath>
#include <cstring>

namespace tervinx {

namespace {

constexpr int32_t kJsonSyntaxError = 1132;

// Token kinds: the punctuation itself, or one of these.
enum : uint8_t {
    kTokenEnd = 0,
    kTokenString = '"',
    kTokenNumber = '0',
    kTokenFalse = 'f',
    kTokenNull = 'n',
    kTokenTrue = 't',
};

class JsonParser {
public:
    JsonParser(Toplevel* toplevel, String* text, const char* utf8, int32_t length, JsonValueBuilder& builder)
        : m_toplevel(toplevel)
        , m_core(toplevel->core())
        , m_text(text)
        , m_utf8(utf8)
        , m_end(length)
        , m_builder(builder)
    {
    }

    Atom parseWhole()
    {
        next();
        Atom value = parseValue();
        if (m_token != kTokenEnd)
            fail();
        return value;
    }

private:
    [[noreturn]] void fail() { m_toplevel->throwError(kJsonSyntaxError); }

    void stackCheck()
    {
        uintptr_t sp = uintptr_t(__builtin_frame_address(0));
        if (m_core->stackCheckLimit && sp < m_core->stackCheckLimit) {
            m_core->handleStackOverflow(m_toplevel);
            m_toplevel->throwError(1023);
        }
    }

    // The text of bytes [from, to) of the UTF-8 copy: a substring while
    // byte and character indexes still agree.
    String* cut(int32_t from, int32_t to)
    {
        if (m_asciiSoFar)
            return m_text->substring(from, to);
        return m_core->newStringUTF8(reinterpret_cast<const uint8_t*>(m_utf8 + from), to - from);
    }

    bool isDigit(int32_t at) const { return at < m_end && m_utf8[at] >= '0' && m_utf8[at] <= '9'; }

    int32_t digitsFrom(int32_t at) const
    {
        int32_t start = at;
        while (isDigit(at))
            at++;
        return at - start;
    }

    void next()
    {
        while (m_position < m_end) {
            char c = m_utf8[m_position];
            if (c != '\t' && c != '\n' && c != '\r' && c != ' ')
                break;
            m_position++;
        }
        if (m_position >= m_end) {
            m_token = kTokenEnd;
            return;
        }
        char c = m_utf8[m_position];
        switch (c) {
        case '"':
            readString();
            return;
        case ',': case ':': case '[': case ']': case '{': case '}':
            m_token = uint8_t(c);
            m_position++;
            return;
        case 'f':
            readWord("false", kTokenFalse);
            return;
        case 'n':
            readWord("null", kTokenNull);
            return;
        case 't':
            readWord("true", kTokenTrue);
            return;
        default:
            if (c == '-' || c == '.' || (c >= '0' && c <= '9')) {
                readNumber();
                return;
            }
            fail();
        }
    }

    void readWord(const char* word, uint8_t token)
    {
        int32_t n = int32_t(std::strlen(word));
        if (m_end - m_position < n || std::memcmp(m_utf8 + m_position, word, size_t(n)) != 0)
            fail();
        m_position += n;
        m_token = token;
    }

    void readNumber()
    {
        int32_t start = m_position;
        int32_t at = m_position;
        if (m_utf8[at] == '-')
            at++;
        int32_t d = digitsFrom(at);
        if (d == 0)
            fail();
        at += d;
        if (at < m_end && m_utf8[at] == '.') {
            d = digitsFrom(++at);
            if (d == 0)
                fail();
            at += d;
        }
        if (at < m_end && (m_utf8[at] == 'e' || m_utf8[at] == 'E')) {
            at++;
            if (at < m_end && (m_utf8[at] == '+' || m_utf8[at] == '-'))
                at++;
            d = digitsFrom(at);
            if (d == 0)
                fail();
            at += d;
        }
        m_position = at;
        m_token = kTokenNumber;
        m_tokenText = cut(start, at);
    }

    void readString()
    {
        int32_t run = ++m_position; // start of the run since the last escape
        String* text = nullptr;     // the text before run, once an escape was seen
        auto appendRun = [&](int32_t to) {
            String* piece = cut(run, to);
            text = text ? String::concatStrings(text, piece, m_toplevel) : piece;
        };
        for (;;) {
            if (m_position >= m_end)
                fail();
            uint8_t b = uint8_t(m_utf8[m_position]);
            if (b < 32)
                fail();
            if (b >= 0x80) {
                if (m_asciiSoFar) {
                    // From here on, texts are made from the UTF-8 bytes; the
                    // run so far is still ASCII and cut as a substring.
                    appendRun(m_position);
                    run = m_position;
                    m_asciiSoFar = false;
                }
                m_position++;
                continue;
            }
            if (b == '"') {
                appendRun(m_position);
                m_position++;
                m_token = kTokenString;
                m_tokenText = text;
                return;
            }
            if (b != '\\') {
                m_position++;
                continue;
            }
            appendRun(m_position);
            if (++m_position >= m_end)
                fail();
            char e = m_utf8[m_position++];
            uint16_t unit;
            switch (e) {
            case '"': case '/': case '\\': unit = uint16_t(e); break;
            case 'b': unit = 8; break;
            case 'f': unit = 12; break;
            case 'n': unit = 10; break;
            case 'r': unit = 13; break;
            case 't': unit = 9; break;
            case 'u': {
                if (m_end - m_position < 4)
                    fail();
                int32_t value = 0;
                for (int32_t k = 0; k < 4; k++) {
                    int32_t h = hexDigitValue(uint8_t(m_utf8[m_position + k]));
                    if (h < 0)
                        fail();
                    value = value * 16 + h;
                }
                m_position += 4;
                unit = uint16_t(value);
                break;
            }
            default:
                fail();
            }
            text = String::concatStrings(text, m_core->newStringUTF16(&unit, 1), m_toplevel);
            run = m_position;
        }
    }

    Atom parseValue()
    {
        stackCheck();
        switch (m_token) {
        case kTokenString: {
            Atom a = m_tokenText->toAtom();
            next();
            return a;
        }
        case kTokenNumber: {
            Atom a = doubleToAtom(m_core, m_tokenText->toNumber());
            next();
            return a;
        }
        case kTokenTrue: next(); return trueAtom;
        case kTokenFalse: next(); return falseAtom;
        case kTokenNull: next(); return nullObjectAtom;
        case '[': return parseArray();
        case '{': return parseObject();
        default: fail();
        }
    }

    Atom parseArray()
    {
        Atom array = m_builder.newArray();
        next();
        if (m_token == ']') {
            next();
            return array;
        }
        for (;;) {
            m_builder.arrayAppend(array, parseValue());
            if (m_token == ']')
                break;
            if (m_token != ',')
                fail();
            next();
        }
        next();
        return array;
    }

    Atom parseObject()
    {
        Atom object = m_builder.newObject();
        next();
        if (m_token == '}') {
            next();
            return object;
        }
        for (;;) {
            if (m_token != kTokenString)
                fail();
            Atom key = parseValue();
            if (m_token != ':')
                fail();
            next();
            m_builder.objectPut(object, atomToString(key), parseValue());
            if (m_token == '}')
                break;
            if (m_token != ',')
                fail();
            next();
        }
        next();
        return object;
    }

    Toplevel* const m_toplevel;
    AvmCore* const m_core;
    String* const m_text;
    const char* const m_utf8;
    int32_t m_position = 0;
    const int32_t m_end;
    bool m_asciiSoFar = true;
    uint8_t m_token = kTokenEnd;
    String* m_tokenText = nullptr;
    JsonValueBuilder& m_builder;
};

__attribute__((noinline)) Atom parseGuarded(JsonParser* parser)
{
    return parser->parseWhole();
}

} // namespace

Atom parseJson(Toplevel* toplevel, String* text, JsonValueBuilder& builder)
{
    AvmCore* core = toplevel->core();
    if (!text)
        toplevel->throwError(kJsonSyntaxError);
    // The UTF-8 copy is not collected: a syntax error, the stack check or an
    // error of the builder unwinds through this frame, which frees the copy
    // and raises the error again.
    StUTF8String* utf8 = new (vxAlloc(sizeof(StUTF8String))) StUTF8String(text);
    JsonParser parser(toplevel, text, utf8->c_str(), utf8->length(), builder);
    Atom volatile result = undefinedAtom;
    ExceptionFrame ef;
    TRY(core, ef) { result = parseGuarded(&parser); }
    CATCH(ef)
    {
        Exception* e = core->exceptionAddr;
        utf8->~StUTF8String();
        vxFree(utf8);
        core->throwException(e);
    }
    END_CATCH(ef)
    utf8->~StUTF8String();
    vxFree(utf8);
    return result;
}

} // namespace tervinx
