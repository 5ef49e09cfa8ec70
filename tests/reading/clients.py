#!/usr/bin/env python3
"""The reading modes against the clients people read them with: jq and
Python's json over --json, Python's mailbox and email (default policy) over
--mbox, neomutt in tmux showing the first message, and --list in a
terminal (tmux) with its columns lined up.

python3 tests/reading/clients.py BUILD_DIR
"""
import email
import email.policy
import json
import mailbox
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, 'build'))
BATCH = os.path.join(BUILD, 'talvern-batch')
FILTER = os.path.join(BUILD, 'talvern')
LOGGEN = os.path.join(BUILD, 'bench', 'talvern_loggen')
failures = []


def fail(what):
    failures.append(what)
    print('FAILED: ' + what, file=sys.stderr)


def run(args, stdin=None, check=True):
    p = subprocess.run(args, stdin=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if check and p.returncode not in (0, 1):
        raise SystemExit(f'{args}: status {p.returncode}: {p.stderr.decode(errors="replace")}')
    return p


def sjis(text):
    return text.encode('cp932')


# Option sets: none, and every kind of letter (UTF-8 texts, as typed).
OPTION_SETS = [[], ['-W72', '-Tfixed title', '-Fff', '-K' + 'キー', '-Kplain', '-D' + '番号', '-D' + 'コメント']]


def inputs(tmp):
    """(name, path) of the logs: the example, generated logs, the fuzz corpus."""
    logs = [('example', os.path.join(ROOT, 'examples', 'conference.log'))]
    for seed, profile in ((1, 'sessions'), (2, 'dense'), (3, 'flat')):
        path = os.path.join(tmp, f'gen-{seed}.log')
        with open(path, 'wb') as out:
            subprocess.run([LOGGEN, '1M', str(seed), profile], stdout=out, check=True)
        logs.append((f'generated {seed} {profile}', path))
    for folder in ('corpus', 'regressions'):
        base = os.path.join(ROOT, 'tests', 'fuzz', folder)
        for name in sorted(os.listdir(base)):
            logs.append((f'fuzz {name}', os.path.join(base, name)))
    return logs


def json_lines(name, data):
    """The objects of --json output, parsed by jq and by Python's json."""
    p = subprocess.run(['jq', '-c', '.'], input=data, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if p.returncode != 0:
        fail(f'{name}: jq: {p.stderr.decode(errors="replace")[:200]}')
    lines = data.split(b'\n')
    if lines and lines[-1] == b'':
        lines.pop()
    else:
        fail(f'{name}: --json does not end with a line feed')
    objects = []
    for n, line in enumerate(lines, 1):
        try:
            objects.append(json.loads(line.decode('utf-8')))
        except (ValueError, UnicodeDecodeError) as e:
            fail(f'{name}: line {n}: {e}')
    if len(p.stdout.split(b'\n')) - 1 != len(objects):
        fail(f'{name}: jq read {len(p.stdout.split(chr(10).encode())) - 1} objects, Python {len(objects)}')
    return objects


def check_count(name, args):
    """--check's count; a tagged file from talvern has no broken frame."""
    p = run([BATCH, '--check'] + args)
    out = p.stdout.decode()
    lines = out.splitlines()
    if p.returncode != 0 or len(lines) != 1:
        fail(f'{name}: --check found broken frames (status {p.returncode}):\n{out[:500]}')
    m = re.search(r': (\d+) messages?\n', out)
    return int(m.group(1)) if m else -1


def unquote_from(body):
    return re.sub(r'(?m)^>(>*From )', r'\1', body)


def compare_mail(name, mbox_path, objects):
    box = mailbox.mbox(mbox_path, factory=lambda f: email.message_from_binary_file(f, policy=email.policy.default))
    messages = list(box)
    if len(messages) != len(objects):
        fail(f'{name}: {len(messages)} mails, {len(objects)} JSON objects')
        return
    for i, (mail, o) in enumerate(zip(messages, objects)):
        where = f'{name}: message {i + 1}'
        defects = list(mail.defects)
        for header in mail.keys():
            defects += getattr(mail[header], 'defects', [])
        if defects:
            fail(f'{where}: defects {defects}')
        subject = str(mail['subject']) if mail['subject'] is not None else None
        if subject != o['title'] and not (o['title'] == '' and subject is None):
            fail(f'{where}: Subject {subject!r}, JSON {o["title"]!r}')
        sender = mail['from'].addresses[0]
        if (o['handle'] or '') != sender.display_name:
            fail(f'{where}: From {sender.display_name!r}, JSON {o["handle"]!r}')
        if o['id'] and o['id'].rstrip(' ').isascii() and o['id'].strip() and sender.username != o['id'].rstrip(' '):
            fail(f'{where}: address {sender.username!r}, JSON {o["id"]!r}')
        if o['date'] and re.fullmatch(r'\d{4}-\d\d-\d\d', o['date']) and mail['date'] is not None:
            when = mail['date'].datetime
            if when.strftime('%Y-%m-%d') != o['date'] or (o['time'] and when.strftime('%H:%M') != o['time']):
                fail(f'{where}: Date {mail["date"]}, JSON {o["date"]} {o["time"]}')
            if when.utcoffset().total_seconds() != 9 * 3600:
                fail(f'{where}: Date not in +0900')
        body = unquote_from(mail.get_content())
        want = o['text'] + '\n' if body else ''
        if body != want and not (body == '' and o['text'] == ''):
            fail(f'{where}: body {body[:80]!r}, JSON {o["text"][:80]!r}')


def exports(tmp):
    for name, log in inputs(tmp):
        for options in OPTION_SETS:
            label = f'{name} {" ".join(options)}'.strip()
            tagged = os.path.join(tmp, 'in.tag')
            with open(log, 'rb') as i, open(tagged, 'wb') as o:
                subprocess.run([FILTER] + options, stdin=i, stdout=o, check=True)
            from_log = json_lines(label, run([BATCH, '--json'] + options + ['--', log]).stdout)
            from_tagged = json_lines(label + ' (tagged)', run([BATCH, '--json', tagged]).stdout)
            strip = lambda objects: [{k: v for k, v in o.items() if k not in ('file', 'line')} for o in objects]
            if strip(from_log) != strip(from_tagged):
                fail(f'{label}: --json of the log and of its tagged file differ')
            count = check_count(label, [tagged])
            if count != len(from_tagged):
                fail(f'{label}: --check counts {count}, --json has {len(from_tagged)}')
            mbox_path = os.path.join(tmp, 'out.mbox')
            with open(mbox_path, 'wb') as out:
                subprocess.run([BATCH, '--mbox'] + options + ['--', log], stdout=out)
            compare_mail(label, mbox_path, from_log)
            if options == [] and name == 'example' and len(from_log) != 6:
                fail('example: not 6 messages')


def broken_frames(tmp):
    """A tagged file of an earlier tool, a log's own "#E" line copied
    without the blank: --check names the line, status 1; the other modes
    read on and end with status 1 too."""
    path = os.path.join(tmp, 'old.tag')
    with open(path, 'wb') as f:
        f.write(b'#S\r\n#W80\r\n#Tt\r\nheader\r\nsecond\r\n#Eight lines\r\n#E\r\n#S\r\n#W80\r\nh\r\ns\r\nok\r\n#E\r\n')
    p = run([BATCH, '--check', path])
    if p.returncode != 1 or p.stdout.decode() != (
            f'{path}:6: a tag line inside a message\'s text (a log line beginning with "#" written without a '
            f'blank before it?)\n{path}: 2 messages\n'):
        fail(f'--check of a broken frame: status {p.returncode}, {p.stdout!r}')
    p = run([BATCH, '--json', path])
    if p.returncode != 1 or len(json_lines('broken', p.stdout)) != 2 or b'1 broken frame' not in p.stderr:
        fail(f'--json of a broken frame: status {p.returncode}, {p.stderr!r}')


class Tmux:
    def __init__(self, tmp, command, width=160):
        self.socket = os.path.join(tmp, 'tmux.sock')
        self.tmux = ['tmux', '-S', self.socket, '-f', '/dev/null']
        env = dict(os.environ, LANG='C.UTF-8', LC_ALL='C.UTF-8', TERM='xterm-256color', HOME=tmp)
        subprocess.run(self.tmux + ['-u', 'new-session', '-d', '-x', str(width), '-y', '50', command], env=env,
                       check=True)

    def keys(self, *keys):
        subprocess.run(self.tmux + ['send-keys'] + list(keys), check=True)

    def screen(self):
        return subprocess.run(self.tmux + ['capture-pane', '-p'], stdout=subprocess.PIPE,
                              check=True).stdout.decode('utf-8', 'replace')

    def cursor_x(self):
        return int(subprocess.run(self.tmux + ['display', '-p', '#{cursor_x}'], stdout=subprocess.PIPE,
                                  check=True).stdout)

    def wait_for(self, text, seconds=30):
        end = time.time() + seconds
        while time.time() < end:
            screen = self.screen()
            if text in screen:
                return screen
            time.sleep(0.1)
        return self.screen()

    def close(self):
        subprocess.run(self.tmux + ['kill-server'], stderr=subprocess.DEVNULL)


def neomutt(tmp):
    mbox_path = os.path.join(tmp, 'example.mbox')
    with open(mbox_path, 'wb') as out:
        subprocess.run([BATCH, '--mbox', os.path.join(ROOT, 'examples', 'conference.log')], stdout=out, check=True)
    rc = os.path.join(tmp, 'muttrc')
    with open(rc, 'w') as f:
        f.write(f'set folder={tmp}\n' + 'set charset=utf-8\nset sort=mailbox-order\nset mbox_type=mbox\nset help=no\nset pager_stop=yes\n')
    t = Tmux(tmp, f'neomutt -n -F {rc} -R -f {mbox_path}')
    try:
        screen = t.wait_for('新作ＲＰＧの感想')
        if '新作ＲＰＧの感想' not in screen or 'やまだ太郎' not in screen:
            fail('neomutt: the index does not show the first title and handle:\n' + screen)
        t.keys('Enter')
        screen = t.wait_for('みなさん、こんばんは。')
        if 'みなさん、こんばんは。' not in screen:
            fail('neomutt: the first message does not show its text:\n' + screen)
    finally:
        t.close()


def list_columns(tmp):
    """--list in a terminal: the title begins at one column on every line,
    with full-width, half-width and ambiguous-width values before it."""
    handles = ['やまだ太郎', 'ｱｲｳｴｵ', 'ΑΒΓ', 'ABC']  # full, half, ambiguous, ASCII
    rooms = ['ゲーム全般', 'ｹﾞｰﾑ', '①②', 'games']
    tagged = b''
    for i, (handle, room) in enumerate(zip(handles, rooms)):
        tagged += b'#S\r\n#W80\r\n#T' + sjis(f'TITLE{i} 題') + b'\r\n#K' + sjis(room + '＠会議室') + b'\r\n#K' + \
            sjis(handle + '＠ハンドル') + b'\r\nheader\r\nsecond\r\n#E\r\n'
    path = os.path.join(tmp, 'widths.tag')
    with open(path, 'wb') as f:
        f.write(tagged)
    listing = run([BATCH, '--list', path]).stdout.decode('utf-8').splitlines()
    t = Tmux(tmp, 'cat')
    try:
        columns = []
        for i, line in enumerate(listing):
            prefix = line[:line.index(f'TITLE{i}')]
            t.keys('C-l')
            # The "|" is typed last: once it shows, the cursor stands behind it.
            marker = f'<{i}>'
            t.keys('-l', marker + prefix + '|')
            t.wait_for(marker + prefix.split()[0])
            t.wait_for('|')
            columns.append(t.cursor_x() - len(marker) - 1)
            t.keys('C-u', 'Enter')
        if len(set(columns)) != 1:
            fail(f'--list: the titles begin at columns {columns} in the terminal:\n' + '\n'.join(listing))
    finally:
        t.close()


def main():
    for tool in ('jq', 'tmux', 'neomutt'):
        if not shutil.which(tool):
            raise SystemExit(f'{tool} is missing (Debian: apt-get install jq tmux neomutt)')
    with tempfile.TemporaryDirectory() as tmp:
        exports(tmp)
        broken_frames(tmp)
        neomutt(tmp)
        list_columns(tmp)
    if failures:
        raise SystemExit(f'{len(failures)} failures')
    print('the reading modes: jq, json, mailbox, neomutt and the list columns agree')


if __name__ == '__main__':
    main()
