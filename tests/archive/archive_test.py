#!/usr/bin/env python3
"""talvern-archive against the real things: its store read with Python's
sqlite3 and the sqlite3 program, its mbox with Python's mailbox and email.

    archive_test.py ARCHIVE_PROGRAM BATCH_PROGRAM FILTER_PROGRAM SOURCE_FOLDER [EMULATOR...]
    archive_test.py BUILD_FOLDER SOURCE_FOLDER

The programs run through the emulator where one is given (wine for the
.exe files); the test of a kill during an add runs only without one (a kill
of wine's process is not one of the program's).
"""
import email.policy
import json
import mailbox
import os
import random
import re
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time
import unittest

if len(sys.argv) >= 5:
    ARCHIVE, BATCH, FILTER, SOURCE = (os.path.abspath(a) for a in sys.argv[1:5])
    EMULATOR = sys.argv[5:]
else:
    BUILD, SOURCE = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    ARCHIVE, BATCH, FILTER = (os.path.join(BUILD, p) for p in ("talvern-archive", "talvern-batch", "talvern"))
    EMULATOR = []
EXAMPLE = os.path.join(SOURCE, "examples", "conference.log")
ARCHIVE_COMMAND = EMULATOR + [ARCHIVE]


def run(*args, **kw):
    env = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8")  # the -D texts typed in UTF-8
    return subprocess.run([*ARCHIVE_COMMAND, *args], capture_output=True, env=env, **kw)


def rows(archive, sql, *params):
    with sqlite3.connect(os.path.join(archive, "messages.sqlite")) as db:
        return db.execute(sql, params).fetchall()


def state(archive):
    """What an add changes, as sorted rows."""
    return [sorted(rows(archive, f"SELECT * FROM {t}")) for t in
            ("messages", "versions", "sightings", "placeholders")] + \
        [sorted(r[:7] for r in rows(archive, "SELECT id, path, tagged, size, modified, digest, messages FROM logs"))]


class Work(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="talvern-archive-")
        self.arc = os.path.join(self.dir, "arc")
        with open(EXAMPLE, "rb") as f:
            self.log = f.read()

    def tearDown(self):
        shutil.rmtree(self.dir)

    def file(self, name, data):
        path = os.path.join(self.dir, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def copies(self):
        """The example twice, a copy cut short, a capture begun inside a room, its tagged file."""
        lines = self.log.split(b"\n")
        tagged = subprocess.run([*EMULATOR, FILTER], input=self.log, capture_output=True, check=True).stdout
        return [self.file("a.log", self.log), self.file("b.log", self.log),
                self.file("cut.log", self.log[:1500]), self.file("inroom.log", b"\n".join(lines[10:])),
                self.file("conf.tag", tagged)]


class Example(Work):
    def test_each_message_once_threads_versions_join(self):
        paths = self.copies()
        r = run("add", self.arc, *paths)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn(b"5 logs read (0 already known), 28 messages seen: 6 new", r.stderr)
        numbers = dict(rows(self.arc, "SELECT number, id FROM messages"))
        self.assertEqual(set(numbers), {"001", "002", "005", "00123", "00125", "041"})
        parent = dict(rows(self.arc, "SELECT m.number, p.number FROM messages m JOIN messages p ON p.id=m.parent"))
        self.assertEqual(parent, {"002": "001", "00125": "00123"})
        # 041 answers 040 and 00123 answers 00120: placeholders, not in the archive
        self.assertEqual(sorted(rows(self.arc, "SELECT room, number FROM placeholders")),
                         [("パソコン一般", 120), ("攻略情報", 40)])
        # the capture begun inside a room joined its messages: none is left without a forum
        self.assertEqual(rows(self.arc, "SELECT count(*) FROM messages WHERE forum IS NULL"), [(0,)])
        # 041 was cut short in cut.log: two versions, the fuller shown
        versions = rows(self.arc, "SELECT v.lines, v.id=m.shown FROM versions v JOIN messages m ON m.id=v.message "
                                  "WHERE m.number='041' ORDER BY v.lines")
        self.assertEqual(versions, [(2, 0), (3, 1)])
        seen = rows(self.arc, "SELECT count(DISTINCT s.log) FROM sightings s JOIN versions v ON v.id=s.version "
                              "JOIN messages m ON m.id=v.message WHERE m.number='001'")
        self.assertEqual(seen, [(5,)])
        # a second add of the same files changes nothing
        before = state(self.arc)
        r = run("add", self.arc, *paths)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn(b"0 logs read (5 already known)", r.stderr)
        self.assertEqual(state(self.arc), before)
        self.assertEqual(run("check", self.arc).returncode, 0)

    def test_join_waits_for_the_room(self):
        lines = self.log.split(b"\n")
        inroom = self.file("inroom.log", b"\n".join(lines[10:]))
        self.assertEqual(run("add", self.arc, inroom).returncode, 0)
        unknown = rows(self.arc, "SELECT number, message_id FROM messages WHERE forum IS NULL ORDER BY number")
        self.assertEqual([n for n, _ in unknown], ["001", "002", "005", "041"])
        self.assertEqual(run("add", self.arc, self.file("a.log", self.log)).returncode, 0)
        self.assertEqual(rows(self.arc, "SELECT count(*) FROM messages"), [(6,)])
        self.assertEqual(rows(self.arc, "SELECT count(*) FROM messages WHERE forum IS NULL"), [(0,)])

    def test_threads_across_adds(self):
        """A reply before its parent, and a room numbered anew: the parent of the
        same number latest dated at or before the reply, whatever the order of
        the adds, and the same after remove sets every parent again."""
        lines = self.log.split(b"\n")
        head, first, reply = lines[:10], lines[10:17], lines[17:22]
        def anew(block, old_id, new_id, old_date, new_date):
            return [l.replace(old_id, new_id).replace(old_date, new_date) for l in block]
        later = anew(first, b"ABC01234", b"ABC99999", b"96/05/12 21:34", b"97/01/01 10:00") + \
            anew(reply, b"XYZ00987", b"XYZ99999", b"96/05/12 22:10", b"97/02/01 10:00")
        reply_only = self.file("reply.log", b"\n".join(head + reply))
        renumbered = self.file("later.log", b"\n".join(head + later))
        original = self.file("first.log", b"\n".join(head + first + reply))
        parents = ("SELECT m.user_id, m.date, p.user_id, p.date, m.parent_placeholder IS NOT NULL FROM messages m "
                   "LEFT JOIN messages p ON p.id = m.parent WHERE m.number = '002' ORDER BY m.date")
        run("add", self.arc, reply_only, check=True)
        self.assertEqual(rows(self.arc, parents), [("XYZ00987", "1996-05-12", None, None, 1)])
        run("add", self.arc, renumbered, check=True)
        run("add", self.arc, original, check=True)
        expected = [("XYZ00987", "1996-05-12", "ABC01234", "1996-05-12", 0),
                    ("XYZ99999", "1997-02-01", "ABC99999", "1997-01-01", 0)]
        self.assertEqual(rows(self.arc, parents), expected)
        self.assertEqual(rows(self.arc, "SELECT count(*) FROM placeholders WHERE room='ゲーム全般'"), [(0,)])
        run("remove", self.arc, reply_only, check=True)
        self.assertEqual(rows(self.arc, parents), expected)

    def test_remove(self):
        paths = self.copies()
        run("add", self.arc, *paths)
        before = rows(self.arc, "SELECT message_id FROM messages ORDER BY 1")
        r = run("remove", self.arc, paths[0])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(rows(self.arc, "SELECT message_id FROM messages ORDER BY 1"), before)
        # cut.log alone held the shorter 041
        run("remove", self.arc, paths[2])
        self.assertEqual(rows(self.arc, "SELECT count(*) FROM versions"), [(6,)])
        r = run("remove", self.arc, *paths[1:2], *paths[3:])
        self.assertEqual(r.returncode, 0, r.stderr)
        for table in ("messages", "versions", "sightings", "logs", "placeholders", "search_chars"):
            self.assertEqual(rows(self.arc, f"SELECT count(*) FROM {table}"), [(0,)], table)
        self.assertEqual(rows(self.arc, "SELECT count(*) FROM search_text WHERE search_text MATCH '\"どなたか\"'"), [(0,)])
        r = run("remove", self.arc, paths[0])
        self.assertEqual((r.returncode, r.stderr.count(b"\n")), (1, 1))

    def test_mbox_for_mail_readers(self):
        run("add", self.arc, *self.copies())
        out = run("export", self.arc, "--mbox", check=True).stdout
        path = self.file("out.mbox", out)
        box = mailbox.mbox(path, factory=lambda f: email.message_from_binary_file(f, policy=email.policy.default))
        messages = list(box)
        self.assertEqual(len(messages), 6)
        by_id = {}
        for m in messages:
            self.assertEqual(m.defects, [], m["Message-ID"])
            for part in m.walk():
                self.assertEqual(part.defects, [])
            self.assertNotIn(m["Message-ID"], by_id)
            by_id[m["Message-ID"]] = m
        subject = {m["Message-ID"]: m["Subject"] for m in messages}
        replies = {subject[m["Message-ID"]]: subject.get(m["In-Reply-To"]) for m in messages if m["In-Reply-To"]}
        self.assertEqual(replies["Re:新作ＲＰＧの感想"], "新作ＲＰＧの感想")
        self.assertEqual(replies["Re:メモリ増設について"], "メモリ増設について")
        # 041's parent is a placeholder: an ID no message has, in its References too
        boss = next(m for m in messages if m["Subject"] == "ボス戦のこつ")
        self.assertNotIn(boss["In-Reply-To"], by_id)
        self.assertEqual(boss["References"], boss["In-Reply-To"])
        # the Message-IDs are talvern-batch's for the messages' first copies
        batch = subprocess.run([*EMULATOR, BATCH, "--mbox", os.path.join(self.dir, "a.log")], capture_output=True,
                               check=True).stdout
        self.assertEqual(sorted(re.findall(rb"^Message-ID: (.*)$", batch, re.M)),
                         sorted(re.findall(rb"^Message-ID: (.*)$", out, re.M)))

    def test_json(self):
        run("add", self.arc, *self.copies())
        lines = [json.loads(l) for l in run("export", self.arc, "--json", check=True).stdout.splitlines()]
        self.assertEqual([m["number"] for m in lines], ["001", "002", "005", "041", "00123", "00125"])
        by_number = {m["number"]: m for m in lines}
        self.assertEqual(by_number["002"]["parent"], by_number["001"]["message_id"])
        self.assertEqual(by_number["00125"]["thread"], by_number["00123"]["thread"])
        self.assertEqual(by_number["041"]["versions"], 2)
        self.assertEqual(len(by_number["001"]["seen_in"]), 5)
        batch = json.loads(subprocess.run([*EMULATOR, BATCH, "--json", os.path.join(self.dir, "a.log")], capture_output=True,
                                          check=True).stdout.splitlines()[0])
        self.assertEqual({k: by_number["001"][k] for k in batch}, batch)

    def test_readme_queries_in_sqlite3(self):
        run("add", self.arc, *self.copies())
        with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as f:
            readme = f.read()
        section = readme[readme.index("## The archive"):]
        section = section[:section.index("\n## ", 5)]
        queries = re.findall(r"```sh\n(sqlite3 ARCHIVE/messages.sqlite .*?)\n```", section, re.S)
        self.assertGreater(len(queries), 2)
        for q in queries:
            for line in q.splitlines():
                r = subprocess.run(["bash", "-c", line.replace("ARCHIVE", self.arc)], capture_output=True)
                self.assertEqual((r.returncode, r.stderr), (0, b""), line)
                self.assertTrue(r.stdout.strip(), line)


@unittest.skipUnless(shutil.which("neomutt") and shutil.which("tmux"), "neomutt or tmux missing")
class MailReader(Work):
    def test_neomutt_threads_replies_under_what_they_answer(self):
        run("add", self.arc, *self.copies())
        path = self.file("out.mbox", run("export", self.arc, "--mbox", check=True).stdout)
        rc = self.file("muttrc", b"set folder=" + self.dir.encode() + b"\nset charset=utf-8\nset sort=threads\nset mbox_type=mbox\nset help=no\n"
                                 b"set ascii_chars=yes\nset hide_thread_subject=no\nset index_format='%s'\n")
        socket = os.path.join(self.dir, "tmux.sock")
        tmux = ["tmux", "-S", socket, "-f", "/dev/null"]
        env = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8", TERM="xterm-256color", HOME=self.dir)
        subprocess.run(tmux + ["-u", "new-session", "-d", "-x", "120", "-y", "30",
                               f"neomutt -n -F {rc} -R -f {path}"], env=env, check=True)
        try:
            end = time.time() + 30
            screen = ""
            while time.time() < end and "Re:メモリ増設について" not in screen:
                time.sleep(0.1)
                screen = subprocess.run(tmux + ["capture-pane", "-p"], capture_output=True,
                                        check=True).stdout.decode("utf-8", "replace")
        finally:
            subprocess.run(tmux + ["kill-server"], stderr=subprocess.DEVNULL)
        lines = [l.strip() for l in screen.splitlines()]
        # each reply on the line after what it answers, drawn as its reply
        for parent, reply in (("新作ＲＰＧの感想", "Re:新作ＲＰＧの感想"), ("メモリ増設について", "Re:メモリ増設について")):
            at = next((i for i, l in enumerate(lines) if l.endswith(parent) and not l.endswith("Re:" + parent)), None)
            self.assertIsNotNone(at, screen)
            self.assertRegex(lines[at + 1], r"^[`|]->.*" + re.escape(reply) + "$", screen)


class Store(Work):
    def test_usage_errors(self):
        self.file("a.log", self.log)
        for args in ([], ["frob"], ["add"], ["add", self.arc], ["export", self.arc], ["export", self.arc, "--mbox",
                     "--json"], ["export", self.arc, "--csv"], ["remove", self.arc], ["check"],
                     ["add", "-D\u30d5\u30a9\u30fc\u30e9\u30e0", self.arc, "a.log"], ["add", "-Q", self.arc, "a.log"]):
            r = run(*args, cwd=self.dir)
            self.assertEqual((r.returncode, r.stdout, r.stderr.count(b"\n")), (2, b"", 1), args)
        self.assertFalse(os.path.exists(self.arc))
        # A line longer than a first formatting's room comes whole.
        long = "\u30a2" * 700
        self.assertEqual(run(long).stderr, f"talvern-archive: unknown command {long} (add, site, export, remove, "
                         "check or search) (see: talvern-archive --help)\n".encode())
        for command in ("add", "export", "remove", "check"):
            r = run(command, "--help")
            self.assertEqual(r.returncode, 0)
            self.assertIn(b"usage: talvern-archive " + command.encode(), r.stdout)

    def test_output_that_cannot_be_written_fails(self):
        run("add", "--no-site", self.arc, self.file("a.log", self.log), check=True)
        full = b"write error: No space left on device"
        for args, line in ((["export", self.arc, "--json"], b"the export could not be written whole"),
                           (["search", self.arc, "RPG"], b"the results could not be written whole"),
                           (["--help"], full), (["--version"], full), (["search", "--help"], full),
                           (["check", self.arc], full)):
            with open("/dev/full", "wb") as full:
                r = subprocess.run([*ARCHIVE_COMMAND, *args], stdout=full, stderr=subprocess.PIPE)
            self.assertEqual((r.returncode, r.stderr), (1, b"talvern-archive: " + line + b"\n"), args)

    def test_newer_store_refused_in_one_line(self):
        run("add", self.arc, self.file("a.log", self.log))
        with sqlite3.connect(os.path.join(self.arc, "messages.sqlite")) as db:
            db.execute("PRAGMA user_version=99")
        r = run("add", self.arc, os.path.join(self.dir, "a.log"))
        self.assertEqual((r.returncode, r.stderr.count(b"\n")), (3, 1))
        self.assertIn(b"newer", r.stderr)

    def test_older_store_upgraded(self):
        """A store of version 1 (its index keeping a copy of the texts) is
        brought up to this version: the index made again, its search whole."""
        run("add", self.arc, self.file("a.log", self.log), check=True)
        want = run("search", "--json", self.arc, "の").stdout
        self.assertTrue(want)
        with sqlite3.connect(os.path.join(self.arc, "messages.sqlite")) as db:
            db.execute("DROP TABLE search_text")
            db.execute("CREATE VIRTUAL TABLE search_text USING fts5(title, handle, writer, body, "
                       "tokenize = 'trigram case_sensitive 1')")
            db.execute("PRAGMA user_version=1")
        r = run("search", "--json", self.arc, "の")
        self.assertEqual((r.returncode, r.stdout), (0, want), r.stderr)
        self.assertEqual(rows(self.arc, "PRAGMA user_version"), [(2,)])
        self.assertEqual(run("check", self.arc).returncode, 0)

    def test_check_names_logs_gone_or_changed(self):
        a, b = self.file("a.log", self.log), self.file("b.log", self.log)
        run("add", self.arc, a, b)
        os.remove(a)
        with open(b, "ab") as f:
            f.write(b"\r\n")
        r = run("check", self.arc)
        self.assertEqual(r.returncode, 1)
        self.assertEqual(sorted(r.stdout.decode().splitlines()),
                         [a + ": gone since it was added", b + ": changed since it was added (add it again)"])

    def test_broken_frame_named_and_left_out(self):
        tagged = subprocess.run([*EMULATOR, FILTER], input=self.log, capture_output=True, check=True).stdout
        # the first message's "#E" taken out: its frame is broken by the next "#S"
        broken = tagged.replace(b"\r\n#E\r\n", b"\r\n", 1) if b"\r\n#E" in tagged else tagged.replace(b"\n#E\n", b"\n", 1)
        r = run("add", self.arc, self.file("broken.tag", broken))
        self.assertEqual(r.returncode, 1)
        self.assertRegex(r.stderr.decode(), r"broken\.tag:\d+: ")
        self.assertEqual(rows(self.arc, "SELECT count(*) FROM messages"), [(5,)])

    def test_log_with_signs_left_out_unless_forced(self):
        utf8 = self.file("utf8.log", self.log.decode("cp932").encode("utf-8"))
        r = run("add", self.arc, utf8)
        self.assertEqual(r.returncode, 1)
        self.assertIn(b"utf8.log: the log looks like UTF-8", r.stderr)
        self.assertIn(b"--force", r.stderr)
        self.assertEqual(rows(self.arc, "SELECT count(*) FROM logs"), [(0,)])
        r = run("add", "--force", self.arc, utf8)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(rows(self.arc, "SELECT path FROM logs"), [(utf8,)])

    def test_changed_log_read_again(self):
        lines = self.log.split(b"\n")
        path = self.file("a.log", b"\n".join(lines[:30]))  # up to 005
        run("add", self.arc, path, check=True)
        self.assertEqual(rows(self.arc, "SELECT count(*) FROM messages"), [(3,)])
        os.utime(path, ns=(0, 0))
        with open(path, "wb") as f:
            f.write(self.log)
        r = run("add", self.arc, path)
        self.assertIn(b"1 log read (0 already known), 6 messages seen: 3 new, 3 already in", r.stderr)
        self.assertEqual(rows(self.arc, "SELECT count(*) FROM sightings"), [(6,)])

    def test_folders_as_talvern_batch_walks_them(self):
        """A folder gives its tagged files and the logs no tagged file of their
        output's name stands for, its subfolders in place; what the walk
        passes over or fails is named by file, shown safe, as talvern-batch
        names it."""
        tagged = subprocess.run([*EMULATOR, FILTER], input=self.log, capture_output=True, check=True).stdout
        lines = self.log.split(b"\n")
        os.makedirs(os.path.join(self.dir, "logs", "sub"))
        self.file("logs/a.log", b"\n".join(lines[:30]))  # the cut copy, its tagged file beside it
        self.file("logs/a.tag", tagged)
        self.file("logs/sub/b.txt", self.log)
        self.file("logs/notes.md", b"not a log")
        if not EMULATOR:  # wine shows neither a dangling link nor a FIFO
            os.symlink("nowhere", os.path.join(self.dir, "logs", "gone\x1b[2J.log"))
            os.mkfifo(os.path.join(self.dir, "logs", "pipe.log"))
        r = run("add", self.arc, os.path.join(self.dir, "logs"))
        self.assertEqual(r.returncode, 0 if EMULATOR else 1, r.stderr)
        # (the .exe joins names with a backslash)
        logs = [os.path.relpath(p.replace("\\", "/"), self.dir) for (p,) in rows(self.arc, "SELECT path FROM logs ORDER BY id")]
        self.assertEqual(logs, ["logs/a.tag", "logs/sub/b.txt"])
        said = r.stderr.decode()
        self.assertNotIn("\x1b", said)
        if not EMULATOR:
            self.assertIn("logs/gone?[2J.log: cannot be read: the link leads to nothing\n", said)
            self.assertIn("logs/pipe.log: passed over: not a file (a FIFO, a socket or a device)\n", said)
        self.assertIn("2 logs read (0 already known), 12 messages seen: 6 new", said)

    def test_log_changed_while_read_adds_nothing(self):
        """The conversion's verdict: a log touched all the while it is read is
        named once and adds nothing; the log beside it is added."""
        filler = b"".join(b"%08d \x83\x65\x83\x58\x83\x67\r\n" % i for i in range(1500000))
        later = self.log.replace(b"ABC01234", b"ABC05678").replace("どなたかご存じですか。".encode("cp932"),
                                                                    "鍵の話。".encode("cp932"))
        big = self.file("big.log", self.log + filler + later)
        steady = self.file("steady.log", self.log)
        running = True
        def touch():
            n = 1
            while running:
                os.utime(big, ns=(n * 10**9, n * 10**9))
                n += 1
                time.sleep(0.0002)
        import threading
        toucher = threading.Thread(target=touch)
        toucher.start()
        try:
            r = run("add", self.arc, big, steady)
        finally:
            running = False
            toucher.join()
        self.assertEqual(r.returncode, 1, r.stderr)
        about = [l for l in r.stderr.decode().splitlines() if "big.log" in l]
        self.assertEqual(len(about), 1, r.stderr)
        self.assertRegex(about[0], r"big\.log: changed while it was read: (rewritten|cut to \d+ bytes); "
                                   r"nothing of it added \(add it again\)$")
        self.assertEqual(rows(self.arc, "SELECT path FROM logs"), [(steady,)])
        self.assertEqual(rows(self.arc, "SELECT count(*) FROM messages"), [(6,)])
        self.assertIn(b"1 log read", r.stderr)
        # The search knows nothing of it either, once its versions' ids are
        # given out again.
        more = self.file("more.log", self.log.replace(b"ABC01234", b"A0000001").replace(b"XYZ00987", b"X0000001"))
        run("add", self.arc, more, check=True)
        alone = os.path.join(self.dir, "alone")
        run("add", alone, steady, more, check=True)
        for word in ("鍵", "の", "ー", "です", "ABC"):
            found = [sorted(json.loads(l)["message_id"] for l in run("search", "--json", a, word).stdout.splitlines())
                     for a in (self.arc, alone)]
            self.assertEqual(found[0], found[1], word)

    def corpus(self, count):
        """Logs whose messages differ from the example's by their IDs."""
        paths = []
        for k in range(count):
            log = self.log.replace(b"ABC01234", b"A%07d" % k).replace(b"XYZ00987", b"X%07d" % k)
            paths.append(self.file("many%03d.log" % k, log * 20))
        return paths

    @unittest.skipIf(EMULATOR, "a kill of the emulator's process")
    def test_killed_during_an_add(self):
        first = self.file("a.log", self.log)
        run("add", self.arc, first, check=True)
        before = state(self.arc)
        paths = self.corpus(60)
        done = os.path.join(self.dir, "done")
        shutil.copytree(self.arc, done)
        start = time.monotonic()
        subprocess.run([*ARCHIVE_COMMAND, "add", done, *paths], check=True, capture_output=True)
        took = time.monotonic() - start
        after = state(done)
        seen = set()
        rng = random.Random(41)
        for k in range(24):
            trial = os.path.join(self.dir, "trial")
            shutil.rmtree(trial, ignore_errors=True)
            shutil.copytree(self.arc, trial)
            p = subprocess.Popen([*ARCHIVE_COMMAND, "add", trial, *paths], stderr=subprocess.DEVNULL)
            time.sleep(rng.uniform(0, took * 1.1))
            p.send_signal(signal.SIGKILL)
            p.wait()
            self.assertEqual(rows(trial, "PRAGMA integrity_check"), [("ok",)])
            now = state(trial)
            self.assertIn(now == before and "before" or now == after and "after" or "neither", ("before", "after"))
            seen.add(now == after)
        self.assertIn(False, seen)  # killed before its commit at least once

    def test_two_adds_at_once(self):
        paths = self.corpus(20)
        run("add", self.arc, self.file("a.log", self.log), check=True)
        one = subprocess.Popen([*ARCHIVE_COMMAND, "add", self.arc, *paths[:10]], stderr=subprocess.PIPE)
        two = subprocess.Popen([*ARCHIVE_COMMAND, "add", self.arc, *paths[10:]], stderr=subprocess.PIPE)
        self.assertEqual((one.wait(), two.wait()), (0, 0), (one.stderr.read(), two.stderr.read()))
        self.assertEqual(rows(self.arc, "PRAGMA integrity_check"), [("ok",)])
        self.assertEqual(rows(self.arc, "SELECT count(*) FROM logs"), [(21,)])
        self.assertEqual(rows(self.arc, "SELECT count(DISTINCT user_id) FROM messages"), [(4 + 2 * 20,)])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
