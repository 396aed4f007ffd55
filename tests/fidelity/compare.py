#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The fidelity suite: the probe on a fresh machine of the stand-in and in a fresh Wine prefix,
line by line.

Both sides run the same probe program (tests/fidelity/probe.cpp), built against the stand-in and
for 32-bit Windows. Each prints one line per case. The lines are normalised where the two sides
legitimately differ (the Windows and System folders' paths), then compared. A case whose lines
differ must be listed for the platform in the known-differences file (docs/wine.md): one
table row per case, naming the case in the first column and the platforms in the second.
Any other difference fails the run, and so does a listed difference whose two lines agree.

A case may also print, after its line, the lines the platform's documentation says it gives
("documented NAME: LINE", a '*' standing for any text). The stand-in's line must then be one of
them, whether Wine agrees or not: a listed difference still holds the stand-in to the documented
answer. Every case listed for the platform must give one.

usage: compare.py --platform nt|95 --standin BIN --windows BIN --known docs/wine.md
                  --wine-prefix scripts/wine-prefix.sh [--work DIR] [--keep]
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

LINE = re.compile(r'^([A-Za-z_][A-Za-z0-9_.\-]*): (.*)$')
DOCUMENTED = re.compile(r'^documented ([A-Za-z_][A-Za-z0-9_.\-]*): (.*)$')
# Wine's name for the version each platform of a machine plays.
WINE_VERSION = {'nt': 'nt40', '95': 'win95'}


def parse(output, names=None):
    """The probe's lines by case name; anything else a child printed is left out."""
    cases = {}
    for raw in output.splitlines():
        m = LINE.match(raw.rstrip('\r'))
        if m and (names is None or m.group(1) in names):
            cases.setdefault(m.group(1), m.group(2))
    return cases


def parse_documented(output):
    """The documented lines by case name, in the order the probe printed them."""
    documented = {}
    for raw in output.splitlines():
        m = DOCUMENTED.match(raw.rstrip('\r'))
        if m:
            documented.setdefault(m.group(1), []).append(m.group(2))
    return documented


def matches(line, pattern):
    """Whether a case's line is the documented one, each '*' of the pattern standing for any text."""
    return re.fullmatch('.*'.join(re.escape(part) for part in pattern.split('*')), line, re.DOTALL) is not None


def normalise(cases):
    """Replaces the side's own Windows and System folders by %WINDIR% and %SYSDIR%."""
    folders = cases.get('GetWindowsDirectoryA.GetSystemDirectoryA', '')
    found = re.search(r'windows="((?:[^"\\]|\\.)*)".*system="((?:[^"\\]|\\.)*)"', folders)
    if not found:
        return cases
    windows, system = (f.replace('\\\\', '\\') for f in found.groups())
    out = {}
    for name, text in cases.items():
        for path, token in ((system, '%SYSDIR%'), (windows, '%WINDIR%')):
            for form in (path.replace('\\', '\\\\'), path):
                text = re.sub(re.escape(form), token, text, flags=re.IGNORECASE)
        out[name] = text
    return out


def known_differences(path, sanitized=False):
    """Case -> set of platforms, from the rows of the known-differences file's tables. A row whose
    platforms end in "(release builds)" lists a difference of the builds without the sanitizers
    only: in a sanitizer build the two sides must agree."""
    known = {}
    with open(path, encoding='utf-8') as f:
        for line in f:
            cells = [c.strip() for c in line.strip().strip('|').split('|')]
            if len(cells) < 3 or not line.lstrip().startswith('|'):
                continue
            case = cells[0].strip('`')
            if not LINE.match(case + ': x'):
                continue
            listed = cells[1]
            if listed.endswith('(release builds)'):
                if sanitized:
                    continue
                listed = listed[:-len('(release builds)')]
            platforms = {p.strip() for p in listed.split(',')}
            known.setdefault(case, set()).update(platforms)
    return known


def run(argv, env=None, timeout=240, cwd=None):
    """Runs a program with its output in files: the probe's children (a suspended one that is
    never resumed among them) may keep a pipe open long after the probe has ended."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        try:
            code = subprocess.run(argv, env=env, cwd=cwd, stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                  timeout=timeout).returncode
            why = ''
        except subprocess.TimeoutExpired:
            code, why = None, 'timed out after %d s\n' % timeout
        out.seek(0)
        err.seek(0)
        return code, out.read().decode('latin-1'), why + err.read().decode('latin-1')


# A real TrueType font of our own, put beside the probe on both sides for the font case.
SAMPLE_FONT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'samples', 'sample-product',
                           'files', 'sample.ttf')


def put_sample_font(folder):
    if os.path.exists(SAMPLE_FONT):
        shutil.copy(SAMPLE_FONT, os.path.join(folder, 'SAMPLE.TTF'))


def run_standin(platform, bin_dir, work):
    """The probe as a program of a fresh machine."""
    machine = os.path.join(work, 'machine-' + platform)
    shutil.rmtree(machine, ignore_errors=True)
    env = dict(os.environ)
    env.pop('TIDALIX_MACHINE', None)
    env.pop('TIDALIX_TRANSCRIPT', None)
    code, out, err = run([os.path.join(bin_dir, 'tidalix'), 'machine', 'create', machine, '--platform', platform], env)
    if code != 0:
        sys.exit('machine create failed: ' + out + err)
    folder = os.path.join(machine, 'drive_c', 'PROBE')
    os.makedirs(folder)
    shutil.copy(os.path.join(bin_dir, 'probe'), os.path.join(folder, 'PROBE.EXE'))
    shutil.copy(os.path.join(bin_dir, 'probelib.dll'), os.path.join(folder, 'PROBELIB.DLL'))
    put_sample_font(folder)
    env['TIDALIX_ANSWERS'] = ''  # a box that would need an answer fails instead of waiting
    code, out, err = run([os.path.join(folder, 'PROBE.EXE')], env)
    if code != 0:
        sys.exit('the probe failed on the stand-in (%s): %s' % (code, err))
    return out


def run_wine(platform, bin_dir, work, make_prefix):
    """The Windows probe in a fresh 32-bit Wine prefix reporting the platform's version."""
    prefix = os.path.join(work, 'wine-' + platform)
    env = dict(os.environ, WINEPREFIX=prefix, WINEARCH='win32', WINEDEBUG='-all',
               # no Mono or Gecko, and a crash ends the program instead of starting the debugger
               WINEDLLOVERRIDES='mscoree,mshtml,winemenubuilder.exe=;winedbg.exe=d')
    code, out, err = run(['bash', make_prefix, prefix, platform], env)
    if code != 0:
        sys.exit('no Wine prefix for %s: %s%s' % (platform, out, err))
    folder = os.path.join(prefix, 'drive_c', 'PROBE')
    os.makedirs(folder)
    shutil.copy(os.path.join(bin_dir, 'PROBE.EXE'), os.path.join(folder, 'PROBE.EXE'))
    shutil.copy(os.path.join(bin_dir, 'PROBELIB.DLL'), os.path.join(folder, 'PROBELIB.DLL'))
    put_sample_font(folder)
    argv = ['wine', 'C:\\PROBE\\PROBE.EXE']
    if not os.environ.get('DISPLAY'):
        argv = ['xvfb-run', '-a'] + argv
    try:
        code, out, err = run(argv, env, cwd=folder)
    finally:
        # the children the probe leaves (a suspended one is never resumed) go with the server
        subprocess.run(['wineserver', '-k'], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if code != 0:
        sys.exit('the probe failed on Wine (%s): %s\n%s' % (code, err[-2000:], out[-2000:]))
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--platform', choices=sorted(WINE_VERSION), required=True)
    ap.add_argument('--standin', required=True, help='bin folder with probe, probelib.dll and tidalix')
    ap.add_argument('--windows', required=True, help='folder with PROBE.EXE and PROBELIB.DLL')
    ap.add_argument('--known', required=True, help='the known-differences file')
    ap.add_argument('--wine-prefix', required=True, help='the script that makes a fresh Wine prefix')
    ap.add_argument('--work', help='folder for the machine and the prefix (default: a temporary one)')
    ap.add_argument('--keep', action='store_true', help='keep the machine and the prefix')
    ap.add_argument('--sanitized', action='store_true', help='the stand-in was built with the sanitizers')
    a = ap.parse_args()

    work = a.work or tempfile.mkdtemp(prefix='fidelity-%s-' % a.platform)
    os.makedirs(work, exist_ok=True)
    try:
        standin_out = run_standin(a.platform, a.standin, work)
        wine_out = run_wine(a.platform, a.windows, work, a.wine_prefix)
    finally:
        if not a.keep:
            shutil.rmtree(work, ignore_errors=True)
    standin = normalise(parse(standin_out))
    wine = normalise(parse(wine_out, set(standin)))
    documented = parse_documented(standin_out)
    known = known_differences(a.known, a.sanitized)

    failures, listed, stale, departs = [], [], [], []
    for name in standin:
        if name in documented and not any(matches(standin[name], d) for d in documented[name]):
            departs.append(name)
            print('DEPARTS FROM THE DOCUMENTATION %s\n  stand-in:   %s\n%s' %
                  (name, standin[name], ''.join('  documented: %s\n' % d for d in documented[name])), end='')
    for name, platforms in sorted(known.items()):
        if a.platform in platforms and name in standin and name not in documented:
            departs.append(name)
            print('NO DOCUMENTED ANSWER %s: a difference listed for %s must give the documented line it checks the '
                  'stand-in against' % (name, a.platform))
    for name in standin:
        mine, theirs = standin[name], wine.get(name)
        if mine == theirs:
            if a.platform in known.get(name, ()):
                stale.append(name)
            continue
        if a.platform in known.get(name, ()):
            listed.append(name)
            continue
        failures.append(name)
        print('DIFFERS %s\n  stand-in: %s\n  wine:     %s' % (name, mine, theirs if theirs is not None else '(no line)'))
    for name in listed:
        theirs = wine.get(name)
        verdict = 'as documented' if theirs is not None and any(matches(theirs, d) for d in documented.get(name, ())) \
            else 'not as documented'
        print('listed  %s\n  stand-in: %s\n  wine:     %s (%s)' % (name, standin[name], theirs or '(no line)', verdict))
    for name in stale:
        print('LISTED BUT AGREES %s: the difference listed for %s is gone; take it out of the list' % (name, a.platform))
    print('%s: %d cases, %d agree, %d listed differences, %d unlisted differences, %d held to the documentation, '
          '%d departing from it' % (a.platform, len(standin), len(standin) - len(listed) - len(failures), len(listed),
                                    len(failures), len(documented), len(departs)))
    if not standin:
        print('the stand-in printed no case')
        return 1
    return 1 if failures or stale or departs else 0


if __name__ == '__main__':
    sys.exit(main())
