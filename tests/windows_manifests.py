#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The application manifest of each program of the Windows build, read as Windows Vista and later
read it: resource type RT_MANIFEST (24), id 1, in the PE file's resources (python3-pefile reads
them), then its XML. Each program asks for the level it needs, names the Windows versions it
was tested on (so none of the compatibility shims of an untested program apply), is DPI aware and
takes the themed controls.

usage: windows_manifests.py BIN   (the folder with REMOVER.EXE, TIDALIX.EXE and ANSWER.EXE)"""
import sys
import xml.etree.ElementTree as ET

import pefile

RT_MANIFEST = 24
LEVELS = {'REMOVER.EXE': 'requireAdministrator', 'TIDALIX.EXE': 'asInvoker', 'ANSWER.EXE': 'asInvoker'}
SUPPORTED_OS = {
    '{e2011457-1546-43c5-a5fe-008deee3d3f0}': 'Vista',
    '{35138b9a-5d96-4fbd-8e2d-a2440225f93a}': '7',
    '{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}': '8',
    '{1f676c76-80e1-4239-95bb-83d0f6d0da78}': '8.1',
    '{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}': '10 and 11',
}
ASM1 = '{urn:schemas-microsoft-com:asm.v1}'
ASM3 = '{urn:schemas-microsoft-com:asm.v3}'
COMPAT = '{urn:schemas-microsoft-com:compatibility.v1}'
SETTINGS_2005 = '{http://schemas.microsoft.com/SMI/2005/WindowsSettings}'


def manifests(path):
    """The RT_MANIFEST resources of a PE file, as {id: bytes}."""
    pe = pefile.PE(path, fast_load=True)
    pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY['IMAGE_DIRECTORY_ENTRY_RESOURCE']])
    found = {}
    resources = pe.DIRECTORY_ENTRY_RESOURCE.entries if hasattr(pe, 'DIRECTORY_ENTRY_RESOURCE') else []
    for kind in resources:
        if kind.id != RT_MANIFEST:
            continue
        for entry in kind.directory.entries:
            for language in entry.directory.entries:
                data = language.data.struct
                found[entry.id] = pe.get_data(data.OffsetToData, data.Size)
    return found


def problems(name, path):
    found = manifests(path)
    if list(found) != [1]:
        return ['%s: RT_MANIFEST resources %s, not exactly id 1' % (name, sorted(found))]
    root = ET.fromstring(found[1])
    out = []
    if root.tag != ASM1 + 'assembly' or root.get('manifestVersion') != '1.0':
        out.append('%s: the root is %s, not an assembly of manifest version 1.0' % (name, root.tag))
    levels = root.findall('.//%srequestedExecutionLevel' % ASM3)
    if [(e.get('level'), e.get('uiAccess')) for e in levels] != [(LEVELS[name], 'false')]:
        out.append('%s: execution level %s, expected %s without uiAccess'
                   % (name, [(e.get('level'), e.get('uiAccess')) for e in levels], LEVELS[name]))
    ids = {e.get('Id') for e in root.findall('.//%ssupportedOS' % COMPAT)}
    for guid, version in SUPPORTED_OS.items():
        if guid not in ids:
            out.append('%s: Windows %s is not among its supported systems' % (name, version))
    dpi = [e.text for e in root.findall('.//%sdpiAware' % SETTINGS_2005)]
    if dpi != ['true']:
        out.append('%s: dpiAware is %s, not true' % (name, dpi))
    controls = [e for e in root.findall('.//%sdependentAssembly/%sassemblyIdentity' % (ASM1, ASM1))
                if e.get('name') == 'Microsoft.Windows.Common-Controls']
    if [(e.get('version'), e.get('publicKeyToken')) for e in controls] != [('6.0.0.0', '6595b64144ccf1df')]:
        out.append('%s: no dependency on the Common Controls 6.0.0.0' % name)
    return out


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    failed = []
    for name in LEVELS:
        failed += problems(name, '%s/%s' % (sys.argv[1], name))
    for line in failed:
        print(line)
    print('%d programs, %d problems' % (len(LEVELS), len(failed)))
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
