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


# A header carries no control character: each (C0, DEL, C1) as U+FFFD.
CONTROLS = re.compile('[\x00-\x1f\x7f-\x9f]')


def in_header(value):
    return CONTROLS.sub('\ufffd', value) if value is not None else None


def unquote_from(body):
    return re.sub(r'(?m)^>(>*From )', r'\1', body)


def compare_mail(name, mbox_path, objects):
    """The mails read by Python's email (default policy), against the JSON
    objects of the same messages: no defect, every header read, the values
    those of JSON (with U+FFFD for control characters), the text exact. The
    header lines are printable ASCII."""
    with open(mbox_path, 'rb') as f:
        in_headers = False
        for n, line in enumerate(f.read().split(b'\n'), 1):
            if line.startswith(b'From '):
                in_headers = True
            elif line == b'':
                in_headers = False
            elif in_headers and re.search(rb'[^\x20-\x7e]', line):
                fail(f'{name}: header line {n} holds a byte that is no printable ASCII: {line[:80]!r}')
    box = mailbox.mbox(mbox_path, factory=lambda f: email.message_from_binary_file(f, policy=email.policy.default))
    messages = list(box)
    if len(messages) != len(objects):
        fail(f'{name}: {len(messages)} mails, {len(objects)} JSON objects')
        return
    for i, (mail, o) in enumerate(zip(messages, objects)):
        where = f'{name}: message {i + 1}'
        defects = list(mail.defects)
        try:
            for header in mail.keys():
                defects += getattr(mail[header], 'defects', [])
                if CONTROLS.search(str(mail[header])):
                    fail(f'{where}: {header} decodes to a control character: {str(mail[header])!r}')
            sender = mail['from'].addresses[0]
        except Exception as e:  # a header a reader cannot take
            fail(f'{where}: {type(e).__name__}: {e}')
            continue
        if defects:
            fail(f'{where}: defects {defects}')
        subject = str(mail['subject']) if mail['subject'] is not None else None
        if subject != in_header(o['title']) and not (o['title'] == '' and subject is None):
            fail(f'{where}: Subject {subject!r}, JSON {o["title"]!r}')
        if in_header(o['handle'] or '') != sender.display_name:
            fail(f'{where}: From {sender.display_name!r}, JSON {o["handle"]!r}')
        room = str(mail['x-room']) if mail['x-room'] is not None else None
        if room != in_header(o['room']):
            fail(f'{where}: X-Room {room!r}, JSON {o["room"]!r}')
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


def controls(tmp):
    """Values with a terminal's escapes, BEL and NUL (a log's) and a lone CR
    (a tagged file's), and a handle and a title that begin with ESC as the
    date line does: the mails read with no defect and their values right,
    --check finds no broken frame, --list writes no control byte."""
    def field(b, n):
        return b + b' ' * (n - len(b))
    log = b'CCS(N)>GO FPCGAME\r\n- FPCGAME  MES(01):' + sjis('ゲーム') + b'\x1b[1m\x07 96/05/12 -\r\n'
    log += b'001/005   ABC01234  ' + field(b'\x1b[31m' + sjis('やま') + b'\x07', 16) + b'  \x1b]2;' + sjis('題') + \
        b'\x07\x00rest\r\n       96/05/12 21:34  007\r\n' + sjis('本文') + b'\x1b[2J\x07\r\n'
    log += b'002/005   ABC01234  ' + field(b'\x1b19960512', 16) + b'  \x1btitle\r\n       96/05/13 22:45  008\r\n'
    log += b'text\r\nCCS(N)>\r\n'
    paths = {name: os.path.join(tmp, name) for name in ('controls.log', 'controls.tag', 'lone-cr.tag')}
    with open(paths['controls.log'], 'wb') as f:
        f.write(log)
    tagged = subprocess.run([FILTER], input=log, stdout=subprocess.PIPE, check=True).stdout
    with open(paths['controls.tag'], 'wb') as f:
        f.write(tagged)
    with open(paths['lone-cr.tag'], 'wb') as f:
        f.write(tagged.replace(b'#T\x1b]2;', b'#T\r\x1b]2;').replace(b'#K\x1b[31m', b'#K\r\x1b[31m')
                .replace(b'\x1b[1m\x07\x81\x97', b'\x1b[1m\r\x07\x81\x97'))
    for name, path in paths.items():
        p = run([BATCH, '--check', path])
        if p.returncode != 0 or p.stdout != f'{path}: 2 messages\n'.encode():
            fail(f'{name}: --check: status {p.returncode}, {p.stdout!r}')
        objects = json_lines(name, run([BATCH, '--json', path]).stdout)
        if len(objects) != 2:
            fail(f'{name}: {len(objects)} messages')
            continue
        lone_cr = '\r' if name == 'lone-cr.tag' else ''
        want = [(lone_cr + '\x1b[31mやま\x07', lone_cr + '\x1b]2;題\x07\x00rest', 'ゲーム\x1b[1m' + lone_cr + '\x07',
                 '1996-05-12', '21:34', '007'),
                ('\x1b19960512', '\x1btitle', 'ゲーム\x1b[1m' + lone_cr + '\x07', '1996-05-13', '22:45', '008')]
        for o, w in zip(objects, want):
            got = (o['handle'], o['title'], o['room'], o['date'], o['time'], o['comment'])
            if got != w or o['keywords'] != []:
                fail(f'{name}: JSON {got} {o["keywords"]}, not {w}')
        mbox_path = os.path.join(tmp, 'controls.mbox')
        with open(mbox_path, 'wb') as out:
            subprocess.run([BATCH, '--mbox', path], stdout=out, check=True)
        compare_mail(name, mbox_path, objects)
        listing = run([BATCH, '--list', path]).stdout
        if re.search(rb'[\x00-\x09\x0b-\x1f\x7f]|\xc2[\x80-\x9f]', listing):
            fail(f'{name}: --list writes a control byte: {listing!r}')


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
        controls(tmp)
        neomutt(tmp)
        list_columns(tmp)
    if failures:
        raise SystemExit(f'{len(failures)} failures')
    print('the reading modes: jq, json, mailbox, neomutt and the list columns agree')


if __name__ == '__main__':
    main()
