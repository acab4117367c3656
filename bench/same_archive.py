#!/usr/bin/env python3
"""Compares two ZIP archives entry by entry, apart from the times a backup rewrites.

    bench/same_archive.py BEFORE.zip AFTER.zip

Every entry must have the same name, in the same place, with the same central and local
headers (version, flags, method, CRC, sizes, attributes, extra fields, comment) and the
same stored bytes; only the DOS time and date of each header and the values of the
time extra fields (0x5455, 0x000a) may differ, and an entry whose content holds the
run's own date (its CRC differs while its name is given with --dated) is compared by
name and method only. Exits 0 when the archives match, 1 with the differences listed.
"""
import struct
import sys

TIME_EXTRAS = (0x5455, 0x000A)


def end_of_directory(data):
    at = data.rfind(b"PK\x05\x06")
    if at < 0:
        raise ValueError("no end of central directory")
    count, size, offset = struct.unpack_from("<HII", data, at + 10)
    if at >= 20 and data[at - 20 : at - 16] == b"PK\x06\x07":
        (zip64_at,) = struct.unpack_from("<Q", data, at - 12)
        count, size, offset = struct.unpack_from("<QQQ", data, zip64_at + 32)
    return count, offset


def without_times(extra):
    out = bytearray()
    at = 0
    while at + 4 <= len(extra):
        tag, length = struct.unpack_from("<HH", extra, at)
        body = extra[at + 4 : at + 4 + length]
        out += extra[at : at + 4] + (bytes(len(body)) if tag in TIME_EXTRAS else body)
        at += 4 + length
    return bytes(out + extra[at:])


def zip64_sizes(extra, compressed, plain, offset):
    at = 0
    while at + 4 <= len(extra):
        tag, length = struct.unpack_from("<HH", extra, at)
        if tag == 0x0001:
            fields = list(struct.unpack_from("<%dQ" % (length // 8), extra, at + 4))
            if plain == 0xFFFFFFFF:
                plain = fields.pop(0)
            if compressed == 0xFFFFFFFF:
                compressed = fields.pop(0)
            if offset == 0xFFFFFFFF:
                offset = fields.pop(0)
        at += 4 + length
    return compressed, plain, offset


def entries(data):
    count, at = end_of_directory(data)
    for _ in range(count):
        if data[at : at + 4] != b"PK\x01\x02":
            raise ValueError("central header expected at %d" % at)
        fixed = bytearray(data[at : at + 46])
        crc, compressed, plain = struct.unpack_from("<III", fixed, 16)
        name_len, extra_len, comment_len = struct.unpack_from("<HHH", fixed, 28)
        (offset,) = struct.unpack_from("<I", fixed, 42)
        name = data[at + 46 : at + 46 + name_len]
        extra = data[at + 46 + name_len : at + 46 + name_len + extra_len]
        comment = data[at + 46 + name_len + extra_len : at + 46 + name_len + extra_len + comment_len]
        compressed, plain, offset = zip64_sizes(extra, compressed, plain, offset)
        fixed[12:16] = bytes(4)  # time and date
        fixed[42:46] = bytes(4)  # local header offset: moves with any earlier difference
        local = bytearray(data[offset : offset + 30])
        local_name_len, local_extra_len = struct.unpack_from("<HH", local, 26)
        local_extra = data[offset + 30 + local_name_len : offset + 30 + local_name_len + local_extra_len]
        local[10:14] = bytes(4)
        start = offset + 30 + local_name_len + local_extra_len
        yield {
            "name": name.decode("utf-8", "replace"),
            "crc": crc,
            "method": struct.unpack_from("<H", fixed, 10)[0],
            "headers": (bytes(fixed), name, without_times(extra), comment, bytes(local), without_times(local_extra)),
            "data": data[start : start + compressed],
        }
        at += 46 + name_len + extra_len + comment_len


def main(argv):
    dated = set()
    paths = []
    args = iter(argv[1:])
    for arg in args:
        if arg == "--dated":
            dated.add(next(args))
        else:
            paths.append(arg)
    if len(paths) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    with open(paths[0], "rb") as f:
        before = list(entries(f.read()))
    with open(paths[1], "rb") as f:
        after = list(entries(f.read()))
    problems = []
    if len(before) != len(after):
        problems.append("%d entries before, %d after" % (len(before), len(after)))
    for index, (a, b) in enumerate(zip(before, after)):
        if a["name"] != b["name"]:
            problems.append("entry %d: %s before, %s after" % (index, a["name"], b["name"]))
        elif a["name"].rsplit("/", 1)[-1] in dated and a["crc"] != b["crc"]:
            if a["method"] != b["method"]:
                problems.append("%s: method %d before, %d after" % (a["name"], a["method"], b["method"]))
        elif a["headers"] != b["headers"]:
            problems.append("%s: headers differ" % a["name"])
        elif a["data"] != b["data"]:
            problems.append("%s: stored bytes differ" % a["name"])
        if len(problems) >= 20:
            break
    for problem in problems:
        print(problem)
    if not problems:
        print("same archive: %d entries, bytes equal apart from the times" % len(after))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
