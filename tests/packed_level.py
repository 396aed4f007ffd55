#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The execution level a packed uninstaller asks for, read as Windows Vista and later read it:
the XML of its RT_MANIFEST resource (24) id 1, found through the PE file's resource directory with
python3-pefile. Prints the level of each requestedExecutionLevel, one a line, then what pefile
found amiss in the file ("pe: ..." lines), so that a packed file that is no longer a valid
executable shows.

usage: packed_level.py FILE"""
import sys
import xml.etree.ElementTree as ET

import pefile

RT_MANIFEST = 24
ASM3 = '{urn:schemas-microsoft-com:asm.v3}'


def main(path):
    pe = pefile.PE(path)
    for warning in pe.get_warnings():
        print('pe: %s' % warning)
    resources = pe.DIRECTORY_ENTRY_RESOURCE.entries if hasattr(pe, 'DIRECTORY_ENTRY_RESOURCE') else []
    for kind in resources:
        if kind.id != RT_MANIFEST:
            continue
        for entry in kind.directory.entries:
            if entry.id != 1:
                continue
            for language in entry.directory.entries:
                data = language.data.struct
                root = ET.fromstring(pe.get_data(data.OffsetToData, data.Size))
                for level in root.findall('.//%srequestedExecutionLevel' % ASM3):
                    print(level.get('level'))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1]))
