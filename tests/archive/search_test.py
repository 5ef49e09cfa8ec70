#!/usr/bin/env python3
"""talvern-archive search against a plain scan of every version's folded
texts, read from the store with Python's sqlite3 and folded by Python's own
NFKC and case folding (with code page 932's pairs), not by the program's
table.

    search_test.py BUILD_FOLDER SOURCE_FOLDER
"""
import json
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import unittest

BUILD, SOURCE = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
ARCHIVE = os.path.join(BUILD, "talvern-archive")
EXAMPLE = os.path.join(SOURCE, "examples", "conference.log")
sys.path.insert(0, os.path.join(SOURCE, "tools"))
from make_fold_table import reference as fold  # noqa: E402  (Python's NFKC, case folding, the pairs)


def run(*args):
    return subprocess.run([ARCHIVE, *args], capture_output=True)


def rows_of(archive, sql):
    with sqlite3.connect(os.path.join(archive, "messages.sqlite")) as db:
        return db.execute(sql).fetchall()


class Search(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="talvern-search-")
        cls.arc = os.path.join(cls.dir, "arc")
        with open(EXAMPLE, "rb") as f:
            log = f.read()
        text = log.decode("cp932")

        def write(name, data):
            path = os.path.join(cls.dir, name)
            with open(path, "wb") as f:
                f.write(data)
            return path
        # Versions of our own making: 041 with another word in a copy (a
        # version not shown), 005 with half-width katakana and the marks
        # code page 932 writes one way of two, and a copy cut short.
        other = text.replace("最後のボスは炎に弱いです。", "最後のボスは氷に弱いです。")
        forms = text.replace("どなたかご存じですか。", "ｶﾞｲﾄﾞﾌﾞｯｸ ～ ― ∥ －５ ＲＰＧ")
        paths = [write("a.log", log), write("b.log", other.encode("cp932")), write("c.log", forms.encode("cp932")),
                 write("cut.log", log[:1500])]
        r = run("add", cls.arc, *paths)
        assert r.returncode == 0, r.stderr
        with sqlite3.connect(os.path.join(cls.arc, "messages.sqlite")) as db:
            cls.messages = db.execute(
                "SELECT id, forum, room, number, number_value, user_id, date FROM messages").fetchall()
            cls.versions = db.execute("SELECT message, title, handle, text FROM versions").fetchall()
            cls.shown = dict(db.execute("SELECT m.id, v.text FROM messages m JOIN versions v ON v.id = m.shown"))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir)

    def scan(self, words, forum=None, room=None, user=None, since=None, until=None):
        """(forum, room, number) of each message a scan finds, in the archive's order."""
        user_of = {m[0]: m[5] for m in self.messages}
        holding = set()
        for message, title, handle, body in self.versions:
            fields = [fold(x or "") for x in (title, handle, user_of[message], body)]
            if all(any(fold(w) in f for f in fields) for w in words):
                holding.add(message)
        found = []
        for id, f, r, number, value, u, date in self.messages:
            if id not in holding or (forum and f != forum) or (room and r != room) or (user and u != user):
                continue
            if (since and (date is None or date < since)) or (until and (date is None or date > until)):
                continue
            found.append((f, r, value, number, id))
        return [(f, r, n) for f, r, _, n, _ in sorted(found)]

    def search(self, *args):
        r = run("search", self.arc, "--json", *args)
        self.assertIn(r.returncode, (0, 1), r.stderr)
        lines = [json.loads(x) for x in r.stdout.decode("utf-8").splitlines()]
        self.assertEqual(r.returncode, 0 if lines else 1)
        listed = run("search", self.arc, *args)
        self.assertEqual(listed.returncode, r.returncode)
        self.assertEqual(len(listed.stdout.splitlines()), len(lines))
        return lines

    def test_words_against_the_scan(self):
        cases = [
            (["RPG"], {}), (["ＲＰＧ"], {}), (["ｒｐｇ"], {}),
            (["炎"], {}), (["ボス"], {}), (["攻略本"], {}), (["みなさん、こ"], {}),
            (["氷"], {}),                                     # only in a version not shown
            (["ｶﾞｲﾄﾞ"], {}), (["ガイド"], {}), (["ブック"], {}),
            (["〜"], {}), (["~"], {}), (["‖"], {}), (["—"], {}), (["−5"], {}), (["-５"], {}),
            (['"ＥＭＳ　と"'], {}), (['"ems と"'], {}), (["ＥＭＳ　と"], {}),
            (["すずき", "炎"], {}), (["abc01234"], {}), (["やまだ", "メモリ"], {}),
            (["の"], {"forum": "FPCPC"}), (["の"], {"room": "攻略情報"}), (["の"], {"user": "XYZ00987"}),
            (["の"], {"since": "1996-05-13"}), (["の"], {"until": "1996-05-12"}),
            (["メモリ"], {"since": "2005-01-01", "until": "2005-01-31"}),
            (["の"], {"forum": "FPCGAME", "room": "ゲーム全般", "since": "1996-05-12", "until": "1996-05-12"}),
            (["存在しない語"], {}), (["RPGの感想ではない"], {}),
        ]
        dates = {"since": "--since=", "until": "--until="}
        options = {"forum": "--forum=", "room": "--room=", "user": "--id=", **dates}
        for words, filters in cases:
            with self.subTest(words=words, filters=filters):
                args = [options[k] + v for k, v in filters.items()] + words
                split = []
                for w in words:
                    split += [w[1:-1]] if w.startswith('"') else w.replace("\u3000", " ").split()
                got = [(m["forum"], m["room"], m["number"]) for m in self.search(*args)]
                self.assertEqual(got, self.scan(split, **filters))
        self.assertTrue(self.scan(["氷"]) and self.scan(["ｶﾞｲﾄﾞ"]) and self.scan(["〜"]))

    def test_found_in_an_older_version_shown_as_shown(self):
        [m] = self.search("氷")
        self.assertEqual(m["number"], "041")
        self.assertIn("炎", m["text"])
        self.assertNotIn("氷", m["text"])
        self.assertEqual(m["versions"], 3)  # the full text, the other, the cut one

    def test_dates_as_the_user_writes_them(self):
        self.assertEqual(len(self.search("--since=1996", "--until=1996", "の")), len(self.scan(["の"], until="1996-12-31")))
        self.assertEqual(len(self.search("--since=1996-05", "--until=1996-05", "の")),
                         len(self.scan(["の"], since="1996-05-01", until="1996-05-31")))

    def test_every_character_folds_as_python_folds(self):
        # A message whose text holds every character of code page 932: the
        # index's fold of it (the program's table) is Python's.
        chars = []
        for b in list(range(0x21, 0x7F)) + list(range(0xA1, 0xE0)):
            chars.append(bytes([b]))
        for lead in list(range(0x81, 0xA0)) + list(range(0xE0, 0xFD)):
            for trail in list(range(0x40, 0x7F)) + list(range(0x80, 0xFD)):
                try:
                    bytes([lead, trail]).decode("cp932")
                    chars.append(bytes([lead, trail]))
                except UnicodeDecodeError:
                    pass
        # Lines of at most 400 bytes, each after a ・, cut between characters.
        lines, line = [], b""
        for c in chars:
            if len(line) + len(c) > 400:
                lines.append(b"\x81\x45" + line)
                line = b""
            line += c
        lines.append(b"\x81\x45" + line)
        with open(EXAMPLE, "rb") as f:
            log = f.read()
        log = log.replace("どなたかご存じですか。".encode("cp932"), b"\r\n".join(lines))
        arc = os.path.join(self.dir, "every")
        path = os.path.join(self.dir, "every.log")
        with open(path, "wb") as f:
            f.write(log)
        r = run("add", arc, path)
        self.assertEqual(r.returncode, 0, r.stderr)
        with sqlite3.connect(os.path.join(arc, "messages.sqlite")) as db:
            [(version, text)] = db.execute("SELECT v.id, v.text FROM versions v JOIN messages m ON m.id = v.message "
                                           "WHERE m.number = '005'").fetchall()
            # The index keeps no texts: the body as it holds it is the first
            # character of the trigram at each place, and the last one's rest.
            db.execute("CREATE VIRTUAL TABLE temp.terms USING fts5vocab(main, search_text, instance)")
            grams = [t for (t,) in db.execute("SELECT term FROM temp.terms WHERE doc = ? AND col = 'body' "
                                              "ORDER BY offset", (version,))]
        body = "".join(g[0] for g in grams) + grams[-1][1:]
        self.assertGreater(len(text), 7000)
        self.assertEqual(body, fold(text) + "\u212B\u212B")

    def test_index_holds_every_version_and_no_other(self):
        """After adds that join captures begun inside a room (to messages the
        same add brings, and to ones an earlier add left in an unknown room)
        and after removes, the index holds the versions there are, no other:
        FTS5's rows by their ids, search_chars each one's characters."""
        with open(EXAMPLE, "rb") as f:
            log = f.read()
        other = log.decode("cp932").replace("最後のボスは炎に弱いです。", "最後のボスは氷に弱いです。").encode("cp932")

        def write(name, data):
            path = os.path.join(self.dir, name)
            with open(path, "wb") as f:
                f.write(data)
            return path
        inroom = write("inroom.log", b"\n".join(log.split(b"\n")[10:]))
        inroom_other = write("inroom-other.log", b"\n".join(other.split(b"\n")[10:]))
        full, full_other = write("full.log", log), write("full-other.log", other)
        cases = [
            ("one add", [("add", inroom, inroom_other, full)], 6),
            ("two adds", [("add", inroom, inroom_other), ("add", full, full_other)], 6),
            ("removes", [("add", inroom, full), ("add", full_other), ("remove", full), ("remove", inroom)], 6),
        ]
        for name, steps, messages in cases:
            with self.subTest(name):
                arc = os.path.join(self.dir, "index-" + name.replace(" ", "-"))
                for command, *paths in steps:
                    r = run(command, arc, *paths)
                    self.assertEqual(r.returncode, 0, r.stderr)
                    with sqlite3.connect(os.path.join(arc, "messages.sqlite")) as db:
                        self.assertEqual(*self.index_and_versions(db), msg=f"after {command} {paths}")
                    for word in ("氷", "炎", "の", "ボス", "攻略本"):
                        got = [(m["forum"], m["room"], m["number"]) for m in
                               (json.loads(x) for x in run("search", arc, "--json", word).stdout.splitlines())]
                        self.assertEqual(len(got), len(set(got)))
                self.assertEqual(len(run("export", arc, "--json").stdout.splitlines()), messages)
                self.assertEqual(rows_of(arc, "SELECT count(*) FROM messages WHERE forum IS NULL"), [(0,)])

    @staticmethod
    def index_and_versions(db):
        """(what the index holds, what it should): the ids of FTS5's rows and
        each character's ids in search_chars; the versions' ids and the
        characters of each one's folded fields."""
        db.execute("CREATE VIRTUAL TABLE IF NOT EXISTS temp.terms USING fts5vocab(main, search_text, instance)")
        rows = {d for (d,) in db.execute("SELECT DISTINCT doc FROM temp.terms")}
        chars = {}
        for ch, blob in db.execute("SELECT ch, versions FROM search_chars ORDER BY ch, first"):
            at, delta, shift = 0, 0, 0
            for b in blob:
                delta |= (b & 0x7F) << shift
                shift += 7
                if not b & 0x80:
                    at += delta
                    chars.setdefault(chr(ch), set()).add(at)
                    delta, shift = 0, 0
        want_rows, want_chars = set(), {}
        for version, title, handle, user, text in db.execute(
                "SELECT v.id, v.title, v.handle, m.user_id, v.text FROM versions v JOIN messages m ON m.id = v.message"):
            want_rows.add(version)
            for c in set("".join(fold(x or "") for x in (title, handle, user, text))) - {"\0"}:
                want_chars.setdefault(c, set()).add(version)
        return (rows, chars), (want_rows, want_chars)

    def test_usage_errors(self):
        for args in (["--since=96", "x"], ["--until=1996-02-30", "x"], ['"a b'], ['a"b"'], ["--nope", "x"], []):
            with self.subTest(args=args):
                r = run("search", self.arc, *args)
                self.assertEqual(r.returncode, 2)
                self.assertEqual(len(r.stderr.splitlines()), 1, r.stderr)
        self.assertEqual(run("search", os.path.join(self.dir, "none"), "x").returncode, 3)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=1)
