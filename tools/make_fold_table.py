#!/usr/bin/env python3
"""Writes src/fold/fold_table.cpp: the fold that search compares words and
texts under, as a table of characters and a table of pairs.

Run from anywhere: python3 tools/make_fold_table.py [OUTPUT] [--json PATH]
(OUTPUT defaults to src/fold/fold_table.cpp; CI writes elsewhere and
compares. --json also writes the same fold as JSON, for pages that fold
queries in a browser.) Building needs only the file it writes, which is
kept in the repository.

The fold of one character is NFKC, then full case folding (str.casefold),
then the pairs that code page 932 writes two ways folded to one, repeated
until nothing changes: 〜 U+301C to ~ (NFKC makes ~ of ～ U+FF5E), − U+2212
to - (of － U+FF0D), ‖ U+2016 to ∥ U+2225 and — U+2014 to ― U+2015 (the
characters code page 932 reads those codes as).

A character may fold to several (ß to ss, ㌔ to キロ): the table holds one
code point in the entry itself and longer folds in a pool of code points
that the entry points into (offset and length). A text's fold is the folds
of its characters one after the other, and then each code point joined
with the one written before it where Unicode composes the two into one
(canonical composition, its exclusions left out), once, into the fold of
what they compose: half-width ｶﾞ is カ and U+3099, and folds to ガ. The entry of a character whose fold begins with
such a second code point says so, so the pairs are looked up only there.
This is NFKC with case folding for every character, and for a character
followed by one that joins it (checked below: each character of code page
932 whose fold holds no mark, before every character whose fold begins
with a joining one); what it leaves out is marks in a row, a composed
character's own counted (ё is е and a mark): marks are not reordered by
their combining class, nor joined past a mark between. Text decoded from
code page 932 holds no marks but the voiced and semi-voiced ones that
half-width katakana fold to, each after its kana; a mark after ё is
already no text of it.

The table is of one Unicode version, pinned here and in the file written:
another version may fold characters differently, and the command line and
the pages must fold alike whatever Python or browser they meet, so the
generator refuses to run on another one.
"""
import json
import os
import sys
import unicodedata

UNICODE_VERSION = '14.0.0'

PAIRS = {0x301C: '~', 0x2212: '-', 0x2016: '\u2225', 0x2014: '\u2015'}

# A character that no fold writes (NFKC makes U+00C5 of it): it marks the
# ends of texts where search needs a character that no word holds.
NEVER_WRITTEN = 0x212B

EXPANSION = 1 << 31
COMPOSES = 1 << 30
LENGTH_SHIFT = 21
BLOCK = 256
PLANES_END = 0x110000


def one_step(text):
    text = unicodedata.normalize('NFKC', text).casefold()
    return ''.join(PAIRS.get(ord(c), c) for c in text)


def reference(text):
    """The fold of a whole text as Python's own NFKC would make it."""
    while True:
        folded = one_step(text)
        if folded == text:
            return text
        text = folded


def characters():
    return [cp for cp in range(PLANES_END) if not 0xD800 <= cp <= 0xDFFF]


def compositions(fold):
    """(first, second) -> the fold of their composite, for every pair that
    Unicode composes and whose two characters are their own folds."""
    pairs = {}
    for cp in characters():
        d = unicodedata.decomposition(chr(cp))
        if not d or d.startswith('<'):
            continue
        parts = [int(x, 16) for x in d.split()]
        if len(parts) != 2:
            continue
        a, b = parts
        if unicodedata.normalize('NFC', chr(a) + chr(b)) != chr(cp):
            continue  # excluded from composition
        if fold.get(a, chr(a)) == chr(a) and fold.get(b, chr(b)) == chr(b):
            pairs[(a, b)] = fold.get(cp, chr(cp))
    return pairs


def table_fold(text, fold, pairs):
    """The fold of a text as the table folds it (fold_text's algorithm)."""
    out = []
    for c in text:
        for d in fold.get(ord(c), c):
            d = ord(d)
            if out and (out[-1], d) in pairs:
                out.extend(map(ord, pairs[(out.pop(), d)]))
            else:
                out.append(d)
    return ''.join(map(chr, out))


def cp932_characters():
    found = set()
    for b in range(0x20, 0x7F):
        found.add(chr(b))
    for b in range(0xA1, 0xE0):
        found.add(bytes([b]).decode('cp932'))
    for lead in list(range(0x81, 0xA0)) + list(range(0xE0, 0xFD)):
        for trail in list(range(0x40, 0x7F)) + list(range(0x80, 0xFD)):
            try:
                found.add(bytes([lead, trail]).decode('cp932'))
            except UnicodeDecodeError:
                pass
    return sorted(found)


def self_check(fold, pairs):
    # Every character a fold writes folds to itself, and the mark is never written.
    for out in fold.values():
        for d in out:
            assert fold.get(ord(d), d) == d, f'U+{ord(d):04X} is written by a fold and folds again'
            assert ord(d) != NEVER_WRITTEN
    assert fold.get(NEVER_WRITTEN, chr(NEVER_WRITTEN)) != chr(NEVER_WRITTEN)
    # Every character of code page 932, and each whose fold holds no mark
    # (composed or not) before every character whose fold begins with the second of a pair,
    # folds as NFKC folds it.
    chars = cp932_characters()
    seconds = {b for _, b in pairs}
    marks = [chr(cp) for cp in characters() if ord(fold.get(cp, chr(cp))[:1] or '\0') in seconds]
    starters = [a for a in chars
                if not any(unicodedata.combining(d) for d in unicodedata.normalize('NFD', fold.get(ord(a), a)))]
    for a in starters:
        for b in marks:
            text = a + b
            assert table_fold(text, fold, pairs) == reference(text), f'{text!r} folds apart from NFKC: {[hex(ord(c)) for c in text]}'
    for a in chars:
        assert table_fold(a, fold, pairs) == reference(a)


def build():
    fold = {}
    for cp in characters():
        out = reference(chr(cp))
        if out != chr(cp):
            fold[cp] = out
    pairs = compositions(fold)
    seconds = {b for _, b in pairs}
    return fold, pairs, seconds


def entries(fold, pairs, seconds):
    """The entry of every code point, the pairs' entries, and the pool of
    longer folds."""
    pool = []
    at = {}
    table = []

    def pooled(out):
        if out not in at:
            at[out] = len(pool)
            pool.extend(ord(c) for c in out)
        return EXPANSION | len(out) << LENGTH_SHIFT | at[out]

    for cp in range(PLANES_END):
        out = fold.get(cp, chr(cp))
        flag = COMPOSES if out and ord(out[0]) in seconds else 0
        if len(out) == 1:
            value = 0 if (out == chr(cp) and not flag) else ord(out) | flag
        else:
            value = pooled(out) | flag
        table.append(value)
    joined = {ab: (ord(out) if len(out) == 1 else pooled(out)) for ab, out in sorted(pairs.items())}
    assert len(pool) < 1 << LENGTH_SHIFT
    assert max(len(v) for v in fold.values()) < 1 << (30 - LENGTH_SHIFT)
    return table, joined, pool


def most_bytes(fold):
    """The most UTF-8 bytes the fold of one character writes, and the most
    written for each byte read."""
    longest = max(len(out.encode('utf-8')) for out in fold.values())
    growth = max(len(out.encode('utf-8')) / len(chr(cp).encode('utf-8')) for cp, out in fold.items())
    return max(longest, 4), growth


def write_cpp(path, fold, pairs, seconds):
    table, joined, pool = entries(fold, pairs, seconds)
    blocks = []
    index = []
    seen = {}
    for start in range(0, PLANES_END, BLOCK):
        block = tuple(table[start:start + BLOCK])
        if block not in seen:
            seen[block] = len(blocks)
            blocks.append(block)
        index.append(seen[block])
    longest, growth = most_bytes(fold)
    ordered = sorted(joined.items())
    with open(path, 'w', encoding='ascii', newline='\n') as out:
        out.write('// Generated by tools/make_fold_table.py from Unicode ' + UNICODE_VERSION + '; do not edit.\n')
        out.write('#include "fold/fold_table.h"\n\nnamespace talvern {\n\n')
        out.write(f'static_assert(kFoldBlockCount == {len(blocks)} && kFoldPoolSize == {len(pool)} && '
                  f'kFoldPairCount == {len(ordered)}, "fold_table.h and this file are of one generation");\n')
        out.write(f'static_assert(kFoldNeverWritten == 0x{NEVER_WRITTEN:04X}u, "fold_table.h and this file are of one generation");\n')
        out.write(f'static_assert(kFoldMostBytes == {longest} && kFoldGrowth == {int(growth + 0.999999)}, '
                  '"fold_table.h and this file are of one generation");\n\n')
        out.write('const std::uint16_t kFoldBlockOf[kFoldBlockOfCount] = {\n')
        for i in range(0, len(index), 16):
            out.write('    ' + ', '.join(f'{b}' for b in index[i:i + 16]) + ',\n')
        out.write('};\n\n')
        out.write('const std::uint32_t kFoldEntries[kFoldBlockCount * kFoldBlockSize] = {\n')
        for block in blocks:
            for i in range(0, BLOCK, 8):
                out.write('    ' + ', '.join(f'0x{e:08X}u' for e in block[i:i + 8]) + ',\n')
        out.write('};\n\n')
        out.write('const std::uint32_t kFoldPool[kFoldPoolSize] = {\n')
        for i in range(0, len(pool), 8):
            out.write('    ' + ', '.join(f'0x{c:05X}u' for c in pool[i:i + 8]) + ',\n')
        out.write('};\n\n')
        out.write('const FoldPair kFoldPairs[kFoldPairCount] = {\n')
        for (a, b), p in ordered:
            out.write(f'    {{0x{a:05X}u, 0x{b:05X}u, 0x{p:08X}u}},\n')
        out.write('};\n\n}  // namespace talvern\n')
    return len(blocks), len(pool), len(ordered), longest, growth


def write_json(path, fold, pairs):
    # The characters' folds as code point lists by code point, and the
    # pairs as [first, second, composite]; the same fold as the C++ table.
    data = {
        'unicode': UNICODE_VERSION,
        'never_written': NEVER_WRITTEN,
        'fold': {str(cp): [ord(c) for c in out] for cp, out in sorted(fold.items())},
        'pairs': [[a, b, [ord(c) for c in p]] for (a, b), p in sorted(pairs.items())],
    }
    with open(path, 'w', encoding='ascii', newline='\n') as out:
        json.dump(data, out, separators=(',', ':'), sort_keys=True)
        out.write('\n')


def main():
    if unicodedata.unidata_version != UNICODE_VERSION:
        sys.exit(f'make_fold_table.py: this Python has Unicode {unicodedata.unidata_version}; the fold is of '
                 f'Unicode {UNICODE_VERSION} (pages and the command line must fold alike): run it with a Python '
                 f'of that version (Debian 12\'s python3), or move the pin and regenerate in one commit')
    args = sys.argv[1:]
    json_path = None
    if '--json' in args:
        at = args.index('--json')
        json_path = args[at + 1]
        del args[at:at + 2]
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    path = args[0] if args else os.path.join(root, 'src', 'fold', 'fold_table.cpp')
    fold, pairs, seconds = build()
    self_check(fold, pairs)
    blocks, pool, count, longest, growth = write_cpp(path, fold, pairs, seconds)
    if json_path:
        write_json(json_path, fold, pairs)
    print(f'{path}: Unicode {UNICODE_VERSION}, {len(fold)} characters folded, {blocks} blocks, '
          f'{pool} code points pooled, {count} pairs, at most {longest} bytes a character ({growth:.1f} a byte)')


if __name__ == '__main__':
    main()
