"""Writes the small seed corpora of the fuzz targets: valid inputs made by
the tools the tests use (scapy's DHCP encoder, Python's codecs, the UTF-8
and code-page vector lists), so that a short replay already walks the real
paths of each parser. The seeds are committed; run this again after
changing the lists:

    /usr/bin/python3 tools/make-fuzz-seeds.py
"""
import os
import shutil
import sys

sys.dont_write_bytecode = True
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "platform", "tests"))

import make_codepage_vectors as codepages  # noqa: E402
import make_dhcp_packets as dhcp  # noqa: E402
import make_utf_vectors as utf  # noqa: E402


def write(folder, seeds):
    path = os.path.join(ROOT, folder)
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    for name, data in seeds:
        with open(os.path.join(path, name), "wb") as out:
            out.write(data)


def texts():
    return [(name, text.encode("utf-8")) for name, text in utf.TEXTS if text]


def main():
    write("platform/tests/corpus/dhcp", [("request", dhcp.request()), ("reply", dhcp.reply())])
    write("platform/tests/corpus/text", texts() + list(utf.BAD_UTF8))
    # The code-page target takes a selector byte, then the text.
    seeds = []
    for selector in range(6):
        seeds.append((f"{selector}-cp1252", bytes([selector]) + codepages.WINDOWS_SAMPLES[0][2].encode("cp1252")))
        seeds.append((f"{selector}-utf8", bytes([selector]) + "Größe € ✓".encode("utf-8")))
    for locale, codec, sample, _ in codepages.LANGUAGE_SAMPLES[:4]:
        seeds.append((f"1-{codec}", b"\x01" + sample.encode(codec)))
    write("platform/tests/corpus/codepage", seeds)
    write("platform/tests/corpus/paths", [("relative", b"a/b/../c/./d"), ("absolute", b"/x/y/../z/"),
                                          ("utf8", "dir/caf\u00e9/\u65e5\u672c.txt".encode("utf-8"))])
    write("vxgc/tests/corpus/heap_option", [
        ("memlimit", b"-memlimit 1000"), ("memlimit-next", b"-memlimit\n2000"),
        ("load", b"-load 2.5,10,2.0,25,1.5"), ("ceiling", b"-loadCeiling=1.5"),
        ("gcwork", b"-gcwork 0.3"), ("memstats", b"-memstats"), ("eagersweep", b"-eagersweep")])
    # Number texts as Python's own formatting writes them.
    numbers = [repr(x) for x in (0.0, -0.0, 1.5, 1e21, 5e-324, 1.7976931348623157e308, 123456789.125)]
    numbers += ["0x1F", "  42  ", "Infinity", "-Infinity", "1e+21", ".5", "12abc"]
    seeds = []
    for i, text in enumerate(numbers):
        seeds.append((f"latin1-{i}", text.encode("latin-1")))
        seeds.append((f"utf16-{i}", text.encode("utf-16-le")))
    write("tervinx/base/tests/corpus/number_parse", seeds)
    write("tervinx/runtime/tests/corpus/string_text", texts())


if __name__ == "__main__":
    main()
