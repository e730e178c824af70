#!/usr/bin/env python3
"""The C interface from Python through ctypes, standard library only, as a
host in another language would use it: texts in and out as UTF-8 bytes and
as UTF-16 units, the size query, null against empty, statuses, the store.

Usage: c_api_ctypes_test.py LIBQORVA_C [unittest arguments...]
"""
import ctypes
import os
import re
import sys
import unittest

QORVA_OK = 0
QORVA_NO_MEMORY = 1
QORVA_TOO_LONG = 2
QORVA_BUFFER_TOO_SMALL = 3
QORVA_BAD_ARGUMENT = 4

lib = None
library_path = None


def load(path):
    global lib, library_path
    library_path = path
    lib = ctypes.CDLL(path)
    record_p = ctypes.c_void_p
    size_p = ctypes.POINTER(ctypes.c_size_t)
    units_p = ctypes.POINTER(ctypes.c_uint16)
    signatures = {
        'qorva_record_new': [ctypes.POINTER(record_p)],
        'qorva_record_copy': [record_p, ctypes.POINTER(record_p)],
        'qorva_record_assign': [record_p, record_p],
        'qorva_record_set_text': [record_p, ctypes.c_int, ctypes.c_char_p],
        'qorva_record_set_text_w': [record_p, ctypes.c_int, units_p],
        'qorva_record_text': [record_p, ctypes.c_int, ctypes.c_char_p, ctypes.c_size_t, size_p],
        'qorva_record_text_w': [record_p, ctypes.c_int, units_p, ctypes.c_size_t, size_p],
        'qorva_record_add_pair': [record_p, ctypes.c_char_p, ctypes.c_char_p],
        'qorva_record_add_pair_w': [record_p, units_p, units_p],
        'qorva_record_host_meta_text': [record_p, ctypes.c_char_p, ctypes.c_size_t, size_p],
        'qorva_record_host_meta_text_w': [record_p, units_p, ctypes.c_size_t, size_p],
        'qorva_store_set': [record_p],
        'qorva_store_get': [record_p],
        'qorva_store_host_meta_text': [ctypes.c_char_p, ctypes.c_size_t, size_p],
        'qorva_store_host_meta_text_w': [units_p, ctypes.c_size_t, size_p],
    }
    for name, argtypes in signatures.items():
        function = getattr(lib, name)
        function.argtypes = argtypes
        function.restype = ctypes.c_int
    lib.qorva_record_free.argtypes = [record_p]
    lib.qorva_record_free.restype = None
    lib.qorva_c_version.argtypes = []
    lib.qorva_c_version.restype = ctypes.c_uint
    lib.qorva_c_version_string.argtypes = []
    lib.qorva_c_version_string.restype = ctypes.c_char_p
    lib.qorva_status_string.argtypes = [ctypes.c_int]
    lib.qorva_status_string.restype = ctypes.c_char_p


def units(text):
    """A str as a NUL-terminated array of UTF-16 units (None: NULL)."""
    if text is None:
        return None
    data = text.encode('utf-16-le', 'surrogatepass')
    values = [int.from_bytes(data[i:i + 2], 'little') for i in range(0, len(data), 2)] + [0]
    return (ctypes.c_uint16 * len(values))(*values)


def utf8(text):
    return None if text is None else text.encode('utf-8')


def read_bytes(call, *args):
    """Reads a narrow text by the size query: None for a null text."""
    needed = ctypes.c_size_t(99)
    status = call(*args, None, 0, ctypes.byref(needed))
    if needed.value == 0:
        assert status == QORVA_OK, status
        return None
    assert status == QORVA_BUFFER_TOO_SMALL, status
    buffer = ctypes.create_string_buffer(needed.value)
    size = needed.value
    assert call(*args, buffer, size, ctypes.byref(needed)) == QORVA_OK
    assert needed.value == size and buffer.raw[-1:] == b'\0'
    return buffer.raw[:-1]


def read_units(call, *args):
    """Reads a wide text by the size query: None for a null text, else the
    list of its units."""
    needed = ctypes.c_size_t(99)
    status = call(*args, None, 0, ctypes.byref(needed))
    if needed.value == 0:
        assert status == QORVA_OK, status
        return None
    assert status == QORVA_BUFFER_TOO_SMALL, status
    buffer = (ctypes.c_uint16 * needed.value)()
    size = needed.value
    assert call(*args, buffer, size, ctypes.byref(needed)) == QORVA_OK
    assert needed.value == size and buffer[size - 1] == 0
    return list(buffer)[:-1]


def as_str(unit_list):
    data = b''.join(u.to_bytes(2, 'little') for u in unit_list)
    return data.decode('utf-16-le')


class Record:
    def __init__(self, texts=('', '', ''), pairs=()):
        self.handle = ctypes.c_void_p()
        assert lib.qorva_record_new(ctypes.byref(self.handle)) == QORVA_OK
        for which, text in enumerate(texts, 1):
            assert lib.qorva_record_set_text(self.handle, which, utf8(text)) == QORVA_OK
        for key, value in pairs:
            assert lib.qorva_record_add_pair(self.handle, utf8(key), utf8(value)) == QORVA_OK

    def free(self):
        lib.qorva_record_free(self.handle)
        self.handle = None

    def text(self, which):
        raw = read_bytes(lib.qorva_record_text, self.handle, which)
        return None if raw is None else raw.decode('utf-8', 'surrogateescape')

    def text_w(self, which):
        got = read_units(lib.qorva_record_text_w, self.handle, which)
        return None if got is None else as_str(got)

    def meta(self):
        return read_bytes(lib.qorva_record_host_meta_text, self.handle).decode('utf-8')

    def meta_w(self):
        return as_str(read_units(lib.qorva_record_host_meta_text_w, self.handle))

    def state(self):
        return (self.text(1), self.text(2), self.text(3), self.meta())


class Texts(unittest.TestCase):
    def setUp(self):
        self.records = []

    def tearDown(self):
        for record in self.records:
            record.free()

    def record(self, *args):
        self.records.append(Record(*args))
        return self.records[-1]

    def test_null_and_empty_stay_apart(self):
        record = self.record((None, '', 'x'))
        needed = ctypes.c_size_t()
        for which, expected_needed, expected in ((1, 0, None), (2, 1, ''), (3, 2, 'x')):
            with self.subTest(which=which):
                status = lib.qorva_record_text(record.handle, which, None, 0, ctypes.byref(needed))
                self.assertEqual(needed.value, expected_needed)
                self.assertEqual(status, QORVA_OK if expected is None else QORVA_BUFFER_TOO_SMALL)
                self.assertEqual(record.text(which), expected)
                self.assertEqual(record.text_w(which), expected)

    def test_texts_round_trip(self):
        cases = ['', 'Example Host', 'Grüße 日本語 😀', 'a::b,c{}', 'x' * 1000]
        for text in cases:
            for which in (1, 2, 3):
                with self.subTest(text=text[:20], which=which):
                    record = self.record()
                    self.assertEqual(lib.qorva_record_set_text(record.handle, which, utf8(text)), QORVA_OK)
                    self.assertEqual(record.text(which), text)
                    self.assertEqual(record.text_w(which), text)
                    self.assertEqual(lib.qorva_record_set_text_w(record.handle, which, units(text)), QORVA_OK)
                    self.assertEqual(record.text(which), text)
                    self.assertEqual(record.text_w(which), text)

    def test_ill_formed_text(self):
        record = self.record()
        # A lone surrogate in becomes U+FFFD; ill-formed UTF-8 stays as bytes
        # and reads as U+FFFD wide.
        self.assertEqual(lib.qorva_record_set_text_w(record.handle, 1, units('x\ud800y')), QORVA_OK)
        self.assertEqual(read_bytes(lib.qorva_record_text, record.handle, 1), b'x\xef\xbf\xbdy')
        self.assertEqual(lib.qorva_record_set_text(record.handle, 2, b'a\xffb'), QORVA_OK)
        self.assertEqual(read_bytes(lib.qorva_record_text, record.handle, 2), b'a\xffb')
        self.assertEqual(record.text_w(2), 'a\ufffdb')

    def test_buffer_too_small_writes_nothing(self):
        record = self.record(('four', '', ''))
        needed = ctypes.c_size_t()
        for capacity in range(5):
            with self.subTest(capacity=capacity):
                buffer = ctypes.create_string_buffer(b'#' * 8, 8)
                status = lib.qorva_record_text(record.handle, 1, buffer, capacity, ctypes.byref(needed))
                self.assertEqual(status, QORVA_BUFFER_TOO_SMALL)
                self.assertEqual(needed.value, 5)
                self.assertEqual(buffer.raw, b'#' * 8)
        buffer = ctypes.create_string_buffer(b'#' * 8, 8)
        self.assertEqual(lib.qorva_record_text(record.handle, 1, buffer, 5, ctypes.byref(needed)), QORVA_OK)
        self.assertEqual(buffer.raw, b'four\0###')

    def test_bad_arguments(self):
        record = self.record(('one', '', ''))
        needed = ctypes.c_size_t(7)
        buffer = ctypes.create_string_buffer(8)
        calls = {
            'new NULL': lambda: lib.qorva_record_new(None),
            'which 0': lambda: lib.qorva_record_set_text(record.handle, 0, b'x'),
            'which 4': lambda: lib.qorva_record_text(record.handle, 4, buffer, 8, ctypes.byref(needed)),
            'NULL record': lambda: lib.qorva_record_add_pair(None, b'k', b'v'),
            'NULL needed': lambda: lib.qorva_record_host_meta_text(record.handle, buffer, 8, None),
            'NULL buffer with room': lambda: lib.qorva_store_host_meta_text(None, 8, ctypes.byref(needed)),
            'store NULL': lambda: lib.qorva_store_set(None),
        }
        for name, call in calls.items():
            with self.subTest(name=name):
                self.assertEqual(call(), QORVA_BAD_ARGUMENT)
        self.assertEqual(needed.value, 7)
        self.assertEqual(record.state(), ('one', '', '', ''))


class VersionAndStatuses(unittest.TestCase):
    def test_version_number_and_text_agree(self):
        text = lib.qorva_c_version_string().decode('ascii')
        self.assertRegex(text, r'^[0-9]+\.[0-9]{1,2}\.[0-9]{1,2}$')
        major, minor, patch = (int(part) for part in text.split('.'))
        self.assertEqual(lib.qorva_c_version(), major * 10000 + minor * 100 + patch)
        # The library's file is named for the same version (libqorva_c.so.X.Y.Z).
        real = os.path.realpath(library_path)
        if re.search(r'\.so\.[0-9]+\.[0-9]+\.[0-9]+$', real):
            self.assertTrue(real.endswith('.so.' + text), real)

    def test_status_texts(self):
        known = {
            QORVA_OK: b'done',
            QORVA_NO_MEMORY: b'out of memory',
            QORVA_TOO_LONG: b'a text or a record too large',
            QORVA_BUFFER_TOO_SMALL: b'a buffer too small',
            QORVA_BAD_ARGUMENT: b'a bad argument',
        }
        for status, text in known.items():
            with self.subTest(status=status):
                self.assertEqual(lib.qorva_status_string(status), text)
        for status in (-1, 5, 2**31 - 1, -2**31):
            with self.subTest(status=status):
                self.assertEqual(lib.qorva_status_string(status), b'an unknown status')


class Pairs(unittest.TestCase):
    def test_host_meta_text(self):
        cases = [
            ([], ''),
            ([('alpha', '1')], 'HostMeta{alpha::1,}'),
            ([('beta', '2'), ('alpha', '1')], 'HostMeta{alpha::1,beta::2,}'),
            ([('beta', '1'), ('Alpha', '1'), ('alpha', '1'), ('a', '1'), ('ab', '1')],
             'HostMeta{Alpha::1,a::1,ab::1,alpha::1,beta::1,}'),
            ([('A', '1'), ('A', '2')], 'HostMeta{A::1,}'),
            ([(None, 'X'), ('', 'Y')], 'HostMeta{::X,}'),
            ([('alpha', None)], 'HostMeta{alpha::,}'),
            ([('a::b', 'c,d')], 'HostMeta{a::b::c,d,}'),
            ([('ключ', 'значение'), ('😀', '🎉')], 'HostMeta{ключ::значение,😀::🎉,}'),
        ]
        for pairs, expected in cases:
            with self.subTest(pairs=pairs):
                record = Record(('t1', 't2', 't3'), pairs)
                try:
                    self.assertEqual(record.meta(), expected)
                    self.assertEqual(record.meta_w(), expected)
                    self.assertEqual(record.state(), ('t1', 't2', 't3', expected))
                finally:
                    record.free()

    def test_wide_pairs(self):
        record = Record()
        try:
            self.assertEqual(lib.qorva_record_add_pair_w(record.handle, units('é'), units('😀')), QORVA_OK)
            self.assertEqual(lib.qorva_record_add_pair_w(record.handle, units('é'), units('later')), QORVA_OK)
            self.assertEqual(record.meta(), 'HostMeta{é::😀,}')
        finally:
            record.free()

    def test_copy_and_assign(self):
        source = Record(('s1', None, ''), [('A', '2'), ('B', '3')])
        destination = Record(('d1', 'd2', 'd3'), [('A', '1')])
        copy = ctypes.c_void_p()
        try:
            self.assertEqual(lib.qorva_record_copy(source.handle, ctypes.byref(copy)), QORVA_OK)
            self.assertEqual(lib.qorva_record_assign(destination.handle, source.handle), QORVA_OK)
            self.assertEqual(destination.state(), ('s1', None, '', 'HostMeta{A::1,B::3,}'))
            self.assertEqual(source.state(), ('s1', None, '', 'HostMeta{A::2,B::3,}'))
            self.assertEqual(read_bytes(lib.qorva_record_host_meta_text, copy), b'HostMeta{A::2,B::3,}')
        finally:
            lib.qorva_record_free(copy)
            source.free()
            destination.free()


class Store(unittest.TestCase):
    def test_store_in_order(self):
        self.assertEqual(read_bytes(lib.qorva_store_host_meta_text), b'')
        first = Record(('x', 'y', 'z'), [('A', '1')])
        second = Record(('p', None, ''), [('A', '2'), ('B', '3')])
        reader = Record(('r', 'r', 'r'), [('A', 'mine')])
        try:
            self.assertEqual(lib.qorva_store_set(first.handle), QORVA_OK)
            self.assertEqual(lib.qorva_store_set(second.handle), QORVA_OK)
            self.assertEqual(read_bytes(lib.qorva_store_host_meta_text), b'HostMeta{A::1,B::3,}')
            self.assertEqual(as_str(read_units(lib.qorva_store_host_meta_text_w)), 'HostMeta{A::1,B::3,}')
            self.assertEqual(lib.qorva_store_get(reader.handle), QORVA_OK)
            self.assertEqual(reader.state(), ('p', None, '', 'HostMeta{A::mine,B::3,}'))
        finally:
            first.free()
            second.free()
            reader.free()


if __name__ == '__main__':
    load(sys.argv[1])
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=2)
