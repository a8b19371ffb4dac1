"""Reader and writer of the text layers' records, written from their field
tables alone (little-endian; colours stored red, green, blue, opacity).

Jobs on standard input, one a line: mode, JSON arguments, input as hex,
separated by tabs. Modes: read1 (record of the plain text layer), read2
(record of the stored-outline layer), read4 (record of the metallic text
layer), write1, write2 and write4 (a record around the given base part),
lines (a figure-line list's bytes from its pairs).

Readers print one line per field, "name values" (nested names joined by
dots, lists flattened); writers print the record as hex.
"""
import json
import struct
import sys

FONT = 144
LAYOUT = 152


def rgba(b):
    return list(b[0:4])


def read_font(f):
    d = {}
    d["version"], = struct.unpack_from("<I", f, 0)
    d["textRect"] = list(struct.unpack_from("<4i", f, 4))
    d["colour"] = rgba(f[20:24])
    d["height"], d["width"], d["escapement"], d["orientation"], d["weight"] = struct.unpack_from("<5i", f, 24)
    d["italic"], d["underline"], d["strikeOut"], d["charSet"] = f[44], f[45], f[46], f[47]
    d["face"] = f[52:84].split(b"\0")[0].decode("utf-8", "replace")
    d["outlineColour"] = rgba(f[84:88])
    d["outlineValue"], = struct.unpack_from("<i", f, 88)
    d["outlineFactor"], = struct.unpack_from("<d", f, 96)
    d["outlineWidth"], = struct.unpack_from("<i", f, 104)
    d["frameRect"] = list(struct.unpack_from("<4i", f, 108))
    d["lineCount"], = struct.unpack_from("<i", f, 124)
    d["angle"], = struct.unpack_from("<d", f, 128)
    d["alignment"] = f[136]
    d["oversample"], = struct.unpack_from("<i", f, 140)
    return d


def pack_font(v):
    f = bytearray(FONT)
    struct.pack_into("<I4i", f, 0, 1, *v.get("textRect", [0, 0, 0, 0]))
    f[20:24] = bytes(v.get("colour", [0, 0, 0, 255]))
    struct.pack_into("<5i", f, 24, v.get("height", 320), v.get("width", 0), 0, 0, v.get("weight", 400))
    f[44] = v.get("italic", 0)
    f[47] = v.get("charSet", 128)
    face = v.get("face", "IPAPGothic").encode()
    f[52:52 + len(face)] = face
    f[84:88] = bytes(v.get("outlineColour", [128, 128, 128, 0]))
    struct.pack_into("<i", f, 88, v.get("outlineValue", 0))
    struct.pack_into("<d", f, 96, v.get("outlineFactor", 0.002))
    struct.pack_into("<i", f, 104, v.get("outlineWidth", 3))
    struct.pack_into("<4i", f, 108, *v.get("frameRect", [0, 0, 0, 0]))
    struct.pack_into("<i", f, 124, v.get("lineCount", 1))
    struct.pack_into("<d", f, 128, v.get("angle", 0.0))
    f[136] = v.get("alignment", 0)
    struct.pack_into("<i", f, 140, v.get("oversample", 1))
    return bytes(f)


def read_layout(b):
    d = {}
    d["lineHeight"], d["sourceWidth"], d["sourceHeight"] = struct.unpack_from("<3i", b, 0)
    d["designHeight"], = struct.unpack_from("<i", b, 80)
    d["layoutScale"], = struct.unpack_from("<d", b, 88)
    d["textRect"] = list(struct.unpack_from("<4i", b, 96))
    d["pathWidth"], d["pathHeight"], d["refWidth"], d["refHeight"], d["fillMode"] = struct.unpack_from("<5i", b, 112)
    d["corners"] = [rgba(b[132 + 4 * i:136 + 4 * i]) for i in range(4)]
    d["shape"], = struct.unpack_from("<i", b, 148)
    return d


def pack_layout(v):
    b = bytearray(LAYOUT)
    struct.pack_into("<3i", b, 0, v.get("lineHeight", 0), v.get("sourceWidth", 0), v.get("sourceHeight", 0))
    struct.pack_into("<i", b, 80, v.get("designHeight", 7200))
    struct.pack_into("<d", b, 88, v.get("layoutScale", 1.0))
    struct.pack_into("<4i", b, 96, *v.get("textRect", [0, 0, 0, 0]))
    struct.pack_into("<5i", b, 112, v.get("pathWidth", 0), v.get("pathHeight", 0), v.get("refWidth", 0),
                     v.get("refHeight", 0), v.get("fillMode", 0))
    for i, c in enumerate(v.get("corners", [[0, 0, 0, 255]] * 4)):
        b[132 + 4 * i:136 + 4 * i] = bytes(c)
    struct.pack_into("<i", b, 148, v.get("shape", -1))
    return bytes(b)


def read_base(d, at):
    """The text drawing object's part: a 16-byte head, its text."""
    ver, hl, toff, tlen = struct.unpack_from("<4I", d, at)
    text = d[at + toff:at + toff + tlen - 1].decode("utf-8", "replace") if toff else None
    return {"version": ver, "headLength": hl, "text": text, "textEnd": at + toff + tlen}


def read1(d):
    h = struct.unpack_from("<5I", d, 0)
    out = {"head": list(h), "size": len(d)}
    out["base"] = read_base(d, h[1])
    out["font"] = read_font(d[h[2]:h[2] + FONT])
    out["fontEndsRecord"] = h[2] + h[3] == len(d)
    return out


def read_lines(d, at):
    n, = struct.unpack_from("<i", d, at)
    return [list(struct.unpack_from("<2i", d, at + 4 + 8 * i)) for i in range(n)], at + 4 + 8 * n


def read2(d):
    h = struct.unpack_from("<5I", d, 0)
    out = {"head": list(h), "size": len(d)}
    out["base"] = read_base(d, h[1])
    p = h[2]
    out["font"] = read_font(d[p:p + FONT])
    p += FONT
    n, = struct.unpack_from("<I", d, p)
    p += 4
    out["points"] = [list(struct.unpack_from("<2i", d, p + 8 * i)) for i in range(n)]
    p += 8 * n
    out["types"] = list(d[p:p + n])
    p += n
    out["layout"] = read_layout(d[p:p + LAYOUT])
    p += LAYOUT
    out["edge"] = list(d[p:p + 5])
    p += 5
    if h[4]:
        out["textureAt"] = h[4] == p
        w = struct.unpack_from("<12I", d, p)
        out["textureHead"] = list(w)
        # The figure part ends the record: its line count is the text's.
        lines = out["font"]["lineCount"]
        q = len(d) - 8 * lines - 4
        nf = 0
        while q - 4 - 24 * nf >= p:
            if struct.unpack_from("<I", d, q - 4 - 24 * nf)[0] == nf:
                break
            nf += 1
        p = q - 4 - 24 * nf
    nf, = struct.unpack_from("<I", d, p)
    out["figures"] = [list(struct.unpack_from("<6i", d, p + 4 + 24 * i)) for i in range(nf)]
    p += 4 + 24 * nf
    out["lines"], p = read_lines(d, p)
    out["figureEndsRecord"] = p == len(d)
    return out


def write1(base, v):
    font = pack_font(v.get("font", {}))
    head = struct.pack("<5I", v.get("version", 2), v.get("headSize", 20), v.get("fontOffset", 20 + len(base)),
                       v.get("fontSize", FONT), 0)
    return head + base + font[:v.get("fontBytes", FONT)]


def write2(base, v):
    pts = v["points"]
    outline = pack_font(v.get("font", {})) + struct.pack("<I", len(pts))
    outline += b"".join(struct.pack("<2i", x, y) for x, y in pts) + bytes(v["types"])
    outline += pack_layout(v.get("layout", {}))
    edge = bytes(v.get("edge", [0, 255, 255, 255, 255]))
    figs = v.get("figures", [])
    figure = struct.pack("<I", len(figs)) + b"".join(struct.pack("<6i", *f) for f in figs)
    lines = v.get("lines", [])
    figure += struct.pack("<I", len(lines)) + b"".join(struct.pack("<2i", *l) for l in lines)
    head = struct.pack("<5I", v.get("version", 2), 20, v.get("outlineOffset", 20 + len(base)),
                       v.get("fontSize", FONT), v.get("textureOffset", 0))
    return head + base + outline + edge + figure


def flat(v):
    if isinstance(v, (list, tuple)):
        return [x for e in v for x in flat(e)]
    if isinstance(v, bool):
        return [str(int(v))]
    if v is None:
        return ["-"]
    return [str(v)]


def show(d, prefix=""):
    for k, v in d.items():
        if isinstance(v, dict):
            show(v, prefix + k + ".")
        else:
            print(prefix + k, " ".join(flat(v)))


def read4(d):
    """The metallic text layer: header, base part, then the maker part."""
    h = struct.unpack_from("<5I", d, 0)
    out = {"head": list(h), "size": len(d)}
    out["base"] = read_base(d, h[1])
    p = h[2]
    f = d[p:p + FONT]
    out["font"] = read_font(f)
    out["font"]["word104"], = struct.unpack_from("<I", f, 104)
    out["font"]["zeros108"] = list(struct.unpack_from("<4I", f, 108))
    p += FONT
    n, = struct.unpack_from("<I", d, p)
    p += 4
    out["points"] = [list(struct.unpack_from("<2i", d, p + 8 * i)) for i in range(n)]
    p += 8 * n
    out["types"] = list(d[p:p + n])
    p += n
    out["layout"] = read_layout(d[p:p + LAYOUT])
    p += LAYOUT
    out["edge"] = list(d[p:p + 5])
    p += 5
    version = h[0]
    tail = 13 if version == 4 else 0
    if h[4] and version > 1:
        out["textureAt"] = h[4] == p
        out["textureHead"] = list(struct.unpack_from("<12I", d, p))
        # The figures follow the tile stream: found as the first place whose
        # figure count, figures and line list end where the rest begins.
        lines = out["font"]["lineCount"]
        q = p + 48
        while q + 8 <= len(d):
            m, = struct.unpack_from("<I", d, q)
            r = q + 4 + 24 * m
            if m < 100000 and r + 4 <= len(d) - tail and struct.unpack_from("<i", d, r)[0] == lines:
                break
            q += 1
        p = q
    m, = struct.unpack_from("<I", d, p)
    out["figures"] = [list(struct.unpack_from("<6i", d, p + 4 + 24 * i)) for i in range(m)]
    p += 4 + 24 * m
    out["lines"], p = read_lines(d, p)
    out["morpherBytes"] = (len(d) - tail) - p if version >= 3 else 0
    out["morpherHex"] = d[p:len(d) - tail].hex() if version >= 3 else "-"
    out["morpherAt"] = p
    if version == 4:
        e = len(d) - 13
        out["fittedHeight"], = struct.unpack_from("<i", d, e)
        out["metal"] = d[e + 4]
        out["style"], out["storedValue"] = struct.unpack_from("<2i", d, e + 5)
    return out


def pack_font4(v):
    f = bytearray(pack_font(v))
    struct.pack_into("<I4I", f, 104, 3, 0, 0, 0, 0)
    return bytes(f)


def write4(base, v):
    version = v.get("version", 4)
    pts = v["points"]
    part = pack_font4(v.get("font", {})) + struct.pack("<I", len(pts))
    part += b"".join(struct.pack("<2i", x, y) for x, y in pts) + bytes(v["types"])
    part += pack_layout(v.get("layout", {}))
    part += bytes(v.get("edge", [0, 255, 255, 255, 255]))
    figs = v.get("figures", [])
    part += struct.pack("<I", len(figs)) + b"".join(struct.pack("<6i", *f) for f in figs)
    lines = v.get("lines", [])
    part += struct.pack("<i", len(lines)) + b"".join(struct.pack("<2i", *l) for l in lines)
    if version >= 3:
        part += bytes.fromhex(v.get("morpher", ""))
    if version == 4:
        part += struct.pack("<i", v.get("fittedHeight", 7200))
        part += bytes([v.get("metal", 0)]) + struct.pack("<2i", v.get("style", 0), v.get("storedValue", 0))
    head = struct.pack("<5I", version, 20, v.get("makerOffset", 20 + len(base)), v.get("fontSize", FONT),
                       v.get("textureOffset", 0))
    return head + base + part


def run(mode, args, data):
    if mode == "lines":
        v = json.loads(args)
        print((struct.pack("<i", len(v)) + b"".join(struct.pack("<2i", *p) for p in v)).hex())
    elif mode == "read1":
        show(read1(data))
    elif mode == "read2":
        show(read2(data))
    elif mode == "write1":
        print(write1(data, json.loads(args)).hex())
    elif mode == "write2":
        print(write2(data, json.loads(args)).hex())
    elif mode == "read4":
        show(read4(data))
    elif mode == "write4":
        print(write4(data, json.loads(args)).hex())


def main():
    # One job a line: mode, arguments and input as hex, tab-separated; each
    # job's output ends with a line "=====".
    for line in sys.stdin:
        if not line.strip():
            continue
        mode, args, data = line.rstrip("\n").split("\t")
        run(mode, args, bytes.fromhex(data))
        print("=====")


main()
