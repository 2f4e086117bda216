"""Reads a Windows program's resources and sections straight from its PE
file, as Windows and Explorer read them: the resource tree (type, name,
language), the string table, the version information, the icon groups.
Used by the tests of the Windows programs and of the release's downloads."""
import struct

RT_ICON, RT_STRING, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 6, 14, 16, 24


class PE:
    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = f.read()
        d = self.data
        if d[:2] != b"MZ":
            raise ValueError(f"{path} is not a Windows program")
        pe = struct.unpack_from("<I", d, 0x3C)[0]
        if d[pe:pe + 4] != b"PE\0\0":
            raise ValueError(f"{path} has no PE header")
        self.machine, sections, _, _, _, optional_size, _ = struct.unpack_from("<HHIIIHH", d, pe + 4)
        optional = pe + 24
        self.magic = struct.unpack_from("<H", d, optional)[0]
        directories = optional + (112 if self.magic == 0x20B else 96)
        self.resource_rva = struct.unpack_from("<I", d, directories + 2 * 8)[0]
        self.sections = []
        for i in range(sections):
            name, vsize, rva, raw_size, raw = struct.unpack_from("<8sIIII", d, optional + optional_size + 40 * i)
            self.sections.append((name.rstrip(b"\0").decode(), rva, max(vsize, raw_size), raw))
        self.resources = {}
        if self.resource_rva:
            self._walk(0, [])

    def offset(self, rva):
        for _, start, size, raw in self.sections:
            if start <= rva < start + size:
                return raw + rva - start
        raise ValueError(f"address {rva:#x} is in no section")

    def _walk(self, at, path):
        base = self.offset(self.resource_rva)
        named, ids = struct.unpack_from("<HH", self.data, base + at + 12)
        for i in range(named + ids):
            name, target = struct.unpack_from("<II", self.data, base + at + 16 + 8 * i)
            key = name if not name & 0x80000000 else self._name(base + (name & 0x7FFFFFFF))
            if target & 0x80000000:
                self._walk(target & 0x7FFFFFFF, path + [key])
            else:
                rva, size = struct.unpack_from("<II", self.data, base + target)
                self.resources[tuple(path + [key])] = self.data[self.offset(rva):self.offset(rva) + size]

    def _name(self, at):
        length = struct.unpack_from("<H", self.data, at)[0]
        return self.data[at + 2:at + 2 + 2 * length].decode("utf-16-le")

    def of_type(self, kind):
        """{name: data} of the resources of one type, any language."""
        return {key[1]: data for key, data in self.resources.items() if key[0] == kind}

    def string(self, number):
        """String resource `number`, as LoadString finds it, or None."""
        block = self.of_type(RT_STRING).get(number // 16 + 1)
        if block is None:
            return None
        at = 0
        for index in range(16):
            length = struct.unpack_from("<H", block, at)[0]
            if index == number % 16:
                return block[at + 2:at + 2 + 2 * length].decode("utf-16-le") if length else None
            at += 2 + 2 * length
        return None

    def icon_groups(self):
        """{name: [(width, height, bits, icon data)]}; a width or height of 0 means 256."""
        icons = self.of_type(RT_ICON)
        groups = {}
        for name, data in self.of_type(RT_GROUP_ICON).items():
            count = struct.unpack_from("<H", data, 4)[0]
            entries = []
            for i in range(count):
                w, h, _, _, _, bits, _, icon = struct.unpack_from("<BBBBHHIH", data, 6 + 14 * i)
                entries.append((w or 256, h or 256, bits, icons.get(icon)))
            groups[name] = entries
        return groups

    def version_strings(self):
        """The StringFileInfo values of the version information: {key: value}."""
        found = {}
        for data in self.of_type(RT_VERSION).values():
            _version_block(data, 0, found)
        return found


def _version_block(data, at, found):
    """One block of VS_VERSIONINFO (length, value length, type, key, value,
    children), each part aligned to 4 bytes; string values go into found."""
    length, value_length, kind = struct.unpack_from("<HHH", data, at)
    end = at + length
    key_end = at + 6
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[at + 6:key_end].decode("utf-16-le")
    value = (key_end + 2 + 3) & ~3
    if kind == 1 and value_length:
        found[key] = data[value:value + 2 * value_length].decode("utf-16-le").rstrip("\0")
    child = (value + (2 * value_length if kind == 1 else value_length) + 3) & ~3
    while child < end:
        child_length = struct.unpack_from("<H", data, child)[0]
        if child_length == 0:
            break
        _version_block(data, child, found)
        child = (child + child_length + 3) & ~3
