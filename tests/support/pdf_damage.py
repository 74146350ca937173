"""Damaged copies of real PDFs, as files are met damaged: cut short, their
cross-reference or trailer lost or garbled, a stream's /Length wrong, two
objects trading places, a content stream's compressed data cut or its bytes
flipped, bits flipped anywhere.

Each damage is a function bytes -> bytes (or None when the file has nothing
it can damage) that takes a random.Random for its choices, so a seed gives
the same copy again. The structure is found in the bytes themselves, as a
reader that repairs a file finds it; nothing here parses the file properly.
"""
import random
import re
import zlib

OBJ = re.compile(rb"(?<![0-9])([0-9]{1,7})[ \t\r\n]+([0-9]{1,5})[ \t\r\n]+obj\b")
STREAM = re.compile(rb"stream(\r\n|\n|\r)")


def objects(data):
    """(number, start, end) of each object whose "endobj" is found: end is
    just past "endobj"."""
    found = []
    for m in OBJ.finditer(data):
        end = data.find(b"endobj", m.end())
        if end < 0:
            continue
        found.append((int(m.group(1)), m.start(), end + len(b"endobj")))
    return found


def streams(data):
    """(number, header_start, data_start, data_end, dict bytes) of each object
    that holds a stream; data_end is where "endstream" begins (blanks before
    it left in)."""
    found = []
    for number, start, end in objects(data):
        body = data[start:end]
        m = STREAM.search(body)
        if not m:
            continue
        stop = body.rfind(b"endstream")
        if stop < m.end():
            continue
        found.append((number, start, start + m.end(), start + stop, body[:m.start()]))
    return found


def inflates(data, begin, end):
    """The inflated bytes of data[begin:end], or None when they are no
    complete zlib stream."""
    try:
        d = zlib.decompressobj()
        out = d.decompress(data[begin:end])
        return out if d.eof else None
    except zlib.error:
        return None


def content_streams(data):
    """The Flate streams whose inflated bytes show text (BT ... Tj/TJ): the
    page content streams, in the main."""
    found = []
    for s in streams(data):
        if b"/FlateDecode" not in s[4] or b"/DecodeParms" in s[4] or b"/Subtype" in s[4]:
            continue
        text = inflates(data, s[2], s[3])
        if text is None:
            # Blanks before "endstream" are not data: zlib stops at its end.
            continue
        if b"BT" in text and (b"Tj" in text or b"TJ" in text):
            found.append(s)
    return found


def truncate(data, rng, fraction=None):
    fraction = rng.uniform(0.3, 0.97) if fraction is None else fraction
    return data[: int(len(data) * fraction)]


def remove_trailer(data, rng):
    """The last startxref (and a classic trailer before it) taken away."""
    at = data.rfind(b"startxref")
    if at < 0:
        return None
    trailer = data.rfind(b"trailer", 0, at)
    if trailer >= 0 and at - trailer < 4096:
        at = trailer
    return data[:at]


def delete_xref(data, rng):
    """The classic cross-reference tables blanked out (the file keeps its
    length), or, for cross-reference streams, their data zeroed."""
    out = bytearray(data)
    changed = False
    for m in re.finditer(rb"(?<![a-z])xref(\r\n|\n|\r)", data):
        end = data.find(b"trailer", m.end())
        if end < 0:
            continue
        out[m.start():end] = b" " * (end - m.start())
        changed = True
    if not changed:
        for s in streams(data):
            if b"/XRef" in s[4]:
                out[s[2]:s[3]] = b"\0" * (s[3] - s[2])
                changed = True
    return bytes(out) if changed else None


def garble_xref(data, rng):
    """Digits of the cross-reference offsets changed at random (classic
    tables) or bytes of a cross-reference stream flipped."""
    out = bytearray(data)
    entries = [m.start() for m in re.finditer(rb"[0-9]{10} [0-9]{5} n", data)]
    if entries:
        for at in rng.sample(entries, max(1, len(entries) // 3)):
            digit = at + rng.randrange(5, 10)
            out[digit] = ord(str(rng.randrange(10)))
        return bytes(out)
    xrefs = [s for s in streams(data) if b"/XRef" in s[4]]
    if not xrefs:
        return None
    s = rng.choice(xrefs)
    for _ in range(8):
        at = rng.randrange(s[2], max(s[2] + 1, s[3]))
        out[at] ^= 1 << rng.randrange(8)
    return bytes(out)


def wrong_length(data, rng):
    """A stream's direct /Length made shorter or longer."""
    candidates = []
    for s in streams(data):
        m = re.search(rb"/Length[ \t\r\n]+([0-9]+)(?![0-9 \t\r\n]+R)", s[4])
        if m:
            candidates.append((s[1] + m.start(1), s[1] + m.end(1), int(m.group(1))))
    if not candidates:
        return None
    start, end, length = rng.choice(candidates)
    new = max(0, length + rng.choice([-1, 1]) * rng.randint(1, max(1, length // 2)))
    return data[:start] + str(new).encode() + data[end:]


def swap_objects(data, rng, first=None, second=None):
    """Two objects trade places in the file, headers and all: the
    cross-reference still points where each was. By default a page content
    stream and another stream."""
    objs = {n: (b, e) for n, b, e in objects(data)}
    if first is None:
        contents = content_streams(data)
        if not contents:
            return None
        first = rng.choice(contents)[0]
    if second is None:
        others = [s[0] for s in streams(data) if s[0] != first and s[0] in objs]
        if not others:
            return None
        second = rng.choice(others)
    if first not in objs or second not in objs or first == second:
        return None
    (a0, a1), (b0, b1) = sorted([objs[first], objs[second]])
    if b0 < a1:
        return None
    return data[:a0] + data[b0:b1] + data[a1:b0] + data[a0:a1] + data[b1:]


def set_length(data, stream, length):
    """data with the stream's /Length (direct, or the object it refers to)
    rewritten as length, in the same number of bytes; None when it cannot
    be."""
    m = re.search(rb"/Length[ \t\r\n]+([0-9]+)([ \t\r\n]+([0-9]+)[ \t\r\n]+R)?", stream[4])
    if not m:
        return None
    if m.group(2):
        target = int(m.group(1))
        obj = next((o for o in objects(data) if o[0] == target), None)
        if obj is None:
            return None
        value = re.search(rb"obj[ \t\r\n]+([0-9]+)", data[obj[1]:obj[2]])
        if not value:
            return None
        start, end = obj[1] + value.start(1), obj[1] + value.end(1)
    else:
        start, end = stream[1] + m.start(1), stream[1] + m.end(1)
    text = str(length).encode()
    if len(text) > end - start:
        return None
    return data[:start] + text + b" " * (end - start - len(text)) + data[end:]


def cut_flate(data, rng, keep=None, largest=False):
    """A content stream's compressed data cut short: its /Length made
    shorter and the bytes after the cut blanked, so every offset holds. The
    largest content stream, or one at random."""
    contents = content_streams(data)
    if not contents:
        return None
    s = max(contents, key=lambda c: c[3] - c[2]) if largest else rng.choice(contents)
    size = s[3] - s[2]
    kept = int(size * (rng.uniform(0.2, 0.8) if keep is None else keep))
    data = set_length(data, s, kept)
    if data is None:
        return None
    return data[: s[2] + kept] + b"\n" * (size - kept) + data[s[3]:]


def flip_content(data, rng, count=None):
    """Bytes of a content stream's compressed data flipped, past its first
    fifth."""
    contents = content_streams(data)
    if not contents:
        return None
    s = rng.choice(contents)
    size = s[3] - s[2]
    if size < 20:
        return None
    out = bytearray(data)
    for _ in range(rng.randint(1, 4) if count is None else count):
        at = s[2] + rng.randrange(size // 5, size)
        out[at] ^= 1 << rng.randrange(8)
    return bytes(out)


def flip_bits(data, rng):
    """A few bits flipped anywhere past the header."""
    out = bytearray(data)
    for _ in range(rng.randint(1, 10)):
        at = rng.randrange(min(16, len(data)), len(data))
        out[at] ^= 1 << rng.randrange(8)
    return bytes(out)


DAMAGES = {
    "truncate": truncate,
    "remove-trailer": remove_trailer,
    "delete-xref": delete_xref,
    "garble-xref": garble_xref,
    "wrong-length": wrong_length,
    "swap-objects": swap_objects,
    "cut-flate": cut_flate,
    "flip-content": flip_content,
    "flip-bits": flip_bits,
}


def damaged(data, kind, seed):
    """The copy of data that damage `kind` makes under seed; None when the
    file has nothing that damage applies to."""
    return DAMAGES[kind](data, random.Random(seed))
